// The web addresses of the settings file.
#pragma once

#include "platform/assets.h"
#include "platform/device.h"

namespace app {

// The "links" object of settings.json; a missing address stays empty (the game then opens nothing).
platform::WebLinks read_web_links(const platform::Assets& assets);

}  // namespace app
