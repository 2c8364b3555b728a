// Allocator settings of the process.
#include "platform/engine/memory.h"

// Any C library header defines __GLIBC__; without one first, the test below is always false.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

namespace platform {

#if defined(__GLIBC__)
namespace {

// Trimming walks every arena and takes up to a millisecond, so it runs on a thread of its own;
// asking again while it runs asks for one more pass.
class Trimmer {
public:
    ~Trimmer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void request() {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            wanted_ = true;
            if (!thread_.joinable()) {
                try {
                    thread_ = std::thread([this] { run(); });
                } catch (const std::system_error&) {
                    wanted_ = false;  // no thread now: memory stays with the process until the next ask
                }
            }
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || wanted_; });
            if (stop_) return;
            wanted_ = false;
            lock.unlock();
            malloc_trim(0);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false, stop_ = false;
    std::thread thread_;
};

}  // namespace
#endif

void return_large_blocks_when_freed() {
#if defined(__GLIBC__)
    // glibc raises its threshold for mapping a block to the size of each mapped block freed, so
    // after the first picture every later one lands in the heap, which seldom shrinks. A fixed
    // threshold keeps it where it starts.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Fixing it also fixes the point where free() shrinks the heap at 128 KiB, so a frame's
    // scratch blocks would grow and shrink it every frame, each time on fresh pages. The heap's
    // free pages go back in return_free_heap_pages instead.
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    // Each thread's heap is made writable a page at a time as it grows, one system call a page,
    // each holding up every other thread's page faults; the workers of a start grew theirs side
    // by side. Heaps now start with this much room (address space only, until it is touched).
    mallopt(M_TOP_PAD, 1024 * 1024);
#endif
}

void return_free_heap_pages() {
#if defined(__GLIBC__)
    static Trimmer trimmer;
    trimmer.request();
#endif
}

}  // namespace platform
