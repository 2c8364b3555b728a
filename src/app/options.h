// The command line of the game binary.
#pragma once

#include <cstdint>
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

ParseResult parse_options(const std::vector<std::string>& args);
const char* usage();

}  // namespace app
