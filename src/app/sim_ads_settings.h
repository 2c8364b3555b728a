// The desktop build's simulated advertising services: their timings and fill from settings.json,
// and their place in a game's configuration.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/settings.h"
#include "platform/engine/assets.h"
#include "platform/ads/sim_ads.h"

namespace app {

// The "simulatedAds" object of a settings document. What is missing keeps its default; what is
// wrong keeps it too and is described in `problems`. A document that does not parse gives the
// defaults and no problem: the advertising settings reader reports it.
platform::ads::SimSettings parse_sim_ads_settings(const std::string& settings_text, std::vector<std::string>& problems);
// The same from the parsed settings.json, with its problems reported on `report`.
platform::ads::SimSettings read_sim_ads_settings(const SettingsFile& file, std::ostream& report);

// Gives the game simulated services in place of the null ones; the unit roles come from
// `config.ad_settings`, so set those first.
void use_simulated_ads(GameConfig& config, platform::ads::SimSettings settings);

}  // namespace app
