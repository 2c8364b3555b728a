// The running preference store: reads come from memory; a write appends to the memory-mapped
// journal (or, without one, commits directly); one background thread, on its own timer, copies the
// journal and anything waiting in memory into the database and runs the checkpoints.
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/store/preference_store.h"
#include "platform/store/store_database.h"
#include "platform/store/store_journal.h"
#include "platform/store/open_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using store::Change;
using store::Op;
using store::report;
using store::Values;
using store::Writer;

// While writes keep coming the background thread looks again this soon, so a long burst does not
// fill the journal between two periods.
constexpr auto kBusyPeriod = 2ms;
// After a failed save, retries come less and less often, up to this.
constexpr auto kMaxRetryPeriod = 1000ms;
// A writer that finds the journal full waits this long at most for the background commit to make
// room, as long as commits succeed.
constexpr auto kMaxWaitForRoom = 1000ms;
// Checkpoints wait until commits pause for kSettle, so they rarely overlap a burst (they slow
// each other down); a burst that never pauses gets one when the log holds kCheckpointFrames.
constexpr auto kSettle = 50ms;
constexpr int kCheckpointFrames = 1000;

// Report kinds that are not SQLite codes.
constexpr int kKeyTooLong = -1;
constexpr int kJournalStuck = -2;
constexpr int kJournalSync = -3;
constexpr int kCheckpoint = -4;
constexpr int kResetTooLong = -5;

