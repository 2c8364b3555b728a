// The in-memory preference store and where the player's data folder lives on desktop.
#include "platform/store/preference_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

bool MemoryStore::has(std::string_view key) const { return values_.find(key) != values_.end(); }

// Looks the key up without inserting it, so a stored 0 stays distinct from a missing key.
std::int32_t MemoryStore::get(std::string_view key, std::int32_t fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void MemoryStore::set(std::string_view key, std::int32_t value) {
    // The map's transparent `std::less<>` lets find take the string_view as it is; a std::string
    // is built only for a new key.
    auto it = values_.find(key);
    if (it == values_.end())
        values_.emplace(std::string(key), value);
    else
        it->second = value;
}

void MemoryStore::remove(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}

void MemoryStore::clear() { values_.clear(); }

// Copied as a range because the two maps have different comparator types; keys absent from `kept`
// are gone afterwards.
void MemoryStore::replace_all(const std::map<std::string, std::int32_t>& kept) { values_ = {kept.begin(), kept.end()}; }

std::map<std::string, std::int32_t> MemoryStore::all() const {
    return {values_.begin(), values_.end()};
}

std::filesystem::path default_data_dir() {
    // A variable set to an empty string counts as unset; otherwise `/data` gives `/data/geoquiz`.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "geoquiz";
    std::filesystem::path home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        // Started without an environment (e.g. from a service manager).
        home = pw->pw_dir;
    } else {
        // With neither HOME nor a passwd entry, the folder is relative to the working directory.
        home = ".";
    }
    return home / ".local" / "share" / "geoquiz";
}

}  // namespace platform
