// Opening and recovery of the preference store; see store_open.h.
#include "platform/store_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>

namespace platform::store {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "preferences.sqlite3";
constexpr const char* kJournalName = "preferences.journal";
constexpr const char* kLockName = "preferences.lock";
// Others read this file: the table text must not change.
constexpr const char* kCreateTable =
    "CREATE TABLE preferences(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
// A write logs one or two pages; small pages make that cheaper (measured 1 KiB against 4 KiB).
constexpr int kPageSize = 1024;

bool is_damage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

enum class Verdict {
    usable,       // values loaded; ready for writes unless read-only
    unreadable,   // SQLite cannot read it: move it aside and start over
    unavailable,  // cannot be reached (I/O, permissions) or holds no store we can use: leave it alone
};

struct Database {
    Verdict verdict = Verdict::unavailable;
    std::string reason;
    Db db;
    Values values;
    bool read_only = false;
    std::vector<std::string> notes;
};

Database fail(Verdict verdict, std::string reason) {
    Database d;
    d.verdict = verdict;
    d.reason = std::move(reason);
    return d;
}

Database fail_from(sqlite3* db, int rc, const std::string& doing) {
    return fail(is_damage(rc) ? Verdict::unreadable : Verdict::unavailable, doing + ": " + describe(db, rc));
}

// Whether the preferences table has the two columns: 1 yes, 0 no, -1 no such table.
int has_columns(sqlite3* db, int& rc) {
    Stmt info = prepare(db, "PRAGMA table_info(preferences)", rc);
    if (rc != SQLITE_OK) return 0;
    int found = 0, columns = 0;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        ++columns;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
        if (name && (sqlite3_stricmp(name, "key") == 0 || sqlite3_stricmp(name, "value") == 0)) ++found;
    }
    if (rc != SQLITE_DONE) return 0;
    rc = SQLITE_OK;
    return columns == 0 ? -1 : found == 2 ? 1 : 0;
}

// A value the game can use: a 32-bit integer, stored as one or as a whole real number.
bool read_value(sqlite3_stmt* rows, std::int32_t& value, std::string& why) {
    switch (sqlite3_column_type(rows, 1)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(rows, 1);
            if (v >= INT32_MIN && v <= INT32_MAX) {
                value = static_cast<std::int32_t>(v);
                return true;
            }
            why = std::to_string(v) + " is out of range";
            return false;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(rows, 1);
            if (v >= INT32_MIN && v <= INT32_MAX && v == std::floor(v)) {
                value = static_cast<std::int32_t>(v);
                return true;
            }
            why = "the number " + std::to_string(v) + " is not a 32-bit integer";
            return false;
        }
        case SQLITE_TEXT: {
            // A column declared as text stores the game's numbers as their decimal digits.
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
            const std::string_view text(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(rows, 1)));
            std::int32_t v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (!text.empty() && text[0] != '+' && ec == std::errc() && end == text.data() + text.size() &&
                std::to_string(v) == text) {
                value = v;
                return true;
            }
            why = "the text " + printable(text) + " is not a 32-bit integer";
            return false;
        }
        case SQLITE_NULL: why = "no value"; return false;
        default: why = "the value is not a number"; return false;
    }
}

Database open_database(const fs::path& file) {
    int rc = SQLITE_OK;
    Database d;
    d.db = open_connection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, rc);
    sqlite3* db = d.db.get();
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
        if (verdict != "ok") return fail(Verdict::unreadable, "integrity check failed: " + verdict);
    }
    int tables = 0;
    {
        Stmt list = prepare(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", rc);
        if (rc != SQLITE_OK || (rc = sqlite3_step(list.get())) != SQLITE_ROW) return fail_from(db, rc, "reading the schema");
        tables = sqlite3_column_int(list.get(), 0);
    }
    const int shape = has_columns(db, rc);
    if (rc != SQLITE_OK) return fail_from(db, rc, "reading the table layout");
    if (shape == 0) return fail(Verdict::unavailable, "its preferences table has no key and value columns");
    const bool ours = shape == 1;
    if (ours) {
        Stmt rows = prepare(db, "SELECT key, value FROM preferences", rc);
        if (rc != SQLITE_OK) return fail_from(db, rc, "reading values");
        std::vector<std::string> skipped;
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0));
            const std::string key(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 0)));
            std::string why;
            std::int32_t value = 0;
            if (sqlite3_column_type(rows.get(), 0) != SQLITE_TEXT)
                why = "the key is not text";
            else if (!is_utf8(key))
                why = "the key is not UTF-8";
            if (why.empty() && read_value(rows.get(), value, why))
                d.values.insert_or_assign(key, value);
            else
                skipped.push_back(printable(key) + " (" + why + ")");
        }
        if (rc != SQLITE_DONE) return fail_from(db, rc, "reading values");
        if (!skipped.empty()) {
            std::string list;
            for (std::size_t i = 0; i < skipped.size() && i < 5; ++i) list += (i ? ", " : "") + skipped[i];
            if (skipped.size() > 5) list += ", ...";
            d.notes.push_back("preferences file " + file.string() + ": skipped " + std::to_string(skipped.size()) +
                              " unreadable row" + (skipped.size() > 1 ? "s" : "") + ": " + list);
        }
    }
    d.read_only = sqlite3_db_readonly(db, "main") == 1;
    if (!d.read_only) {
        if (tables == 0) exec(db, ("PRAGMA page_size = " + std::to_string(kPageSize)).c_str());  // new files only
        // Persistent in the file; a read-only file keeps whichever mode it has.
        if ((rc = exec(db, "PRAGMA journal_mode = WAL")) != SQLITE_OK) return fail_from(db, rc, "switching to WAL");
        // Checkpoints belong to the background thread, never to a commit.
        exec(db, "PRAGMA wal_autocheckpoint = 0");
        if (!ours) {
            if ((rc = exec(db, kCreateTable)) != SQLITE_OK) return fail_from(db, rc, "creating the table");
            if (tables > 0) d.notes.push_back("preferences file " + file.string() + " had no preferences table; added one");
        }
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    d.verdict = Verdict::usable;
    return d;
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

FolderLock lock_folder(const fs::path& data_dir) {
    const fs::path path = data_dir / kLockName;
    // Close-on-exec: a program the game starts (a browser) must not keep the folder locked.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Nothing can be saved in such a folder either; the database reports that.
        report("cannot lock " + data_dir.string() + " (" + std::strerror(errno) + ")");
        return {};
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        close(fd);
        if (code == EWOULDBLOCK)
            throw StoreInUse("the progress folder " + data_dir.string() + " is in use by another running game");
        report("cannot lock " + data_dir.string() + " (" + std::strerror(code) + ")");
        return {};
    }
    return FolderLock(fd);
}

