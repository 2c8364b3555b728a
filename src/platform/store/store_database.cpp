// SQLite connections and the preference store's one commit path.
#include "platform/store/store_database.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace platform::store {
namespace {

// The handler below counts tries, not measured time: 250 * 1000 / 50 allows 5000 sleeps before it
// gives up.
constexpr int kBusyTimeoutMs = 250;
constexpr int kBusyPollUs = 50;

// Any table with the two columns works, with or without a key constraint: an update, then an
// insert when no row had the key.
constexpr const char* kUpdate = "UPDATE preferences SET value = ?2 WHERE key = ?1";
constexpr const char* kInsert = "INSERT INTO preferences(key, value) VALUES(?1, ?2)";
constexpr const char* kDelete = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kClear = "DELETE FROM preferences";

}  // namespace

void report(const std::string& message) { std::fprintf(stderr, "geoquiz: %s\n", message.c_str()); }

bool is_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int extra;
        std::uint32_t code;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 could only start overlong two-byte forms, so the lead byte range already
            // shuts them out and the later check needs no case for this length.
            extra = 1, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, code = c & 0x07;
        } else {
            return false;
        }
        // A sequence needs its lead byte plus `extra` more before the end, so text cut in the
        // middle of a character is refused and the loop below never reads past the buffer.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC.
            code = code << 6 | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

std::string printable(std::string_view key) {
    std::string out = "'";
    for (const unsigned char c : key.substr(0, 80)) {
        // The backslash is escaped as well, so a \x0A in the output always stands for a newline
        // byte and not for those four characters in the key.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    // The cut counts bytes of the key, not of the escaped text; dots after the closing quote show
    // that more followed.
    return out + (key.size() > 80 ? "'..." : "'");
}

// Applying changes one by one in order must end in the same state as the condensed form in
// Writer::commit, so a new Op has to be handled in both.
void apply_to(Values& values, const Change& c) {
    switch (c.op) {
        case Op::set: values.insert_or_assign(c.key, c.value); break;
        case Op::remove: values.erase(c.key); break;
        case Op::clear: values.clear(); break;
    }
}

std::int32_t value_or(const Values& values, std::string_view key, std::int32_t fallback) {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

bool update(Values& values, std::string_view key, std::int32_t value) {
    auto it = values.find(key);
    if (it == values.end()) {
        values.emplace(std::string(key), value);
        return true;
    }
    if (it->second == value) return false;
    it->second = value;
    return true;
}

std::string describe(sqlite3* db, int rc) {
    // The connection's message only while it is about this failure: once a rollback or another
    // call has run it says "not an error".
    const bool current = db && sqlite3_extended_errcode(db) == rc;
    const std::string text = current ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (code " + std::to_string(rc) + ")";
}

Db open_connection(const std::filesystem::path& file, int flags, int& rc) {
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    // SQLite can hand back a connection even when opening fails, and it still has to be closed.
    // Callers must therefore judge success by `rc`, not by a non-null result.
    Db db(raw);
    // From here results carry detail above the low byte, such as 261 for a kind of SQLITE_BUSY
    // (5); mask with 0xff before comparing with a primary code.
    if (rc == SQLITE_OK) sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

Stmt prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    return Stmt(raw);
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Takes over the connection even on failure, when it is closed with the half-built Writer. The
// preferences table must already exist, or preparing the statements that name it fails.
std::unique_ptr<Writer> Writer::make(Db db, std::string& error) {
    std::unique_ptr<Writer> w(new Writer(std::move(db)));
    sqlite3* raw = w->db_.get();
    int rc = SQLITE_OK;
    for (auto [stmt, sql] : {std::pair{&w->begin_, "BEGIN IMMEDIATE"}, {&w->commit_, "COMMIT"}, {&w->update_, kUpdate},
                             {&w->insert_, kInsert}, {&w->erase_, kDelete}, {&w->clear_, kClear}}) {
        *stmt = prepare(raw, sql, rc);
        if (rc != SQLITE_OK) {
            error = describe(raw, rc);
            return nullptr;
        }
    }
    // The built-in wait sleeps at least a millisecond per retry; poll finer so a short hold costs
    // about its own length.
    sqlite3_busy_handler(
        raw,
        [](void* self, int tries) {
            if (!static_cast<Writer*>(self)->may_wait_.load(std::memory_order_relaxed)) return 0;
            if (tries * kBusyPollUs >= kBusyTimeoutMs * 1000) return 0;
            std::this_thread::sleep_for(std::chrono::microseconds(kBusyPollUs));
            return 1;
        },
        w.get());
    // Setting this hook replaces SQLite's automatic checkpointing, so the log is not folded back
    // until something asks for a checkpoint; log_frames() tells when that is due.
    sqlite3_wal_hook(
        raw,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<Writer*>(self)->log_frames_.store(frames, std::memory_order_relaxed);
            return SQLITE_OK;
        },
        w.get());
    return w;
}

Writer::~Writer() {
    // Statements go before the connection they belong to.
    begin_.reset();
    commit_.reset();
    update_.reset();
    insert_.reset();
    erase_.reset();
    clear_.reset();
}

Writer::Outcome Writer::commit(const std::vector<Change>& changes, bool may_wait) {
    bool cleared = false;
    // The map's keys and pointers refer into `changes`, which must stay untouched until this
    // returns. Set a=1, clear, set b=2, set b=3 comes down to one clear and b=3.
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
    // Set only under the mutex, so a second thread's commit cannot change the waiting rule of this
    // one.
    may_wait_.store(may_wait, std::memory_order_relaxed);
    Outcome out;
    auto run = [&](sqlite3_stmt* s) {
        // After the first failure every later run does nothing, which keeps the first error code
        // and means COMMIT is never reached after a failed write.
        if (out.rc != SQLITE_OK) return false;
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) out.rc = rc;
        sqlite3_reset(s);
        // Keys are bound without a copy: drop them before the caller's buffers go away.
        sqlite3_clear_bindings(s);
        return out.rc == SQLITE_OK;
    };
    auto bind = [](sqlite3_stmt* s, std::string_view key, const std::int32_t* value) {
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value) sqlite3_bind_int(s, 2, *value);
    };
    // BEGIN IMMEDIATE takes the write lock up front, so a clash with another writer shows here,
    // before any row has changed.
    run(begin_.get());
    if (cleared) run(clear_.get());
    for (const auto& [key, c] : last) {
        if (c->op == Op::remove) {
            bind(erase_.get(), key, nullptr);
            run(erase_.get());
            continue;
        }
        bind(update_.get(), key, &c->value);
        // SQLite counts the rows an UPDATE matched even when the value stays the same, so zero
        // means that no row has the key.
        if (run(update_.get()) && sqlite3_changes(db) == 0) {
            bind(insert_.get(), key, &c->value);
            run(insert_.get());
        }
    }
    run(commit_.get());
    if (out.rc != SQLITE_OK) {
        // The message is taken before the rollback, which would replace it on the connection.
        out.error = describe(db, out.rc);
        // Some errors make SQLite roll back by itself, and a failed BEGIN opens nothing;
        // autocommit is off only while a transaction is still open.
        if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
    }
    // Statements run on this connection outside commit() may wait for a lock again.
    may_wait_.store(true, std::memory_order_relaxed);
    sqlite3_mutex_leave(mutex);
    return out;
}

}  // namespace platform::store
