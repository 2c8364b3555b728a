// The desktop build's simulated advertising services: their timings and fill from settings.json,
// and their place in a game's configuration.
#pragma once

#include <string>
#include <vector>

#include "app/game.h"
#include "platform/assets.h"
#include "platform/sim_ads.h"

namespace app {

// The "simulatedAds" object of a settings document. What is missing keeps its default; what is
// wrong keeps it too and is described in `problems`.
platform::ads::SimSettings parse_sim_ads_settings(const std::string& settings_text, std::vector<std::string>& problems);
// The same from the assets' settings.json, with its problems reported on stderr.
platform::ads::SimSettings read_sim_ads_settings(const platform::Assets& assets);

// Gives the game simulated services in place of the null ones; the unit roles come from
// `config.ad_settings`, so set those first.
void use_simulated_ads(GameConfig& config, platform::ads::SimSettings settings);

}  // namespace app
