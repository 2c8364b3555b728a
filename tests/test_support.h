// Scratch folders and scene-building shorthands shared by the test suites.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/scene.h"

namespace test_support {

// A fresh folder under the system's temporary folder, removed with the object; never the player's data folder.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("geoquiz-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }
    // Writes a file, making its folders; returns its full path.
    std::filesystem::path write(const std::string& relative, const std::string& text) const {
        auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::filesystem::path path_;
};

// Puts `o` at (x, y) with size (w, h), top-left based, relative to its parent's top-left.
inline platform::SceneObject& place(platform::SceneObject& o, float x, float y, float w, float h) {
    o.rect.anchor_min = o.rect.anchor_max = {0, 1};
    o.rect.pivot = {0, 1};
    o.rect.anchored_position = {x, -y};
    o.rect.size_delta = {w, h};
    return o;
}

}  // namespace test_support
