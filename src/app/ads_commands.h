// The `ads` script commands and the `ads` part of a dump, for the simulated advertising services.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace app {

// Runs a script line whose first word is `ads`. `frames` runs that much game time and is false once
// the run has ended. Returns an exit code; on failure `message` says why.
int run_ads_command(const std::vector<std::string>& words, platform::Engine& engine,
                    const std::function<bool(double)>& frames, std::string& message);

// The state of the simulated services; null when the game has other ones.
nlohmann::json ads_dump(platform::Engine& engine);

}  // namespace app
