// The preference store on disk: an in-memory cache in front of a WAL-mode SQLite file, with a
// memory-mapped journal that makes a write durable without touching SQLite on the calling thread.
// Applying the journal and checkpointing run on a background thread.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/preference_store.h"
#include "platform/store_journal.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, std::int32_t, std::less<>>;

constexpr const char* kFileName = "preferences.sqlite3";
// Others read this file: the table text must not change.
constexpr const char* kCreateTable =
    "CREATE TABLE preferences(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
constexpr const char* kUpsert =
    "INSERT INTO preferences(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kClear = "DELETE FROM preferences";

// How long a write waits for another connection's write to finish: our checkpointer holds the
// write lock for about a millisecond when it restarts the log; another process could hold it longer.
constexpr int kBusyTimeoutMs = 250;
constexpr int kBusyPollUs = 50;
// Checkpoints wait until writes pause for kSettle, so they rarely overlap a burst of writes (they
// slow each other down); a burst that never pauses gets one every kWritesPerCheckpoint writes.
constexpr unsigned kWritesPerCheckpoint = 1000;
constexpr auto kSettle = std::chrono::milliseconds(50);
// A write logs one or two pages; small pages make that cheaper (measured 1 KiB against 4 KiB).
constexpr int kPageSize = 1024;

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

void report(const std::string& message) {
    // One call, so the line is not torn by other output.
    std::fprintf(stderr, "geoquiz: %s\n", message.c_str());
}

std::string describe(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (code " + std::to_string(rc) + ")";
}

Db open_connection(const fs::path& file, int flags, int& rc) {
    sqlite3* raw = nullptr;
    if (!(flags & SQLITE_OPEN_FULLMUTEX)) flags |= SQLITE_OPEN_NOMUTEX;
    rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Db db(raw);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db.get(), 1);
        // The built-in wait sleeps at least a millisecond per retry; poll finer so a short hold costs
        // about its own length.
        sqlite3_busy_handler(
            db.get(),
            [](void*, int tries) {
                if (tries * kBusyPollUs >= kBusyTimeoutMs * 1000) return 0;
                std::this_thread::sleep_for(std::chrono::microseconds(kBusyPollUs));
                return 1;
            },
            nullptr);
    }
    return db;
}

Stmt prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    return Stmt(raw);
}

bool is_damage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// What opening the file found.
enum class Verdict {
    usable,       // values loaded; the connection is ready for writes (unless read-only)
    corrupt,      // the file is damaged or not ours: move it aside and start over
    unavailable,  // the file could not be reached (I/O, permissions, locked): leave it alone
};

struct Opened {
    Verdict verdict = Verdict::unavailable;
    std::string reason;
    Db db;
    Values values;
};

Opened fail(Verdict verdict, std::string reason) {
    Opened o;
    o.verdict = verdict;
    o.reason = std::move(reason);
    return o;
}

// Runs one statement that returns no rows we care about (pragmas, DDL).
int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

Opened fail_from(sqlite3* db, int rc, const char* doing) {
    return fail(is_damage(rc) ? Verdict::corrupt : Verdict::unavailable,
                std::string(doing) + ": " + describe(db, rc));
}

// Checks the table has exactly the columns others expect; extra tables are tolerated.
// Returns an empty string when it does, or what is wrong.
std::string check_table_shape(sqlite3* db, int& rc) {
    Stmt info = prepare(db, "PRAGMA table_info(preferences)", rc);
    if (rc != SQLITE_OK) return "reading the table layout";
    struct Column {
        const char* name;
        const char* type;
        bool key;
    };
    constexpr Column expected[] = {{"key", "TEXT", true}, {"value", "INTEGER", false}};
    std::size_t n = 0;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        auto text = [&](int col) {
            const unsigned char* t = sqlite3_column_text(info.get(), col);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        if (n >= std::size(expected)) {
            rc = SQLITE_OK;
            return "the preferences table has extra columns";
        }
        const Column& want = expected[n++];
        const bool not_null = sqlite3_column_int(info.get(), 3) != 0;
        const bool key = sqlite3_column_int(info.get(), 5) != 0;
        if (sqlite3_stricmp(text(1).c_str(), want.name) != 0 ||
            sqlite3_stricmp(text(2).c_str(), want.type) != 0 || !not_null || key != want.key) {
            rc = SQLITE_OK;
            return "the preferences table has an unexpected column '" + text(1) + "'";
        }
    }
    if (rc != SQLITE_DONE) return "reading the table layout";
    rc = SQLITE_OK;
    if (n != std::size(expected)) return "the preferences table is missing columns";
    return {};
}

