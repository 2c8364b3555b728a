// Hands callbacks from other threads to the main thread, which runs them once a frame.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class MainThreadQueue {
public:
    void post(std::function<void()> f) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(f));
    }
    // Main thread only. Callbacks posted while draining run in the next frame.
    void drain() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex_);
            run.swap(queue_);
        }
        for (auto& f : run) f();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace platform
