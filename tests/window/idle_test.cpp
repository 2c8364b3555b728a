// A window on a screen where nothing moves shows nothing new: the game runs its ticks, but draws
// and presents again only for input, a running tween, or a window that lost what it showed. The
// whole game runs in this process (GameApp) on the loop's own terms, in a real window; a mark the
// test paints straight onto the window through the X server stays there as long as the game
// presents nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "app/game.h"
#include "app/game_app.h"
#include "app/options.h"
#include "platform/engine/backend.h"
#include "platform/engine/engine.h"
#include "test_support.h"
#include "window/window_support.h"

// Last: its macros (None, True, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMark = 0xFFFF00FF;
constexpr int kMarkX = 4, kMarkY = 4, kMarkSize = 24;

class Idle : public testing::Test {
protected:
    void SetUp() override {
        x_ = std::make_unique<window_test::VirtualDisplay>();
        setenv("DISPLAY", x_->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        app::Options o;
        o.data_dir = (dir_.path() / "data").string();  // a first start: the privacy popup, which stands
        o.assets = GEOQUIZ_SOURCE_ASSETS;
        o.online = false;
        o.lang = "en";
        try {
            app_ = app::GameApp::open(o);
        } catch (const app::StartFailure& failure) {
            FAIL() << failure.exit_code << ": " << failure.what();
        }
        ASSERT_TRUE(app_);
        app_->draw_only_on_change(true);
        frame();
        window_ = x_->window_of(getpid(), [] { return true; });
    }
    void TearDown() override {
        app_.reset();
        unsetenv("SDL_AUDIODRIVER");
    }

    // One tick as the game's loop runs it: a frame that shows nothing new waits out the tick.
    // True when the frame was presented.
    bool frame() {
        EXPECT_TRUE(app_->tick());
        return !app_->showed_nothing();
    }
    // Ticks until `n` in a row present nothing; false if that never happens.
    bool settle(int n = 30) {
        auto until = Clock::now() + window_test::kPatience;
        for (int quiet = 0; quiet < n;) {
            if (Clock::now() > until) return false;
            quiet = frame() ? 0 : quiet + 1;
        }
        return true;
    }
    void paint_mark() {
        ::Display* d = x_->x();
        GC gc = XCreateGC(d, window_, 0, nullptr);
        XSetForeground(d, gc, kMark & 0xFFFFFF);
        XFillRectangle(d, window_, gc, kMarkX, kMarkY, kMarkSize, kMarkSize);
        XFreeGC(d, gc);
        XSync(d, False);
    }
    bool mark_shown() {
        int w = 0, h = 0;
        auto pixels = x_->capture(window_, w, h);
        return (pixels[std::size_t(kMarkY + 2) * w + kMarkX + 2] | 0xFF000000) == kMark;
    }
    // A tap through the X server at a point of the window.
    void tap(int x, int y) {
        auto [rx, ry] = x_->to_root(window_, x, y);
        x_->pointer_to(rx, ry);
        x_->button(true);
        for (int i = 0; i < 3; ++i) frame();
        x_->button(false);
    }

    test_support::ScratchDir dir_{"idle"};
    std::unique_ptr<window_test::VirtualDisplay> x_;
    std::unique_ptr<app::GameApp> app_;
    Window window_ = 0;
};

TEST_F(Idle, ASettledScreenPresentsNothingTillATapAndATweenDrawAgain) {
    ASSERT_TRUE(settle()) << "the privacy popup never stood still";
    paint_mark();
    const double at = app_->game().engine().now();
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(frame()) << "tick " << i << " presented on a still screen";
    EXPECT_GT(app_->game().engine().now() - at, 0.3) << "the game's clock runs on while nothing is drawn";
    EXPECT_TRUE(mark_shown()) << "the window was drawn over";

    // Its "Accept and play" button, low in the popup: the title follows, its pictures pulsing.
    const auto g = app_->display()->geometry();
    tap(int(g.canvas.x + g.canvas.w * 0.5f), int(g.canvas.y + g.canvas.h * 0.78f));
    int presented = 0;
    for (int i = 0; i < 120; ++i) presented += frame();
    EXPECT_FALSE(mark_shown()) << "the tap drew nothing";
    EXPECT_GT(presented, 100) << "the title's pulses are tweens that run every frame";
}

TEST_F(Idle, AWindowThatLostWhatItShowedIsDrawnAgain) {
    ASSERT_TRUE(settle());
    paint_mark();
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_TRUE(mark_shown());
    // A window of the test's own over the mark, then gone: the game's window is exposed there.
    ::Display* d = x_->x();
    auto [rx, ry] = x_->to_root(window_, 0, 0);
    Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), rx, ry, 64, 64, 0, 0, 0);
    XSetWindowAttributes a;
    a.override_redirect = True;
    XChangeWindowAttributes(d, cover, CWOverrideRedirect, &a);
    XMapRaised(d, cover);
    XSync(d, False);
    for (int i = 0; i < 10; ++i) frame();
    XDestroyWindow(d, cover);
    XSync(d, False);
    bool drew = false;
    for (int i = 0; i < 30; ++i) drew = frame() || drew;
    EXPECT_TRUE(drew) << "an exposed window was not drawn again";
    EXPECT_FALSE(mark_shown());
    EXPECT_TRUE(settle()) << "and then it stands still again";
}

}  // namespace
