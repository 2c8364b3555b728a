// The game's service settings, read from settings.json in the assets folder.
#pragma once

#include <ostream>

#include "platform/advertising.h"
#include "platform/assets.h"
#include "platform/device.h"

namespace app {

inline constexpr const char* kSettingsFile = "settings.json";

// Reads the advertising settings. A missing file leaves them empty, which the services treat as
// unconfigured; an unreadable or malformed one does the same and is reported on `report`.
platform::ads::Settings read_ad_settings(const platform::Assets& assets, std::ostream& report);

// Reads the web addresses of its "links" object; a missing or bad address stays empty (the game
// then opens nothing) and is reported on `report`.
platform::WebLinks read_web_links(const platform::Assets& assets, std::ostream& report);

}  // namespace app