// Drops the journal's changes whose key the game could not have written; reports them once.
std::vector<Change> readable(std::vector<Change> changes, const fs::path& journal_file) {
    std::size_t bad = 0;
    std::string first;
    std::erase_if(changes, [&](const Change& c) {
        if (is_utf8(c.key)) return false;
        if (bad++ == 0) first = printable(c.key);
        return true;
    });
    if (bad)
        report("preferences journal " + journal_file.string() + ": skipped " + std::to_string(bad) +
               " change" + (bad > 1 ? "s" : "") + " whose key is not UTF-8, first " + first);
    return changes;
}

}  // namespace

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) close(fd_);
}

OpenedFiles open_files(const fs::path& data_dir, const StoreSettings& settings) {
    OpenedFiles out;
    out.file = data_dir / kFileName;
    const fs::path& file = out.file;
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) {
        report("cannot create " + data_dir.string() + ": " + ec.message() + "; progress will not be saved this run");
        return out;
    }
    out.lock = lock_folder(data_dir);
    if (settings.locked) settings.locked();

    Database d = open_database(file);
    if (d.verdict == Verdict::unreadable) {
        d.db.reset();
        const fs::path aside = aside_name(file);
        std::string error;
        if (!move_aside(file, aside, error)) {
            report("preferences file " + file.string() + " is unreadable (" + d.reason +
                   ") and could not be moved aside (" + error + "); progress will not be saved this run");
            return out;
        }
        report("preferences file " + file.string() + " is unreadable (" + d.reason + "); moved it to " +
               aside.string() + " and started with empty preferences");
        d = open_database(file);
    }
    for (const std::string& note : d.notes) report(note);
    if (d.verdict != Verdict::usable) {
        report("cannot use preferences file " + file.string() + " (" + d.reason +
               "); progress will not be saved this run");
        return out;
    }
    out.values = std::move(d.values);
    if (d.read_only) {
        // No journal either: changes an earlier run left in it wait, untouched, for a run that can apply them.
        report("preferences file " + file.string() + " is read-only; changes are kept in memory for this run only");
        return out;
    }
    std::string error;
    out.writer = Writer::make(std::move(d.db), error);
    if (!out.writer) {
        report("cannot write preferences file " + file.string() + " (" + error +
               "); changes are kept in memory for this run only");
        return out;
    }
    sqlite3* db = out.writer->db();

    const fs::path journal_file = data_dir / kJournalName;
    journal::Journal::Opened opened = journal::Journal::open(journal_file, settings.journal_bytes);
    for (const std::string& note : opened.notes) report(note);
    out.journal = std::move(opened.journal);
    if (!out.journal)
        report("cannot use the preferences journal (" + opened.error + "); each change is saved directly");

    // Acknowledged changes of a run that did not get to apply them. They were acknowledged, so
    // they are kept even when that run's database was unreadable and moved aside.
    std::vector<Change> earlier;
    std::uint64_t end = 0;
    if (out.journal)
        end = out.journal->pending(earlier);
    else
        earlier = std::move(opened.leftover);
    earlier = readable(std::move(earlier), journal_file);
    for (const Change& c : earlier) apply_to(out.values, c);

    // Applied changes must be on the disk before the journal lets go of them.
    exec(db, "PRAGMA synchronous = FULL");
    if (out.journal && end != out.journal->applied()) {
        const bool begun = out.journal->begin_commit(end);
        const Writer::Outcome done = !begun || earlier.empty() ? Writer::Outcome{} : out.writer->commit(earlier, true);
        if (begun && done.ok())
            out.journal->mark_applied(end);
        else
            report("could not save preferences to " + file.string() + ": " +
                   (begun ? done.error : std::string(std::strerror(errno))) +
                   "; they are kept in the journal and saving is retried");
    } else if (!earlier.empty() || opened.file_kept) {
        const Writer::Outcome done = earlier.empty() ? Writer::Outcome{} : out.writer->commit(earlier, true);
        if (done.ok()) {
            unlink(journal_file.c_str());
        } else {
            report("could not save preferences to " + file.string() + ": " + done.error +
                   "; they are kept in memory and saving is retried");
            out.backlog = std::move(earlier);
            out.stale_journal = journal_file;
        }
    }
    out.durable_commits = out.journal != nullptr;
    // Without a journal every change is a commit on the game's thread: waiting for the disk each
    // time would stall frames. The background thread's checkpoints make them durable instead.
    if (!out.durable_commits) exec(db, "PRAGMA synchronous = NORMAL");
    return out;
}

}  // namespace platform::store
