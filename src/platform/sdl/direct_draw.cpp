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

using Quads = std::uint64_t __attribute__((vector_size(32)));

LANES_INLINE Lanes widen(Pixels4 p) { return __builtin_convertvector(__builtin_bit_cast(Bytes, p), Lanes); }

// Each pixel's alpha in all four of its lanes. Shifts within each pixel's 64 bits: byte shuffles
// would go through memory on the baseline instruction set.
LANES_INLINE Lanes alpha_lanes(Lanes p) {
    Quads q = __builtin_bit_cast(Quads, p) >> 48;
    q |= q << 16;
    q |= q << 32;
    return __builtin_bit_cast(Lanes, q);
}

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

std::uint32_t lerp(std::uint32_t a, std::uint32_t b, unsigned w) {
    constexpr std::uint32_t kLo = 0x00FF00FFu;
    const unsigned v = 128 - w;
    std::uint32_t lo = (((a & kLo) * v + (b & kLo) * w) >> 7) & kLo;
    std::uint32_t hi = ((((a >> 8) & kLo) * v + ((b >> 8) & kLo) * w) >> 7) & kLo;
    return lo | (hi << 8);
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

void Taps::build(int src, int dst, int from, int to) {
    first.resize(std::max(0, to - from));
    weight.resize(first.size());
    // Sixteen bits of fraction, as SDL steps; the first centre lies half a step in.
    const std::int64_t step = (std::int64_t{src} << 16) / dst;
    const std::int64_t start = ((std::int64_t{1} << 15) * src) / dst - (std::int64_t{1} << 15);
    for (int i = from; i < to; ++i) {
        const std::int64_t at = start + step * i;
        int index = static_cast<int>(at >> 16);
        unsigned w = static_cast<unsigned>((at >> 9) & 127);
        if (at < 0) index = 0, w = 0;
        // Past the last pair, the last pixel: taken as the full weight of the pair before it, so
        // that the right neighbour is always inside the picture.
        if (index > src - 2) index = std::max(0, src - 2), w = src >= 2 ? 128 : 0;
        first[i - from] = index;
        weight[i - from] = static_cast<std::uint8_t>(w);
    }
}

namespace {

// The passes of picture_span, each a plain loop, inlined into it: a call a row would cost the
// narrowest pictures.
#ifdef __GNUC__
#define PASS_INLINE [[gnu::always_inline]] inline
#else
#define PASS_INLINE inline
#endif

// The two source rows blended down by `down` over the `count` columns from `lo`, into `scratch`.
PASS_INLINE void blend_down(const std::uint32_t* above, const std::uint32_t* below, unsigned down, int lo, int count,
                            std::uint32_t fill, std::uint32_t* scratch) {
    int j = 0;
#ifdef GEOQUIZ_PIXEL_LANES
    const Lanes fill4 = channels(fill);
    const Lanes up = Lanes{} + static_cast<std::uint16_t>(128 - down), dn = Lanes{} + static_cast<std::uint16_t>(down);
    for (; j + 4 <= count; j += 4) {
        Lanes v = down ? (load4(above + lo + j) * up + load4(below + lo + j) * dn) >> 7 : load4(above + lo + j);
        store4(scratch + j, v | fill4);
    }
#endif
    for (; j < count; ++j) scratch[j] = (down ? lerp(above[lo + j], below[lo + j], down) : above[lo + j]) | fill;
}

// Those columns (`scratch`, from source column `lo`) blended across to the row's `n` pixels.
PASS_INLINE void blend_across(const std::uint32_t* scratch, int lo, int n, const int* first,
                              const std::uint8_t* weight, std::uint32_t* across) {
    int x = 0;
#ifdef GEOQUIZ_PIXEL_LANES
    for (; x + 4 <= n; x += 4) {
        const std::uint32_t* at = scratch - lo;
        const Pixels4 left{at[first[x]], at[first[x + 1]], at[first[x + 2]], at[first[x + 3]]};
        const Pixels4 right{at[first[x] + 1], at[first[x + 1] + 1], at[first[x + 2] + 1], at[first[x + 3] + 1]};
        const Lanes w = spread(weight + x);
        const Lanes v = (widen(left) * (128 - w) + widen(right) * w) >> 7;
        store4(across + x, v);
    }
#endif
    for (; x < n; ++x) {
        const std::uint32_t* at = scratch + (first[x] - lo);
        across[x] = weight[x] ? lerp(at[0], at[1], weight[x]) : at[0];
    }
}

// The scaled row (`across`) tinted and blended into the target's.
PASS_INLINE void blend_into(std::uint32_t* row, const std::uint32_t* across, int n, std::uint32_t mod,
                            unsigned alpha) {
    const bool tinted = (mod & 0xFFFFFFu) != 0xFFFFFFu;
    int x = 0;
#ifdef GEOQUIZ_PIXEL_LANES
    // Each channel of a pixel by its tint, the alpha lanes by 255, which keeps them.
    const Lanes tint = channels(mod | 0xFF000000u), full_alpha = channels(0xFF000000u),
                colour_lanes = channels(0x00FFFFFFu);
    for (; x + 4 <= n; x += 4) {
        const std::uint32_t* p4 = across + x;
        const std::uint32_t any = (p4[0] | p4[1] | p4[2] | p4[3]) >> 24, all = (p4[0] & p4[1] & p4[2] & p4[3]) >> 24;
        if (any == 0) continue;  // the clear around a shape
        if (all == 255 && alpha == 255 && !tinted) {
            std::copy(p4, p4 + 4, row + x);  // opaque pictures, mostly
            continue;
        }
        Lanes p = load4(p4);
        Lanes a = alpha_lanes(p);
        if (alpha != 255) a = div255(a * static_cast<std::uint16_t>(alpha));
        if (tinted) {
            // Cut, not rounded, as SDL tints.
            const Lanes t = p * tint;
            p = (t + 1 + (t >> 8)) >> 8;
        }
        p = (p & colour_lanes) | full_alpha;
        store4(row + x, div255(load4(row + x) * (255 - a) + p * a));
    }
#endif
    const unsigned mr = (mod >> 16) & 255, mg = (mod >> 8) & 255, mb = mod & 255;
    for (; x < n; ++x) {
        std::uint32_t p = across[x];
        unsigned a = p >> 24;
        if (alpha != 255) a = scale255(a, alpha);
        if (a == 0) continue;
        if (tinted)
            p = (((p >> 16) & 255) * mr / 255 << 16) | (((p >> 8) & 255) * mg / 255 << 8) | (p & 255) * mb / 255;
        p |= 0xFF000000u;
        row[x] = a == 255 ? p : Blend(p, a).over(row[x]);
    }
}

}  // namespace

void picture_span(std::uint32_t* row, int n, const std::uint32_t* above, const std::uint32_t* below, unsigned down,
                  const int* first, const std::uint8_t* weight, std::uint32_t mod, unsigned alpha, bool opaque,
                  std::uint32_t* scratch) {
    if (n <= 0 || alpha == 0) return;
    // In three passes, each of them a plain loop: the two source rows blended over the columns
    // this row reads (down, then across, as SDL filters), those columns blended to the row's
    // width, and that row blended into the target.
    const int lo = first[0], count = first[n - 1] + 2 - lo;
    std::uint32_t* across = scratch + count;
    const std::uint32_t fill = opaque ? 0xFF000000u : 0;
    blend_down(above, below, down, lo, count, fill, scratch);
    blend_across(scratch, lo, n, first, weight, across);
    blend_into(row, across, n, mod, alpha);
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
