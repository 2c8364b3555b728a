// The picture decoding worker.
#include "platform/sdl/image_decoder.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>

namespace platform::sdl {

// The colour key is asked about first, since it makes pixels clear even in a format without alpha.
// One palette colour below 255 is enough to count as not opaque, whether or not a pixel uses it.
bool ImageDecoder::opaque(const SDL_Surface& s) {
    if (SDL_HasColorKey(const_cast<SDL_Surface*>(&s))) return false;
    if (const SDL_Palette* p = s.format->palette)
        return std::all_of(p->colors, p->colors + p->ncolors, [](const SDL_Color& c) { return c.a == 255; });
    return !SDL_ISPIXELFORMAT_ALPHA(s.format->format);
}

// Stopped in the body, while everything work() uses still exists: formats_ and shrink_ are
// declared after workers_, so they would be destroyed before it.
ImageDecoder::~ImageDecoder() { workers_.stop(mutex_); }

SurfacePtr shrink_surface(const SDL_Surface& s, int k) {
    if (k < 2 || s.format->BytesPerPixel != 4) return nullptr;
    // Rounded up, so leftover pixels at the right and bottom get a block of their own: 10 pixels
    // with k = 4 give 3, the last one the mean of 2 columns.
    const int w = (s.w + k - 1) / k, h = (s.h + k - 1) / k;
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, s.format->format));
    if (!out) return nullptr;
    // Opaque formats have no alpha byte: every pixel then counts fully.
    const int alpha = s.format->Amask ? s.format->Ashift / 8 : -1;
    const auto* src = static_cast<const std::uint8_t*>(s.pixels);
    auto* dst = static_cast<std::uint8_t*>(out->pixels);
    for (int oy = 0; oy < h; ++oy) {
        const int y0 = oy * k, y1 = std::min(s.h, y0 + k);
        for (int ox = 0; ox < w; ++ox) {
            const int x0 = ox * k, x1 = std::min(s.w, x0 + k);
            // 32 bits hold the weighted sums for k up to 256, each pixel adding at most 255 * 255.
            std::uint32_t sum[4] = {0, 0, 0, 0}, cover = 0, n = 0;
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* p = src + static_cast<std::ptrdiff_t>(y) * s.pitch + x0 * 4;
                for (int x = x0; x < x1; ++x, p += 4, ++n) {
                    const std::uint32_t a = alpha >= 0 ? p[alpha] : 255;
                    cover += a;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c] * a;
                }
            }
            std::uint8_t* q = dst + static_cast<std::ptrdiff_t>(oy) * out->pitch + ox * 4;
            // An opaque 200 beside a clear 0 gives (200 * 255 + 127) / 255 = 200, not 100. A
            // wholly clear block has no cover to divide by and becomes zero.
            for (int c = 0; c < 4; ++c) q[c] = cover ? static_cast<std::uint8_t>((sum[c] + cover / 2) / cover) : 0;
            // Replaces the self-weighted alpha from the loop above with the plain mean. `n` is at
            // least 1, since each block starts inside the picture.
            if (alpha >= 0) q[alpha] = static_cast<std::uint8_t>((cover + n / 2) / n);
        }
    }
    return out;
}

// Touches no member, so workers can run it without the lock. A failure comes back as a result too,
// with its key and error but no surface.
Decoded ImageDecoder::decode(const std::string& key, const std::filesystem::path& file, DecodeFormats formats,
                             int shrink) {
    Decoded d{key, nullptr, {}};
    d.shrink = shrink;
    d.surface.reset(IMG_Load(file.string().c_str()));
    if (!d.surface) {
        d.error = IMG_GetError();
        return d;
    }
    // In a format every renderer takes as it is, so that the drawing thread only copies.
    const Uint32 want = formats.opaque != formats.with_alpha && opaque(*d.surface) ? formats.opaque : formats.with_alpha;
    if (d.surface->format->format != want) {
        // If the conversion fails, the surface stays in the format it was loaded in.
        if (SDL_Surface* converted = SDL_ConvertSurfaceFormat(d.surface.get(), want, 0)) d.surface.reset(converted);
    }
    d.full_w = d.surface->w;
    d.full_h = d.surface->h;
    // A picture already as small as a block stays as it is.
    if (shrink > 1 && d.surface->w >= shrink && d.surface->h >= shrink) {
        if (SurfacePtr small = shrink_surface(*d.surface, shrink)) {
            d.surface = std::move(small);
        }
    }
    return d;
}

