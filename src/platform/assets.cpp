// Safe resolution of data paths inside the assets folder.
#include "platform/assets.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace platform {

Assets::Assets(std::filesystem::path root) {
    std::error_code ec;
    auto canon = std::filesystem::weakly_canonical(root, ec);
    root_ = ec ? root : canon;
}

std::optional<std::filesystem::path> Assets::resolve(std::string_view relative) const {
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos ||
        relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path rel{std::string(relative)};
    for (auto& part : rel)
        if (part == ".." || part == ".") return std::nullopt;
    std::error_code ec;
    auto full = std::filesystem::weakly_canonical(root_ / rel, ec);
    if (ec) return std::nullopt;
    // A symbolic link may still lead out; the canonical path must stay under the root.
    auto [r, f] = std::mismatch(root_.begin(), root_.end(), full.begin(), full.end());
    if (r != root_.end()) return std::nullopt;
    if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
    return full;
}

std::optional<std::string> Assets::read_file(std::string_view relative) const {
    auto p = resolve(relative);
    if (!p) return std::nullopt;
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> Assets::read_resource(std::string_view name) const {
    return read_file(std::string(name) + ".json");
}

}  // namespace platform
