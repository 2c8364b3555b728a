// The composition root: builds the platform, loads the scene and runs the loop or a script.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"

namespace app {

// Every component type the scene data may use.
void register_components(platform::ComponentRegistry& registry);

// Runs the game with the given command-line arguments; returns the process exit code.
int run_game(const std::vector<std::string>& args);

}  // namespace app
