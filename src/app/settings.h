// The game's service settings, read from settings.json in the assets folder.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ads/advertising.h"
#include "platform/engine/assets.h"
#include "platform/device/device.h"

namespace app {

inline constexpr const char* kSettingsFile = "settings.json";

// settings.json read and parsed once, for every reader of its parts.
struct SettingsFile {
    std::optional<nlohmann::json> document;  // none when the file is missing, unreadable or not JSON
    std::string fault;                       // why there is none; empty when the file is simply not there
};
SettingsFile read_settings_file(const platform::Assets& assets);

// Reads the advertising settings. A missing file leaves them empty, which the services treat as
// unconfigured; an unreadable or malformed one does the same and is reported on `report`.
platform::ads::Settings read_ad_settings(const SettingsFile& file, std::ostream& report);
// The same, reading the file for this reader alone.
platform::ads::Settings read_ad_settings(const platform::Assets& assets, std::ostream& report);

// Reads the web addresses of its "links" object; a missing or bad address stays empty (the game
// then opens nothing) and is reported on `report`.
platform::WebLinks read_web_links(const SettingsFile& file, std::ostream& report);

}  // namespace app
