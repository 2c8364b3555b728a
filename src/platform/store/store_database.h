// The preference store's side of SQLite: connections, messages, and the one way changes are
// written into the preferences table (used when opening, by the background thread, and by the
// direct path when there is no journal).
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/store/store_journal.h"

namespace platform::store {

// Looked up by views without making a string; a hash, since the game reads and writes one key at
// a time and keys share long prefixes that an ordered map compares again at every level.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using Values = std::unordered_map<std::string, std::int32_t, KeyHash, std::equal_to<>>;
using journal::Change;
using journal::Op;

// One line on stderr, written in one call so other output cannot tear it.
void report(const std::string& message);
// The key as a person can read it in a message: quoted, other bytes than printable ASCII escaped.
std::string printable(std::string_view key);
bool is_utf8(std::string_view text);
void apply_to(Values& values, const Change& c);
// What the game reads: the value of `key`, or `fallback`.
std::int32_t value_or(const Values& values, std::string_view key, std::int32_t fallback);
// Records `value` under `key`; false when it held that value already, so there is nothing to save
// (screens often store what they just read, and the folder lock makes the values the truth).
bool update(Values& values, std::string_view key, std::int32_t value);

std::string describe(sqlite3* db, int rc);

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Serialized connections may be used from two threads. Waits for another connection's lock only
// as long as the one committing allows (see Writer::commit).
Db open_connection(const std::filesystem::path& file, int flags, int& rc);
Stmt prepare(sqlite3* db, const char* sql, int& rc);
int exec(sqlite3* db, const char* sql);

// Commits changes through one connection, one transaction per call.
class Writer {
public:
    struct Outcome {
        int rc = SQLITE_OK;
        std::string error;
        bool ok() const { return rc == SQLITE_OK; }
    };
    // Null, with `error` set, when the statements cannot be prepared.
    static std::unique_ptr<Writer> make(Db db, std::string& error);
    ~Writer();

    // Commits the net effect of `changes` (one statement per key they touch). `may_wait`: whether
    // it may wait for another connection's lock (up to 250 ms); the game's own frames do only when
    // there is no journal, where this commit is what keeps a change through a kill.
    // Safe to call from two threads; they take turns.
    Outcome commit(const std::vector<Change>& changes, bool may_wait);
    // Frames in the write-ahead log after the last commit, for deciding when to checkpoint.
    int log_frames() const { return log_frames_.load(std::memory_order_relaxed); }
    sqlite3* db() const { return db_.get(); }

private:
    explicit Writer(Db db) : db_(std::move(db)) {}
    Db db_;
    Stmt begin_, commit_, update_, insert_, erase_, clear_;
    std::atomic<int> log_frames_{0};
    std::atomic<bool> may_wait_{true};
};

}  // namespace platform::store
