// Command line to running game: store, device, assets, scene, then a window loop or a script.
#include "app/game_app.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/automation.h"
#include "app/game.h"
#include "app/links.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/sim_ads_settings.h"
#include "platform/advertising.h"
#include "platform/backend.h"
#include "platform/scene_loader.h"

namespace app {

namespace {

std::filesystem::path default_assets() {
    // Installed next to the binary first, then the source tree it was built from.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && std::filesystem::is_directory(exe.parent_path() / "assets")) return exe.parent_path() / "assets";
    return GEOQUIZ_SOURCE_ASSETS;
}


}  // namespace

int run_game(const std::vector<std::string>& args) {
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
    std::ifstream script_file;
    if (o.script) {
        script_file.open(*o.script);
        if (!script_file) {
            std::cerr << "geoquiz: cannot read the script " << *o.script << "\n";
            return kExitUsage;
        }
    }

    platform::Assets assets(o.assets ? std::filesystem::path(*o.assets) : default_assets());
    if (auto problem = assets_folder_problem(assets.root()); !problem.empty()) {
        std::cerr << "geoquiz: " << problem << "\n";
        return kExitUsage;
    }
    std::unique_ptr<platform::PreferenceStore> store;
    try {
        store = platform::open_sqlite_store(o.data_dir ? std::filesystem::path(*o.data_dir) : platform::default_data_dir());
    } catch (const platform::StoreInUse& e) {
        std::cerr << "geoquiz: " << e.what() << "\n";
        return kExitUsage;
    }
    GameConfig config;
    config.assets = assets.root();
    config.device = platform::DeviceOptions{o.online, o.lang, o.seed, !o.headless};
    config.ad_settings = read_ad_settings(assets, std::cerr);
    config.links = read_web_links(assets);
    use_simulated_ads(config, read_sim_ads_settings(assets, std::cerr));
    Game game(*store, std::move(config));
    platform::Engine& engine = game.engine();
    platform::DesktopDevice& device = game.device();

    std::unique_ptr<platform::Display> display;
    if (!o.headless) {
        std::string error;
        display = platform::open_sdl_display(assets, error);
        if (!display) {
            std::cerr << "geoquiz: no display to open a window on (" << error << ").\n"
                      << "Run without a window: geoquiz --headless --script FILE, or --headless --screenshot FILE.\n";
            return kExitUsage;
        }
    }

    try {
        game.load();
        game.start();
    } catch (const platform::SceneDataError& e) {
        std::cerr << "geoquiz: bad game data: " << e.what() << "\n";
        return kExitData;
    }

    // Headless runs stay silent and remember what would have played, for dumps.
    platform::NullAudio recorded;
    std::unique_ptr<platform::AudioOutput> sdl_audio = o.headless ? nullptr : platform::open_sdl_audio(assets);
    platform::AudioOutput* audio = sdl_audio ? sdl_audio.get() : &recorded;

    bool window_open = true;
    auto step = [&](double seconds) {
        if (display && !display->poll(engine.input())) window_open = false;
        engine.frame(seconds);
        audio->sync(engine.root());
        if (display) display->present(engine.root());
        return window_open && !device.quit_requested();
    };

    if (o.script || o.screenshot) {
        ScriptRunner runner(engine, device, [&] { return step(platform::Engine::kFrameSeconds); },
                            [&] { return recorded.played(); });
        if (display)
            runner.set_window([&] {
                auto g = display->geometry();
                return nlohmann::json{{"size", {g.width, g.height}},
                                      {"canvas", {g.canvas.x, g.canvas.y, g.canvas.x + g.canvas.w, g.canvas.y + g.canvas.h}}};
            });
        int rc = o.script ? runner.run(script_file, *o.script) : runner.wait_then_screenshot(1, *o.screenshot);
        if (rc != kExitOk) std::cerr << "geoquiz: " << runner.message() << "\n";
        return rc;
    }

    auto last = std::chrono::steady_clock::now();
    while (step([&] {
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        return std::min(dt, 0.1);  // a stall must not fast-forward the game
    }())) {
    }
    return kExitOk;
}

}  // namespace app
