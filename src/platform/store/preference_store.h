// The persistent preference store: 32-bit integers under text keys.
// Every game component reads and writes progress only through this interface.
#pragma once

#include <chrono>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool has(std::string_view key) const = 0;
    // A missing key reads as `fallback`.
    virtual std::int32_t get(std::string_view key, std::int32_t fallback = 0) const = 0;
    // Durable against a crash of the process once it returns (unless saving is failing, which is
    // reported). Waits only when the journal is full, for the background commit in progress.
    virtual void set(std::string_view key, std::int32_t value) = 0;
    virtual void remove(std::string_view key) = 0;
    virtual void clear() = 0;
    // Every key deleted and `kept` written, as one step: after a crash at any moment the store
    // holds either what it held before or exactly `kept`.
    virtual void replace_all(const std::map<std::string, std::int32_t>& kept) = 0;
    // Every key and value, sorted by key (automation dumps and tests).
    virtual std::map<std::string, std::int32_t> all() const = 0;
    // What the player is told on screen when nothing can be saved this run (a read-only progress
    // folder, a folder that cannot be held against a second game): one sentence, empty while
    // saving works. Known once the store is open; the reason went to the log (stderr) then.
    virtual std::string notice() const { return {}; }
};

// Keeps values for the life of the object only; for tests.
class MemoryStore final : public PreferenceStore {
public:
    bool has(std::string_view key) const override;
    std::int32_t get(std::string_view key, std::int32_t fallback = 0) const override;
    void set(std::string_view key, std::int32_t value) override;
    void remove(std::string_view key) override;
    void clear() override;
    void replace_all(const std::map<std::string, std::int32_t>& kept) override;
    std::map<std::string, std::int32_t> all() const override;

private:
    std::map<std::string, std::int32_t, std::less<>> values_;
};

// How the store on disk runs; the defaults are the game's. Tests shrink them to reach the edges.
struct StoreSettings {
    // How often the background thread copies the journal into the database while idle (it looks
    // again sooner while writes keep coming); also about how much a power cut can lose.
    std::chrono::milliseconds apply_period{20};
    // Size of a new journal file (see store_journal.h): about 130,000 records, so that a burst of
    // 100,000 writes fits before the first background commit is done.
    std::size_t journal_bytes = 8 * 1024 * 1024;
    // Called once the data folder is locked, before its files are read or made: from then on no
    // other game can take the folder.
    std::function<void()> locked;
    // Tests: how many of the ways of locking the folder (a flock, then an open-file lock) act as
    // if the file system refused them, as some network and user-space file systems do.
    int refused_locks = 0;
};

// Another running game holds the data folder: two games on one folder would overwrite each
// other's progress. what() is a sentence for the player.
class StoreInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store file inside a data folder, locked for the life of the store. Throws StoreInUse when
// another game holds the folder; otherwise never fails to open: a file SQLite cannot read is moved
// aside (reported on stderr) and the game starts with an empty store; a write that cannot be saved
// is reported and kept in memory, and saving it is retried in the background. A folder that
// cannot be written or held is read as it is and nothing is saved (notice() says so). The store's
// files are never followed through a symbolic link: a link in their place is moved aside.
std::unique_ptr<PreferenceStore> open_sqlite_store(const std::filesystem::path& data_dir,
                                                   const StoreSettings& settings = {});

// $XDG_DATA_HOME/geoquiz, else ~/.local/share/geoquiz.
std::filesystem::path default_data_dir();

}  // namespace platform