Opened open_file(const fs::path& file) {
    int rc = SQLITE_OK;
    Opened o;
    // Serialized: the background thread writes through this connection too (the journal, restart_log).
    o.db = open_connection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, rc);
    sqlite3* db = o.db.get();
    if (rc != SQLITE_OK) return fail_from(db, rc, "opening");
    // Until the file is known to be good, closing must not fold its log into it: a file that gets
    // moved aside stays exactly as the player's device left it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // A damaged page anywhere shows up here rather than as a failed write later on.
    {
        Stmt check = prepare(db, "PRAGMA quick_check", rc);
        if (rc != SQLITE_OK) return fail_from(db, rc, "checking");
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return fail_from(db, rc, "checking");
        const unsigned char* first = sqlite3_column_text(check.get(), 0);
        const std::string verdict = first ? reinterpret_cast<const char*>(first) : "";
        if (verdict != "ok") return fail(Verdict::corrupt, "integrity check failed: " + verdict);
    }

    int tables = 0;
    bool ours = false;
    {
        Stmt list = prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table'", rc);
        if (rc != SQLITE_OK) return fail_from(db, rc, "reading the schema");
        while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(list.get(), 0);
            ++tables;
            if (name && std::string_view(reinterpret_cast<const char*>(name)) == "preferences") ours = true;
        }
        if (rc != SQLITE_DONE) return fail_from(db, rc, "reading the schema");
    }
    if (!ours && tables > 0) return fail(Verdict::corrupt, "it has no preferences table");

    // Everything is checked before anything is written, so a file that gets moved aside is the player's own.
    if (ours) {
        std::string wrong = check_table_shape(db, rc);
        if (rc != SQLITE_OK) return fail_from(db, rc, wrong.c_str());
        if (!wrong.empty()) return fail(Verdict::corrupt, wrong);

        Stmt rows = prepare(db, "SELECT key, value FROM preferences", rc);
        if (rc != SQLITE_OK) return fail_from(db, rc, "reading values");
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(rows.get(), 0) != SQLITE_TEXT) return fail(Verdict::corrupt, "a key is not text");
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 0)));
            if (sqlite3_column_type(rows.get(), 1) != SQLITE_INTEGER)
                return fail(Verdict::corrupt, "the value of '" + key + "' is not an integer");
            const sqlite3_int64 value = sqlite3_column_int64(rows.get(), 1);
            if (value < INT32_MIN || value > INT32_MAX)
                return fail(Verdict::corrupt, "the value of '" + key + "' is out of range");
            o.values.emplace(std::move(key), static_cast<std::int32_t>(value));
        }
        if (rc != SQLITE_DONE) return fail_from(db, rc, "reading values");
    }

    const bool read_only = sqlite3_db_readonly(db, "main") == 1;
    if (!ours) exec(db, ("PRAGMA page_size = " + std::to_string(kPageSize)).c_str());  // new files only
    if (!read_only) {
        // Persistent in the file; a read-only file keeps whichever mode it has.
        if ((rc = exec(db, "PRAGMA journal_mode = WAL")) != SQLITE_OK)
            return fail_from(db, rc, "switching to WAL");
    }
    // Each commit reaches the OS before the write returns, which survives a crash of the game;
    // only a power cut can lose the last moments.
    exec(db, "PRAGMA synchronous = NORMAL");
    // Checkpoints belong to the background thread, never to the committing write.
    exec(db, "PRAGMA wal_autocheckpoint = 0");
    if (!ours && (rc = exec(db, kCreateTable)) != SQLITE_OK) return fail_from(db, rc, "creating the table");

    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (read_only) o.reason = "the file is read-only";
    o.verdict = Verdict::usable;
    return o;
}

// A name next to the file that sorts by date, e.g. preferences.sqlite3.corrupt-20261223-020304.
fs::path aside_name(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path base = file;
    base += ".corrupt-";
    base += stamp;
    fs::path candidate = base;
    std::error_code ec;
    for (int n = 2; fs::exists(candidate, ec); ++n) {
        candidate = base;
        candidate += "-" + std::to_string(n);
    }
    return candidate;
}

