// What a phone's system tells the game of its life, pushed into SDL's own event queue of the
// game's real window as the system's events arrive there: going to the background and coming
// back, low memory, being terminated. The whole game runs in this process (GameApp), its sound
// through SDL's disk driver, which writes what the mixer plays to a file at the pace of playback.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/game.h"
#include "app/game_app.h"
#include "app/options.h"
#include "platform/engine/backend.h"
#include "platform/engine/engine.h"
#include "platform/store/preference_store.h"
#include "test_support.h"
#include "window/window_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

class Lifecycle : public testing::Test {
protected:
    void SetUp() override {
        x_ = std::make_unique<window_test::VirtualDisplay>();
        setenv("DISPLAY", x_->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audio_.c_str(), 1);
        // A player who accepted the policy on an earlier run: the title plays its music.
        platform::open_sqlite_store(data_)->set("Policy", 1);
        app::Options o;
        o.data_dir = data_.string();
        o.assets = GEOQUIZ_SOURCE_ASSETS;
        o.online = false;
        try {
            app_ = app::GameApp::open(o);
        } catch (const app::StartFailure& failure) {
            FAIL() << failure.exit_code << ": " << failure.what();
        }
        ASSERT_TRUE(app_);
        last_ = Clock::now();
    }
    void TearDown() override {
        app_.reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // One frame on the real clock, as the game's loop runs it.
    bool frame() {
        auto now = Clock::now();
        double dt = std::min(std::chrono::duration<double>(now - last_).count(), 0.1);
        last_ = now;
        bool go_on = app_->frame(dt);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return go_on;
    }
    std::size_t written() { return fs::exists(audio_) ? fs::file_size(audio_) : 0; }
    // The loudest sample the mixer plays over the next `seconds`, frames running meanwhile.
    int heard(double seconds) {
        std::size_t from = written();
        std::size_t need = from + std::size_t(seconds * window_test::kAudioBytesPerSecond);
        auto limit = Clock::now() + window_test::kPatience;
        while (written() < need) {
            if (Clock::now() > limit) throw std::runtime_error("the disk audio file stopped growing");
            frame();
        }
        auto samples = window_test::read_samples(audio_, from);
        samples.resize(std::min(samples.size(), (need - from) / 2));
        return window_test::peak(samples);
    }
    platform::Engine& engine() { return app_->game().engine(); }

    test_support::ScratchDir dir_{"lifecycle"};
    fs::path data_ = dir_.path() / "data", audio_ = dir_.path() / "audio.raw";
    std::unique_ptr<window_test::VirtualDisplay> x_;
    std::unique_ptr<app::GameApp> app_;
    Clock::time_point last_;
};

TEST_F(Lifecycle, InTheBackgroundNothingMovesOrSoundsAndTheGameGoesOnAsItWas) {
    ASSERT_GT(heard(1.0), 1000) << "the title music";
    push(SDL_APP_WILLENTERBACKGROUND);
    push(SDL_APP_DIDENTERBACKGROUND);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(app_->in_background());
    const double stopped_at = engine().now();
    heard(0.2);  // what the device had taken before the pause
    EXPECT_EQ(heard(1.0), 0) << "the music holds in the background";
    EXPECT_EQ(engine().now(), stopped_at) << "the game's clock stands: tweens, routines and advert countdowns with it";

    push(SDL_APP_WILLENTERFOREGROUND);
    push(SDL_APP_DIDENTERFOREGROUND);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(frame());
    EXPECT_FALSE(app_->in_background());
    EXPECT_LE(engine().now() - stopped_at, platform::Engine::kFrameSeconds + 1e-9)
        << "the first frame back does not count the time away";
    EXPECT_GT(heard(1.0), 1000) << "the music goes on";
}

// SDL's wait for an event leaves the mark its polls stop at in the queue; what arrives during or
// after the wait lies behind it, and the next frame's poll must not stop short of it.
TEST_F(Lifecycle, WhatArrivesDuringOrAfterAWaitIsTakenByTheNextPoll) {
    platform::Display& display = *app_->display();
    platform::Input& input = engine().input();
    for (bool during : {false, true}) {
        SCOPED_TRACE(during ? "pushed during the wait" : "pushed after the wait");
        display.poll(input);
        (void)display.take_app_events();
        std::thread pusher;
        if (during)
            pusher = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                push(SDL_APP_LOWMEMORY);
            });
        display.wait_for_event(during ? 2.0 : 0.01);
        if (pusher.joinable()) pusher.join();
        if (!during) push(SDL_APP_LOWMEMORY);
        ASSERT_TRUE(display.poll(input));
        EXPECT_EQ(display.take_app_events(), std::vector<platform::AppEvent>{platform::AppEvent::LowMemory});
    }
}

TEST_F(Lifecycle, LowMemoryLetsTheDrawingCachesGoAndTheNextFramesDrawTheSame) {
    for (int i = 0; i < 60; ++i) frame();
    Window w = x_->window_of(getpid(), [] { return true; });
    int width = 0, height = 0;
    auto before = x_->capture(w, width, height);
    push(SDL_APP_LOWMEMORY);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(frame());
    int w2 = 0, h2 = 0;
    auto after = x_->capture(w, w2, h2);
    ASSERT_EQ(width, w2);
    ASSERT_EQ(height, h2);
    // The title's art sways; below it, the name and the buttons (texts and pictures, drawn again
    // from nothing) stand still.
    const std::size_t from = std::size_t(width) * std::size_t(height * 0.55);
    std::size_t differ = 0;
    for (std::size_t i = from; i < before.size(); ++i) differ += before[i] != after[i];
    EXPECT_EQ(differ, 0u) << differ << " pixels changed";
}

TEST_F(Lifecycle, TerminatingEndsTheLoopAndTheStoreClosesWithEveryChange) {
    for (int i = 0; i < 10; ++i) frame();
    app_->game().store().set("Lifecycle Probe", 7);
    push(SDL_APP_TERMINATING);
    const double at = engine().now();
    EXPECT_FALSE(frame()) << "the loop ends";
    EXPECT_EQ(engine().now(), at) << "no frame runs once terminating";
    app_.reset();  // as the loop's owner does next
    EXPECT_EQ(platform::open_sqlite_store(data_)->get("Lifecycle Probe"), 7);
}

}  // namespace
