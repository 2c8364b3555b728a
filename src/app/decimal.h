// A whole string read as a decimal number, as std::from_chars reads it: no blanks, no plus sign,
// no hexadecimal. The browser build's C++ library has no floating-point from_chars.
#pragma once

#include <string_view>

#ifndef __EMSCRIPTEN__
#include <charconv>
#else
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#endif

namespace app {

inline bool parse_decimal(std::string_view s, double& v) {
#ifndef __EMSCRIPTEN__
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && p == s.data() + s.size();
#else
    // strtod takes more: refuse what from_chars refuses first (the browser has no locale).
    if (s.empty() || s[0] == '+' || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    if (s.find_first_of("xX") != std::string_view::npos) return false;
    const std::string text(s);
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text.c_str(), &end);
    return errno != ERANGE && end == text.c_str() + text.size();
#endif
}

}  // namespace app
