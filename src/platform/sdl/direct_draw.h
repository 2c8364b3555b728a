// Drawing straight into the pixels of a 32-bit surface, with the results SDL's software renderer
// gives for the same draws: it copies each pixel through a generic path several times slower.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::sdl {

// Row `y` of a surface of 32-bit pixels.
inline std::uint32_t* pixel_row(const SDL_Surface& s, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s.pixels) + static_cast<std::ptrdiff_t>(y) * s.pitch);
}

// Four 8-bit channels, blended as SDL blends: each channel c' = c * (255 - a) + s * a, over 255
// and rounded; two channels at a time, sixteen bits apart.
struct Blend {
    std::uint32_t rb = 0, ag = 0;  // the colour's channels times alpha
    std::uint32_t inverse = 0;
    std::uint32_t solid = 0;       // the colour itself, for full cover
    bool opaque = false;

    Blend(std::uint32_t colour, unsigned alpha)
        : rb((colour & 0x00FF00FFu) * alpha), ag(((colour >> 8) & 0x00FF00FFu) * alpha), inverse(255 - alpha),
          solid(colour), opaque(alpha == 255) {}

    static std::uint32_t div255(std::uint32_t lanes) {
        lanes += 0x00800080u;
        return ((lanes + ((lanes >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    }
    std::uint32_t over(std::uint32_t d) const {
        std::uint32_t lo = div255(rb + (d & 0x00FF00FFu) * inverse);
        std::uint32_t hi = div255(ag + ((d >> 8) & 0x00FF00FFu) * inverse);
        return lo | (hi << 8);
    }
    // Pixels [from, to) of `row`.
    void span(std::uint32_t* row, int from, int to) const;
};

// `colour` over `n` pixels, each by its own cover (0 to 255) times `alpha` over 255: tinted text.
void cover_span(std::uint32_t* row, const std::uint8_t* cover, int n, std::uint32_t colour, unsigned alpha);

// Where a scaled copy samples its source along one axis: SDL's linear filter, the centres of the
// destination pixels mapped onto the source, two neighbours and a weight of seven bits; at the
// edges the outermost pixel alone.
struct Taps {
    std::vector<int> first;            // the left (upper) neighbour
    std::vector<std::uint8_t> weight;  // of the right (lower) one, out of 128
    // Destination pixels [from, to) of `dst` pixels scaled from `src` source pixels.
    void build(int src, int dst, int from, int to);
};

// One row of a picture scaled into `row` (pixels [0, n) of the destination row, whose columns the
// taps list from the first), tinted by `mod` (the channels' factors, 255 each for none) and
// blended by the picture's alpha times `alpha`. `above` and `below` are the two source rows,
// `down` the lower one's weight. `opaque`: the source's fourth byte is not alpha. `scratch` holds
// the source's width and `n` more pixels.
void picture_span(std::uint32_t* row, int n, const std::uint32_t* above, const std::uint32_t* below, unsigned down,
                  const int* first, const std::uint8_t* weight, std::uint32_t mod, unsigned alpha, bool opaque,
                  std::uint32_t* scratch);

// A few workers that split large draws by rows with the calling thread. Started on first use and
// kept: a frame must not pay for making threads.
class RowPool {
public:
    RowPool() = default;
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    // Calls `fn(from, to)` over rows [y0, y1) that together hold `pixels` pixels, each costing
    // `cost` times a plain fill's: in bands on the workers and this thread when that pays for
    // waking them, else here in one go. Returns once every band is drawn.
    template <class F>
    void rows(int y0, int y1, std::size_t pixels, std::size_t cost, F&& fn) {
        if (y1 - y0 < 2 * kMinBandRows || pixels * cost < kSplitPixels || !start()) {
            if (y0 < y1) fn(y0, y1);
            return;
        }
        run(y0, y1, [](void* f, int a, int b) { (*static_cast<F*>(f))(a, b); }, &fn);
    }

    // Below this many pixels of fill a draw stays on the calling thread: waking a worker costs
    // about as much as filling a few tens of thousands of pixels.
    static constexpr std::size_t kSplitPixels = 128 * 1024;
    // What a pixel costs beside a fill's: text blends by its coverage, pictures filter four
    // source pixels as well.
    static constexpr std::size_t kCoverCost = 2, kPictureCost = 8;

private:
    using Call = void (*)(void*, int, int);
    static constexpr int kMinBandRows = 8;
    bool start();
    void run(int y0, int y1, Call call, void* ctx);
    void work();
    // Claims and draws bands of the current job until none is left; the lock is held on entry and exit.
    void draw_bands(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::vector<std::thread> workers_;
    bool started_ = false, stop_ = false;
    // The job: bands [next_, bands_) are still to be claimed (under the lock); `done_` are drawn.
    Call call_ = nullptr;
    void* ctx_ = nullptr;
    int y0_ = 0, y1_ = 0, bands_ = 0, next_ = 0;
    std::atomic<int> done_{0};
    bool waiting_ = false;  // the caller sleeps until the last band is done
};

}  // namespace platform::sdl
