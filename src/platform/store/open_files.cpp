// Opening and recovery of the preference store; see open_files.h.
#include "platform/store/open_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform::store {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "preferences.sqlite3";
constexpr const char* kJournalName = "preferences.journal";
constexpr const char* kLockName = "preferences.lock";
// Holds the folder where the file system refuses every kind of lock: made only when missing.
constexpr const char* kOwnerName = "preferences.lock.owner";
// How long opening waits for another program's hold on the database (a backup tool reading it)
// before leaving the setup to the background thread.
constexpr int kOpenBusyMs = 1000;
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
    // Usable, but its log and table could not be made yet (see Setup); `reason` says why.
    std::unique_ptr<Setup> setup;
};

// Failures that pass: another program's lock, a full disk, an I/O error of the moment.
bool passes(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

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

// The write-ahead log and the table, as far as they go; `error` says what failed, `rc` how.
bool finish_setup_on(sqlite3* db, Setup& setup, std::string& error, int& rc) {
    if (setup.new_file) exec(db, ("PRAGMA page_size = " + std::to_string(kPageSize)).c_str());  // new files only
    // Persistent in the file; a read-only file keeps whichever mode it has.
    if ((rc = exec(db, "PRAGMA journal_mode = WAL")) != SQLITE_OK) {
        error = "switching to WAL";
        return false;
    }
    setup.new_file = false;
    // Checkpoints belong to the background thread, never to a commit.
    exec(db, "PRAGMA wal_autocheckpoint = 0");
    if (setup.make_table) {
        if ((rc = exec(db, kCreateTable)) != SQLITE_OK) {
            error = "creating the table";
            return false;
        }
        setup.make_table = false;
    }
    return true;
}

// The file as a URI that opens it without any lock or log: for a read-only folder, where SQLite
// could neither make the log's files nor take a lock.
std::string immutable_uri(const fs::path& file) {
    std::string uri = "file:";
    for (const unsigned char c : fs::absolute(file).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri + "?immutable=1";
}

bool exists_with_content(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && st.st_size > 0;
}

// `read_only`: the folder cannot be written, so the file is only read and nothing is made.
Database open_database(const fs::path& file, bool read_only) {
    int rc = SQLITE_OK;
    Database d;
    const int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (read_only && !fs::exists(file)) return fail(Verdict::unavailable, "there is no preferences file yet");
    d.db = open_connection(file, flags | SQLITE_OPEN_NOFOLLOW, rc);
    // A file in write-ahead mode is read through its shared-memory file, which a read-only
    // folder cannot have once the last game closed.
    if (read_only && (rc != SQLITE_OK || exec(d.db.get(), "SELECT count(*) FROM sqlite_master") != SQLITE_OK) &&
        !exists_with_content(fs::path(file) += "-wal")) {
        // Without its log there is nothing the log's files could add: read the file as it is.
        d.db = open_connection(immutable_uri(file), flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI, rc);
    }
    sqlite3* db = d.db.get();
    if (rc != SQLITE_OK) return fail_from(db, rc, "opening");
    sqlite3_busy_timeout(db, kOpenBusyMs);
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
    d.read_only = read_only || sqlite3_db_readonly(db, "main") == 1;
    if (!d.read_only) {
        Setup setup;
        setup.new_file = tables == 0;
        setup.make_table = !ours;
        std::string error;
        if (!finish_setup_on(db, setup, error, rc)) {
            if (!passes(rc)) return fail_from(db, rc, error);
            // Values stay readable; the background thread finishes the setup once it can.
            d.reason = error + ": " + describe(db, rc);
            d.setup = std::make_unique<Setup>(std::move(setup));
        } else if (!ours && tables > 0) {
            d.notes.push_back("preferences file " + file.string() + " had no preferences table; added one");
        }
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (d.setup) d.setup->db = std::move(d.db);
    d.verdict = Verdict::usable;
    return d;
}

// A name next to the file that sorts by date, e.g. preferences.sqlite3.corrupt-20261223-020304.
fs::path aside_name(const fs::path& file, const char* why = "corrupt") {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path base = file;
    base += std::string(".") + why + "-";
    base += stamp;
    fs::path candidate = base;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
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

// What is at `p`, not following a link.
enum class Kind { missing, file, link, other };
Kind kind_of(const fs::path& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return errno == ENOENT ? Kind::missing : Kind::other;
    return S_ISLNK(st.st_mode) ? Kind::link : S_ISREG(st.st_mode) ? Kind::file : Kind::other;
}

// A symbolic link where one of the store's files belongs is renamed (the link itself, not what
// it points to): written through, it would overwrite a file outside the folder. False when it
// stays, with `error` set.
bool move_link_aside(const fs::path& p, std::string& error) {
    if (kind_of(p) != Kind::link) return true;
    const fs::path aside = aside_name(p, "link");
    std::error_code ec;
    fs::rename(p, aside, ec);
    if (ec) {
        error = p.string() + " is a symbolic link and could not be moved aside (" + ec.message() + ")";
        return false;
    }
    report(p.string() + " was a symbolic link; moved it to " + aside.string() +
           " (the store never writes through a link) and made a new file in its place");
    return true;
}

// Whether the process `pid` that wrote an owner file still runs: the same process id with the
// same start time (a later process may have been given the id).
bool still_running(long pid, const std::string& started) {
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;  // cannot tell: assume it is the game
    // The start time is the 22nd field, counted after the name, which may hold spaces.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    return field == started;
}

std::string own_start_time() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return "?";
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    return field;
}

std::string host_name() {
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "?";
}

// Holds the folder by an owner file, made only when none exists: for file systems that refuse
// every lock. One left by a game that is gone is taken over.
FolderLock hold_by_owner_file(const fs::path& data_dir, std::string& problem) {
    const fs::path owner = data_dir / kOwnerName;
    const std::string me = host_name() + " " + std::to_string(getpid()) + " " + own_start_time() + "\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(owner.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const bool written = write(fd, me.data(), me.size()) == static_cast<ssize_t>(me.size()) && fsync(fd) == 0;
            close(fd);
            if (written) return FolderLock(-1, owner);
            unlink(owner.c_str());
            problem = "cannot write " + owner.string();
            return {};
        }
        if (errno != EEXIST) {
            problem = "cannot make " + owner.string() + " (" + std::strerror(errno) + ")";
            return {};
        }
        std::ifstream in(owner);
        std::string host, started;
        long pid = 0;
        in >> host >> pid >> started;
        if (in && host == host_name() && !still_running(pid, started)) {
            report("took over the progress folder from a game that is no longer running (" + owner.string() + ")");
            unlink(owner.c_str());
            continue;
        }
        throw StoreInUse("the progress folder " + data_dir.string() + " is in use by another running game" +
                         (in && host != host_name() ? " on " + host : std::string()) + " (if none is, remove " +
                         owner.string() + ")");
    }
    problem = "cannot take " + owner.string();
    return {};
}

// One game per folder. Throws StoreInUse when another holds it; an empty lock, with `problem`
// set, when the folder cannot be held at all (then nothing may be saved).
FolderLock lock_folder(const fs::path& data_dir, int refused_locks, std::string& problem) {
    const fs::path path = data_dir / kLockName;
    if (const Kind k = kind_of(path); k == Kind::link || k == Kind::other) {
        // A lock file is only ever empty: whatever took its place is moved aside, not used.
        const fs::path aside = aside_name(path, k == Kind::link ? "link" : "moved");
        std::error_code ec;
        fs::rename(path, aside, ec);
        if (ec) {
            problem = path.string() + " is not a file and could not be moved aside (" + ec.message() + ")";
            return {};
        }
        report(path.string() + " was " + (k == Kind::link ? "a symbolic link" : "not a plain file") + "; moved it to " +
               aside.string() + " and made a new lock file");
    }
    // Close-on-exec: a program the game starts (a browser) must not keep the folder locked.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        problem = "cannot open " + path.string() + " (" + std::strerror(errno) + ")";
        return {};
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        problem = path.string() + " is not a plain file";
        return {};
    }
    auto in_use = [&] { return StoreInUse("the progress folder " + data_dir.string() + " is in use by another running game"); };
    // Some file systems refuse one kind of lock and take another; on none of them do two
    // running games go unnoticed.
    int code = refused_locks > 0 ? ENOLCK : flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (code == 0) return FolderLock(fd);
    if (code == EWOULDBLOCK) {
        close(fd);
        throw in_use();
    }
    std::string refused = std::string("flock: ") + std::strerror(code);
#ifdef F_OFD_SETLK
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    code = refused_locks > 1 ? ENOLCK : fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
    if (code == 0) return FolderLock(fd);
    if (code == EAGAIN || code == EACCES) {
        close(fd);
        throw in_use();
    }
    refused += std::string(", open-file lock: ") + std::strerror(code);
#endif
    close(fd);
    FolderLock held = hold_by_owner_file(data_dir, problem);
    if (held.held())
        report("the file system of " + data_dir.string() + " refuses file locks (" + refused + "); " + kOwnerName +
               " holds the folder instead");
    else
        problem = "its file system refuses file locks (" + refused + ") and " + problem;
    return held;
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
        release();
        fd_ = std::exchange(o.fd_, -1);
        owner_file_ = std::exchange(o.owner_file_, {});
    }
    return *this;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    if (!owner_file_.empty()) unlink(owner_file_.c_str());
    owner_file_.clear();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool finish_setup(Setup& setup, std::string& error, int& rc) { return finish_setup_on(setup.db.get(), setup, error, rc); }

