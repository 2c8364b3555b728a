// The automation script parser and runner, against the demo scene of the tests.
#include <cstdint>
#include <sstream>
#include <string>

#include "app/automation.h"
#include "fuzz_support.h"
#include "platform/scene_loader.h"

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
    fuzz::Game game(GEOQUIZ_FUZZ_DEMO_ASSETS);
    try {
        game.engine.load("scene/main.json");
    } catch (const platform::SceneDataError&) {
        __builtin_trap();  // the demo scene is ours and must load
    }
    game.engine.start();
    // A budget of frames per run keeps long waits from timing out; the runner then ends as if the game quit.
    int frames = 0;
    app::ScriptRunner runner(game.engine, game.device, [&] {
        game.engine.frame();
        return ++frames < 600;
    });
    std::istringstream in(script);
    runner.run(in, "fuzz");
    runner.dump();
    return 0;
}
