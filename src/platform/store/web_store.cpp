// The browser build's preference store (see web_store.h).
#ifdef __EMSCRIPTEN__
#include "platform/store/web_store.h"

#include <unistd.h>

#include <chrono>
#include <set>

#include "platform/store/background_open.h"
#include "platform/store/store_database.h"
#include "platform/store/open_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using store::Change;
using store::Op;

// Checkpoints wait for writes to pause this long, so a screen's burst of writes costs one.
constexpr auto kSettle = std::chrono::milliseconds(100);
// Writes that never pause get one anyway once the log holds this many pages.
constexpr int kCheckpointFrames = 1000;

class WebStore final : public PreferenceStore {
public:
    explicit WebStore(store::OpenedFiles files)
        : file_(std::move(files.file)),
          lock_(std::move(files.lock)),
          values_(std::move(files.values)),
          writer_(std::move(files.writer)),
          backlog_(std::move(files.backlog)) {
        if (files.journal) {
            // Opening applied what an earlier run journalled; this build writes directly.
            files.journal.reset();
            unlink((file_.parent_path() / "preferences.journal").c_str());
        }
        if (writer_) store::exec(writer_->db(), "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0");
        dirty_ = !backlog_.empty();
    }

    ~WebStore() override {
        if (!writer_) return;
        if (!backlog_.empty()) flush();
        sqlite3_wal_checkpoint_v2(writer_->db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }

    bool has(std::string_view key) const override { return values_.find(key) != values_.end(); }
    std::int32_t get(std::string_view key, std::int32_t fallback) const override {
        return store::value_or(values_, key, fallback);
    }
    void set(std::string_view key, std::int32_t value) override {
        if (store::update(values_, key, value)) save({Op::set, value, std::string(key)});
    }
    void remove(std::string_view key) override {
        if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
        save({Op::remove, 0, std::string(key)});
    }
    void clear() override {
        values_.clear();
        save({Op::clear, 0, {}});
    }
    // One transaction: after a crash the file holds either the old keys or exactly `kept`.
    void replace_all(const std::map<std::string, std::int32_t>& kept) override {
        values_ = store::Values(kept.begin(), kept.end());
        if (!writer_) return;
        backlog_.push_back({Op::clear, 0, {}});
        for (auto& [k, v] : kept) backlog_.push_back({Op::set, v, k});
        flush();
    }
    std::map<std::string, std::int32_t> all() const override { return {values_.begin(), values_.end()}; }

    bool frame() {
        if (!writer_) return false;
        if (!backlog_.empty()) flush();
        const auto now = std::chrono::steady_clock::now();
        if (unchecked_ && (now - last_write_ >= kSettle || writer_->log_frames() >= kCheckpointFrames)) {
            const int rc = sqlite3_wal_checkpoint_v2(writer_->db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                                     nullptr);
            if (rc != SQLITE_OK) report_once(-1, "checkpoint of " + file_.string() + " failed: " +
                                                     store::describe(writer_->db(), rc));
            unchecked_ = false;
        }
        // The log alone holds every commit, so the page copies after each write, not only after
        // a checkpoint: a tab closed before the pause loses nothing.
        return std::exchange(dirty_, false);
    }

private:
    void save(Change c) {
        if (!writer_) return;
        backlog_.push_back(std::move(c));
        flush();
    }

    // Everything waiting, in order, in one transaction; kept for the next frame when it fails.
    void flush() {
        const store::Writer::Outcome out = writer_->commit(backlog_, false);
        if (!out.ok()) {
            report_once(out.rc, "could not save preferences to " + file_.string() + ": " + out.error +
                                    "; changes are kept in memory and saving is retried");
            return;
        }
        backlog_.clear();
        dirty_ = unchecked_ = true;
        last_write_ = std::chrono::steady_clock::now();
    }

    void report_once(int kind, const std::string& message) {
        if (reported_.insert(kind).second) store::report(message);
    }

    fs::path file_;
    store::FolderLock lock_;
    store::Values values_;
    std::unique_ptr<store::Writer> writer_;
    std::vector<Change> backlog_;
    bool dirty_ = false, unchecked_ = false;
    std::chrono::steady_clock::time_point last_write_;
    std::set<int> reported_;
};

}  // namespace

std::unique_ptr<PreferenceStore> open_web_store(const fs::path& data_dir) {
    // A small journal: opening still reads one an older run left, but this build never writes one.
    StoreSettings settings;
    settings.journal_bytes = 4096;
    return std::make_unique<WebStore>(store::open_files(data_dir, settings));
}

std::unique_ptr<PreferenceStore> open_sqlite_store(const fs::path& data_dir, const StoreSettings&) {
    return open_web_store(data_dir);
}

bool web_store_frame(PreferenceStore& store) {
    // The game holds it through the wrapper that opens it (here, at once).
    if (auto* opening = dynamic_cast<OpeningStore*>(&store)) return web_store_frame(opening->ready());
    auto* web = dynamic_cast<WebStore*>(&store);
    return web && web->frame();
}

}  // namespace platform
#endif