fs::path with_suffix(fs::path p, const char* suffix) {
    p += suffix;
    return p;
}

// Moves the file and its WAL siblings together: a stale WAL beside a new file could be replayed into it.
bool move_aside(const fs::path& file, const fs::path& aside, std::string& error) {
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path sibling = with_suffix(file, suffix);
        if (!fs::exists(sibling, ec)) continue;
        fs::rename(sibling, with_suffix(aside, suffix), ec);
        if (ec) fs::remove(sibling, ec);
    }
    return true;
}

using journal::Change;
using journal::Journal;
using journal::Op;

// Next to the database; see store_journal.h.
constexpr const char* kJournalName = "preferences.journal";

std::mutex& tuning_mutex() {
    static std::mutex m;
    return m;
}
store_testing::JournalTuning& tuning() {
    static store_testing::JournalTuning t;
    return t;
}

void apply_to(Values& values, const Change& c) {
    switch (c.op) {
        case Op::set: values.insert_or_assign(c.key, c.value); break;
        case Op::remove: values.erase(c.key); break;
        case Op::clear: values.clear(); break;
    }
}

// Writes go to a memory-mapped journal (no system call, nothing to wait for) and a background
// thread copies them into the SQLite file, one transaction per batch, every apply period. So
// other programs reading the file see a change up to one period (20 ms) after the game made it.
// Without a journal (it could not be created, or it is full) a write commits directly, as one
// small autocommit on the calling thread.
class SqliteStore final : public PreferenceStore {
public:
    SqliteStore(fs::path file, Db db, Values values, bool read_only, std::unique_ptr<Journal> journal,
                const store_testing::JournalTuning& tuning)
        : file_(std::move(file)),
          db_(std::move(db)),
          values_(std::move(values)),
          journal_(std::move(journal)),
          apply_period_(tuning.apply_period),
          apply_when_half_full_(tuning.apply_when_half_full) {
        int rc = SQLITE_OK;
        upsert_ = prepare(db_.get(), kUpsert, rc);
        if (rc == SQLITE_OK) erase_ = prepare(db_.get(), kDelete, rc);
        if (rc == SQLITE_OK) clear_ = prepare(db_.get(), kClear, rc);
        if (rc != SQLITE_OK) {
            failed(rc, describe(db_.get(), rc));
            journal_.reset();  // left as it is, for a later run that can apply it
            return;
        }
        if (read_only) {
            // Already reported when opening.
            reported_.insert(SQLITE_READONLY);
            write_failed_ = true;
            return;
        }
        if (journal_) {
            // Changes acknowledged in an earlier run that did not get to apply them. They were
            // acknowledged, so they are kept even when that run's file was damaged and moved aside.
            std::vector<Change> earlier;
            journal_->pending(earlier);
            for (const Change& c : earlier) apply_to(values_, c);
            apply_journal();
        }
        worker_ = std::thread([this] { background_loop(); });
    }

    ~SqliteStore() override {
        if (worker_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            wake_cv_.notify_one();
            worker_.join();
        }
        // Leaves the journal empty; what cannot be applied now stays there for the next run.
        if (journal_ && upsert_) apply_journal();
        upsert_.reset();
        erase_.reset();
        clear_.reset();
        // Closing the last connection checkpoints everything and removes the WAL.
        if (db_)
            sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        db_.reset();
    }

    bool has(std::string_view key) const override { return values_.find(key) != values_.end(); }

    std::int32_t get(std::string_view key, std::int32_t fallback) const override {
        auto it = values_.find(key);
        return it == values_.end() ? fallback : it->second;
    }

    void set(std::string_view key, std::int32_t value) override {
        auto it = values_.find(key);
        if (it == values_.end()) {
            values_.emplace(std::string(key), value);
        } else {
            // Screens often store what they just read; skip the disk unless an earlier write was lost.
            if (it->second == value && !write_failed_) return;
            it->second = value;
        }
        save(Op::set, key, value);
    }

    void remove(std::string_view key) override {
        auto it = values_.find(key);
        if (it == values_.end() && !write_failed_) return;
        if (it != values_.end()) values_.erase(it);
        save(Op::remove, key, 0);
    }

