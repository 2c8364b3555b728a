// Write latency of the preference store, beside its own direct-commit path (used when there is no
// journal), a plain WAL commit per write (what survives a killed game without a journal) and ways
// of saving that wait for the disk on every write (SQLite with synchronous=FULL, rewriting a whole
// key file with fsync and rename); a sustained run of 100,000 writes; and how long after set()
// returns a change is on the disk (what a power cut can lose).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/preference_store.h"
#include "platform/store/store_journal.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWrites = 10'000;
constexpr int kSustainedWrites = 100'000;
constexpr std::size_t kSustainedKeys = 3'000;

// About 300 keys of the kinds the game stores.
std::vector<std::string> game_keys() {
    std::vector<std::string> keys = {"Health", "Stars", "Level"};
    for (int world = 1; world <= 6; ++world)
        for (int level = 1; level <= 20; ++level)
            keys.push_back("Complete" + std::to_string(world) + " " + std::to_string(level));
    for (int world = 1; world <= 6; ++world)
        for (int level = 1; level <= 15; ++level)
            for (int answer = 1; answer <= 2; ++answer)
                keys.push_back("wrongAnswer" + std::to_string(world) + " " + std::to_string(level) + " " +
                               std::to_string(answer));
    return keys;
}

// 3,000 keys of the shapes the game composes (per-level prefixes, per-answer keys), over more
// parts than the game has.
std::vector<std::string> many_keys() {
    std::vector<std::string> keys;
    const char* level_prefixes[] = {"Complete", "Star", "haveWrongAnswer", "haveWrongAnswerRARECASE", "wrongCount",
                                    "wrongAnswerInt", "hintDeleteButtonsLevel", "deleteHint", "deleteFirstAnswer",
                                    "deleteSecondAnswer"};
    for (int part = 0; keys.size() < kSustainedKeys; ++part)
        for (int level = 0; level < 16; ++level) {
            const std::string at = std::to_string(part) + " " + std::to_string(level);
            for (const char* prefix : level_prefixes) keys.push_back(prefix + at);
            for (int b = 0; b < 4; ++b) keys.push_back("wrongAnswer" + at + " " + std::to_string(b));
        }
    keys.resize(kSustainedKeys);
    return keys;
}

struct Write {
    std::string key;
    std::int32_t value;
};

// Mostly "Health" and "Stars", with progress keys in between; every value differs from the last.
std::vector<Write> plan(const std::vector<std::string>& keys) {
    std::vector<Write> writes;
    std::uint32_t seed = 12345;
    for (int i = 0; i < kWrites; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::string& key = (seed >> 8) % 2 ? keys[(seed >> 16) % 2] : keys[(seed >> 12) % keys.size()];
        writes.push_back({key, i + 1});
    }
    return writes;
}

// Any of the keys, evenly.
std::vector<Write> sustained_plan(const std::vector<std::string>& keys) {
    std::vector<Write> writes;
    std::uint32_t seed = 54321;
    for (int i = 0; i < kSustainedWrites; ++i) {
        seed = seed * 1664525u + 1013904223u;
        writes.push_back({keys[(seed >> 8) % keys.size()], i + 1});
    }
    return writes;
}

