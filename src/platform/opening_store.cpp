#include "platform/opening_store.h"

#include <system_error>
#include <utility>

namespace platform {

OpeningStore::OpeningStore(std::function<std::unique_ptr<PreferenceStore>()> open) {
    auto run = [this, open = std::move(open)] {
        try {
            store_ = open();
        } catch (...) {
            failure_ = std::current_exception();
        }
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

PreferenceStore& OpeningStore::ready() const {
    finish();
    if (failure_) std::rethrow_exception(failure_);
    return *store_;
}

}  // namespace platform
