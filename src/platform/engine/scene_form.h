// The bytes of a scene made at build time (scene_loader.h): whole numbers as varints, floats as
// their four bytes, texts with their length first. Only the loader writes and reads them.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::form {

// The first bytes of a form; a form of another layout starts otherwise and is not used.
inline constexpr std::string_view kMagic = "geoquiz scene form 1\n";

// What a component field's record holds, in the order its `describe` asks.
enum class Field : std::uint8_t { Absent, Float, Int, Bool, Text, Ints, Object, Objects, Asset, Document, Data, Component, End };

// A form that ends early or holds what its reader does not expect.
class Broken : public std::runtime_error {
public:
    Broken() : std::runtime_error("the scene's built form is broken") {}
};

class Writer {
public:
    void u(std::uint64_t v) {
        while (v >= 0x80) {
            bytes.push_back(static_cast<char>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<char>(v));
    }
    void i(std::int64_t v) { u((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
    void f(float v) {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.append(b, sizeof v);
    }
    void b(bool v) { bytes.push_back(v ? 1 : 0); }
    void s(std::string_view v) {
        u(v.size());
        bytes.append(v);
    }

    std::string bytes;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::uint64_t u() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const auto byte = static_cast<unsigned char>(take(1)[0]);
            v |= std::uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return v;
        }
        throw Broken();
    }
    std::int64_t i() {
        const std::uint64_t z = u();
        return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
    }
    float f() {
        float v;
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }
    bool b() { return take(1)[0] != 0; }
    std::string_view s() {
        const std::uint64_t n = u();
        if (n > static_cast<std::uint64_t>(end_ - at_)) throw Broken();
        return {take(static_cast<std::size_t>(n)), static_cast<std::size_t>(n)};
    }
    bool done() const { return at_ == end_; }

private:
    const char* take(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n) throw Broken();
        const char* p = at_;
        at_ += n;
        return p;
    }

    const char* at_;
    const char* end_;
};

}  // namespace platform::form
