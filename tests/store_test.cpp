// Tests for the preference stores: shared semantics, persistence, surviving a killed process,
// the write journal, recovery from a damaged file and failed writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "platform/store/background_open.h"
#include "platform/store/preference_store.h"
#include "platform/store/store_database.h"
#include "platform/store/store_journal.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::MemoryStore;
using platform::open_sqlite_store;
using platform::PreferenceStore;
using platform::StoreSettings;
namespace journal = platform::journal;

struct TempDir : test_support::ScratchDir {
    TempDir() : ScratchDir("store-test") {}
};

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL against a file directly, as another reader of the format would.
void run_sql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Every row the query returns, columns joined by '|'.
std::vector<std::string> query(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto collect = [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
}

const char* kExpectedTable = "CREATE TABLE preferences(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// ---- Semantics every store shares -------------------------------------------------------

struct MemoryBackend {
    std::unique_ptr<PreferenceStore> open() { return std::make_unique<MemoryStore>(); }
};

struct SqliteBackend {
    TempDir dir;
    std::unique_ptr<PreferenceStore> open() { return open_sqlite_store(dir.path() / "data"); }
};

template <typename Backend>
class StoreSemantics : public testing::Test {
protected:
    Backend backend;
    std::unique_ptr<PreferenceStore> store = backend.open();
};

using Backends = testing::Types<MemoryBackend, SqliteBackend>;
TYPED_TEST_SUITE(StoreSemantics, Backends);

TYPED_TEST(StoreSemantics, MissingKeyReadsAsFallback) {
    auto& s = *this->store;
    EXPECT_FALSE(s.has("Stars"));
    EXPECT_EQ(s.get("Stars"), 0);
    EXPECT_EQ(s.get("Stars", -7), -7);
    EXPECT_TRUE(s.all().empty());
}

TYPED_TEST(StoreSemantics, ValuesRoundTripIncludingZeroAndExtremes) {
    auto& s = *this->store;
    for (std::int32_t v : {0, 1, -1, 42, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(v);
        s.set("Health", v);
        EXPECT_TRUE(s.has("Health"));  // even 0 is a stored value, not a missing one
        EXPECT_EQ(s.get("Health", 99), v);
    }
}

TYPED_TEST(StoreSemantics, KeysAreExactStrings) {
    auto& s = *this->store;
    const std::vector<std::string> keys = {
        "Stars", "stars", "Stars ", "wrongAnswer3 12 2", "Complete4 7", "Città ✓ 東京", "",
        "x'); DROP TABLE preferences; --"};
    for (std::size_t i = 0; i < keys.size(); ++i) s.set(keys[i], static_cast<std::int32_t>(i) + 1);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(s.get(keys[i]), static_cast<int>(i) + 1) << keys[i];
    EXPECT_EQ(s.all().size(), keys.size());
    EXPECT_FALSE(s.has("Star"));
}

TYPED_TEST(StoreSemantics, OverwriteRemoveAndClear) {
    auto& s = *this->store;
    s.set("Health", 3);
    s.set("Health", 2);
    s.set("Stars", 10);
    s.set("Complete1 1", 1);
    EXPECT_EQ(s.get("Health"), 2);

    s.remove("Stars");
    s.remove("never set");
    EXPECT_FALSE(s.has("Stars"));
    EXPECT_EQ((s.all()), (std::map<std::string, std::int32_t>{{"Complete1 1", 1}, {"Health", 2}}));

    s.clear();
    EXPECT_TRUE(s.all().empty());
    s.set("Stars", 1);  // usable after clear
    EXPECT_EQ(s.all(), (std::map<std::string, std::int32_t>{{"Stars", 1}}));
}

TYPED_TEST(StoreSemantics, ReplaceAllLeavesExactlyTheKeptKeys) {
    auto& s = *this->store;
    s.set("Stars", 10);
    s.set("NoMusic", 1);
    s.set("Language", 1);
    s.replace_all({{"NoMusic", 1}, {"Language", 3}});  // one kept as it was, one changed
    EXPECT_EQ(s.all(), (std::map<std::string, std::int32_t>{{"Language", 3}, {"NoMusic", 1}}));
    s.replace_all({});
    EXPECT_TRUE(s.all().empty());
    s.set("Stars", 1);
    EXPECT_EQ(s.all(), (std::map<std::string, std::int32_t>{{"Stars", 1}}));
}

TYPED_TEST(StoreSemantics, AllIsSortedByKey) {
    auto& s = *this->store;
    for (const char* k : {"b", "a", "c", "B"}) s.set(k, 1);
    std::vector<std::string> order;
    for (const auto& [k, v] : s.all()) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "b", "c"}));
}

// ---- The SQLite file ------------------------------------------------------------------------

// A mixed history of writes, applied to a store under test and to a reference.
void play_history(PreferenceStore& s) {
    for (int i = 0; i < 300; ++i) s.set("wrongAnswer" + std::to_string(i % 40) + " " + std::to_string(i), i);
    s.set("Health", INT32_MIN);
    s.set("Stars", INT32_MAX);
    s.set("Città ✓", 0);
    s.set("Health", -5);
    for (int i = 0; i < 300; i += 3) s.remove("wrongAnswer" + std::to_string(i % 40) + " " + std::to_string(i));
    s.set("Complete4 7", 1);
}

TEST(SqliteStore, ReopenSeesEveryChange) {
    TempDir dir;
    MemoryStore expected;
    play_history(expected);
    play_history(*open_sqlite_store(dir.path()));
    EXPECT_EQ(open_sqlite_store(dir.path())->all(), expected.all());

    // A clear is durable too.
    open_sqlite_store(dir.path())->clear();
    auto store = open_sqlite_store(dir.path());
    EXPECT_TRUE(store->all().empty());
    store->set("Stars", 3);
    store.reset();
    EXPECT_EQ(open_sqlite_store(dir.path())->get("Stars"), 3);

    // And a reset, a kept value that was there already included.
    store = open_sqlite_store(dir.path());
    store->set("NoMusic", 1);
    store->replace_all({{"Language", 3}, {"NoMusic", 1}});
    store.reset();
    EXPECT_EQ(open_sqlite_store(dir.path())->all(), (std::map<std::string, std::int32_t>{{"Language", 3}, {"NoMusic", 1}}));
}

