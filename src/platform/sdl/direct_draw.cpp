// Pixel loops of the software drawing, and the workers that share the large ones.
#include "platform/sdl/direct_draw.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::sdl {

namespace {

#if defined(__GNUC__) && SDL_BYTEORDER == SDL_LIL_ENDIAN
// Four pixels at a time in sixteen-bit lanes: the compiler turns this into vector code on any
// target, and a full-screen layer is two million pixels.
#define GEOQUIZ_PIXEL_LANES 1
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Lanes = std::uint16_t __attribute__((vector_size(32)));
// Helpers of this file only, always inlined: the note about passing vectors between functions
// built for different targets does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"
#define LANES_INLINE [[gnu::always_inline]] inline

// (v + 128) / 255 rounded, per lane, for v up to 255 * 255 + 127.
LANES_INLINE Lanes div255(Lanes v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

LANES_INLINE Lanes load4(const std::uint32_t* p) {
    Bytes b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, Lanes);
}

using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

LANES_INLINE Lanes widen(Pixels4 p) { return __builtin_convertvector(__builtin_bit_cast(Bytes, p), Lanes); }

// Four bytes, one a pixel, each in all four of its pixel's lanes.
LANES_INLINE Lanes spread(const std::uint8_t* b) {
    constexpr std::uint32_t kEvery = 0x01010101u;
    return widen(Pixels4{b[0] * kEvery, b[1] * kEvery, b[2] * kEvery, b[3] * kEvery});
}

LANES_INLINE void store4(std::uint32_t* p, Lanes v) {
    Bytes b = __builtin_convertvector(v, Bytes);
    std::memcpy(p, &b, sizeof b);
}

// Each of the pixels' four channels, once per pixel.
LANES_INLINE Lanes channels(std::uint32_t colour) {
    Lanes c{};
    for (int i = 0; i < 16; ++i) c[i] = static_cast<std::uint16_t>((colour >> (8 * (i % 4))) & 255);
    return c;
}
#endif

// A hint to the processor that this thread is waiting in a loop.
void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// v * by / 255, rounded as div255 rounds.
unsigned scale255(unsigned v, unsigned by) {
    v = v * by + 128;
    return (v + (v >> 8)) >> 8;
}

}  // namespace

void Blend::span(std::uint32_t* row, int from, int to) const {
    if (from >= to) return;
    if (opaque) {
        std::fill(row + from, row + to, solid);
        return;
    }
    if (inverse == 255) return;
    int x = from;
#ifdef GEOQUIZ_PIXEL_LANES
    Lanes add{}, inv{};
    for (int i = 0; i < 16; ++i) {
        add[i] = static_cast<std::uint16_t>(((i % 4 == 0 || i % 4 == 2 ? rb : ag) >> (i % 4 < 2 ? 0 : 16) & 0xFFFF) + 128);
        inv[i] = static_cast<std::uint16_t>(inverse);
    }
    for (; x + 4 <= to; x += 4) {
        Lanes w = load4(row + x) * inv + add;
        store4(row + x, (w + (w >> 8)) >> 8);
    }
#endif
    for (; x < to; ++x) row[x] = over(row[x]);
}

void cover_span(std::uint32_t* row, const std::uint8_t* cover, int n, std::uint32_t colour, unsigned alpha) {
    if (alpha == 0) return;
    int x = 0;
#ifdef GEOQUIZ_PIXEL_LANES
    const Lanes c = channels(colour);
    for (; x + 4 <= n; x += 4) {
        std::uint32_t four;
        std::memcpy(&four, cover + x, 4);
        if (four == 0) continue;  // most of a line of text is the space between glyphs
        if (four == 0xFFFFFFFFu && alpha == 255) {
            std::fill(row + x, row + x + 4, colour);
            continue;
        }
        Lanes a = spread(cover + x);
        if (alpha != 255) a = div255(a * static_cast<std::uint16_t>(alpha));
        store4(row + x, div255(load4(row + x) * (255 - a) + c * a));
    }
#endif
    for (; x < n; ++x) {
        const unsigned a = alpha == 255 ? cover[x] : scale255(cover[x], alpha);
        if (a == 255) row[x] = colour;
        else if (a > 0) row[x] = Blend(colour, a).over(row[x]);
    }
}

RowPool::~RowPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

bool RowPool::start() {
    if (!started_) {
        started_ = true;
        // Three besides the caller: past that the memory bus, not the cores, sets the pace of a fill.
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned n = cores > 1 ? std::min(3u, cores - 1) : 0;
        try {
            for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer workers, or none: the caller draws the rest.
        }
    }
    return !workers_.empty();
}

void RowPool::run(int y0, int y1, Call call, void* ctx) {
    std::unique_lock lock(mutex_);
    call_ = call;
    ctx_ = ctx;
    y0_ = y0;
    y1_ = y1;
    // Bands of a few times as many as there are threads: a worker woken late takes what is left,
    // and the last band in progress, which this thread waits for, is short.
    const int bands = std::min((y1 - y0) / kMinBandRows, 4 * static_cast<int>(workers_.size() + 1));
    bands_ = bands;
    next_ = 0;
    done_.store(0, std::memory_order_relaxed);
    lock.unlock();
    wake_.notify_all();
    lock.lock();
    draw_bands(lock);
    lock.unlock();
    // Spun at first, not slept: what is left is a band or two already being drawn, much shorter
    // than the time to be woken again. Nor yielded: that can hand the core away for a whole time
    // slice. A worker held up for longer is waited for asleep.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (int i = 1; done_.load(std::memory_order_acquire) != bands; ++i) {
        relax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > give_up) {
            lock.lock();
            waiting_ = true;
            finished_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == bands; });
            waiting_ = false;
            lock.unlock();
            break;
        }
    }
}

void RowPool::draw_bands(std::unique_lock<std::mutex>& lock) {
    while (next_ < bands_) {
        const int band = next_++;
        const Call call = call_;
        void* ctx = ctx_;
        const int span = y1_ - y0_;
        const int from = y0_ + span * band / bands_, to = y0_ + span * (band + 1) / bands_;
        lock.unlock();
        call(ctx, from, to);
        done_.fetch_add(1, std::memory_order_release);
        lock.lock();
        if (waiting_ && done_.load(std::memory_order_relaxed) == bands_) finished_.notify_one();
    }
}

void RowPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || next_ < bands_; });
        if (stop_) return;
        draw_bands(lock);
    }
}

}  // namespace platform::sdl
