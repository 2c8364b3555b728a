// The assets folder, listed once, so that finding a file is a lookup and no system call.
#include "platform/engine/assets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <unordered_set>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Folders nest no deeper than this; it also ends a walk through links that loop.
constexpr int kMaxDepth = 32;

bool inside(const fs::path& root, const fs::path& p) {
    auto [r, f] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
    return r == root.end();
}

// `dir` and a name in it, as fs::path's operator/ joins them; plain strings spare the parse of
// every file's path into its parts.
std::string join(const std::string& dir, std::string_view leaf) {
    std::string p;
    p.reserve(dir.size() + 1 + leaf.size());
    p += dir;
    if (!p.empty() && p.back() != '/') p += '/';
    p += leaf;
    return p;
}

struct Lister {
    const fs::path& root;
    std::unordered_map<std::string, std::string>& files;
    std::set<std::string> open;  // canonical folders on the current walk, so a link loop ends

    // `canon` is `dir` with its links resolved: what the walk compares to end loops.
    void list(const std::string& dir, const std::string& canon, const std::string& prefix, int depth) {
        if (depth > kMaxDepth || !open.insert(canon).second) return;
        // Entries of a folder that cannot be searched cannot be opened, so none are listed.
        DIR* d = ::access(dir.c_str(), X_OK) == 0 ? ::opendir(dir.c_str()) : nullptr;
        if (d) {
            // The entry's own type spares a stat for every plain file and folder; only links, and
            // entries of a file system that does not say, need one.
            while (const dirent* e = ::readdir(d)) {
                std::string_view leaf = e->d_name;
                if (leaf == "." || leaf == "..") continue;
                unsigned char type = e->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st {};
                    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
                }
                std::string p = join(dir, leaf);
                std::string name = prefix + e->d_name;
                if (type == DT_REG) files.emplace(std::move(name), std::move(p));
                else if (type == DT_DIR) list(p, join(canon, leaf), name + '/', depth + 1);
                else if (type == DT_LNK) follow(p, std::move(name), depth);
            }
            ::closedir(d);
        }
        open.erase(canon);
    }

    // A link is as good as what it leads to, as long as that lies inside the folder.
    void follow(const std::string& link, std::string name, int depth) {
        std::error_code ec;
        fs::path target = fs::canonical(link, ec);
        if (ec || !inside(root, target)) return;
        fs::file_status st = fs::status(target, ec);
        if (ec) return;
        if (fs::is_regular_file(st)) files.emplace(std::move(name), target.string());
        else if (fs::is_directory(st)) list(link, target.string(), name + '/', depth + 1);
    }
};

// One page loads one assets folder; the set is empty but in the browser build, which has no threads.
std::unordered_set<std::string>& arriving() {
    static std::unordered_set<std::string> names;
    return names;
}

}  // namespace

void Assets::expect(std::string relative) { arriving().insert(std::move(relative)); }

void Assets::arrived(std::string_view relative) {
    if (auto it = arriving().find(std::string(relative)); it != arriving().end()) arriving().erase(it);
}

bool Assets::ready(std::string_view relative) const {
    return find(relative) && (arriving().empty() || !arriving().count(std::string(relative)));
}

Assets::Assets(std::filesystem::path root) {
    std::error_code ec;
    auto canon = fs::weakly_canonical(root, ec);
    root_ = ec ? root : canon;
    auto files = std::make_shared<Index>();
    if (fs::is_directory(root_, ec)) {
        // The walk knows folders by their canonical paths; root_ is one unless weakly_canonical failed.
        auto start = fs::canonical(root_, ec);
        if (!ec) Lister{root_, *files, {}}.list(root_.string(), start.string(), "", 0);
    }
    files_ = std::move(files);
}

const std::string* Assets::find(std::string_view relative) const {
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
    if (auto* p = find(relative)) return std::filesystem::path(*p);
    return std::nullopt;
}

std::optional<std::string> Assets::read_file(std::string_view relative) const {
    auto* p = find(relative);
    if (!p) return std::nullopt;
    const int fd = ::open(p->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Sized once from the file, then read in large blocks; a file that grows meanwhile is read to its end.
    struct stat st {};
    std::string text;
    text.resize(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? std::size_t(st.st_size) + 1 : 4096);
    std::size_t done = 0;
    for (;;) {
        if (done == text.size()) text.resize(text.size() * 2);
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    text.resize(done);
    return text;
}

std::optional<std::string> Assets::read_resource(std::string_view name) const {
    return read_file(std::string(name) + ".json");
}

}  // namespace platform
