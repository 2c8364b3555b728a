// Decodes pictures on worker threads, so a picture that a frame will need is ready before then.
// Textures can only be made on the thread that draws, so the worker hands over plain pixels.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/sdl/worker_threads.h"

namespace platform::sdl {

struct FreeSurface {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, FreeSurface>;

struct Decoded {
    std::string key;
    SurfacePtr surface;  // as the image library decoded it; null when it could not
    std::string error;
    int shrink = 1;              // asked for this many times smaller (tiny pictures stay whole)
    int full_w = 0, full_h = 0;  // the picture's own size, before that
};

// `s` (four bytes a pixel) made `k` times smaller, each pixel the mean of a k x k block weighted
// by coverage, so that clear pixels lend no colour to the edges beside them; null on failure.
SurfacePtr shrink_surface(const SDL_Surface& s, int k);

// The pixel formats pictures are decoded to: `with_alpha` for those with transparency, `opaque`
// for the rest.
struct DecodeFormats {
    Uint32 with_alpha = SDL_PIXELFORMAT_ARGB8888;
    Uint32 opaque = SDL_PIXELFORMAT_RGB888;
};

class ImageDecoder {
public:
    ImageDecoder() = default;
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Queues a decode unless `key` is already queued, under way or finished and not yet taken;
    // `soon` puts it ahead of those queued without it (pictures on the screen before hidden ones).
    void request(const std::string& key, const std::filesystem::path& file, bool soon = false);
    // Decodes that have finished, oldest first, at most `max` of them.
    std::vector<Decoded> finished(std::size_t max);
    // The decode of `key`, now: taken from the finished ones, waited for if it is under way, or
    // made on the calling thread if it has not started.
    Decoded take(const std::string& key, const std::filesystem::path& file);

    // `d`, decoded elsewhere, handed out as if a worker had made it, unless its key is known.
    void provide(Decoded d);

    // Software copies opaque pictures without an alpha channel (RGB888) several times faster; a
    // graphics card draws every picture with one shader when all have one, and takes its own
    // channel order without swapping every pixel on upload. Set before the first request.
    void formats(DecodeFormats f) { formats_ = f; }
    // Pictures decoded from now on are made `k` times smaller (1 to leave them as they are): a
    // small window draws them at a fraction of their size, and a graphics card scaling them down
    // that far without mipmaps skips texels.
    void shrink(int k) { shrink_.store(std::max(1, k)); }
    int shrink() const { return shrink_.load(); }

    static Decoded decode(const std::string& key, const std::filesystem::path& file, DecodeFormats formats = {},
                          int shrink = 1);
    static bool opaque(const SDL_Surface& s);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable done_changed_;
    std::deque<std::pair<std::string, std::filesystem::path>> queue_;
    std::size_t soon_ = 0;                      // the first this many of the queue were asked for soon
    std::unordered_set<std::string> under_way_;  // on a worker now
    std::deque<Decoded> done_;
    std::unordered_set<std::string> known_;  // queued, under way or done
    WorkerThreads workers_;
    DecodeFormats formats_;
    std::atomic<int> shrink_{1};
};

}  // namespace platform::sdl
