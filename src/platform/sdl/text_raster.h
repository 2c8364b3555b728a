// Sets text on worker threads, so that a frame showing many new texts (the first one, a new screen)
// waits for the longest of them rather than for all of them in turn. Each worker opens fonts of its
// own from the shared font files; only the pixels come back, since textures belong to the thread
// that draws.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sdl/image_decoder.h"
#include "platform/sdl/worker_threads.h"

namespace platform::sdl {

// White glyphs on transparent, tinted when drawn.
struct TextSpec {
    std::string text;
    int px = 0;
    int wrap_px = 0;  // 0: one line, broken only at newlines
    bool bold = false;
    int align = TTF_WRAPPED_ALIGN_LEFT;
};

struct SetText {
    SurfacePtr surface;  // null when it could not be set
    std::string error;
};

// Fonts share one font library, which must not open or close two faces at once.
std::mutex& font_face_lock();
// A font of `px` pixels from a font file's bytes, which must outlive it; null when it cannot open.
TTF_Font* open_font(const std::string& data, int px);
void close_font(TTF_Font* font);
SetText set_text(TTF_Font* font, const TextSpec& spec);

class TextRaster {
public:
    // `fonts`: the regular and the bold font file's bytes; read before the first request and
    // unchanged while this lives.
    explicit TextRaster(std::array<const std::string*, 2> fonts) : fonts_(fonts) {}
    ~TextRaster();
    TextRaster(const TextRaster&) = delete;
    TextRaster& operator=(const TextRaster&) = delete;

    // Queues `spec` under `key` unless it is queued, under way or set and not yet taken.
    void request(const std::string& key, const TextSpec& spec, std::uint64_t frame);
    bool ready(const std::string& key);
    // What a worker set for `key`, waited for if it is under way. Nothing when it was not asked
    // for or has not started: it is taken back, for the caller to set itself.
    std::optional<SetText> take(const std::string& key);
    // Forgets what was asked for before `frame` and never taken.
    void drop_before(std::uint64_t frame);

private:
    enum class State { queued, working, done };
    struct Job {
        TextSpec spec;
        std::uint64_t frame = 0;
        State state = State::queued;
        SetText result;
    };
    void work();

    std::array<const std::string*, 2> fonts_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::unordered_map<std::string, Job> jobs_;
    std::deque<std::string> queue_;  // keys; one taken back meanwhile is skipped
    WorkerThreads workers_;
};

}  // namespace platform::sdl
