// The assets folder, listed once, so that finding a file is a lookup and no system call.
#include "platform/assets.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Folders nest no deeper than this; it also ends a walk through links that loop.
constexpr int kMaxDepth = 32;

bool inside(const fs::path& root, const fs::path& p) {
    auto [r, f] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
    return r == root.end();
}

struct Lister {
    const fs::path& root;
    std::unordered_map<std::string, fs::path>& files;
    std::set<fs::path> open;  // canonical folders on the current walk, so a link loop ends

    void list(const fs::path& dir, const std::string& prefix, int depth) {
        std::error_code ec;
        auto canon = fs::canonical(dir, ec);
        if (ec || depth > kMaxDepth || !open.insert(canon).second) return;
        for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path& p = it->path();
            std::string name = prefix + p.filename().string();
            fs::path target = p;
            fs::file_status st = it->symlink_status(ec);
            if (ec) continue;
            if (fs::is_symlink(st)) {
                target = fs::canonical(p, ec);
                // A link is as good as what it leads to, as long as that lies inside the folder.
                if (ec || !inside(root, target)) continue;
                st = fs::status(target, ec);
                if (ec) continue;
            }
            if (fs::is_regular_file(st)) files.emplace(std::move(name), target);
            else if (fs::is_directory(st)) list(p, name + '/', depth + 1);
        }
        ec.clear();
        open.erase(canon);
    }
};

}  // namespace

Assets::Assets(std::filesystem::path root) {
    std::error_code ec;
    auto canon = fs::weakly_canonical(root, ec);
    root_ = ec ? root : canon;
    auto files = std::make_shared<Index>();
    if (fs::is_directory(root_, ec)) Lister{root_, *files, {}}.list(root_, "", 0);
    files_ = std::move(files);
}

const std::filesystem::path* Assets::find(std::string_view relative) const {
    if (relative.empty() || relative.front() == '/' || relative.back() == '/' ||
        relative.find('\\') != std::string_view::npos || relative.find('\0') != std::string_view::npos)
        return nullptr;
    // The listing names files by their parts joined with single slashes.
    std::string key;
    key.reserve(relative.size());
    for (std::size_t at = 0; at < relative.size();) {
        std::size_t end = std::min(relative.find('/', at), relative.size());
        std::string_view part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") return nullptr;
        if (!key.empty()) key += '/';
        key += part;
    }
    auto it = files_->find(key);
    return it == files_->end() ? nullptr : &it->second;
}

std::optional<std::filesystem::path> Assets::resolve(std::string_view relative) const {
    if (auto* p = find(relative)) return *p;
    return std::nullopt;
}

std::optional<std::string> Assets::read_file(std::string_view relative) const {
    auto* p = find(relative);
    if (!p) return std::nullopt;
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> Assets::read_resource(std::string_view name) const {
    return read_file(std::string(name) + ".json");
}

}  // namespace platform
