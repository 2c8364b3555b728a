// The command line of the game binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    bool help = false;
};

struct ParseResult {
    Options options;
    std::string error;  // non-empty: bad command line
};

// Also refuses a headless run with nothing to do: it would never end.
ParseResult parse_options(const std::vector<std::string>& args);
const char* usage();

// Why the game cannot read its data from the folder `dir`; empty when it can.
std::string assets_folder_problem(const std::filesystem::path& dir);

}  // namespace app