    void clear() override {
        values_.clear();
        save(Op::clear, {}, 0);
    }

    std::map<std::string, std::int32_t> all() const override { return {values_.begin(), values_.end()}; }

    bool apply_journal_now() { return !journal_ || apply_journal(); }

private:
    void save(Op op, std::string_view key, std::int32_t value) {
        if (!upsert_) return;
        if (journal_) {
            const std::size_t half = journal_->capacity() / 2;
            const bool below_half = journal_->used() < half;
            if (journal_->append(op, key, value)) {
                // A long burst: apply before the period is up, so the journal does not fill.
                if (apply_when_half_full_ && below_half && journal_->used() >= half) wake();
                return;
            }
            if (!full_reported_) {
                full_reported_ = true;
                report("the preferences journal " + (file_.parent_path() / kJournalName).string() +
                       " is full; changes are saved directly until it has room");
            }
            save_with_journal_full({op, value, std::string(key)});
            return;
        }
        sqlite3_stmt* s = op == Op::set ? upsert_.get() : op == Op::remove ? erase_.get() : clear_.get();
        if (op != Op::clear) sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (op == Op::set) sqlite3_bind_int(s, 2, value);
        step(s);
    }

    void step(sqlite3_stmt* s) {
        // Held across the step and the error message, which the checkpointer could otherwise replace.
        sqlite3_mutex* mutex = sqlite3_db_mutex(db_.get());
        sqlite3_mutex_enter(mutex);
        const int rc = sqlite3_step(s);
        const std::string error = rc == SQLITE_DONE ? std::string() : describe(db_.get(), rc);
        sqlite3_reset(s);
        sqlite3_mutex_leave(mutex);
        // The key was bound without a copy: drop it before the caller's buffer goes away.
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE) {
            failed(rc, error);
            return;
        }
        const unsigned n = ++writes_;
        if (n % kWritesPerCheckpoint == 0 || idle_.exchange(false)) wake();
    }

    void wake() {
        {
            std::lock_guard lock(mutex_);
            wake_ = true;
        }
        wake_cv_.notify_one();
    }

    struct Outcome {
        int rc = SQLITE_OK;
        std::string error;
    };

    // Commits the net effect of `changes` in one transaction: one statement per key they touch.
    Outcome commit(const std::vector<Change>& changes) {
        bool cleared = false;
        std::map<std::string_view, const Change*> last;
        for (const Change& c : changes) {
            if (c.op == Op::clear) {
                cleared = true;
                last.clear();
            } else {
                last[c.key] = &c;
            }
        }
        sqlite3* db = db_.get();
        // Held for the whole transaction, so nothing else on this connection lands inside it.
        sqlite3_mutex* mutex = sqlite3_db_mutex(db);
        sqlite3_mutex_enter(mutex);
        // synchronous=NORMAL, as before the journal: the commit reaches the OS, which survives a crash
        // of the game; the journal does not survive a power cut either, so FULL would buy little for
        // a sync every period.
        Outcome out;
        out.rc = exec(db, "BEGIN IMMEDIATE");
        auto run = [&](sqlite3_stmt* s) {
            if (out.rc != SQLITE_OK) return;
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) out.rc = rc;
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        };
        if (cleared) run(clear_.get());
        for (const auto& [key, c] : last) {
            sqlite3_stmt* s = c->op == Op::set ? upsert_.get() : erase_.get();
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (c->op == Op::set) sqlite3_bind_int(s, 2, c->value);
            run(s);
        }
        if (out.rc == SQLITE_OK) out.rc = exec(db, "COMMIT");
        if (out.rc != SQLITE_OK) {
            out.error = describe(db, out.rc);
            if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
        }
        sqlite3_mutex_leave(mutex);
        return out;
    }

    // Copies the journal's unapplied changes into the file; only once they are committed may their
    // space be reused. On failure they stay in the journal and the next attempt retries them.
    bool apply_journal() {
        std::lock_guard lock(apply_mutex_);
        std::vector<Change> changes;
        const std::uint64_t end = journal_->pending(changes);
        if (end == journal_->applied()) return true;
        if (!changes.empty()) {
            const Outcome out = commit(changes);
            if (out.rc != SQLITE_OK) {
                report_once(retry_reported_, out.rc,
                            "could not save preferences to " + file_.string() + ": " + out.error +
                                "; they are kept in the journal and saving is retried");
                return false;
            }
            writes_ += static_cast<unsigned>(changes.size());
        }
        journal_->mark_applied(end);
        return true;
    }

    // The journal had no room: commit what it holds together with this change, so that an older
    // change to the same key, applied later, cannot overwrite it. Empties the journal.
    void save_with_journal_full(const Change& change) {
        std::lock_guard lock(apply_mutex_);
        std::vector<Change> changes;
        const std::uint64_t end = journal_->pending(changes);
        changes.push_back(change);
        const Outcome out = commit(changes);
        if (out.rc != SQLITE_OK) {
            failed(out.rc, out.error);
            return;
        }
        journal_->mark_applied(end);
        writes_ += static_cast<unsigned>(changes.size());
    }

    void report_once(std::set<int>& told, int rc, const std::string& message) {
        std::lock_guard lock(report_mutex_);
        if (told.insert(rc & 0xff).second) report(message);
    }

    // A lost write is told once per kind of failure, not once per frame.
    void failed(int rc, const std::string& error) {
        write_failed_ = true;
        report_once(reported_, rc,
                    "could not save preferences to " + file_.string() + ": " + error +
                        "; changes are kept in memory for this run only");
    }

    // After a full checkpoint the log starts over, and whichever write comes first also syncs the new
    // log header to disk (about a millisecond). This thread makes that write (the header field
    // user_version, rewritten unchanged) so the game's next write does not pay for the sync. It goes
    // through the game's own connection: a commit from any other connection would make it drop its
    // page cache and read every page again.
    void restart_log() {
        std::lock_guard lock(apply_mutex_);
        sqlite3* db = db_.get();
        sqlite3_mutex* mutex = sqlite3_db_mutex(db);
        sqlite3_mutex_enter(mutex);
        int rc = SQLITE_OK;
        Stmt read = prepare(db, "PRAGMA user_version", rc);
        if (rc == SQLITE_OK && sqlite3_step(read.get()) == SQLITE_ROW) {
            const std::string rewrite =
                "PRAGMA user_version = " + std::to_string(sqlite3_column_int(read.get(), 0));
            read.reset();
            exec(db, rewrite.c_str());
        }
        sqlite3_mutex_leave(mutex);
    }

    // Passive: copies what it can without taking any lock a writer waits on.
    void checkpoint(sqlite3* db, std::set<int>& reported, unsigned seen) {
        int logged = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && reported.insert(rc & 0xff).second)
            report("checkpoint of " + file_.string() + " failed: " + describe(db, rc));
        // One frame left is our own restart frame from last time: nothing the game wrote.
        if (rc == SQLITE_OK && logged > 1 && copied == logged && writes_.load() == seen) restart_log();
    }

    // Applies the journal every period (sooner when it is half full). Checkpoints wait until writes
    // pause for kSettle (or every kWritesPerCheckpoint in a burst that never pauses), so the log is
    // reset before it grows.
    void background_loop() {
        int rc = SQLITE_OK;
        Db db = open_connection(file_, SQLITE_OPEN_READWRITE, rc);
        if (rc != SQLITE_OK) {
            report("cannot checkpoint " + file_.string() + ": " + describe(db.get(), rc) +
                   "; its log will grow until the game closes");
            db.reset();
            if (!journal_) return;
        } else {
            // A connection only attaches to the log once it has read something; until then a checkpoint does nothing.
            exec(db.get(),
                 "PRAGMA wal_autocheckpoint = 0; PRAGMA synchronous = NORMAL; SELECT count(*) FROM sqlite_master");
            // The previous session removed its log on closing: start the new one before the game writes.
            restart_log();
        }
        std::set<int> reported;
        unsigned seen = writes_.load();
        std::unique_lock lock(mutex_);
        if (journal_) {
            unsigned last = seen;
            auto quiet_since = std::chrono::steady_clock::now();
            while (!stop_) {
                wake_cv_.wait_for(lock, apply_period_, [this] { return stop_ || wake_; });
                wake_ = false;
                if (stop_) break;
                lock.unlock();
                apply_journal();
                const unsigned now_writes = writes_.load();
                const auto now = std::chrono::steady_clock::now();
                if (now_writes != last) {
                    last = now_writes;
                    quiet_since = now;
                }
                if (db && now_writes != seen &&
                    (now - quiet_since >= kSettle || now_writes - seen >= kWritesPerCheckpoint)) {
                    seen = now_writes;
                    checkpoint(db.get(), reported, seen);
                }
                lock.lock();
            }
            return;
        }
        // Direct writes: sleeps while nothing is written and is woken by them.
        while (!stop_) {
            if (writes_.load() == seen) {
                idle_.store(true);
                // Looked again after announcing idleness: a write in between would find idle_ still false.
                if (writes_.load() == seen) wake_cv_.wait(lock, [this] { return stop_ || wake_; });
                wake_ = false;
                continue;
            }
            const unsigned before = writes_.load();
            const bool asked = wake_cv_.wait_for(lock, kSettle, [this] { return stop_ || wake_; });
            wake_ = false;
            if (stop_) break;
            if (!asked && writes_.load() != before) continue;  // still writing
            seen = writes_.load();
            lock.unlock();
            checkpoint(db.get(), reported, seen);
            lock.lock();
        }
    }

    fs::path file_;
    Db db_;
    Stmt upsert_, erase_, clear_;
    Values values_;
    bool write_failed_ = false;
    bool full_reported_ = false;
    std::mutex report_mutex_;
    std::set<int> reported_, retry_reported_;

    std::unique_ptr<Journal> journal_;
    std::chrono::milliseconds apply_period_;
    bool apply_when_half_full_;
    // Held by whoever moves changes from the journal into the file: the background thread, or the
    // main thread when the journal is full.
    std::mutex apply_mutex_;

    std::atomic<unsigned> writes_{0};
    std::atomic<bool> idle_{false};
    std::mutex mutex_;
    std::condition_variable wake_cv_;
    bool wake_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace

