// Shared by the fuzz targets: a scratch copy of the game's assets, and a game to load data into.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/game_app.h"
#include "platform/engine/assets.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/store/preference_store.h"

namespace fuzz {

// A folder of our own, removed when the process exits normally. A crash leaves it behind, so
// scripts/fuzz names a parent (GEOQUIZ_FUZZ_SCRATCH) that it clears; otherwise the temporary folder.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        const char* parent = std::getenv("GEOQUIZ_FUZZ_SCRATCH");
        auto d = (parent && *parent ? std::filesystem::path(parent) : std::filesystem::temp_directory_path()) /
                 ("geoquiz-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return d;
    }();
    return dir;
}

// A copy of the game's assets that the targets may overwrite files in. A copy, not links: the
// assets folder refuses links that lead out of it.
inline const std::filesystem::path& mirror_assets() {
    static const std::filesystem::path dir = [] {
        auto d = scratch() / "assets";
        std::filesystem::copy(GEOQUIZ_SOURCE_ASSETS, d, std::filesystem::copy_options::recursive);
        return d;
    }();
    return dir;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, const std::uint8_t* data, std::size_t size) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Puts the fuzzed bytes in place of one file of the mirror for one run, then the original back.
class SwappedFile {
public:
    SwappedFile(std::filesystem::path file, const std::uint8_t* data, std::size_t size)
        : file_(std::move(file)), original_(read_file(file_)) {
        write_file(file_, data, size);
    }
    ~SwappedFile() { std::ofstream(file_, std::ios::binary | std::ios::trunc) << original_; }

private:
    std::filesystem::path file_;
    std::string original_;
};

// The game's engine over a folder of assets, with a store in memory and a device that opens nothing.
struct Game {
    explicit Game(const std::filesystem::path& assets_dir) : assets(assets_dir) { app::register_components(registry); }

    platform::MemoryStore store;
    platform::Assets assets;
    platform::DesktopDevice device{platform::DeviceOptions{false, "en", 1, false}};
    platform::ComponentRegistry registry;
    platform::Engine engine{store, assets, device, registry};
};

}  // namespace fuzz
