// Threads kept for jobs that run on several of them at once and end together: each round hands
// one job to as many kept threads as it asks for, and the caller works on it too.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::sdl {

class RoundThreads {
public:
    RoundThreads() = default;
    RoundThreads(const RoundThreads&) = delete;
    RoundThreads& operator=(const RoundThreads&) = delete;
    ~RoundThreads() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // `work` on up to `n - 1` kept threads and the calling thread at once; returns when every
    // one of them is done with it.
    void run(int n, const std::function<void()>& work) {
        std::lock_guard one_at_a_time(running_);  // two rounds asked for at once take turns
        {
            std::lock_guard lock(mutex_);
            grow(n - 1);
            job_ = &work;
            wanted_ = n - 1;
            taken_ = 0;
            ++round_;
        }
        wake_.notify_all();
        work();
        std::unique_lock lock(mutex_);
        wanted_ = taken_;  // a thread that has not woken yet stays out of this round
        done_.wait(lock, [&] { return busy_ == 0; });
        job_ = nullptr;
    }

private:
    void grow(int n) {
        try {
            // A thread takes part from the round after the one in progress when it was made,
            // however late it first gets the lock.
            while (static_cast<int>(threads_.size()) < n) threads_.emplace_back([this, made = round_] { loop(made); });
        } catch (const std::system_error&) {
            // No more threads now: the ones there are and the caller share the work.
        }
    }
    void loop(std::uint64_t seen) {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (round_ != seen && taken_ < wanted_); });
            if (stop_) return;
            seen = round_;
            ++taken_;
            ++busy_;
            const std::function<void()>* job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            if (--busy_ == 0) done_.notify_all();
        }
    }

    std::mutex running_, mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* job_ = nullptr;
    std::uint64_t round_ = 0;
    int wanted_ = 0, taken_ = 0, busy_ = 0;
    bool stop_ = false;
};

}  // namespace platform::sdl