namespace {

// The sentence the player sees when nothing can be saved this run; the log has the details.
std::string notice_for(const std::string& reason) {
    return "Progress cannot be saved this time: " + reason +
           ". Your progress is shown, and what you change lasts until the game closes.";
}

// The journal's unapplied changes, read without writing anything, for a folder that cannot be written.
std::vector<Change> journal_leftovers(const fs::path& journal_file) {
    if (kind_of(journal_file) != Kind::file) return {};
    std::vector<std::string> notes;
    std::vector<Change> changes = journal::Journal::read_only(journal_file, notes);
    for (const std::string& note : notes) report(note);
    return changes;
}

}  // namespace

OpenedFiles open_files(const fs::path& data_dir, const StoreSettings& settings) {
    OpenedFiles out;
    out.file = data_dir / kFileName;
    const fs::path& file = out.file;
    const fs::path journal_file = data_dir / kJournalName;
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) {
        report("cannot create " + data_dir.string() + ": " + ec.message() + "; progress will not be saved this run");
        out.notice = notice_for("its folder cannot be made");
        return out;
    }
    // The longest path SQLite opens; a longer one fails with no reason given.
    if (const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr)) {
        const std::string absolute = fs::absolute(file, ec).string();
        if (absolute.size() >= static_cast<std::size_t>(vfs->mxPathname)) {
            report("the path of the preferences file " + file.string() + " is " + std::to_string(absolute.size()) +
                   " bytes long, longer than the " + std::to_string(vfs->mxPathname - 1) +
                   " SQLite accepts; progress will not be saved this run (choose a shorter --data-dir)");
            out.notice = notice_for("the path of its folder is too long");
            return out;
        }
    }
    // A folder that cannot be written is only read; so is one that cannot be held against a second
    // game, which would overwrite this one's progress.
    const bool writable = access(data_dir.c_str(), W_OK) == 0;
    const std::string unwritable = writable ? "" : std::strerror(errno);
    std::string unheld;
    if (writable) out.lock = lock_folder(data_dir, settings.refused_locks, unheld);
    if (settings.locked) settings.locked();
    bool read_only = !writable || !unheld.empty();
    if (!writable)
        report("the progress folder " + data_dir.string() + " cannot be written (" + unwritable +
               "); progress is read from it, and changes are kept in memory for this run only");
    else if (!unheld.empty())
        report("cannot hold the progress folder against a second game: " + unheld +
               "; progress is read from it, and changes are kept in memory for this run only");
    std::string link_error;
    if (!read_only)
        for (const char* suffix : {"", "-wal", "-shm"})
            if (!move_link_aside(fs::path(file) += suffix, link_error)) {
                report(link_error + "; progress will not be saved this run");
                read_only = true;
                break;
            }
    if (read_only && kind_of(file) == Kind::link) {
        // Reading through it is harmless, but the rule is simpler kept: never a link.
        report("preferences file " + file.string() + " is a symbolic link; it is not read");
        out.notice = notice_for(unheld.empty() ? "its folder cannot be written" : "its folder cannot be locked");
        return out;
    }

    Database d = open_database(file, read_only);
    if (d.verdict == Verdict::unreadable && !read_only) {
        d.db.reset();
        const fs::path aside = aside_name(file);
        std::string error;
        if (!move_aside(file, aside, error)) {
            report("preferences file " + file.string() + " is unreadable (" + d.reason +
                   ") and could not be moved aside (" + error + "); progress will not be saved this run");
            out.notice = notice_for("its file cannot be read");
            return out;
        }
        report("preferences file " + file.string() + " is unreadable (" + d.reason + "); moved it to " +
               aside.string() + " and started with empty preferences");
        d = open_database(file, false);
    }
    for (const std::string& note : d.notes) report(note);
    if (d.verdict != Verdict::usable && !(read_only && !fs::exists(file))) {
        report("cannot use preferences file " + file.string() + " (" + d.reason +
               "); progress will not be saved this run");
        out.notice = notice_for(read_only ? "its folder cannot be written" : "its file cannot be used");
        return out;
    }
    out.values = std::move(d.values);
    if (read_only) {
        // What a killed game left in the journal is shown too; it stays there for a run that can save it.
        for (const Change& c : readable(journal_leftovers(journal_file), journal_file)) apply_to(out.values, c);
        out.notice = notice_for(unheld.empty() ? "its folder cannot be written" : "its folder cannot be locked");
        return out;
    }
    if (d.read_only) {
        // No journal either: changes an earlier run left in it wait, untouched, for a run that can apply them.
        report("preferences file " + file.string() + " is read-only; changes are kept in memory for this run only");
        out.notice = notice_for("its file is read-only");
        return out;
    }
    sqlite3* db = nullptr;
    if (d.setup) {
        report("cannot prepare preferences file " + file.string() + " for saving yet (" + d.reason +
               "); progress is read from it, changes are kept and saving is retried in the background");
        out.setup = std::move(d.setup);
        db = out.setup->db.get();
    } else {
        std::string error;
        out.writer = Writer::make(std::move(d.db), error);
        if (!out.writer) {
            report("cannot write preferences file " + file.string() + " (" + error +
                   "); changes are kept in memory for this run only");
            out.notice = notice_for("its file cannot be written");
            return out;
        }
        db = out.writer->db();
    }

    std::vector<Change> leftover;
    bool file_kept = false;
    std::string journal_error;
    if (!move_link_aside(journal_file, journal_error)) {
        report("cannot use the preferences journal (" + journal_error + "); each change is saved directly");
    } else {
        journal::Journal::Opened opened = journal::Journal::open(journal_file, settings.journal_bytes);
        for (const std::string& note : opened.notes) report(note);
        out.journal = std::move(opened.journal);
        if (!out.journal)
            report("cannot use the preferences journal (" + opened.error + "); each change is saved directly");
        leftover = std::move(opened.leftover);
        file_kept = opened.file_kept;
    }

    // Acknowledged changes of a run that did not get to apply them. They were acknowledged, so
    // they are kept even when that run's database was unreadable and moved aside.
    std::vector<Change> earlier;
    std::uint64_t end = 0;
    if (out.journal)
        end = out.journal->pending(earlier);
    else
        earlier = std::move(leftover);
    earlier = readable(std::move(earlier), journal_file);
    for (const Change& c : earlier) apply_to(out.values, c);

    // Applied changes must be on the disk before the journal lets go of them.
    exec(db, "PRAGMA synchronous = FULL");
    if (out.journal && end != out.journal->applied()) {
        // Without a writer yet they stay in the journal, which the background thread applies.
        if (out.writer) {
            const bool begun = out.journal->begin_commit(end);
            const Writer::Outcome done =
                !begun || earlier.empty() ? Writer::Outcome{} : out.writer->commit(earlier, true);
            if (begun && done.ok())
                out.journal->mark_applied(end);
            else
                report("could not save preferences to " + file.string() + ": " +
                       (begun ? done.error : std::string(std::strerror(errno))) +
                       "; they are kept in the journal and saving is retried");
        }
    } else if (!earlier.empty() || file_kept) {
        const Writer::Outcome done = earlier.empty() ? Writer::Outcome{}
                                     : out.writer     ? out.writer->commit(earlier, true)
                                                      : Writer::Outcome{SQLITE_BUSY, "not ready yet"};
        if (done.ok()) {
            unlink(journal_file.c_str());
        } else {
            if (out.writer)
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
