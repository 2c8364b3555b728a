// The few threads a background queue of ours runs on (picture decoding, text): started as the
// queue needs them, waiting for work under their owner's lock, and stopped with their owner.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform::sdl {

class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // With the owner's lock held: one more thread when `waiting` jobs outnumber the idle threads.
    // A screen's worth of work goes side by side; more threads than this would only compete with
    // the game's own.
    template <class Body>
    void grow(std::size_t waiting, Body body) {
        static const std::size_t most = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
        if (waiting <= idle_ || threads_.size() >= most) return;
        try {
            threads_.emplace_back([body = std::move(body)]() mutable {
                body();
                SDL_TLSCleanup();  // the media libraries' per-thread error text, if a job failed
            });
        } catch (const std::system_error&) {
            // No thread now: the ones there are, or the frame that needs the work, do it.
        }
    }

    // In a thread's loop, with the owner's lock held: waits until there is work; false once the
    // owner stops them.
    template <class HasWork>
    bool wait(std::unique_lock<std::mutex>& lock, HasWork has_work) {
        ++idle_;
        wake_.wait(lock, [&] { return stop_ || has_work(); });
        --idle_;
        return !stop_;
    }

    void wake_one() { wake_.notify_one(); }

    // Stops every thread and waits for it; `owner` is the lock their waits hold.
    void stop(std::mutex& owner) {
        {
            std::lock_guard lock(owner);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

private:
    std::condition_variable wake_;
    std::size_t idle_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace platform::sdl