class TempDir {
public:
    explicit TempDir(const std::string& name)
        : path_(fs::temp_directory_path() / ("geoquiz-store-bench-" + std::to_string(getpid()) + "-" + name)) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct Stats {
    double p50_us, p99_us, max_us, mean_us;
};
struct Result {
    std::string name;
    const char* survives;  // what a write survives once the call returns
    Stats stats;
};
// In the order the benchmarks ran; the first is the store, the others are compared with it.
std::vector<Result>& results() {
    static std::vector<Result> r;
    return r;
}
constexpr const char* kKillOnly = "kill";
constexpr const char* kKillAndPower = "kill, power loss";
constexpr const char* kStoreSurvives = "kill; power loss after the lag below";
constexpr const char* kNothing = "nothing";

// Times each write on its own, so the tail shows as well as the average.
template <typename WriteFn, typename AfterFn>
void measure(benchmark::State& state, const std::string& name, const char* survives, WriteFn&& write,
             AfterFn&& after, const std::vector<Write>& writes = plan(game_keys())) {
    std::vector<double> us;
    us.reserve(writes.size());
    std::size_t i = 0;
    for (auto _ : state) {
        const Write& w = writes[i++ % writes.size()];
        const auto start = std::chrono::steady_clock::now();
        write(w);
        const auto end = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        after(i);
    }
    double total = 0;
    for (double v : us) total += v;
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    const Stats s{at(0.50), at(0.99), us.back(), total / us.size()};
    state.counters["p50_us"] = s.p50_us;
    state.counters["p99_us"] = s.p99_us;
    state.counters["max_us"] = s.max_us;
    results().push_back({name, survives, s});
}

template <typename WriteFn>
void measure(benchmark::State& state, const std::string& name, const char* survives, WriteFn&& write) {
    measure(state, name, survives, write, [](std::size_t) {});
}

void BM_PreferenceStore(benchmark::State& state) {
    TempDir dir("store");
    auto store = platform::open_sqlite_store(dir.path());
    for (const auto& key : game_keys()) store->set(key, 0);
    measure(state, "preference store, 10,000 writes back to back", kStoreSurvives,
            [&](const Write& w) { store->set(w.key, w.value); });
    state.counters["log_MB"] = static_cast<double>(fs::file_size(dir.path() / "preferences.sqlite3-wal")) / 1e6;
}

// The same store with its journal made impossible (a folder in its place): every write commits
// directly, as all writes did before the journal.
void BM_PreferenceStoreDirect(benchmark::State& state) {
    TempDir dir("direct");
    fs::create_directories(dir.path() / "preferences.journal");
    auto store = platform::open_sqlite_store(dir.path());
    for (const auto& key : game_keys()) store->set(key, 0);
    measure(state, "preference store without journal (direct commits)", kKillOnly,
            [&](const Write& w) { store->set(w.key, w.value); });
}

// The game writes in bursts (a level ends, a popup closes) with pauses between, in which the
// background checkpoint runs and the log is reused from its start.
constexpr int kBurstWrites = 2'000;
void pause_between_bursts(benchmark::State& state, std::size_t done) {
    if (done % 20 != 0) return;
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    state.ResumeTiming();
}

void BM_PreferenceStoreBursts(benchmark::State& state) {
    TempDir dir("bursts");
    auto store = platform::open_sqlite_store(dir.path());
    for (const auto& key : game_keys()) store->set(key, 0);
    measure(
        state, "preference store, bursts of 20 writes 80 ms apart", kStoreSurvives,
        [&](const Write& w) { store->set(w.key, w.value); },
        [&](std::size_t done) { pause_between_bursts(state, done); });
    state.counters["log_MB"] = static_cast<double>(fs::file_size(dir.path() / "preferences.sqlite3-wal")) / 1e6;
}

enum class Load { back_to_back, bursts, sustained };

// The same table, one upsert and one commit per write, as plain SQLite does it (automatic
// checkpoints included).
void sqlite_direct(benchmark::State& state, const char* name, const char* survives, const char* journal_mode,
                   const char* synchronous, Load load = Load::back_to_back, bool in_memory = false) {
    TempDir dir(std::string(journal_mode) + synchronous);
    sqlite3* db = nullptr;
    sqlite3_open(in_memory ? ":memory:" : (dir.path() / "preferences.sqlite3").c_str(), &db);
    const std::string setup = std::string("PRAGMA journal_mode = ") + journal_mode + "; PRAGMA synchronous = " +
                              synchronous +
                              "; CREATE TABLE preferences(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
    sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO preferences(key, value) VALUES(?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &upsert, nullptr);
    auto write = [&](const Write& w) {
        sqlite3_bind_text(upsert, 1, w.key.data(), static_cast<int>(w.key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert, 2, w.value);
        if (sqlite3_step(upsert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(upsert);
    };
    const std::vector<std::string> keys = load == Load::sustained ? many_keys() : game_keys();
    for (const auto& key : keys) write({key, 0});
    if (load == Load::bursts)
        measure(state, name, survives, write, [&](std::size_t done) { pause_between_bursts(state, done); });
    else if (load == Load::sustained)
        measure(state, name, survives, write, [](std::size_t) {}, sustained_plan(keys));
    else
        measure(state, name, survives, write);
    sqlite3_finalize(upsert);
    sqlite3_close(db);
}

void BM_SqliteWalNormal(benchmark::State& state) {
    sqlite_direct(state, "SQLite, WAL, synchronous=NORMAL, a commit per write", kKillOnly, "WAL", "NORMAL");
}

void BM_SqliteRollbackFull(benchmark::State& state) {
    sqlite_direct(state, "SQLite, rollback journal, synchronous=FULL", kKillAndPower, "DELETE", "FULL");
}

void BM_SqliteWalFull(benchmark::State& state) {
    sqlite_direct(state, "SQLite, WAL, synchronous=FULL", kKillAndPower, "WAL", "FULL");
}

// After a pause the processor caches have gone cold; this is what the upsert alone then costs.
void BM_InMemoryBursts(benchmark::State& state) {
    sqlite_direct(state, "floor: same upsert, in-memory database, same bursts", kNothing, "MEMORY", "OFF",
                  Load::bursts, true);
}

// 100,000 writes back to back over 3,000 keys: the journal fills faster than one period drains it.
void BM_PreferenceStoreSustained(benchmark::State& state) {
    TempDir dir("sustained");
    auto store = platform::open_sqlite_store(dir.path());
    const std::vector<std::string> keys = many_keys();
    for (const auto& key : keys) store->set(key, 0);
    measure(
        state, "preference store, 100,000 writes over 3,000 keys", kStoreSurvives,
        [&](const Write& w) { store->set(w.key, w.value); }, [](std::size_t) {}, sustained_plan(keys));
}

void BM_SqliteWalNormalSustained(benchmark::State& state) {
    sqlite_direct(state, "SQLite, WAL, NORMAL, a commit per write, same 100,000", kKillOnly, "WAL", "NORMAL",
                  Load::sustained);
}

// How long after set() returns the change is durably in the database: the journal's applied mark
// passes it only then. Writes come at game-like moments (20 to 120 ms apart), so they land at
// every phase of the background period. What a power cut can lose is what is younger than this.
struct Lag {
    double p50_ms = 0, p99_ms = 0, max_ms = 0;
};
Lag& durability_lag() {
    static Lag lag;
    return lag;
}

void BM_DurabilityLag(benchmark::State& state) {
    TempDir dir("lag");
    auto store = platform::open_sqlite_store(dir.path());
    const fs::path jnl = dir.path() / "preferences.journal";
    const int fd = open(jnl.c_str(), O_RDONLY);
    void* map = fd < 0 ? MAP_FAILED : mmap(nullptr, sizeof(platform::journal::Header), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        state.SkipWithError("cannot map the journal");
        return;
    }
    const auto& header = *static_cast<const platform::journal::Header*>(map);
    auto applied = [&] { return std::atomic_ref(const_cast<std::uint64_t&>(header.applied)).load(); };
    auto written = [&] { return std::atomic_ref(const_cast<std::uint64_t&>(header.written)).load(); };
    const std::vector<std::string> keys = game_keys();
    std::vector<double> ms;
    std::uint32_t seed = 777;
    int i = 0;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        store->set(keys[(seed >> 8) % keys.size()], ++i);
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t mine = written();
        while (applied() < mine) std::this_thread::sleep_for(std::chrono::microseconds(50));
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (seed >> 12) % 100));
        state.ResumeTiming();
    }
    munmap(map, sizeof(platform::journal::Header));
    close(fd);
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    durability_lag() = {at(0.5), at(0.99), ms.back()};
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
}

// Every write saves the whole key map: write a new file, fsync it, rename it over the old one.
void BM_RewriteKeyFile(benchmark::State& state) {
    TempDir dir("keyfile");
    const fs::path file = dir.path() / "preferences.txt";
    const fs::path next = dir.path() / "preferences.txt.new";
    std::map<std::string, std::int32_t> values;
    for (const auto& key : game_keys()) values[key] = 0;
    std::string text;
    measure(state, "whole key file, write + fsync + rename", kKillAndPower, [&](const Write& w) {
        values[w.key] = w.value;
        text.clear();
        for (const auto& [k, v] : values) text += k + '\t' + std::to_string(v) + '\n';
        const int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                        fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (!ok || rename(next.c_str(), file.c_str()) != 0) state.SkipWithError("key file write failed");
    });
    state.counters["file_KB"] = static_cast<double>(text.size()) / 1e3;
}

// What one WAL commit costs the kernel alone (six byte-range lock calls on the index file, a frame
// header and a 1 KiB page appended to the log), without SQLite: the floor this machine allows.
void BM_SyscallFloor(benchmark::State& state) {
    TempDir dir("floor");
    const int locks = open((dir.path() / "index").c_str(), O_RDWR | O_CREAT, 0644);
    const int log = open((dir.path() / "log").c_str(), O_RDWR | O_CREAT, 0644);
    if (locks < 0 || log < 0 || ftruncate(locks, 32768) != 0) state.SkipWithError("cannot create files");
    const std::string page(1024, 'x');
    off_t end = 32;
    measure(state, "floor: the system calls of one commit, no SQLite", kNothing, [&](const Write&) {
        for (int i = 0; i < 6; ++i) {
            struct flock lock {};
            lock.l_type = i % 2 ? F_UNLCK : F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 120;
            lock.l_len = 1;
            fcntl(locks, F_SETLK, &lock);
        }
        if (pwrite(log, page.data(), 24, end) != 24 || pwrite(log, page.data(), 1024, end + 24) != 1024)
            state.SkipWithError("write failed");
        end += 24 + 1024;
    });
    close(locks);
    close(log);
}

BENCHMARK(BM_PreferenceStore)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferenceStoreBursts)->Iterations(kBurstWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferenceStoreSustained)->Iterations(kSustainedWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferenceStoreDirect)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteWalNormal)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteWalNormalSustained)->Iterations(kSustainedWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteRollbackFull)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteWalFull)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RewriteKeyFile)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyscallFloor)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InMemoryBursts)->Iterations(kBurstWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DurabilityLag)->Iterations(200)->Unit(benchmark::kMillisecond);

void print_summary() {
    const auto& r = results();
    if (r.empty()) return;
    const Stats& base = r.front().stats;
    std::printf("\n%-56s %9s %9s %9s %9s %8s %8s  %s\n", "per write, microseconds", "p50", "p99", "max", "mean",
                "p50 x", "p99 x", "survives");
    for (const auto& [name, survives, s] : r)
        std::printf("%-56s %9.1f %9.1f %9.1f %9.1f %8.1f %8.1f  %s\n", name.c_str(), s.p50_us, s.p99_us, s.max_us,
                    s.mean_us, s.p50_us / base.p50_us, s.p99_us / base.p99_us, survives);
    const Lag& lag = durability_lag();
    if (lag.max_ms > 0)
        std::printf("\nlag from set() to durably saved, ms: p50 %.1f, p99 %.1f, max %.1f\n", lag.p50_ms, lag.p99_ms,
                    lag.max_ms);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
