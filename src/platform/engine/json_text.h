// Reading JSON documents from data files with one kind of error for every fault.
#pragma once

#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Bad syntax, a number out of range, or nesting too deep; the message says which and where.
class JsonTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nesting of data files; far beyond what the game's files use, far below what the stack takes.
inline constexpr int kMaxJsonDepth = 256;

// Parses a whole document; throws JsonTextError.
nlohmann::json parse_json_document(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace platform
