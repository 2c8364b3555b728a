// The game's service settings, read from settings.json in the assets folder.
#pragma once

#include <ostream>

#include "platform/advertising.h"
#include "platform/assets.h"

namespace app {

inline constexpr const char* kSettingsFile = "settings.json";

// Reads the advertising settings. A missing file leaves them empty, which the services treat as
// unconfigured; an unreadable or malformed one does the same and is reported on `report`.
platform::ads::Settings read_ad_settings(const platform::Assets& assets, std::ostream& report);

}  // namespace app
