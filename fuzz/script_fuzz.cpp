// The automation script parser and runner, against the real game.
#include <cstdint>
#include <sstream>
#include <string>

#include "app/automation.h"
#include "app/game.h"
#include "fuzz_support.h"
#include "platform/engine/scene_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Scripts may name files to write; those lines are left out so the fuzzer writes nowhere.
    std::istringstream raw(std::string(reinterpret_cast<const char*>(data), size));
    std::string script, line;
    while (std::getline(raw, line)) {
        std::string error;
        auto words = app::split_words(line, error);
        if (!words.empty() && (words[0] == "dump" || words[0] == "screenshot")) continue;
        script += line + "\n";
    }
    platform::MemoryStore store;
    app::GameConfig config{platform::Assets(GEOQUIZ_SOURCE_ASSETS)};
    config.device = platform::DeviceOptions{false, "en", 1, false};
    app::Game game(store, std::move(config));
    try {
        game.load();
        game.start();
    } catch (const platform::SceneDataError&) {
        __builtin_trap();  // the game's own data must load
    }
    // A budget of frames per run keeps long waits from timing out; the runner then ends as if the game quit.
    int frames = 0;
    app::ScriptRunner runner(game.engine(), game.device(), [&] {
        game.frame();
        return ++frames < 600 && !game.device().quit_requested();
    });
    std::istringstream in(script);
    runner.run(in, "fuzz");
    runner.dump();
    return 0;
}