void ImageDecoder::request(const std::string& key, const std::filesystem::path& file, bool soon) {
    {
        std::lock_guard lock(mutex_);
        // Inserting is both the check and the claim. The key stays known until finished() or
        // take() hands it over, so repeated requests cost one decode.
        if (!known_.insert(key).second) return;
#ifdef __EMSCRIPTEN__
        // No threads in the browser build: decoded now, handed out by finished() as usual.
        done_.push_back(decode(key, file, formats_, shrink()));
        return;
#endif
        if (soon) {
            // Goes behind the earlier soon ones, so they keep their order: with a, b soon and c
            // not, adding d gives a, b, d, c and soon_ becomes 3.
            queue_.emplace(queue_.begin() + static_cast<std::ptrdiff_t>(soon_), key, file);
            ++soon_;
        } else {
            queue_.emplace_back(key, file);
        }
        workers_.grow(queue_.size(), [this] { work(); });
    }
    workers_.wake_one();
}

void ImageDecoder::provide(Decoded d) {
    std::lock_guard lock(mutex_);
    if (known_.insert(d.key).second) done_.push_back(std::move(d));
}

std::vector<Decoded> ImageDecoder::finished(std::size_t max) {
    std::vector<Decoded> out;
    std::lock_guard lock(mutex_);
    while (!done_.empty() && out.size() < max) {
        // Forgotten once handed out, so the same picture can be requested again later.
        known_.erase(done_.front().key);
        out.push_back(std::move(done_.front()));
        done_.pop_front();
    }
    return out;
}

Decoded ImageDecoder::take(const std::string& key, const std::filesystem::path& file) {
    std::unique_lock lock(mutex_);
    // After this wait the key is finished, still queued or not known at all.
    done_changed_.wait(lock, [&] { return !under_way_.count(key); });
    if (known_.count(key)) {
        known_.erase(key);
        auto done = std::find_if(done_.begin(), done_.end(), [&](auto& d) { return d.key == key; });
        if (done != done_.end()) {
            Decoded d = std::move(*done);
            done_.erase(done);
            return d;
        }
        auto queued = std::find_if(queue_.begin(), queue_.end(), [&](auto& q) { return q.first == key; });
        if (queued != queue_.end()) {
            // Taking one from the soon part shortens that part; otherwise the count would reach
            // into the ordinary requests.
            if (queued - queue_.begin() < static_cast<std::ptrdiff_t>(soon_)) --soon_;
            queue_.erase(queued);
        }
    }
    // The queue entry is gone, so no worker will start this one too, and the others can carry on
    // during the decode.
    lock.unlock();
    return decode(key, file, formats_, shrink());
}

void ImageDecoder::work() {
    std::unique_lock lock(mutex_);
    while (workers_.wait(lock, [&] { return !queue_.empty(); })) {
        auto [key, file] = std::move(queue_.front());
        queue_.pop_front();
        if (soon_ > 0) --soon_;
        // Marked before the lock is let go, so that take() waits for this decode instead of making
        // a second one.
        under_way_.insert(key);
        lock.unlock();
        Decoded d = decode(key, file, formats_, shrink());
        lock.lock();
        // Both changes happen under one hold of the lock, so a take() that wakes finds the result
        // in done_.
        under_way_.erase(key);
        done_.push_back(std::move(d));
        // Wakes all, as each waiter may be waiting for a different key.
        done_changed_.notify_all();
    }
}

}  // namespace platform::sdl
