// What a back end provides to the frame loop: a display to draw into and an audio output.
// Both back ends implement these; game code never sees them.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <cstdint>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"

namespace platform {

// What a phone's system tells the app of its life (SDL's application events), in the order it came.
enum class AppEvent {
    WillEnterBackground,
    DidEnterBackground,
    WillEnterForeground,
    DidEnterForeground,
    LowMemory,
    Terminating,
};

// What a window's first frame needs, made while the window opens (decode_first_screen).
struct FirstScreenAhead;

class Display {
public:
    virtual ~Display() = default;
    // Pumps pending window events into `input`; false once the player closed the window.
    virtual bool poll(Input& input) = 0;
    // Draws the laid-out scene and shows it.
    virtual void present(const SceneObject& root) = 0;
    // The same, unless the scene would look as what the window shows now: then nothing is drawn
    // or shown, and it says false.
    virtual bool present_if_changed(const SceneObject& root) {
        present(root);
        return true;
    }
    // Takes what was made for its first frame while it was being opened (see
    // decode_first_screen); a display that does not draw that way lets it go.
    virtual void take_ahead(std::shared_ptr<FirstScreenAhead> /*ahead*/) {}
    // Waits until the window has an event for the next poll (input, a resize, an expose) or
    // `seconds` have passed; at once when one is waiting already.
    virtual void wait_for_event(double /*seconds*/) {}
    // The window's size in pixels and where the canvas lies in it, for tools that aim real input.
    struct Geometry {
        int width = 0, height = 0;
        Box canvas;  // in window pixels
        Vec2 canvas_size{kCanvasWidth, kCanvasHeight};  // in canvas units: the window's shape's (canvas_for_screen)
    };
    virtual Geometry geometry() const = 0;
    // Asks for a window of `width` x `height` points; a window that cannot change stays as it is.
    virtual void resize(int /*width*/, int /*height*/) {}
    // The application events the last polls received, oldest first; the list starts afresh.
    virtual std::vector<AppEvent> take_app_events() = 0;
    // Lets go of what drawing keeps only to draw faster (textures of pictures and texts); they are
    // made again as they are next drawn. For a system short of memory.
    virtual void release_caches() = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Follows the state of every audio source: starts, stops and one-shot clips (which it consumes).
    virtual void sync(SceneObject& root) = 0;
    // Holds every sound where it is (the app went to the background), or lets what was playing go
    // on from there; what the game itself had paused stays paused.
    virtual void hold(bool /*held*/) {}
};

// Renders the laid-out scene at canvas resolution (its root's canvas) into a PNG, without any display.
bool render_png(const SceneObject& root, const Assets& assets, const std::filesystem::path& out, std::string& error);
// Starts decoding the pictures `root` shows now on worker threads, for a screenshot soon after.
void prepare_png(const SceneObject& root, const Assets& assets);
// Sets up what a screenshot draws with (image and font libraries, the canvas, the fonts) on another
// thread, while the game loads.
void warm_up_png(const Assets& assets);
// The same picture as pixels (0xAARRGGBB, rows of the canvas's width), for checks that look at the frame.
bool render_pixels(const SceneObject& root, const Assets& assets, std::vector<std::uint32_t>& argb, std::string& error);

// Where a shown label's text is inked, in canvas units, as a screenshot sets it: for checks that
// texts stay inside their boxes and clear of each other.
struct TextExtent {
    const SceneObject* label = nullptr;
    Box ink;
};
// Every shown label with a text, in drawing order.
bool measure_texts(const SceneObject& root, const Assets& assets, std::vector<TextExtent>& out, std::string& error);

// Starts decoding, on threads of their own, the pictures `root` shows now, as a window opened by
// open_sdl_display at the same `width` x `height` will draw them first: making its graphics
// context takes most of a start, and the first frame would otherwise wait for them. Null where
// there are no threads to do it on.
std::shared_ptr<FirstScreenAhead> decode_first_screen(const Assets& assets, const SceneObject& root, int width = 0,
                                                      int height = 0);
// Real window, renderer and audio (SDL). Returns null with `error` set when no display is available.
// The window opens at `width` x `height` points, 540 x 960 (half the canvas) when not given.
// `before_window`, when given, runs once the video system is up and before the window opens; false
// from it opens no window (its reason already went to standard error) and leaves `error` empty.
std::unique_ptr<Display> open_sdl_display(const Assets& assets, std::string& error,
                                          const std::function<bool()>& before_window = {}, int width = 0,
                                          int height = 0);
// Holds SDL's video system up from its construction to its end, so that a display opened meanwhile
// finds it started (a failure is left for open_sdl_display to report). Starting it may fork a
// helper (the session's message bus, launched when the session has none) whose child allocates
// before it runs the helper: if another thread of ours was allocating at the fork, a sanitizer
// build's child waits forever on the allocator's lock and the game on the child. So a game with
// a window starts it before any thread of its own.
class SdlVideo {
public:
    SdlVideo();
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

private:
    bool started_;
};
// Opens the audio device and the mixer, on any thread; sound that cannot open is silence.
std::unique_ptr<AudioOutput> open_sdl_audio(const Assets& assets);
// Frees what SDL keeps for the calling thread (its last error text): for a thread of ours that
// used SDL and ends now, which SDL does not see end.
void end_sdl_thread();
// `job`, which may use SDL, on a thread of its own that frees SDL's share of it at its end; run
// here and now instead when no thread can be had, and always in the browser build, which has no
// threads. Its result comes in the future either way.
template <class Job>
std::future<std::invoke_result_t<Job&>> run_beside(Job job) {
#ifndef __EMSCRIPTEN__
    try {
        return std::async(std::launch::async, [job]() mutable {
            auto result = job();
            end_sdl_thread();
            return result;
        });
    } catch (const std::system_error&) {
        // No thread to spare.
    }
#endif
    std::promise<std::invoke_result_t<Job&>> now;
    now.set_value(job());
    return now.get_future();
}
// Consumes audio state without sound, remembering what was played (automation and tests).
class NullAudio final : public AudioOutput {
public:
    void sync(SceneObject& root) override;
    const std::vector<std::string>& played() const { return played_; }

private:
    std::vector<std::string> played_;
    std::unordered_map<std::uint64_t, std::uint32_t> serials_;  // last start_serial seen, by object id
};

}  // namespace platform
