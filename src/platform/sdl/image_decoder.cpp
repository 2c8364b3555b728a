// The picture decoding worker.
#include "platform/sdl/image_decoder.h"

#include <SDL_image.h>

#include <algorithm>

namespace platform::sdl {

ImageDecoder::~ImageDecoder() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

Decoded ImageDecoder::decode(const std::string& key, const std::filesystem::path& file) {
    Decoded d{key, nullptr, {}};
    d.surface.reset(IMG_Load(file.string().c_str()));
    if (!d.surface) d.error = IMG_GetError();
    return d;
}

void ImageDecoder::request(const std::string& key, const std::filesystem::path& file) {
    {
        std::lock_guard lock(mutex_);
        if (!known_.insert(key).second) return;
        queue_.emplace_back(key, file);
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    wake_.notify_one();
}

std::vector<Decoded> ImageDecoder::finished(std::size_t max) {
    std::vector<Decoded> out;
    std::lock_guard lock(mutex_);
    while (!done_.empty() && out.size() < max) {
        known_.erase(done_.front().key);
        out.push_back(std::move(done_.front()));
        done_.pop_front();
    }
    return out;
}

Decoded ImageDecoder::take(const std::string& key, const std::filesystem::path& file) {
    std::unique_lock lock(mutex_);
    done_changed_.wait(lock, [&] { return current_ != key; });
    if (known_.count(key)) {
        known_.erase(key);
        auto done = std::find_if(done_.begin(), done_.end(), [&](auto& d) { return d.key == key; });
        if (done != done_.end()) {
            Decoded d = std::move(*done);
            done_.erase(done);
            return d;
        }
        std::erase_if(queue_, [&](auto& q) { return q.first == key; });
    }
    lock.unlock();
    return decode(key, file);
}

void ImageDecoder::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        auto [key, file] = std::move(queue_.front());
        queue_.pop_front();
        current_ = key;
        lock.unlock();
        Decoded d = decode(key, file);
        lock.lock();
        current_.clear();
        done_.push_back(std::move(d));
        done_changed_.notify_all();
    }
}

}  // namespace platform::sdl
