// What a store's accessibility scan checks on one screen: targets a finger can hit, and text that
// stands out from what lies behind it, measured on the rendered frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/engine.h"

namespace crawl {

// 48 dp on a 1080-pixel-wide phone at 420 dpi, in canvas units.
inline constexpr float kMinTarget = 126;
inline constexpr double kMinContrast = 4.5;

struct Fault {
    std::string object;
    std::string fault;
};

// WCAG contrast ratio of two opaque colours (0xRRGGBB in the low bits): 1 to 21.
double contrast_ratio(std::uint32_t a, std::uint32_t b);

// Checks the given tap targets (those a finger can press now) and every shown label on top.
std::vector<Fault> check_accessibility(platform::Engine& engine, const platform::Assets& assets,
                                       const std::vector<platform::SceneObject*>& targets);

}  // namespace crawl