TEST(SqliteStore, FileHasExactlyTheSharedTableLayout) {
    TempDir dir;
    const fs::path file = dir.path() / "nested" / "data" / "preferences.sqlite3";
    auto store = open_sqlite_store(file.parent_path());  // creates the folders
    store->set("Health", 3);

    EXPECT_EQ(query(file, "SELECT type, name, sql FROM sqlite_master WHERE type = 'table'"),
              std::vector<std::string>{std::string("table|preferences|") + kExpectedTable});
    EXPECT_EQ(query(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    // Committed, not merely cached: another reader sees it while the store is open, once the
    // background thread has applied the journal (within its period, 20 ms; the wait allows for slow builds).
    std::vector<std::string> rows;
    for (int tries = 0; tries < 500 && rows.empty(); ++tries) {
        rows = query(file, "SELECT key, value, typeof(value) FROM preferences");
        if (rows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(rows, std::vector<std::string>{"Health|3|integer"});
}

TEST(SqliteStore, AcknowledgedWritesSurviveSigkill) {
    TempDir dir;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes until it is killed, acknowledging each write once set() has returned.
        close(pipe_fds[0]);
        // Applied only when the journal is full, so the kill finds changes waiting in it.
        auto store = open_sqlite_store(dir.path(), {.apply_period = std::chrono::hours(1)});
        for (int i = 0; i < 1'000'000; ++i) {
            store->set("wrongAnswer" + std::to_string(i), i);
            store->set("Stars", i);
            if (write(pipe_fds[1], &i, sizeof i) != sizeof i) _exit(1);
        }
        _exit(2);
    }
    close(pipe_fds[1]);
    int acknowledged = -1;
    int i = 0;
    while (acknowledged < 3000 && read(pipe_fds[0], &i, sizeof i) == sizeof i) acknowledged = i;
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    waitpid(child, &status, 0);
    // Writes acknowledged before the kill landed are still in the pipe.
    while (read(pipe_fds[0], &i, sizeof i) == sizeof i) acknowledged = i;
    close(pipe_fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended early with status " << status;
    ASSERT_GE(acknowledged, 3000);
    const std::string journal_bytes = read_bytes(dir.path() / "preferences.journal");
    EXPECT_FALSE(journal::scan(reinterpret_cast<const unsigned char*>(journal_bytes.data()), journal_bytes.size())
                     .changes.empty())
        << "the kill should find changes the database does not have yet";

    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the killed writer left a damaged file";
    int missing = 0;
    for (int k = 0; k <= acknowledged; ++k)
        if (store->get("wrongAnswer" + std::to_string(k), -1) != k) ++missing;
    EXPECT_EQ(missing, 0) << "of " << acknowledged + 1 << " acknowledged writes";
    EXPECT_GE(store->get("Stars"), acknowledged);
}

TEST(SqliteStore, LogIsReusedBetweenBursts) {
    // The background checkpoints must let the log start over after each pause, or it grows for the
    // whole session.
    TempDir dir;
    auto store = open_sqlite_store(dir.path());
    const fs::path wal = dir.path() / "preferences.sqlite3-wal";
    std::uintmax_t after_first_burst = 0;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 400; ++i) store->set("Complete" + std::to_string(i % 30), round * 1000 + i);
        if (round == 0) after_first_burst = fs::file_size(wal);
        // A pause between bursts, as between screens.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Never reused, the log would hold all ten bursts.
    EXPECT_LT(fs::file_size(wal), 2 * after_first_burst + 65536);
    store.reset();
    EXPECT_FALSE(fs::exists(wal)) << "closing checkpoints and removes the log";
}

// ---- Damaged files -----------------------------------------------------------------------

struct Damage {
    const char* name;
    // Leaves a bad preferences file in the folder.
    void (*make)(const fs::path& file);
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

void garbage(const fs::path& file) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += "this is not a database ";
    write_bytes(file, bytes);
    write_bytes(fs::path(file) += "-wal", "stale log bytes");
}

void damaged_page(const fs::path& file) {
    std::string sql = std::string(kExpectedTable) + "; BEGIN;";
    for (int i = 0; i < 2000; ++i) sql += "INSERT INTO preferences VALUES('key number " + std::to_string(i) + "', 1);";
    run_sql(file, sql + "COMMIT;");
    std::string bytes = read_bytes(file);
    ASSERT_GT(bytes.size(), 5u * 4096);
    // Scribble over the middle of the third page (a B-tree page, not the header).
    for (std::size_t at = 2 * 4096 + 8; at < 3 * 4096 - 8; ++at) bytes[at] = static_cast<char>(0xA5);
    write_bytes(file, bytes);
}

class DamagedFile : public testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, IsMovedAsideAndTheGameStartsEmpty) {
    TempDir dir;
    const fs::path file = dir.path() / "preferences.sqlite3";
    GetParam().make(file);
    const std::string original = read_bytes(file);
    const fs::path wal = fs::path(file) += "-wal";
    const std::optional<std::string> original_wal =
        fs::exists(wal) ? std::optional(read_bytes(wal)) : std::nullopt;

    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    const std::string message = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(store->all().empty());
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("preferences.sqlite3.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(read_bytes(aside[0]) == original) << "the player's old file is kept untouched";
    if (original_wal) {
        EXPECT_TRUE(read_bytes(fs::path(aside[0]) += "-wal") == *original_wal);
    }
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find(aside[0].string()), std::string::npos) << message;

    store->set("Stars", 4);
    store.reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_sqlite_store(dir.path())->all(), (std::map<std::string, std::int32_t>{{"Stars", 4}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the fresh file is healthy";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFile,
                         testing::Values(Damage{"Garbage", garbage}, Damage{"DamagedPage", damaged_page}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteStore, EmptyFileIsANewStore) {
    // A zero-length file is what a crash right after creating it leaves: not damage.
    TempDir dir;
    write_bytes(dir.path() / "preferences.sqlite3", "");
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    store->set("Health", 3);
    store.reset();
    EXPECT_EQ(open_sqlite_store(dir.path())->get("Health"), 3);
}

// A file that SQLite reads is used as it is: rows the game cannot read are skipped and named,
// the rest is kept, and nothing is moved aside.
TEST(SqliteStore, ReadableFileWithOddRowsOrLayoutIsUsed) {
    struct Case {
        const char* name;
        std::string sql;
        std::map<std::string, std::int32_t> kept;
        std::vector<std::string> reported;  // empty: nothing to say
    };
    const std::string rows = "INSERT INTO preferences VALUES('Health', 2), ('Stars', 3);";
    const std::string table = std::string(kExpectedTable) + ";";
    const Case cases[] = {
        {"no NOT NULL", "CREATE TABLE preferences(key TEXT PRIMARY KEY, value INTEGER);" + rows,
         {{"Health", 2}, {"Stars", 3}}, {}},
        {"no key constraint", "CREATE TABLE preferences(key TEXT, value INTEGER);" + rows,
         {{"Health", 2}, {"Stars", 3}}, {}},
        {"numbers kept as text", "CREATE TABLE preferences(key TEXT, value TEXT);" + rows,
         {{"Health", 2}, {"Stars", 3}}, {}},
        {"a text value", table + "INSERT INTO preferences VALUES('Health', 2), ('Stars', 'many');", {{"Health", 2}},
         {"1 unreadable row", "'Stars'", "not a 32-bit integer"}},
        {"a fractional value", table + "INSERT INTO preferences VALUES('Health', 2), ('Stars', 2.5);",
         {{"Health", 2}}, {"'Stars'", "not a 32-bit integer"}},
        {"a value too large", table + "INSERT INTO preferences VALUES('Health', 2), ('Stars', 5000000000);",
         {{"Health", 2}}, {"'Stars'", "5000000000 is out of range"}},
        {"a key that is not UTF-8",
         table + "INSERT INTO preferences VALUES('Health', 2), (CAST(X'53FF' AS TEXT), 3);", {{"Health", 2}},
         {"'S\\xFF'", "not UTF-8"}},
        {"other tables only", "CREATE TABLE scores(player TEXT, points INTEGER)", {}, {"added one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.path() / "preferences.sqlite3";
        run_sql(file, c.sql);
        testing::internal::CaptureStderr();
        auto store = open_sqlite_store(dir.path());
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(store->all(), c.kept);
        if (c.reported.empty()) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_EQ(count(message, "geoquiz:"), 1u) << message;
        }
        for (const std::string& part : c.reported) EXPECT_NE(message.find(part), std::string::npos) << message;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();

        store->set("Level", 5);
        store->set("Stars", 4);  // over a row that could not be read, too
        store.reset();
        auto expected = c.kept;
        expected["Level"] = 5;
        expected["Stars"] = 4;
        testing::internal::CaptureStderr();  // a skipped row is still there, and named again
        EXPECT_EQ(open_sqlite_store(dir.path())->all(), expected);
        testing::internal::GetCapturedStderr();
    }
}

TEST(SqliteStore, TableWithoutTheTwoColumnsIsLeftAlone) {
    TempDir dir;
    const fs::path file = dir.path() / "preferences.sqlite3";
    run_sql(file, "CREATE TABLE preferences(name TEXT, points INTEGER); INSERT INTO preferences VALUES('Stars', 3)");
    const std::string before = read_bytes(file);
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("no key and value columns"), std::string::npos) << message;
    store->set("Stars", 1);
    EXPECT_EQ(store->get("Stars"), 1);
    store.reset();
    EXPECT_TRUE(read_bytes(file) == before);
}

// ---- Failed writes ------------------------------------------------------------------------


// ---- The journal ------------------------------------------------------------------------------

// Nothing is applied in the background until the journal is full or the store closes.
const StoreSettings kNeverApplied{.apply_period = std::chrono::hours(1)};
// A ring of 4 KiB: about 80 records.
const StoreSettings kTinyJournal{.apply_period = std::chrono::hours(1), .journal_bytes = 8192};

// Journals written by earlier versions must still check out: the checksum is the standard
// CRC-32, whatever the length, the alignment or the way a record is cut into calls.
TEST(Journal, ChecksumIsTheStandardCrc32HoweverTheBytesAreSplit) {
    EXPECT_EQ(journal::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(journal::crc32("", 0), 0u);
    std::string bytes(71, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 151 + 7);
    for (std::size_t from = 0; from < 4; ++from) {
        const char* data = bytes.data() + from;
        const std::size_t size = bytes.size() - from;
        const std::uint32_t whole = journal::crc32(data, size);
        for (std::size_t cut = 0; cut <= size; ++cut)
            ASSERT_EQ(journal::crc32(data + cut, size - cut, journal::crc32(data, cut)), whole)
                << "from " << from << ", cut at " << cut;
    }
}

journal::Scan scan_file(const fs::path& file) {
    const std::string bytes = read_bytes(file);
    return journal::scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Opens a store in a child process, runs `writes` on it and, once they have all returned, kills
// the child with SIGKILL, as a crash would. The child's stderr goes to `child_stderr` if given.
void write_then_kill(const fs::path& dir, const StoreSettings& settings,
                     const std::function<void(PreferenceStore&)>& writes, const fs::path& child_stderr = {}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        if (!child_stderr.empty()) {
            const int fd = open(child_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(1);
        }
        auto store = open_sqlite_store(dir, settings);
        writes(*store);
        const char done = 1;
        if (write(fds[1], &done, 1) != 1) _exit(1);
        pause();
        _exit(2);
    }
    close(fds[1]);
    char done = 0;
    const bool finished = read(fds[0], &done, 1) == 1;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(finished && WIFSIGNALED(status)) << "the child ended early with status " << status;
}

// Every kind of change; "old" is in the file before it and the clear must remove it.
void mixed_history(PreferenceStore& s) {
    s.set("a", 1);
    s.set("b", 2);
    s.clear();
    s.set("c", 3);
    s.set("d", 4);
    s.remove("c");
    s.set("a", -1);
    for (int i = 0; i < 10; ++i) s.set("k" + std::to_string(i), i);
}

std::map<std::string, std::int32_t> expected_after(void (*history)(PreferenceStore&)) {
    MemoryStore s;
    s.set("old", 7);
    history(s);
    return s.all();
}

std::vector<std::string> as_rows(const std::map<std::string, std::int32_t>& values) {
    std::vector<std::string> rows;
    for (const auto& [k, v] : values) rows.push_back(k + "|" + std::to_string(v));
    return rows;
}

struct JournalFiles : testing::Test {
    TempDir dir;
    fs::path db = dir.path() / "preferences.sqlite3";
    fs::path jnl = dir.path() / "preferences.journal";
    std::vector<std::string> rows() { return query(db, "SELECT key, value FROM preferences ORDER BY key"); }
};

TEST_F(JournalFiles, ChangesOfAKilledGameAreReplayedIntoTheFile) {
    open_sqlite_store(dir.path())->set("old", 7);
    write_then_kill(dir.path(), kNeverApplied, mixed_history);
    EXPECT_EQ(rows(), std::vector<std::string>{"old|7"}) << "the kill should come before any change is applied";

    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto expected = expected_after(mixed_history);
    EXPECT_EQ(store->all(), expected);
    // Applied on opening, in one go, and the journal emptied.
    EXPECT_EQ(rows(), as_rows(expected));
    EXPECT_TRUE(scan_file(jnl).changes.empty());
}

TEST_F(JournalFiles, ClosingAppliesTheJournal) {
    auto store = open_sqlite_store(dir.path(), kNeverApplied);
    store->set("old", 7);
    mixed_history(*store);
    EXPECT_TRUE(rows().empty()) << "still only in the journal";
    store.reset();
    EXPECT_FALSE(fs::exists(fs::path(db) += "-wal")) << "closing checkpoints and removes the log";
    EXPECT_TRUE(scan_file(jnl).changes.empty());
    EXPECT_EQ(rows(), as_rows(expected_after(mixed_history)));
}

TEST_F(JournalFiles, DamagedLastRecordIsDroppedAndEarlierOnesKept) {
    struct Case {
        const char* name;
        void (*garble)(std::string& bytes, std::size_t record);
    };
    const Case cases[] = {
        {"one key byte flipped", [](std::string& b, std::size_t at) { b[at + sizeof(journal::RecordHeader)] ^= 1; }},
        {"second half never written",
         [](std::string& b, std::size_t at) { std::fill_n(b.begin() + at + 16, 24, '\0'); }},
        {"all zeros", [](std::string& b, std::size_t at) { std::fill_n(b.begin() + at, 40, '\0'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        open_sqlite_store(here.path())->set("old", 7);
        write_then_kill(here.path(), kNeverApplied, mixed_history);
        const fs::path file = here.path() / "preferences.journal";
        const journal::Scan before = scan_file(file);
        ASSERT_FALSE(before.offsets.empty());
        ASSERT_EQ(before.changes.back(), (journal::Change{journal::Op::set, 9, "k9"}));
        std::string bytes = read_bytes(file);
        c.garble(bytes, before.offsets.back());
        write_bytes(file, bytes);

        testing::internal::CaptureStderr();
        auto store = open_sqlite_store(here.path());
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("damaged record"), std::string::npos) << message;
        auto expected = expected_after(mixed_history);
        expected.erase("k9");
        EXPECT_EQ(store->all(), expected);

        // The journal is usable again: later changes land after the good records.
        store->set("after", 1);
        store.reset();
        testing::internal::CaptureStderr();
        expected["after"] = 1;
        EXPECT_EQ(open_sqlite_store(here.path())->all(), expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(JournalFiles, PowerCutDuringACommitReplaysNothing) {
    // A power cut while the background thread committed: the database may hold the whole batch,
    // but the last record of it never reached the disk. Replaying the records before it would put
    // older values back over what the database has.
    open_sqlite_store(dir.path())->set("old", 7);
    write_then_kill(dir.path(), kNeverApplied, mixed_history);
    const journal::Scan before = scan_file(jnl);
    ASSERT_FALSE(before.offsets.empty());
    std::string bytes = read_bytes(jnl);
    journal::Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    h.committing = h.written;
    std::memcpy(bytes.data(), &h, sizeof h);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(before.offsets.back()), 40, '\0');
    write_bytes(jnl, bytes);

    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("cut short"), std::string::npos) << message;
    EXPECT_EQ(store->all(), (std::map<std::string, std::int32_t>{{"old", 7}}));
    store->set("after", 1);
    store.reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_sqlite_store(dir.path())->all(), (std::map<std::string, std::int32_t>{{"after", 1}, {"old", 7}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// What the game keeps through a progress reset.
const std::map<std::string, std::int32_t> kKept = {{"Language", 3}, {"NoMusic", 1}};

TEST_F(JournalFiles, ResetIsOneRecordReplayedWholeOrNotAtAll) {
    enum Damage { none, reset, after };  // one byte flipped in the first kept key, or in the record after
    struct Case {
        const char* name;
        Damage damage;
        std::map<std::string, std::int32_t> expected;
        const char* kept;  // what the report says was kept
    };
    const Case cases[] = {
        {"intact", none, {{"Language", 3}, {"NoMusic", 1}, {"after", 1}}, ""},
        // Not a clear without the kept keys, nor the changes after it.
        {"damaged", reset, {{"Language", 1}, {"Stars", 5}, {"old", 7}}, "kept the 2 changes before it"},
        // The reset counts once, whatever it reads back as.
        {"damaged after it", after, {{"Language", 3}, {"NoMusic", 1}}, "kept the 3 changes before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        open_sqlite_store(here.path())->set("old", 7);
        write_then_kill(here.path(), kNeverApplied, [](PreferenceStore& s) {
            s.set("Stars", 5);
            s.set("Language", 1);
            s.replace_all(kKept);
            s.set("after", 1);
        });
        const fs::path file = here.path() / "preferences.journal";
        const journal::Scan before = scan_file(file);
        using journal::Op;
        ASSERT_EQ(before.changes, (std::vector<journal::Change>{{Op::set, 5, "Stars"},
                                                                {Op::set, 1, "Language"},
                                                                {Op::clear, 0, ""},
                                                                {Op::set, 3, "Language"},
                                                                {Op::set, 1, "NoMusic"},
                                                                {Op::set, 1, "after"}}));
        EXPECT_EQ(before.offsets[2], before.offsets[4]) << "the reset and its kept keys are one record";
        if (c.damage != none) {
            std::string bytes = read_bytes(file);
            const std::size_t at = c.damage == reset ? before.offsets[2] + 6 : before.offsets[5];
            bytes[at + sizeof(journal::RecordHeader)] ^= 1;
            write_bytes(file, bytes);
        }

        testing::internal::CaptureStderr();
        auto store = open_sqlite_store(here.path());
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message.find("damaged record") != std::string::npos, c.damage != none) << message;
        EXPECT_NE(message.find(c.kept), std::string::npos) << message;
        EXPECT_EQ(store->all(), c.expected);
        store.reset();
        EXPECT_EQ(query(here.path() / "preferences.sqlite3", "SELECT key, value FROM preferences ORDER BY key"),
                  as_rows(c.expected));
    }
}

void laps(PreferenceStore& s) {
    // About 12 times what the small ring holds, applied only when it is full: the writer waits
    // for the background commit each time, and records straddle the end of the ring on some laps.
    for (int i = 0; i < 1000; ++i) {
        s.set("lap key " + std::to_string(i % 37), i);
        if (i % 97 == 0) s.remove("lap key " + std::to_string((i + 5) % 37));
    }
}

TEST_F(JournalFiles, FullJournalWaitsForTheBackgroundCommitAndWrapsAround) {
    const fs::path child_stderr = dir.path() / "child-stderr";
    write_then_kill(dir.path(), kTinyJournal, laps, child_stderr);
    EXPECT_EQ(read_bytes(child_stderr), "") << "a full journal that can be applied is no fault";
    const journal::Scan left = scan_file(jnl);
    EXPECT_FALSE(left.changes.empty()) << "the kill should find changes the database does not have yet";
    EXPECT_GT(left.written, 10u * (8192 - journal::kHeaderBytes)) << "wrapped around several times";

    MemoryStore expected;
    laps(expected);
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_sqlite_store(dir.path())->all(), expected.all()) << "every acknowledged write is kept";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Opening reads only the part of the ring that holds changes left to apply: wherever that part
// lies, across the ring's end too, it finds what a scan of the whole file finds.
TEST_F(JournalFiles, OpeningFindsWhatAScanOfTheWholeFileFinds) {
    const std::size_t ring = journal::kMinRingBytes;
    int key = 0, across_the_end = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<journal::Change> expected;
        if (fs::exists(jnl)) {
            const journal::Scan whole = scan_file(jnl);
            expected = whole.changes;
            if (whole.applied % ring + (whole.written - whole.applied) > ring) ++across_the_end;
        }
        auto opened = journal::Journal::open(jnl, journal::kHeaderBytes + ring);
        ASSERT_TRUE(opened.journal) << opened.error;
        EXPECT_EQ(opened.leftover, expected);
        EXPECT_TRUE(opened.notes.empty());
        // Apply what was left, then leave a few changes of varied sizes for the next round.
        journal::Journal& j = *opened.journal;
        std::vector<journal::Change> pending;
        j.mark_applied(j.pending(pending));
        for (int i = 0; i < 3 + round % 5; ++i, ++key)
            ASSERT_EQ(j.append(journal::Op::set, std::string(20 + key * 37 % 300, 'k') + std::to_string(key), key),
                      journal::Append::done);
    }
    EXPECT_GT(across_the_end, 2) << "the rounds should leave changes across the ring's end";
}

constexpr std::size_t kJournalBytes = 1024 * 1024;

journal::Header header(std::uint32_t version, std::uint64_t applied, std::uint64_t written) {
    return {journal::kMagic, version, static_cast<std::uint32_t>(kJournalBytes - journal::kHeaderBytes), applied,
            written, 0};
}

std::string journal_file(const journal::Header& h, std::size_t size = kJournalBytes) {
    std::string bytes(size, '\0');
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
}

TEST_F(JournalFiles, BadHeaderIsReportedAndTheJournalStartsOver) {
    struct Case {
        const char* name;
        std::string bytes;
        bool reported;
    };
    const Case cases[] = {
        {"not a journal", std::string(kJournalBytes, 'x'), true},
        {"unknown version", journal_file(header(99, 0, 0)), true},
        {"applied past written", journal_file(header(journal::kVersion, 640, 64)), true},
        {"more pending than fits", journal_file(header(journal::kVersion, 0, 1 << 20)), true},
        {"shorter than its header says", journal_file(header(journal::kVersion, 0, 0), 65536), true},
        {"shorter than its header page", journal_file(header(journal::kVersion, 0, 0), 100), true},
        // A new journal is renamed into place only once made, so an empty one was cut short later.
        {"empty", "", true},
        // What a crash while starting a new journal over a bad one leaves: nothing to report.
        {"zeros", std::string(kJournalBytes, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        open_sqlite_store(here.path())->set("old", 7);
        const fs::path file = here.path() / "preferences.journal";
        write_bytes(file, c.bytes);

        testing::internal::CaptureStderr();
        auto store = open_sqlite_store(here.path());
        const std::string message = testing::internal::GetCapturedStderr();
        if (c.reported) {
            EXPECT_EQ(count(message, "geoquiz:"), 1u) << message;
            EXPECT_NE(message.find("bad header"), std::string::npos) << message;
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
        }
        EXPECT_EQ(store->get("old"), 7);
        EXPECT_EQ(scan_file(file).state, journal::Scan::State::valid);
        store->set("Stars", 2);
        store.reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(open_sqlite_store(here.path())->get("Stars"), 2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(JournalFiles, WithoutAJournalEachWriteCommitsDirectly) {
    fs::create_directories(jnl);  // in the way: the journal cannot be created
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    store->set("Health", 3);
    store->set("Stars", 4);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(message, "geoquiz:"), 1u) << message;
    EXPECT_NE(message.find("journal"), std::string::npos) << message;
    EXPECT_EQ(rows(), (std::vector<std::string>{"Health|3", "Stars|4"})) << "committed before set() returned";
    store.reset();
    EXPECT_EQ(open_sqlite_store(dir.path())->get("Stars"), 4);
}

// ---- Killed during a progress reset ------------------------------------------------------------

// The progress a reset deletes: some of it in the file, the rest written by the game that resets
// (only in its journal yet, when it has one).
void progress_in_file(PreferenceStore& s) {
    for (int i = 0; i < 300; ++i) s.set("Complete" + std::to_string(i % 30) + " " + std::to_string(i), 1);
    s.set("Language", 1);
    s.set("NoSound", 1);
}

void progress_since_start(PreferenceStore& s) {
    for (int i = 0; i < 100; ++i) s.set("wrongAnswer" + std::to_string(i), i);
    s.set("Stars", 42);
}

// When the kills come, counted from the moment the game has its progress and is about to reset it
// (kResetAfter later): densely over the reset and its commit, which the background thread starts
// within a millisecond (the game's period is 20 ms: the test brings the commit nearer), then
// sparsely over the checkpoint after it.
constexpr auto kResetAfter = std::chrono::microseconds(200);
const StoreSettings kResetSettings{.apply_period = std::chrono::milliseconds(1), .journal_bytes = 256 * 1024};
std::vector<std::chrono::microseconds> kill_moments() {
    std::vector<std::chrono::microseconds> out;
    for (int us = 0; us < 600; us += 4) out.emplace_back(us);
    for (int us = 600; us < 6000; us += 100) out.emplace_back(us);
    for (int us = 6000; us < 80000; us += 6000) out.emplace_back(us);
    return out;
}

// SIGKILL for this process after `delay`, from the kernel's timer: as precise as a kill from
// outside can only be when the killer gets a processor of its own in time.
bool kill_me_after(std::chrono::microseconds delay) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGKILL;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
    itimerspec when{};
    when.it_value.tv_sec = delay.count() / 1'000'000;
    when.it_value.tv_nsec = delay.count() % 1'000'000 * 1000 + 1;  // zero would disarm it
    return timer_settime(timer, 0, &when, nullptr) == 0;
}

TEST(SqliteStore, ResetKilledAtAnyMomentLeavesTheOldProgressOrExactlyTheKeptKeys) {
    MemoryStore old;
    progress_in_file(old);
    progress_since_start(old);
    for (const bool with_journal : {true, false}) {
        SCOPED_TRACE(with_journal ? "journal" : "no journal");
        TempDir prepared;
        const fs::path before = prepared.path() / "data";
        if (!with_journal) fs::create_directories(before / "preferences.journal");
        testing::internal::CaptureStderr();
        progress_in_file(*open_sqlite_store(before, kResetSettings));
        testing::internal::GetCapturedStderr();
        int old_seen = 0, kept_seen = 0;
        for (const auto delay : kill_moments()) {
            SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us after the progress");
            TempDir dir;
            fs::copy(before, dir.path(), fs::copy_options::recursive);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (!with_journal) close(2);  // says that there is no journal
                auto store = open_sqlite_store(dir.path(), kResetSettings);
                progress_since_start(*store);
                const auto reset_at = std::chrono::steady_clock::now() + kResetAfter;
                if (!kill_me_after(delay)) _exit(1);
                while (std::chrono::steady_clock::now() < reset_at) {
                }
                store->replace_all(kKept);
                for (;;) pause();
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the child ended early with status " << status;

            testing::internal::CaptureStderr();
            const auto found = open_sqlite_store(dir.path())->all();
            const std::string message = testing::internal::GetCapturedStderr();
            if (with_journal) {
                EXPECT_EQ(message, "") << "the kill left a damaged file";
            }
            if (found == old.all()) {
                ++old_seen;
            } else if (found == kKept) {
                ++kept_seen;
            } else {
                ADD_FAILURE() << "a mix: " << found.size() << " keys, Language " << found.count("Language")
                              << ", NoMusic " << found.count("NoMusic") << ", Stars " << found.count("Stars");
            }
        }
        // Otherwise the loop tested nothing.
        EXPECT_GT(old_seen, 0) << "no kill came before the reset";
        EXPECT_GT(kept_seen, 0) << "no kill came after it";
    }
}

// Polls the database until `sql` returns `want` (the background thread saves on its own time).
// One row of one column, or nothing while the file cannot be read (another connection holds it,
// the table is not made yet).
std::optional<std::string> try_query(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::optional<std::string> row;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        auto take = [](void* out, int n, char** values, char**) {
            if (n > 0) *static_cast<std::optional<std::string>*>(out) = values[0] ? values[0] : "NULL";
            return 0;
        };
        sqlite3_exec(db, sql.c_str(), take, &row, nullptr);
    }
    sqlite3_close(db);
    return row;
}

bool eventually(const fs::path& db, const std::string& sql, const std::string& want) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (try_query(db, sql) == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SqliteStore, SavesThatFailAreReportedOnceAndRetriedInTheBackground) {
    // A file-size limit makes every log write fail, even for root, the way a full disk does. With
    // the small journal it fills too, and what comes after it waits in memory.
    struct Case {
        const char* name;
        StoreSettings settings;
        std::size_t full_reports;
    };
    const Case cases[] = {
        {"journal with room", {.apply_period = std::chrono::milliseconds(5)}, 0},
        {"journal full as well", {.apply_period = std::chrono::milliseconds(5), .journal_bytes = 8192}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path db = dir.path() / "preferences.sqlite3";
        auto store = open_sqlite_store(dir.path(), c.settings);
        store->set("Health", 3);
        ASSERT_TRUE(eventually(db, "SELECT count(*) FROM preferences", "1"));

        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto old_handler = signal(SIGXFSZ, SIG_IGN);
        testing::internal::CaptureStderr();  // its temporary file stays under the limit below
        rlimit tight = old;
        tight.rlim_cur = 4000;  // smaller than one logged page
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        for (int i = 0; i < 300; ++i) {
            store->set("key " + std::to_string(i), i);
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a few failed rounds
        }
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(message, "could not save preferences"), 1u) << message;
        EXPECT_EQ(count(message, "is full"), c.full_reports) << message;
        EXPECT_EQ(message.find("not an error"), std::string::npos) << "the code's own text, not the connection's: " << message;
        EXPECT_EQ(store->get("key 299"), 299);

        // Once the disk has room again, the background thread saves everything, in order.
        EXPECT_TRUE(eventually(db, "SELECT count(*) FROM preferences", "301"));
        store->set("Level", 5);
        store.reset();
        testing::internal::CaptureStderr();
        auto reopened = open_sqlite_store(dir.path());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        int missing = 0;
        for (int i = 0; i < 300; ++i) missing += reopened->get("key " + std::to_string(i), -1) != i;
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(reopened->get("Level"), 5);
    }
}

TEST(SqliteStore, ResetThatCannotBeSavedYetWaitsInMemoryWhole) {
    // As above: writes fail under a file-size limit. The reset waits in memory with what came
    // before and after it, and reaches the file with them, in order.
    struct Case {
        const char* name;
        StoreSettings settings;
        bool journal;
    };
    const Case cases[] = {
        {"journal full", {.apply_period = std::chrono::milliseconds(5), .journal_bytes = 8192}, true},
        {"no journal", {.apply_period = std::chrono::milliseconds(5)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path db = dir.path() / "preferences.sqlite3";
        if (!c.journal) fs::create_directories(dir.path() / "preferences.journal");
        testing::internal::CaptureStderr();
        auto store = open_sqlite_store(dir.path(), c.settings);
        for (int i = 0; i < 20; ++i) store->set("Complete1 " + std::to_string(i), 1);
        ASSERT_TRUE(eventually(db, "SELECT count(*) FROM preferences", "20"));

        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto old_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit tight = old;
        tight.rlim_cur = 4000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        // Enough to fill the small journal, so what follows waits in memory.
        for (int i = 0; i < 200; ++i) {
            store->set("wrongAnswer" + std::to_string(i), i);
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        store->replace_all(kKept);
        store->set("after", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a failed round or two
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("kept in memory"), std::string::npos) << message;

        EXPECT_TRUE(eventually(db, "SELECT group_concat(key || '=' || value) FROM (SELECT * FROM preferences ORDER BY key)",
                               "Language=3,NoMusic=1,after=1"));
        store.reset();
        auto expected = kKept;
        expected["after"] = 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(open_sqlite_store(dir.path())->all(), expected);
        testing::internal::GetCapturedStderr();
    }
}

TEST(SqliteStore, KeyTooLongForARecordIsSavedAndReportedForWhatItIs) {
    TempDir dir;
    const std::string long_key(70'000, 'k');
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    store->set(long_key, 1);
    store->set("Stars", 2);
    store.reset();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(message, "geoquiz:"), 1u) << message;
    EXPECT_NE(message.find("too long for a journal record"), std::string::npos) << message;
    EXPECT_EQ(message.find("full"), std::string::npos) << message;
    auto reopened = open_sqlite_store(dir.path());
    EXPECT_EQ(reopened->get(long_key), 1);
    EXPECT_EQ(reopened->get("Stars"), 2);
}

TEST(SqliteStore, ReadOnlyFileIsReadAndWritesAreKeptInMemory) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes through file permissions; the size-limit test covers this";
    TempDir dir;
    open_sqlite_store(dir.path())->set("Health", 3);
    const fs::path file = dir.path() / "preferences.sqlite3";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    store->set("Stars", 4);
    store->set("Stars", 5);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(store->get("Health"), 3);
    EXPECT_EQ(store->get("Stars"), 5);
    EXPECT_EQ(count(message, "geoquiz:"), 1u) << message;
    EXPECT_NE(message.find("read-only"), std::string::npos) << message;
    store.reset();
    EXPECT_EQ(query(file, "SELECT key, value FROM preferences"), std::vector<std::string>{"Health|3"});
}

TEST(SqliteStore, UnusableFolderFallsBackToMemory) {
    // A plain file where the data folder should be: nothing can be saved, but the game runs.
    TempDir dir;
    write_bytes(dir.path() / "geoquiz", "not a folder");
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path() / "geoquiz");
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("geoquiz"), std::string::npos);
    store->set("Stars", 2);
    EXPECT_EQ(store->get("Stars"), 2);
    EXPECT_EQ(read_bytes(dir.path() / "geoquiz"), "not a folder");
}

TEST_F(JournalFiles, RecordWithAKeyThatIsNotUtf8IsSkippedAndReported) {
    write_then_kill(dir.path(), kNeverApplied, [](PreferenceStore& s) {
        s.set("Stars", 3);
        s.set("bad \xC3\x28 key", 1);
        s.set("Health", 2);
    });
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(message, "geoquiz:"), 1u) << message;
    EXPECT_NE(message.find("not UTF-8"), std::string::npos) << message;
    EXPECT_NE(message.find("'bad \\xC3("), std::string::npos) << message;
    EXPECT_EQ(store->all(), (std::map<std::string, std::int32_t>{{"Health", 2}, {"Stars", 3}}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Health|2", "Stars|3"}));
}

// ---- One game per folder ------------------------------------------------------------------------

TEST(FolderLock, SecondStoreOnAFolderIsRefusedUntilTheFirstCloses) {
    TempDir dir, other;
    auto first = open_sqlite_store(dir.path());
    first->set("Stars", 1);
    try {
        open_sqlite_store(dir.path());
        ADD_FAILURE() << "a second store opened on the same folder";
    } catch (const platform::StoreInUse& e) {
        EXPECT_NE(std::string(e.what()).find("is in use by another running game"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(dir.path().string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(first->get("Stars"), 1) << "the refused store touched nothing";
    EXPECT_NO_THROW(open_sqlite_store(other.path())) << "other folders are not affected";
    first.reset();
    EXPECT_EQ(open_sqlite_store(dir.path())->get("Stars"), 1);
}

// The window opens as soon as the folder is the game's, before a first start's files are made;
// a folder another game holds still stops it there.
TEST(FolderLock, AnOpeningStoreSaysTheFolderIsLockedBeforeItsFilesAreMade) {
    TempDir dir;
    std::promise<void> lock_taken, files_made;
    std::shared_future<void> lock_seen = lock_taken.get_future().share();
    std::future<void> go_on = files_made.get_future();
    platform::OpeningStore opening([&, dir = dir.path()](std::function<void()> locked) {
        platform::StoreSettings settings;
        settings.locked = [&, locked] {
            locked();
            lock_taken.set_value();
            go_on.wait();  // the files are made only once the test has seen the lock
        };
        return open_sqlite_store(dir, settings);
    });
    lock_seen.wait();
    auto told = std::async(std::launch::async, [&] { opening.locked(); });
    EXPECT_EQ(told.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "locked() waited for the files";
    files_made.set_value();
    EXPECT_NO_THROW(told.get());
    opening.set("Stars", 2);
    EXPECT_EQ(opening.ready().get("Stars"), 2);

    platform::OpeningStore second([&](std::function<void()> locked) {
        platform::StoreSettings settings;
        settings.locked = std::move(locked);
        return open_sqlite_store(dir.path(), settings);
    });
    EXPECT_THROW(second.locked(), platform::StoreInUse);
    EXPECT_THROW(second.ready(), platform::StoreInUse);
}

struct Game {
    pid_t pid = -1;
    fs::path out, err;
};

Game start_game(const fs::path& dir, const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), GEOQUIZ_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Game g{-1, dir / (name + ".out"), dir / (name + ".err")};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, g.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, g.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&g.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) g.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return g;
}

int finish(const Game& g) {
    int status = 0;
    if (g.pid < 0 || waitpid(g.pid, &status, 0) != g.pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A game playing a script read from a pipe, so it stays open until the pipe is closed; returned
// once it has run a first command, which means its store is open. `pipe` is -1 when it never got
// that far.
struct PipedGame {
    Game game;
    int pipe = -1;
};

PipedGame start_piped_game(const fs::path& dir, const std::string& name, const fs::path& data) {
    PipedGame p;
    const fs::path script = dir / (name + ".script");
    if (mkfifo(script.c_str(), 0600) != 0) return p;
    p.game = start_game(dir, name, {"--headless", "--script", script, "--data-dir", data});
    if (p.game.pid <= 0) return p;
    const int fd = open(script.c_str(), O_WRONLY);
    if (fd < 0) return p;
    const fs::path started = dir / (name + ".started.json");
    const std::string dump = "dump " + started.string() + "\n";
    if (write(fd, dump.data(), dump.size()) == static_cast<ssize_t>(dump.size()))
        for (int tries = 0; tries < 3000 && !fs::exists(started); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(started)) {
        close(fd);
        return p;
    }
    p.pipe = fd;
    return p;
}

TEST(FolderLock, SecondGameOnTheSameDataFolderExitsWith2) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    // The first game reads its script from a pipe, so it stays open until the pipe closes.
    const PipedGame piped = start_piped_game(dir.path(), "first", data);
    const Game& first = piped.game;
    ASSERT_GT(first.pid, 0);
    const int pipe_fd = piped.pipe;
    ASSERT_GE(pipe_fd, 0) << read_bytes(first.err);

    const Game second = start_game(dir.path(), "second",
                                   {"--headless", "--screenshot", dir.path() / "shot.png", "--data-dir", data});
    EXPECT_EQ(finish(second), 2);
    const std::string message = read_bytes(second.err);
    EXPECT_NE(message.find("the progress folder " + data.string() + " is in use by another running game"),
              std::string::npos)
        << message;
    EXPECT_FALSE(fs::exists(dir.path() / "shot.png"));

    close(pipe_fd);
    EXPECT_EQ(finish(first), 0) << read_bytes(first.err);
    const Game third = start_game(dir.path(), "third",
                                  {"--headless", "--screenshot", dir.path() / "shot.png", "--data-dir", data});
    EXPECT_EQ(finish(third), 0) << read_bytes(third.err);
}

// A headless game stopped by SIGTERM or SIGINT closes its store as the window build does: the
// log is folded into the file and removed, and the journal holds nothing left to apply.
TEST(FolderLock, AHeadlessGameStoppedBySignalClosesItsStore) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const fs::path data = dir.path() / "data";
        const PipedGame piped = start_piped_game(dir.path(), "game", data);
        const Game& game = piped.game;
        ASSERT_GT(game.pid, 0);
        const int pipe_fd = piped.pipe;
        ASSERT_GE(pipe_fd, 0) << read_bytes(game.err);
        ASSERT_TRUE(fs::exists(data / "preferences.sqlite3-wal")) << "a running game has its log open";

        kill(game.pid, sig);
        EXPECT_EQ(finish(game), 128 + sig) << read_bytes(game.err);
        close(pipe_fd);
        EXPECT_NE(read_bytes(game.err).find("stopped by signal"), std::string::npos) << read_bytes(game.err);
        EXPECT_FALSE(fs::exists(data / "preferences.sqlite3-wal")) << "the store was not closed";
        const journal::Scan left = scan_file(data / "preferences.journal");
        EXPECT_EQ(left.applied, left.written);
    }
}

// ---- Full disks ---------------------------------------------------------------------------------

std::uintmax_t free_bytes(const fs::path& dir) { return fs::space(dir).available; }

// Fills the file system of `dir` until `leave` bytes are free (0: until it is full).
void fill(const fs::path& file, std::uintmax_t leave) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string block(4096, 'f');
    while (fd >= 0 && free_bytes(file.parent_path()) > leave + block.size())
        if (write(fd, block.data(), block.size()) <= 0) break;
    while (fd >= 0 && leave == 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
}

// Runs `body` in a child process that has a file system of `bytes` of its own at `dir` (a tmpfs
// in a mount namespace of its own, so it goes away with the child). The child's stderr goes to
// `err`. Returns the child's exit status, or nothing when this machine does not let the test
// mount (not root).
std::optional<int> on_small_disk(const fs::path& dir, std::size_t bytes, const fs::path& err,
                                 const std::function<int()>& body) {
    constexpr int kNoMount = 77;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) != 0)
            _exit(kNoMount);
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(1);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMount) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// For the child: a failed check is a line on stderr and a non-zero exit.
#define CHILD_CHECK(cond)                                          \
    do {                                                           \
        if (!(cond)) {                                             \
            std::fprintf(stderr, "CHECK FAILED: %s\n", #cond);      \
            return __LINE__;                                       \
        }                                                          \
    } while (0)

struct SmallDisk : testing::Test {
    TempDir scratch;
    fs::path disk = scratch.path() / "disk";
    fs::path data = disk / "data";
    fs::path err = scratch.path() / "child-stderr";
    void SetUp() override { fs::create_directories(disk); }
    // Runs `body` on a 1 MiB disk; fails the test unless it returns 0.
    void run(const std::function<int()>& body) {
        const std::optional<int> status = on_small_disk(disk, 1024 * 1024, err, body);
        if (!status) GTEST_SKIP() << "mounting a small file system is not allowed here";
        EXPECT_EQ(*status, 0) << "child stderr:\n" << read_bytes(err);
    }
    std::string messages() { return read_bytes(err); }
};

TEST_F(SmallDisk, SparseJournalOnAFullDiskIsNotUsedAndWritesCommitDirectly) {
    run([&] {
        open_sqlite_store(data, {.journal_bytes = 256 * 1024})->set("Stars", 1);
        // A valid journal whose ring was never allocated, as a copy that kept holes leaves it.
        const fs::path jnl = data / "preferences.journal";
        const journal::Header h{journal::kMagic, journal::kVersion, 512 * 1024 - 4096, 0, 0, 0};
        const int fd = open(jnl.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        CHILD_CHECK(fd >= 0 && pwrite(fd, &h, sizeof h, 0) == sizeof h && ftruncate(fd, 512 * 1024) == 0);
        close(fd);
        fill(disk / "filler", 64 * 1024);
        auto store = open_sqlite_store(data);  // touching the ring's pages here used to end in SIGBUS
        store->set("Stars", 2);
        store->set("Health", 3);
        store.reset();
        CHILD_CHECK(!fs::exists(jnl));
        auto reopened = open_sqlite_store(data);
        CHILD_CHECK(reopened->get("Stars") == 2 && reopened->get("Health") == 3);
        return 0;
    });
    EXPECT_NE(messages().find("cannot reserve room for " + (data / "preferences.journal").string() +
                              ": No space left on device"),
              std::string::npos)
        << messages();
}

TEST_F(SmallDisk, LeftoversOfAJournalThatCannotBeUsedAreSavedFirstThenItGoes) {
    run([&] {
        const StoreSettings small{.apply_period = std::chrono::milliseconds(5), .journal_bytes = 256 * 1024};
        open_sqlite_store(data, small)->set("old", 7);
        write_then_kill(data, {.apply_period = std::chrono::hours(1), .journal_bytes = 256 * 1024},
                        [](PreferenceStore& s) {
                            s.set("Stars", 5);
                            s.set("old", 8);
                        });
        // The killed game's journal, with its ring made a hole: valid, but its room is not there.
        const fs::path jnl = data / "preferences.journal";
        const std::string first_page = read_bytes(jnl).substr(0, 8192);
        write_bytes(jnl, first_page);
        CHILD_CHECK(truncate(jnl.c_str(), 256 * 1024) == 0 && scan_file(jnl).changes.size() == 2);
        // Another reader keeps the shared-memory file in place, so the database opens on a full disk.
        sqlite3* reader = nullptr;
        CHILD_CHECK(sqlite3_open((data / "preferences.sqlite3").c_str(), &reader) == SQLITE_OK &&
                    sqlite3_exec(reader, "SELECT count(*) FROM preferences", nullptr, nullptr, nullptr) == SQLITE_OK);
        fill(disk / "filler", 0);
        auto store = open_sqlite_store(data, small);
        CHILD_CHECK(store->get("Stars") == 5 && store->get("old") == 8);
        CHILD_CHECK(fs::exists(jnl));  // still the only place that has them
        store->set("Level", 1);
        fs::remove(disk / "filler");
        CHILD_CHECK(eventually(data / "preferences.sqlite3", "SELECT group_concat(key || '=' || value) FROM "
                                                             "(SELECT * FROM preferences ORDER BY key)",
                               "Level=1,Stars=5,old=8"));
        CHILD_CHECK(!fs::exists(jnl));
        store.reset();
        sqlite3_close(reader);
        auto reopened = open_sqlite_store(data, small);
        CHILD_CHECK((reopened->all() == std::map<std::string, std::int32_t>{{"Level", 1}, {"Stars", 5}, {"old", 8}}));
        return 0;
    });
    EXPECT_NE(messages().find("cannot reserve room for"), std::string::npos) << messages();
    EXPECT_NE(messages().find("they are kept in memory and saving is retried"), std::string::npos) << messages();
}

TEST_F(SmallDisk, JournalThatDoesNotFitIsNotLeftBehind) {
    run([&] {
        fs::create_directories(data);
        fill(disk / "filler", 256 * 1024);
        const auto before = free_bytes(disk);
        auto store = open_sqlite_store(data);
        CHILD_CHECK(!fs::exists(data / "preferences.journal"));
        CHILD_CHECK(free_bytes(disk) + 128 * 1024 > before);  // the database took a little, no more
        store->set("Stars", 2);
        store.reset();
        CHILD_CHECK(open_sqlite_store(data)->get("Stars") == 2);
        return 0;
    });
    EXPECT_NE(messages().find("No space left on device"), std::string::npos) << messages();
    EXPECT_EQ(messages().find("No such file"), std::string::npos) << messages();
}

TEST_F(SmallDisk, WritesWithNoRoomAtAllWaitInMemoryAndAreSavedOnceThereIsRoom) {
    run([&] {
        fs::create_directories(data);
        fill(disk / "filler", 128 * 1024);  // too little for a journal: writes commit directly
        auto store = open_sqlite_store(data, {.apply_period = std::chrono::milliseconds(5)});
        store->set("Health", 3);
        fill(disk / "more filler", 0);
        for (int i = 0; i < 500; ++i) store->set("wrongAnswer" + std::to_string(i), i);
        CHILD_CHECK(store->get("wrongAnswer499") == 499);
        fs::remove(disk / "more filler");
        const fs::path db = data / "preferences.sqlite3";
        CHILD_CHECK(eventually(db, "SELECT count(*) FROM preferences", "501"));
        store.reset();
        auto reopened = open_sqlite_store(data);
        int missing = 0;
        for (int i = 0; i < 500; ++i) missing += reopened->get("wrongAnswer" + std::to_string(i), -1) != i;
        CHILD_CHECK(missing == 0);
        return 0;
    });
    EXPECT_EQ(count(messages(), "could not save preferences"), 1u) << messages();
}

// A failure is described by its own code's text once the connection has moved on (a rollback
// after a failed commit leaves "not an error" as its last message).
TEST(SqliteStore, AFailureIsDescribedByItsCodeNotTheConnectionsLastMessage) {
    TempDir dir;
    int rc = SQLITE_OK;
    platform::store::Db db = platform::store::open_connection(dir.path() / "x.sqlite3", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, rc);
    ASSERT_EQ(rc, SQLITE_OK);
    EXPECT_NE(platform::store::exec(db.get(), "SELECT * FROM nowhere"), SQLITE_OK);
    EXPECT_NE(platform::store::describe(db.get(), SQLITE_ERROR).find("no such table: nowhere"), std::string::npos)
        << "the connection's message while it is about this failure";
    EXPECT_EQ(platform::store::exec(db.get(), "SELECT 1"), SQLITE_OK);
    EXPECT_EQ(platform::store::describe(db.get(), SQLITE_FULL), "database or disk is full (code 13)");
}

// ---- Odd places ----------------------------------------------------------------------------------

// Files whose name starts with `prefix` in `dir`.
std::vector<fs::path> named_like(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    return found;
}

// A link in place of any of the store's files is never written through: it is moved aside (the
// link itself), and the store makes its own file there.
TEST(OddPlaces, LinksInPlaceOfTheStoresFilesAreMovedAsideAndNothingOutsideIsWritten) {
    struct Case {
        const char* name;
        bool dangling;  // the link points to nothing: opening it to create would make the file outside
    };
    const Case cases[] = {
        {"preferences.journal", false}, {"preferences.sqlite3", false}, {"preferences.sqlite3-wal", false},
        {"preferences.sqlite3-shm", false}, {"preferences.lock", false}, {"preferences.lock", true},
        {"preferences.journal", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.dangling ? ", dangling" : ""));
        TempDir dir;
        const fs::path data = dir.path() / "data", outside = dir.path() / "player's notes.txt";
        fs::create_directories(data);
        if (!c.dangling) write_bytes(outside, "my own notes");
        fs::create_symlink(outside, data / c.name);

        testing::internal::CaptureStderr();
        auto store = open_sqlite_store(data, {.apply_period = std::chrono::milliseconds(5)});
        store->set("Stars", 4);
        store.reset();
        const std::string message = testing::internal::GetCapturedStderr();
        if (c.dangling)
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "made a file outside the folder";
        else
            EXPECT_EQ(read_bytes(outside), "my own notes");
        EXPECT_NE(message.find("symbolic link"), std::string::npos) << message;
        const auto aside = named_like(data, std::string(c.name) + ".link-");
        ASSERT_EQ(aside.size(), 1u) << message;
        EXPECT_TRUE(fs::is_symlink(aside[0]));
        EXPECT_EQ(fs::read_symlink(aside[0]), outside) << "the link is kept as it was";
        EXPECT_EQ(open_sqlite_store(data)->get("Stars"), 4);
    }
}

// Another kind of file in the journal's place is not used (no journal this run), and not removed.
TEST(OddPlaces, AJournalThatIsNotAPlainFileIsRefused) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path() / "preferences.journal").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path());  // opening a pipe would have waited for a writer
    store->set("Stars", 4);
    store.reset();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("is not a plain file"), std::string::npos) << message;
    EXPECT_TRUE(fs::is_fifo(dir.path() / "preferences.journal"));
    EXPECT_EQ(open_sqlite_store(dir.path())->get("Stars"), 4);
}

// A lock that cannot be taken the usual way is taken another way; a second game is refused
// either way, and nothing of it is left once the first closes.
TEST(OddPlaces, AFolderWhoseLockCannotBeTakenAsUsualIsStillHeldAgainstASecondGame) {
    struct Case {
        const char* name;
        int refused_locks;
        bool lock_is_a_folder;
        const char* said;
    };
    const Case cases[] = {
        {"the lock file is a folder", 0, true, "not a plain file"},
        {"flock refused", 1, false, ""},
        {"every lock refused", 2, false, "refuses file locks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.lock_is_a_folder) fs::create_directories(dir.path() / "preferences.lock" / "inside");
        StoreSettings settings;
        settings.refused_locks = c.refused_locks;
        testing::internal::CaptureStderr();
        auto first = open_sqlite_store(dir.path(), settings);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
        EXPECT_EQ(first->notice(), "") << "the folder is held, so saving works";
        first->set("Stars", 3);
        EXPECT_THROW(open_sqlite_store(dir.path(), settings), platform::StoreInUse);
        EXPECT_EQ(first->get("Stars"), 3);
        first.reset();
        EXPECT_FALSE(fs::exists(dir.path() / "preferences.lock.owner"));
        auto third = open_sqlite_store(dir.path(), settings);
        EXPECT_EQ(third->get("Stars"), 3);
    }
}

TEST(OddPlaces, AnOwnerFileOfAGameThatIsGoneIsTakenOver) {
    TempDir dir;
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    write_bytes(dir.path() / "preferences.lock.owner", std::string(host) + " " + std::to_string(gone) + " 12345\n");
    StoreSettings settings;
    settings.refused_locks = 2;
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path(), settings);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("no longer running"), std::string::npos) << message;
    store->set("Stars", 1);
    EXPECT_THROW(open_sqlite_store(dir.path(), settings), platform::StoreInUse);
}

// Runs `body` in a child with a small file system of its own at `disk`, like SmallDisk.
struct OwnDisk : SmallDisk {};

// A progress folder on a file system remounted read-only after errors: the progress is read,
// also what a killed game left in the journal; changes stay in memory and the player is told.
TEST_F(OwnDisk, AReadOnlyFolderShowsTheProgressAndSaysChangesCannotBeSaved) {
    run([&] {
        open_sqlite_store(data)->set("Policy", 1);
        write_then_kill(data, kNeverApplied, [](PreferenceStore& s) { s.set("Stars", 7); });
        CHILD_CHECK(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        auto store = open_sqlite_store(data);
        CHILD_CHECK(store->get("Policy") == 1 && store->get("Stars") == 7);
        CHILD_CHECK(store->notice().find("Progress cannot be saved") != std::string::npos);
        store->set("Stars", 8);
        CHILD_CHECK(store->get("Stars") == 8);
        store.reset();
        auto again = open_sqlite_store(data);
        CHILD_CHECK(again->get("Stars") == 7);  // the journal still holds it for a run that can save it
        return 0;
    });
    EXPECT_NE(messages().find("changes are kept in memory for this run only"), std::string::npos) << messages();
}

// The store's first start on a disk with no room at all: the database cannot even be set up.
// Changes wait in memory and are saved once there is room, as the README promises.
TEST_F(OwnDisk, AFirstStartOnAFullDiskSavesOnceThereIsRoom) {
    run([&] {
        fs::create_directories(data);
        fill(disk / "filler", 0);
        auto store = open_sqlite_store(data, {.apply_period = std::chrono::milliseconds(5)});
        CHILD_CHECK(store->notice().empty());  // saving waits; it is not off
        store->set("Policy", 1);
        store->set("Stars", 2);
        CHILD_CHECK(store->get("Stars") == 2);
        fs::remove(disk / "filler");
        CHILD_CHECK(eventually(data / "preferences.sqlite3",
                               "SELECT group_concat(key || '=' || value) FROM (SELECT * FROM preferences ORDER BY key)",
                               "Policy=1,Stars=2"));
        store->set("Health", 4);
        store.reset();
        auto reopened = open_sqlite_store(data);
        CHILD_CHECK((reopened->all() == std::map<std::string, std::int32_t>{{"Health", 4}, {"Policy", 1}, {"Stars", 2}}));
        return 0;
    });
    EXPECT_NE(messages().find("saving is retried"), std::string::npos) << messages();
}

// Another program (a backup tool) reads the file while the game first switches it to its log:
// the progress is there at once, and saving starts once the reader lets go.
TEST(OddPlaces, ADatabaseAnotherProgramReadsAtFirstStartIsReadAndSavedLater) {
    TempDir dir;
    const fs::path file = dir.path() / "preferences.sqlite3";
    run_sql(file, std::string(kExpectedTable) + "; INSERT INTO preferences VALUES('Stars', 5)");
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM preferences", nullptr, nullptr, nullptr), SQLITE_OK);

    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(dir.path(), {.apply_period = std::chrono::milliseconds(5)});
    EXPECT_EQ(store->get("Stars"), 5);
    store->set("Health", 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    EXPECT_TRUE(eventually(file, "SELECT group_concat(key || '=' || value) FROM (SELECT * FROM preferences ORDER BY key)",
                           "Health=2,Stars=5"));
    EXPECT_EQ(query(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    store.reset();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("database is locked"), std::string::npos) << message;
    EXPECT_EQ(open_sqlite_store(dir.path())->get("Health"), 2);
}

TEST(OddPlaces, AFolderPathTooLongForSqliteIsReportedWithItsReason) {
    TempDir dir;
    fs::path data = dir.path();
    for (int i = 0; i < 6; ++i) data /= std::string(100, 'a' + i);
    testing::internal::CaptureStderr();
    auto store = open_sqlite_store(data);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("bytes long, longer than the"), std::string::npos) << message;
    EXPECT_NE(message.find("shorter --data-dir"), std::string::npos) << message;
    EXPECT_NE(store->notice().find("too long"), std::string::npos) << store->notice();
    store->set("Stars", 1);
    EXPECT_EQ(store->get("Stars"), 1);
}

// ---- Where the data lives -------------------------------------------------------------------

class Environment {
public:
    explicit Environment(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~Environment() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(DefaultDataDir, FollowsXdgDataHomeElseHome) {
    Environment xdg("XDG_DATA_HOME"), home("HOME");
    setenv("HOME", "/home/player", 1);

    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(platform::default_data_dir(), fs::path("/data/xdg/geoquiz"));
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(platform::default_data_dir(), fs::path("/home/player/.local/share/geoquiz"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::default_data_dir(), fs::path("/home/player/.local/share/geoquiz"));
}

}  // namespace
