// Command line to running game: store, device, assets, scene, then a window loop or a script.
#include "app/game_app.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/automation.h"
#include "app/game.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/sim_ads_settings.h"
#include "platform/ads/advertising.h"
#include "platform/engine/backend.h"
#include "platform/engine/memory.h"
#include "platform/store/background_open.h"
#include "platform/engine/scene_loader.h"

namespace app {

namespace {

// A headless game stopped by SIGTERM or SIGINT ends as after its last frame, closing the store, as
// the window build does when SDL turns them into a quit. A script read from a pipe is waiting in
// read() then, which the C++ library would retry: the handler wakes ScriptInput through a pipe.
volatile std::sig_atomic_t stop_signal = 0;
int wake_fds[2] = {-1, -1};

extern "C" void on_stop_signal(int sig) {
    stop_signal = sig;
    if (wake_fds[1] >= 0) {
        const ssize_t n = write(wake_fds[1], "", 1);
        (void)n;
    }
}

// A script's lines from a file descriptor; ends early when a stop signal comes.
class ScriptInput final : public std::streambuf {
public:
    explicit ScriptInput(int fd) : fd_(fd) {}
    ~ScriptInput() override {
        if (fd_ > 2) close(fd_);
    }

private:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        while (stop_signal == 0) {
            pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_fds[0], POLLIN, 0}};
            if (poll(ready, wake_fds[0] >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (wake_fds[0] >= 0 && ready[1].revents != 0) break;
            const ssize_t n = read(fd_, buffer_, sizeof buffer_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            setg(buffer_, buffer_, buffer_ + n);
            return traits_type::to_int_type(*gptr());
        }
        return traits_type::eof();
    }

    int fd_;
    char buffer_[4096];
};

void stop_on_signals() {
    if (pipe2(wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) wake_fds[0] = wake_fds[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

std::filesystem::path default_assets() {
    // Installed next to the binary first, then the source tree it was built from.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && std::filesystem::is_directory(exe.parent_path() / "assets")) return exe.parent_path() / "assets";
    return GEOQUIZ_SOURCE_ASSETS;
}

// The longest a loop in the background sleeps between two looks at a stop signal.
constexpr double kBackgroundWaitSeconds = 0.25;

}  // namespace

GameApp::GameApp(platform::Assets assets) : assets_(std::move(assets)) {}
GameApp::~GameApp() = default;

std::unique_ptr<GameApp> GameApp::open(const Options& o) {
    platform::Assets assets(o.assets ? std::filesystem::path(*o.assets) : default_assets());
    if (auto problem = assets_folder_problem(assets.root()); !problem.empty()) throw StartFailure(kExitUsage, problem);
    std::unique_ptr<GameApp> app(new GameApp(std::move(assets)));
    // SDL's video starts before the store's and the loader's threads (see SdlVideo). It takes a
    // fraction of the time the window's graphics context does, which the loading still overlaps.
    std::optional<platform::SdlVideo> video;
    if (!o.headless) video.emplace();
    // A screenshot's libraries and canvas get ready on another thread while the game loads.
    if (o.headless && o.screenshot) platform::warm_up_png(app->assets_);
    // A first start makes the store's files, about as long as loading the scene takes: the two
    // overlap, and whatever reads the store first waits for it.
    const std::filesystem::path data_dir = o.data_dir ? std::filesystem::path(*o.data_dir) : platform::default_data_dir();
    auto opening = std::make_unique<platform::OpeningStore>([data_dir](std::function<void()> locked) {
        platform::StoreSettings settings;
        settings.locked = std::move(locked);
        return platform::open_sqlite_store(data_dir, settings);
    });
    platform::OpeningStore& store = *opening;
    app->store_ = std::move(opening);
    GameConfig config(app->assets_);
    config.device = platform::DeviceOptions{o.online, o.lang, o.seed, !o.headless};
    const SettingsFile settings = read_settings_file(app->assets_);
    config.ad_settings = read_ad_settings(settings, std::cerr);
    config.links = read_web_links(settings, std::cerr);
    use_simulated_ads(config, read_sim_ads_settings(settings, std::cerr));
    app->game_ = std::make_unique<Game>(*app->store_, std::move(config));
    // The first layout already on the screen's canvas; a window's own shape takes over each frame.
    const auto screen = o.screen.value_or(std::pair{int(platform::kCanvasWidth), int(platform::kCanvasHeight)});
    app->game_->engine().set_canvas(platform::canvas_for_screen(float(screen.first), float(screen.second)),
                                    o.safe_area.value_or(platform::Insets{}));

    // Opening a window and its graphics context is most of a start; the scene loads meanwhile.
    // Nothing the scene does while loading touches the window's libraries.
    std::exception_ptr load_failure;
    std::shared_ptr<platform::FirstScreenAhead> ahead;
    bool window_opening = false;
    // The window opens at half the screen asked for; its first pictures decode at that size.
    const int window_w = o.screen ? std::max(1, screen.first / 2) : 0;
    const int window_h = o.screen ? std::max(1, screen.second / 2) : 0;
    auto load = [&game = *app->game_, &store, &load_failure, &ahead, &window_opening, &assets = app->assets_, window_w,
                 window_h] {
        try {
            game.load();
            store.ready();  // the game starts from what the store holds
            game.start();
            // The window's first frame would wait for its pictures: they decode while it opens.
            if (window_opening) ahead = platform::decode_first_screen(assets, game.engine().root(), window_w, window_h);
        } catch (...) {
            load_failure = std::current_exception();
        }
    };
    std::thread loader;
    if (!o.headless) {
#ifndef __EMSCRIPTEN__  // the browser build has no threads
        try {
            window_opening = true;
            loader = std::thread(load);
        } catch (const std::system_error&) {
            // No thread to spare: it loads after the window.
            window_opening = false;
        }
#endif
        std::string error, in_use;
        // Another game on the same folder: no window flashes up before the game gives up.
        app->display_ = platform::open_sdl_display(app->assets_, error, [&store, &in_use] {
            try {
                store.locked();  // the folder is ours; its files may still be in the making
                return true;
            } catch (const platform::StoreInUse& e) {
                in_use = e.what();
                return false;
            }
        }, window_w, window_h);
        if (!app->display_) {
            if (loader.joinable()) loader.join();
            if (!error.empty())
                throw StartFailure(kExitUsage, "no display to open a window on (" + error + ").\n" +
                                                   "Run without a window: geoquiz --headless --script FILE, or --headless --screenshot FILE.");
            throw StartFailure(kExitUsage, in_use);
        }
    }
    if (loader.joinable())
        loader.join();
    else
        load();
    try {
        if (load_failure) std::rethrow_exception(load_failure);
    } catch (const platform::StoreInUse& e) {
        throw StartFailure(kExitUsage, e.what());
    } catch (const platform::SceneDataError& e) {
        throw StartFailure(kExitData, std::string("bad game data: ") + e.what());
    }
    if (app->display_) app->display_->take_ahead(std::move(ahead));

    // Headless runs stay silent and remember what would have played, for dumps.
    app->recorded_ = std::make_unique<platform::NullAudio>();
    if (o.headless) app->audio_ = app->recorded_.get();  // with a window, sound opens after the first frame
    return app;
}

void report_start_failure(const StartFailure& failure) {
    if (*failure.what()) std::cerr << "geoquiz: " << failure.what() << "\n";
}

bool GameApp::frame(double seconds) {
    platform::Engine& engine = game_->engine();
    showed_nothing_ = false;
    if (display_) {
        if (!display_->poll(engine.input())) window_open_ = false;
        for (platform::AppEvent e : display_->take_app_events()) app_event(e);
        // A resized window lays the scene out on the canvas of its new shape in this frame.
        engine.set_canvas(display_->geometry().canvas_size, engine.root().safe_insets());
    }
    if (terminating_) return false;
    if (background_) {
        // Nothing moves, sounds or draws out of sight (a phone's system may have taken the
        // drawing surface away); the loop only listens, asleep until the window has an event
        // (the return to the foreground among them) rather than waking a hundred times a second.
        // The browser calls each frame itself and must never be held.
#ifndef __EMSCRIPTEN__
        if (display_) display_->wait_for_event(kBackgroundWaitSeconds);
#endif
        return window_open_ && !game_->device().quit_requested() && stop_signal == 0;
    }
    // The first frame back goes on from where the game stood, not from the time spent away.
    const bool resumed = std::exchange(resumed_, false);
    if (resumed) seconds = std::min(seconds, platform::Engine::kFrameSeconds);
    engine.frame(seconds);
    // Until sound is open, what the sources ask for waits in the scene: a clip that plays, or a
    // one-shot, starts in the first sync after.
    if (audio_) audio_->sync(engine.root());
    // Back from the background, the system may have given the window a new surface: it is drawn.
    if (display_ && only_on_change_ && !resumed) showed_nothing_ = !display_->present_if_changed(engine.root());
    else if (display_) display_->present(engine.root());
#ifdef __EMSCRIPTEN__
    // The browser opens it here and now, on its one thread: in the frame after the first, which is
    // then on the page that much sooner (no sound can start before the player's first touch there).
    const bool first = std::exchange(first_frame_, false);
    if (!audio_ && !first) open_sound();
#else
    if (!audio_) open_sound();
#endif
    return window_open_ && !game_->device().quit_requested() && stop_signal == 0;
}

bool GameApp::tick() {
    const auto now = std::chrono::steady_clock::now();
    const double dt = last_tick_ ? std::chrono::duration<double>(now - *last_tick_).count() : 0;
    last_tick_ = now;
    const bool go_on = frame(std::min(dt, 0.1));
    if (go_on && showed_nothing_ && display_) {
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - now).count();
        display_->wait_for_event(platform::Engine::kFrameSeconds - spent);
    }
    return go_on;
}

void GameApp::app_event(platform::AppEvent e) {
    using platform::AppEvent;
    switch (e) {
        case AppEvent::WillEnterBackground:
        case AppEvent::DidEnterBackground:
            // The game's clock, and with it every tween, routine and advert countdown, stops with
            // the frames; the sound holds where it is.
            if (!background_ && audio_) audio_->hold(true);
            background_ = true;
            break;
        case AppEvent::WillEnterForeground:
            break;  // the surface to draw on comes back only with the next one
        case AppEvent::DidEnterForeground:
            if (background_) {
                if (audio_) audio_->hold(false);
                resumed_ = true;
            }
            background_ = false;
            break;
        case AppEvent::LowMemory:
            if (display_) display_->release_caches();
            break;
        case AppEvent::Terminating:
            // Every change is in the store already; the loop ends now, and the owner of this game
            // closes the store with it (its last commit) before the system ends the process.
            terminating_ = true;
            break;
    }
}

void GameApp::open_sound() {
    // Its library, device and mixer take from a few to a hundred milliseconds, by system.
    if (!opening_audio_.valid())
        opening_audio_ = platform::run_beside([assets = assets_] { return platform::open_sdl_audio(assets); });
    if (opening_audio_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    sdl_audio_ = opening_audio_.get();
    audio_ = sdl_audio_.get();
}

std::vector<std::string> GameApp::sounds_played() const { return recorded_->played(); }

int run_game(const std::vector<std::string>& args) {
    platform::return_large_blocks_when_freed();
    ParseResult parsed = parse_options(args);
    if (!parsed.error.empty()) {
        std::cerr << "geoquiz: " << parsed.error << "\n" << usage();
        return kExitUsage;
    }
    const Options& o = parsed.options;
    if (o.help) {
        std::cout << usage();
        return kExitOk;
    }
    const bool interactive = o.script && *o.script == "-";
    int script_fd = interactive ? 0 : -1;
    if (o.script && !interactive) {
        script_fd = ::open(o.script->c_str(), O_RDONLY | O_CLOEXEC);
        if (script_fd < 0) {
            std::cerr << "geoquiz: cannot read the script " << *o.script << "\n";
            return kExitUsage;
        }
    }
    ScriptInput script_input(script_fd);
    std::istream script_file(&script_input);

    if (o.headless) stop_on_signals();
    std::unique_ptr<GameApp> app;
    try {
        app = GameApp::open(o);
    } catch (const StartFailure& failure) {
        report_start_failure(failure);
        return failure.exit_code;
    }
    int rc = kExitOk;
    // The game and its store close when `app` goes, before the code a signal asks for is returned.
    auto stopped = [&] {
        const int sig = stop_signal;
        app.reset();
        std::cerr << "geoquiz: stopped by signal " << sig << "; progress is saved\n";
        return 128 + sig;
    };

    if (o.script || o.screenshot) {
        ScriptRunner runner(app->game().engine(), app->game().device(),
                            [&] { return app->frame(platform::Engine::kFrameSeconds); },
                            [&] { return app->sounds_played(); });
        if (platform::Display* display = app->display()) {
            runner.set_window([display] {
                auto g = display->geometry();
                return nlohmann::json{{"size", {g.width, g.height}},
                                      {"canvas", {g.canvas.x, g.canvas.y, g.canvas.x + g.canvas.w, g.canvas.y + g.canvas.h}}};
            });
            // A window takes the screen's shape as it opens would: at half its size.
            runner.set_resize([display](int w, int h) { display->resize(std::max(1, w / 2), std::max(1, h / 2)); });
        }
        rc = interactive ? runner.run_interactive(script_file, std::cout)
             : o.script  ? runner.run(script_file, *o.script)
                         : runner.wait_then_screenshot(1, *o.screenshot);
        if (stop_signal != 0) return stopped();
        if (rc != kExitOk) std::cerr << "geoquiz: " << runner.message() << "\n";
        return rc;
    }

    // The game runs every tick as ever; a frame that shows nothing new is neither drawn nor
    // presented, and the loop then waits out the rest of the tick, waking early for an event.
    app->draw_only_on_change(true);
    while (app->tick()) {
    }
    if (stop_signal != 0) return stopped();
    return kExitOk;
}

}  // namespace app
