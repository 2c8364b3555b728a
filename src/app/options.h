// The command line of the game binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/geometry.h"

namespace app {

struct Options {
    bool headless = false;
    std::optional<std::string> script;
    std::optional<std::string> data_dir;
    std::optional<std::string> assets;
    std::optional<std::uint32_t> seed;
    std::optional<bool> online;
    std::optional<std::string> lang;
    std::optional<std::string> screenshot;  // write one frame after start-up and exit
    // The screen's size in pixels (its shape sets the canvas; a window opens at half of it).
    std::optional<std::pair<int, int>> screen;
    std::optional<platform::Insets> safe_area;  // canvas units: left, top, right, bottom
    bool help = false;
};

struct ParseResult {
    Options options;
    std::string error;  // non-empty: bad command line
};

// Also refuses a headless run with nothing to do: it would never end.
ParseResult parse_options(const std::vector<std::string>& args);
const char* usage();

// "WxH" (whole numbers from 1 to 100000) as a screen size; false when it is not one.
bool parse_screen(const std::string& text, std::pair<int, int>& out);
// Safe insets in canvas units, each from 0 to kMaxSafeInset.
inline constexpr float kMaxSafeInset = 500;
bool safe_inset_in_range(float v);

// Why the game cannot read its data from the folder `dir`; empty when it can.
std::string assets_folder_problem(const std::filesystem::path& dir);

}  // namespace app