namespace store_testing {
void set_journal_tuning(const JournalTuning& t) {
    std::lock_guard lock(tuning_mutex());
    tuning() = t;
}
JournalTuning journal_tuning() {
    std::lock_guard lock(tuning_mutex());
    return tuning();
}
bool apply_journal_now(PreferenceStore& store) {
    auto* s = dynamic_cast<SqliteStore*>(&store);
    return !s || s->apply_journal_now();
}
}  // namespace store_testing

std::unique_ptr<PreferenceStore> open_sqlite_store(const fs::path& data_dir) {
    const fs::path file = data_dir / kFileName;
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) {
        report("cannot create " + data_dir.string() + ": " + ec.message() +
               "; progress will not be saved this run");
        return std::make_unique<MemoryStore>();
    }

    Opened o = open_file(file);
    if (o.verdict == Verdict::corrupt) {
        o.db.reset();
        const fs::path aside = aside_name(file);
        std::string error;
        if (!move_aside(file, aside, error)) {
            report("preferences file " + file.string() + " is unreadable (" + o.reason +
                   ") and could not be moved aside (" + error + "); progress will not be saved this run");
            return std::make_unique<MemoryStore>();
        }
        report("preferences file " + file.string() + " is unreadable (" + o.reason + "); moved it to " +
               aside.string() + " and started with empty preferences");
        o = open_file(file);
    }
    if (o.verdict != Verdict::usable) {
        report("cannot use preferences file " + file.string() + " (" + o.reason +
               "); progress will not be saved this run");
        return std::make_unique<MemoryStore>();
    }
    const bool read_only = !o.reason.empty();
    if (read_only)
        report("preferences file " + file.string() + " is read-only; changes are kept in memory for this run only");
    const store_testing::JournalTuning t = store_testing::journal_tuning();
    std::unique_ptr<Journal> journal;
    // A read-only file gets no journal: changes an earlier run left in it wait, untouched, for a
    // run that can apply them.
    if (!read_only) {
        Journal::Opened opened = Journal::open(data_dir / kJournalName, t.journal_bytes);
        for (const std::string& note : opened.notes) report(note);
        if (!opened.journal)
            report("cannot use the preferences journal (" + opened.error +
                   "); each change is saved directly, which takes longer");
        journal = std::move(opened.journal);
    }
    return std::make_unique<SqliteStore>(file, std::move(o.db), std::move(o.values), read_only, std::move(journal), t);
}

}  // namespace platform
