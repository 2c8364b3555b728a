// The composition root: builds the platform, loads the scene and runs the loop or a script.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/component.h"

namespace platform {
enum class AppEvent;
class AudioOutput;
class Display;
class NullAudio;
class PreferenceStore;
}  // namespace platform

namespace app {

class Game;
struct Options;

// Every component type the scene data may use.
void register_components(platform::ComponentRegistry& registry);

// Why the game could not start: the exit code for the process and what standard error is told
// after "geoquiz: " (empty when there is nothing to say).
class StartFailure : public std::runtime_error {
public:
    StartFailure(int exit_code, const std::string& message) : std::runtime_error(message), exit_code(exit_code) {}
    int exit_code;
};

// One running game with its store, window and sound, owned on the heap so that a loop the
// platform drives (a browser calls back once a frame) can hold it between frames.
class GameApp {
public:
    // Opens everything the options ask for and starts the game; throws StartFailure when that fails
    // (a folder in use, bad game data, no display, no assets).
    static std::unique_ptr<GameApp> open(const Options& options);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // One frame: input, game time, sound and drawing. False once the game should end. In the
    // background it only takes the window's events.
    bool frame(double seconds);
    // What the system says of the app's life: the window's application events come here at
    // each frame, a browser page's hiding and showing directly.
    void app_event(platform::AppEvent e);
    bool in_background() const { return background_; }
    // With a window, frames whose picture would not change are not drawn or shown (for a loop
    // that runs in real time; scripts draw every frame). Off until asked for.
    void draw_only_on_change(bool on) { only_on_change_ = on; }
    // The last frame ran the game but showed nothing new: the loop may wait for its next tick.
    bool showed_nothing() const { return showed_nothing_; }
    // One turn of the window's loop on the real clock: a frame of the time since the last turn
    // (a stall counts as at most 0.1 s, so it does not fast-forward the game), then, if it showed
    // nothing new, a wait for the rest of the tick that an event cuts short. False once the game
    // should end.
    bool tick();

    Game& game() { return *game_; }
    // The window, or null when headless.
    platform::Display* display() const { return display_.get(); }
    // What a headless run would have played, for dumps.
    std::vector<std::string> sounds_played() const;

private:
    explicit GameApp(platform::Assets assets);
    void open_sound();

    // Declaration order is destruction order, reversed: sound and window before the game,
    // the game before the store it writes to; the window reads the assets to its end.
    platform::Assets assets_;
    std::unique_ptr<platform::PreferenceStore> store_;
    std::unique_ptr<Game> game_;
    std::unique_ptr<platform::Display> display_;
    std::unique_ptr<platform::NullAudio> recorded_;
    std::unique_ptr<platform::AudioOutput> sdl_audio_;
    // With a window, sound opens beside the frames after the first, not before it: opening the
    // device and decoding the clips would only delay the first frame. Null until it is open.
    platform::AudioOutput* audio_ = nullptr;
    std::future<std::unique_ptr<platform::AudioOutput>> opening_audio_;
    bool window_open_ = true;
    bool only_on_change_ = false, showed_nothing_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_tick_;  // none before the first tick
    bool background_ = false, resumed_ = false, terminating_ = false;
    bool first_frame_ = true;  // the browser's sound opens after it
};

// Tells standard error why the start failed, when there is something to tell.
void report_start_failure(const StartFailure& failure);

// Runs the game with the given command-line arguments; returns the process exit code.
int run_game(const std::vector<std::string>& args);

}  // namespace app
