// A preference store still being opened on another thread. Opening the store on a first start
// (making the database and its journal) costs about as much as loading the scene, so the two
// overlap; the first read or write waits for the opening to finish.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/store/preference_store.h"

namespace platform {

class OpeningStore final : public PreferenceStore {
public:
    // Runs `open` on a thread of its own (on the calling thread when none can be had); `open`
    // calls the function it is given once the data folder is locked.
    explicit OpeningStore(std::function<std::unique_ptr<PreferenceStore>(std::function<void()> locked)> open);
    ~OpeningStore() override;

    // Waits for the opening; rethrows what it threw (StoreInUse) on every call until then.
    PreferenceStore& ready() const;
    // Waits until the folder is locked, or the opening has ended before that, and rethrows what it
    // threw then: on a first start much sooner than ready(), which waits for the files to be made.
    void locked() const;

    bool has(std::string_view key) const override { return ready().has(key); }
    std::int32_t get(std::string_view key, std::int32_t fallback = 0) const override { return ready().get(key, fallback); }
    void set(std::string_view key, std::int32_t value) override { ready().set(key, value); }
    void remove(std::string_view key) override { ready().remove(key); }
    void clear() override { ready().clear(); }
    void replace_all(const std::map<std::string, std::int32_t>& kept) override { ready().replace_all(kept); }
    std::map<std::string, std::int32_t> all() const override { return ready().all(); }
    std::string notice() const override { return ready().notice(); }

private:
    void finish() const;

    mutable std::mutex lock_mutex_;
    mutable std::condition_variable lock_changed_;
    bool locked_or_ended_ = false;
    mutable std::once_flag joined_;
    mutable std::thread opener_;
    std::unique_ptr<PreferenceStore> store_;
    std::exception_ptr failure_;
};

}  // namespace platform