class SqliteStore final : public PreferenceStore {
public:
    SqliteStore(store::OpenedFiles files, const StoreSettings& settings)
        : file_(std::move(files.file)),
          lock_(std::move(files.lock)),
          values_(std::move(files.values)),
          writer_(std::move(files.writer)),
          journal_(std::move(files.journal)),
          backlog_(std::move(files.backlog)),
          backlog_size_(backlog_.size()),
          stale_journal_(std::move(files.stale_journal)),
          setup_(std::move(files.setup)),
          notice_(std::move(files.notice)),
          saving_(writer_ || setup_),
          ready_(writer_ != nullptr),
          durable_(files.durable_commits),
          period_(std::max<std::chrono::milliseconds>(settings.apply_period, 1ms)) {
        // Saving fails until the setup is done: a writer that finds the journal full does not wait.
        failing_ = setup_ != nullptr;
        if (saving_) worker_ = std::thread([this] { background_loop(); });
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
        if (!ready_) {
            // The setup never went through; what the journal holds waits there for the next run.
            if (backlog_size_.load() > 0)
                report(std::to_string(backlog_size_.load()) + " preference changes could not be saved to " +
                       file_.string() + " and are lost");
            return;
        }
        apply_round();
        if (backlog_size_.load() > 0)
            report(std::to_string(backlog_size_.load()) + " preference changes could not be saved to " +
                   file_.string() + " and are lost");
        // What the journal still holds waits there for the next run.
        journal_.reset();
        // Folds the log into the file and removes it, as closing the last connection would.
        sqlite3_wal_checkpoint_v2(writer_->db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        writer_.reset();
    }

    bool has(std::string_view key) const override { return values_.find(key) != values_.end(); }

    std::int32_t get(std::string_view key, std::int32_t fallback) const override {
        return store::value_or(values_, key, fallback);
    }

    void set(std::string_view key, std::int32_t value) override {
        if (store::update(values_, key, value)) save({Op::set, key, value});
    }

    void remove(std::string_view key) override {
        // Saved even when the key is not in memory: the file may hold a row that could not be read.
        if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
        save({Op::remove, key, 0});
    }

    void replace_all(const std::map<std::string, std::int32_t>& kept) override {
        values_ = Values(kept.begin(), kept.end());
        save({Op::clear, {}, 0, &kept});
    }

    void clear() override {
        values_.clear();
        save({Op::clear, {}, 0});
    }

    std::map<std::string, std::int32_t> all() const override { return {values_.begin(), values_.end()}; }

    std::string notice() const override { return notice_; }

private:
    using Kept = std::map<std::string, std::int32_t>;

    // What one call saves: a change, or with `kept` a reset (the clear and the sets of `kept`),
    // which reaches the journal as one record and the database in one transaction.
    struct Step {
        Op op;
        std::string_view key;
        std::int32_t value;
        const Kept* kept = nullptr;

        journal::Append append_to(journal::Journal& j) const {
            return kept ? j.append_reset(*kept) : j.append(op, key, value);
        }
        void add_to(std::vector<Change>& out) const {
            out.push_back({op, value, std::string(key)});
            if (kept)
                for (const auto& [k, v] : *kept) out.push_back({Op::set, v, k});
        }
    };

    // The one write path. A change goes into the journal; without one, into the database directly.
    // When neither can take it now, it waits in memory, after which every later change waits there
    // too (so they reach the file in order), and the background thread keeps trying to save them.
    void save(const Step& step) {
        if (!saving_) return;
        if (backlog_size_.load(std::memory_order_acquire) == 0) {
            if (journal_) {
                switch (step.append_to(*journal_)) {
                    case journal::Append::done: return;
                    case journal::Append::too_long:
                        if (step.kept)
                            report_once(kResetTooLong,
                                        "the preferences a reset keeps are too long for a journal record; the reset "
                                        "is saved from memory, which a killed game loses");
                        else
                            report_once(kKeyTooLong, "a preference key of " + std::to_string(step.key.size()) +
                                                         " bytes is too long for a journal record (at most " +
                                                         std::to_string(journal::kMaxKeyBytes) +
                                                         "); it and the changes after it wait in memory until "
                                                         "the next background save, which a killed game loses");
                        break;
                    case journal::Append::full:
                        if (wait_for_room(step)) return;
                        if (const std::string cause = last_error(); cause.empty())
                            report_once(kJournalStuck, "the preferences journal is full and saving to " +
                                                           file_.string() +
                                                           " does not keep up; changes are kept in memory until it does");
                        else
                            report_once(kJournalStuck, "the preferences journal is full and saving to " +
                                                           file_.string() + " keeps failing (" + cause +
                                                           "); changes are kept in memory and saving is retried");
                        break;
                }
            } else if (ready_.load(std::memory_order_acquire)) {
                std::vector<Change> changes;
                step.add_to(changes);
                // Without a journal this commit is all that keeps the change through a kill, so it
                // waits out a checkpoint of the background thread instead of queueing in memory.
                const Writer::Outcome out = writer_->commit(changes, true);
                if (out.ok()) {
                    commits_.fetch_add(1, std::memory_order_relaxed);
                    return;
                }
                report_once(out.rc, "could not save preferences to " + file_.string() + ": " + out.error +
                                        "; changes are kept in memory and saving is retried");
            }
        }
        // All of a reset under one lock: the background thread takes the whole of it or none.
        std::lock_guard lock(backlog_mutex_);
        step.add_to(backlog_);
        backlog_size_.store(backlog_.size(), std::memory_order_release);
    }

    // The journal is full: waits for the background commit in progress (asking for one if none
    // is) and appends again. Gives up at once when saving is known to fail, so a full disk never
    // holds up a frame.
    bool wait_for_room(const Step& step) {
        const auto deadline = std::chrono::steady_clock::now() + kMaxWaitForRoom;
        std::unique_lock lock(mutex_);
        while (!failing_ && !stop_) {
            const unsigned seen = rounds_;
            asked_ = true;
            wake_cv_.notify_one();
            if (!room_cv_.wait_until(lock, deadline, [&] { return rounds_ != seen || stop_; })) return false;
            if (step.append_to(*journal_) == journal::Append::done) return true;
        }
        return false;
    }

    struct Round {
        bool committed = false;
        bool failed = false;
    };

    // Copies the journal's unapplied changes, then what waits in memory (always the later ones),
    // into the database in one transaction. Only once that is durable does the journal let go.
    Round apply_round() {
        std::vector<Change> batch;
        std::uint64_t end = 0;
        const bool from_journal = journal_ && (end = journal_->pending(batch)) != journal_->applied();
        std::size_t waiting = 0;
        {
            std::lock_guard lock(backlog_mutex_);
            waiting = backlog_.size();
            batch.insert(batch.end(), backlog_.begin(), backlog_.end());
        }
        if (!from_journal && waiting == 0) return {};
        Round r;
        if (from_journal && !journal_->begin_commit(end)) {
            const std::string cause = std::strerror(errno);
            fail(kJournalSync, cause, "cannot write the preferences journal to the disk: " + cause);
            r.failed = true;
            return r;
        }
        const Writer::Outcome out = batch.empty() ? Writer::Outcome{} : writer_->commit(batch, true);
        if (!out.ok()) {
            fail(out.rc, out.error,
                 "could not save preferences to " + file_.string() + ": " + out.error +
                     "; they are kept and saving is retried");
            r.failed = true;
            return r;
        }
        if (from_journal) journal_->mark_applied(end);
        if (!stale_journal_.empty()) {
            // It held only changes now saved. Gone before any later change can be committed, so
            // a kill cannot leave it to be replayed over newer values.
            unlink(stale_journal_.c_str());
            stale_journal_.clear();
        }
        if (waiting > 0) {
            std::lock_guard lock(backlog_mutex_);
            backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(waiting));
            backlog_size_.store(backlog_.size(), std::memory_order_release);
        }
        commits_.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard lock(mutex_);
            failing_ = false;
        }
        r.committed = true;
        return r;
    }

    void fail(int kind, const std::string& cause, const std::string& message) {
        {
            std::lock_guard lock(mutex_);
            failing_ = true;
            last_error_ = cause;
        }
        report_once(kind, message);
    }

    std::string last_error() {
        std::lock_guard lock(mutex_);
        return last_error_;
    }

    void report_once(int kind, const std::string& message) {
        std::lock_guard lock(report_mutex_);
        if (reported_.insert(kind > 0 ? kind & 0xff : kind).second) report(message);
    }

    // Passive: copies what it can without taking any lock a commit waits on.
    void checkpoint(sqlite3* db) {
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
            report_once(kCheckpoint, "checkpoint of " + file_.string() + " failed: " + store::describe(db, rc));
    }

    // The checkpoints' own connection, once the database is ready.
    store::Db checkpoint_connection() {
        int rc = SQLITE_OK;
        store::Db db = store::open_connection(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, rc);
        if (rc == SQLITE_OK) {
            // A connection only attaches to the log once it has read something; until then a
            // checkpoint does nothing.
            store::exec(db.get(), "PRAGMA wal_autocheckpoint = 0; SELECT count(*) FROM sqlite_master");
            return db;
        }
        report("cannot checkpoint " + file_.string() + ": " + store::describe(db.get(), rc) +
               "; its log will grow until the game closes");
        return nullptr;
    }

    // Finishes what opening could not (another program held the file, the disk was full) and
    // makes the writer; until then changes wait in the journal or in memory.
    Round try_setup() {
        Round r;
        std::string error;
        int rc = SQLITE_OK;
        if (!store::finish_setup(*setup_, error, rc)) {
            fail(rc, store::describe(setup_->db.get(), rc),
                 "still cannot prepare " + file_.string() + " for saving (" + error + ": " +
                     store::describe(setup_->db.get(), rc) + "); changes are kept and saving is retried");
            r.failed = true;
            return r;
        }
        store::Db db = std::move(setup_->db);
        setup_.reset();
        store::exec(db.get(), durable_ ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
        std::string made;
        writer_ = Writer::make(std::move(db), made);
        if (!writer_) {
            report("cannot write preferences file " + file_.string() + " (" + made +
                   "); changes are kept in memory for this run only");
            r.failed = true;
            return r;
        }
        ready_.store(true, std::memory_order_release);
        report("preferences file " + file_.string() + " is ready; saving the changes kept until now");
        return apply_round();
    }

    void background_loop() {
        store::Db db = ready_ ? checkpoint_connection() : nullptr;
        unsigned checkpointed = commits_.load(), last = checkpointed;
        auto quiet_since = std::chrono::steady_clock::now();
        std::chrono::milliseconds wait = period_, retry = period_;
        bool gave_up = false;  // the database cannot be written this run
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_cv_.wait_for(lock, wait, [this] { return stop_ || asked_; });
            asked_ = false;
            if (stop_) break;
            lock.unlock();
            Round r;
            if (ready_) {
                r = apply_round();
            } else if (!gave_up) {
                r = try_setup();
                gave_up = !ready_ && !setup_;
                if (ready_) db = checkpoint_connection();
            }
            const unsigned now_commits = commits_.load();
            const auto now = std::chrono::steady_clock::now();
            if (now_commits != last) {
                last = now_commits;
                quiet_since = now;
            }
            if (db && ready_ && now_commits != checkpointed &&
                (now - quiet_since >= kSettle || writer_->log_frames() >= kCheckpointFrames)) {
                checkpointed = now_commits;
                checkpoint(db.get());
            }
            retry = r.failed ? std::min<std::chrono::milliseconds>(retry * 2, kMaxRetryPeriod) : period_;
            wait = r.failed ? retry : r.committed ? std::min<std::chrono::milliseconds>(kBusyPeriod, period_) : period_;
            lock.lock();
            ++rounds_;
            room_cv_.notify_all();
        }
    }

    fs::path file_;
    store::FolderLock lock_;  // first in, last out: held until everything else is closed
    Values values_;
    std::unique_ptr<Writer> writer_;
    std::unique_ptr<journal::Journal> journal_;

    // Changes waiting in memory for the background thread, in order, after everything in the journal.
    std::mutex backlog_mutex_;
    std::vector<Change> backlog_;
    std::atomic<std::size_t> backlog_size_;
    fs::path stale_journal_;
    // Until the background thread has finished it, `writer_` is null and `ready_` false.
    std::unique_ptr<store::Setup> setup_;
    const std::string notice_;
    const bool saving_;  // false: nothing is saved this run
    std::atomic<bool> ready_;
    const bool durable_;

    std::chrono::milliseconds period_;
    std::atomic<unsigned> commits_{0};
    std::mutex report_mutex_;
    std::set<int> reported_;

    std::mutex mutex_;  // guards the fields below
    std::condition_variable wake_cv_, room_cv_;
    bool asked_ = false;  // a writer waits for room
    bool stop_ = false;
    bool failing_ = false;  // the last save did not go through
    std::string last_error_;
    unsigned rounds_ = 0;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<PreferenceStore> open_sqlite_store(const fs::path& data_dir, const StoreSettings& settings) {
    return std::make_unique<SqliteStore>(store::open_files(data_dir, settings), settings);
}

}  // namespace platform
