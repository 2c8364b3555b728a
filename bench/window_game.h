// The game in a real window as a returning player finds it: past the privacy policy and the hint
// introduction. For the benchmarks that need a display (run them under xvfb-run).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "game_fixture.h"
#include "platform/engine/backend.h"

struct WindowGame {
    platform::MemoryStore store;
    std::unique_ptr<testing_game::Game> game;
    std::unique_ptr<platform::Display> display;  // null, with the reason on stderr, without a window

    explicit WindowGame(const char* program) {
        store.set("Policy", 1);
        store.set("HintClick", 1);
        game = std::make_unique<testing_game::Game>(store);
        std::string error;
        display = platform::open_sdl_display(platform::Assets(GEOQUIZ_SOURCE_ASSETS), error);
        if (!display) std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    }
};
