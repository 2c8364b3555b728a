// The persistent preference store: 32-bit integers under text keys.
// Every game component reads and writes progress only through this interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool has(std::string_view key) const = 0;
    // A missing key reads as `fallback`.
    virtual std::int32_t get(std::string_view key, std::int32_t fallback = 0) const = 0;
    // Durable against a crash of the process once it returns; never blocks on a checkpoint.
    virtual void set(std::string_view key, std::int32_t value) = 0;
    virtual void remove(std::string_view key) = 0;
    virtual void clear() = 0;
    // Every key and value, sorted by key (automation dumps and tests).
    virtual std::map<std::string, std::int32_t> all() const = 0;
};

// Keeps values for the life of the object only; for tests.
class MemoryStore final : public PreferenceStore {
public:
    bool has(std::string_view key) const override;
    std::int32_t get(std::string_view key, std::int32_t fallback = 0) const override;
    void set(std::string_view key, std::int32_t value) override;
    void remove(std::string_view key) override;
    void clear() override;
    std::map<std::string, std::int32_t> all() const override;

private:
    std::map<std::string, std::int32_t, std::less<>> values_;
};

// The store file inside a data folder. Never fails to open: a corrupt or unreadable
// file is moved aside (reported on stderr) and the game starts with an empty store;
// a failed write is reported and the value lives on in memory for the rest of the run.
std::unique_ptr<PreferenceStore> open_sqlite_store(const std::filesystem::path& data_dir);

// $XDG_DATA_HOME/geoquiz, else ~/.local/share/geoquiz.
std::filesystem::path default_data_dir();

}  // namespace platform
