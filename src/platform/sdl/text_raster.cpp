/*
 * Requests arrive from the drawing thread as keyed jobs, and worker threads pop the keys, set the
 * text with the lock released and store the result for take(). The job map, the queue and the idle
 * count share one mutex, and a job goes from queued to working to done. Fonts are private to each
 * worker, so a second lock is needed only while a face is opened or closed.
 */
#include "platform/sdl/text_raster.h"

#include <algorithm>
#include <map>
#include <utility>

namespace platform::sdl {

namespace {

// A worker keeps the sizes it set last open, as the drawing thread does.
constexpr std::size_t kWorkerFonts = 6;

}  // namespace

std::mutex& font_face_lock() {
    static std::mutex lock;
    return lock;
}

TTF_Font* open_font(const std::string& data, int px) {
    // Held until the return, so the hinting is set before another thread can open or close a face.
    std::lock_guard guard(font_face_lock());
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    // The 1 hands `rw` over: the library frees it, even when the font cannot open.
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    return f;
}

void close_font(TTF_Font* font) {
    std::lock_guard guard(font_face_lock());
    TTF_CloseFont(font);
}

SetText set_text(TTF_Font* font, const TextSpec& spec) {
    if (!font) return {nullptr, "no font"};
    // This changes the font itself, so two threads must not set text with one font at once.
    TTF_SetFontWrappedAlign(font, spec.align);
    // A zero wrap length still breaks lines at newlines.
    SurfacePtr s(TTF_RenderUTF8_Blended_Wrapped(font, spec.text.c_str(), {255, 255, 255, 255}, spec.wrap_px));
    std::string error = s ? std::string() : TTF_GetError();
    return {std::move(s), std::move(error)};
}

// The threads must be joined while the jobs, the queue and the mutex still exist. Jobs not yet
// started are dropped.
TextRaster::~TextRaster() { workers_.stop(mutex_); }

void TextRaster::request(const std::string& key, const TextSpec& spec, std::uint64_t frame) {
#ifdef __EMSCRIPTEN__
    // No threads in the browser build: the drawing thread sets every text itself.
    return;
#endif
    {
        std::lock_guard lock(mutex_);
        auto [it, added] = jobs_.try_emplace(key);
        it->second.frame = frame;
        // A repeated key refreshes the frame but keeps its first spec, so texts that differ need
        // different keys.
        if (!added) return;
        it->second.spec = spec;
        queue_.push_back(key);
        workers_.grow(queue_.size(), [this] { work(); });
    }
    workers_.wake_one();
}

bool TextRaster::ready(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(key);
    return it != jobs_.end() && it->second.state == State::done;
}

std::optional<SetText> TextRaster::take(const std::string& key) {
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(key);
    if (it == jobs_.end()) return std::nullopt;
    if (it->second.state == State::queued) {
        jobs_.erase(it);
        return std::nullopt;
    }
    // Looked up by key on each wake, since the map may rehash while the lock is released.
    done_.wait(lock, [&] { return jobs_.at(key).state == State::done; });
    it = jobs_.find(key);
    SetText out = std::move(it->second.result);
    jobs_.erase(it);
    return out;
}

void TextRaster::drop_before(std::uint64_t frame) {
    std::lock_guard lock(mutex_);
    // A job under way must stay, because its worker stores the result without checking that the
    // entry exists.
    std::erase_if(jobs_, [&](auto& kv) { return kv.second.state == State::done && kv.second.frame < frame; });
}

void TextRaster::work() {
    struct Font {
        TTF_Font* font = nullptr;
        std::uint64_t used = 0;
    };
    std::map<std::pair<bool, int>, Font> fonts;
    std::uint64_t uses = 0;
    auto font = [&](bool bold, int px) {
        Font& f = fonts[{bold, px}];
        f.used = ++uses;
        if (!f.font) f.font = open_font(*fonts_[bold ? 1 : 0], px);
        if (fonts.size() > kWorkerFonts) {
            // The one just used is the newest, so it stays.
            auto oldest = std::min_element(fonts.begin(), fonts.end(),
                                           [](auto& a, auto& b) { return a.second.used < b.second.used; });
            if (oldest->second.font) close_font(oldest->second.font);
            fonts.erase(oldest);
        }
        return f.font;
    };

    std::unique_lock lock(mutex_);
    while (workers_.wait(lock, [&] { return !queue_.empty(); })) {
        std::string key = std::move(queue_.front());
        queue_.pop_front();
        auto it = jobs_.find(key);
        if (it == jobs_.end() || it->second.state != State::queued) continue;  // taken back
        it->second.state = State::working;
        const TextSpec spec = it->second.spec;
        // Setting text is slow; other threads can queue and take meanwhile.
        lock.unlock();
        SetText result = set_text(font(spec.bold, spec.px), spec);
        lock.lock();
        // Still there: only a take() removes a job under way, and it waits for this.
        it = jobs_.find(key);
        it->second.result = std::move(result);
        it->second.state = State::done;
        // Takers of different keys share this condition, so all must look.
        done_.notify_all();
    }
    lock.unlock();
    for (auto& [size, f] : fonts)
        if (f.font) close_font(f.font);
}

}  // namespace platform::sdl
