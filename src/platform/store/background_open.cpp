#include "platform/store/background_open.h"

#include <system_error>
#include <utility>

namespace platform {

OpeningStore::OpeningStore(std::function<std::unique_ptr<PreferenceStore>(std::function<void()> locked)> open) {
    auto run = [this, open = std::move(open)] {
        auto signal = [this] {
            {
                std::lock_guard guard(lock_mutex_);
                locked_or_ended_ = true;
            }
            lock_changed_.notify_all();
        };
        try {
            store_ = open(signal);
        } catch (...) {
            std::lock_guard guard(lock_mutex_);
            failure_ = std::current_exception();
        }
        signal();
    };
#ifndef __EMSCRIPTEN__  // the browser build has no threads
    try {
        opener_ = std::thread(run);
        return;
    } catch (const std::system_error&) {
        // No thread to spare: it opens here.
    }
#endif
    run();
}

OpeningStore::~OpeningStore() {
    // The store may still be opening when the game gives up early; it must not outlive us.
    finish();
}

void OpeningStore::finish() const {
    std::call_once(joined_, [this] {
        if (opener_.joinable()) opener_.join();
    });
}

void OpeningStore::locked() const {
    std::unique_lock guard(lock_mutex_);
    lock_changed_.wait(guard, [this] { return locked_or_ended_; });
    if (failure_) std::rethrow_exception(failure_);
}

PreferenceStore& OpeningStore::ready() const {
    finish();
    if (failure_) std::rethrow_exception(failure_);
    return *store_;
}

}  // namespace platform
