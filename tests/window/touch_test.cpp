// Touches as a phone's screen delivers them, pushed into SDL's own event queue of the game's real
// window: normalised over the whole window (bars included), the first finger echoed as synthetic
// mouse events, frames drawn on the real clock between them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "game_fixture.h"
#include "window/window_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Sends made-up finger events through SDL's queue to a real window on a virtual X display and
// checks what the game makes of them. The Touch fixture turns an object's place on the canvas into
// window fractions, pushes the finger and its mouse echo, and runs frames that poll the queue,
// step the engine and present. Results are read back from the components' dumped state and the
// store. Positions are computed from the current layout, so an object has to stand still before it
// is touched. A separate test compares two captured first frames pixel by pixel.
struct Size {
    const char* name;
    int width, height;
};
// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter; without
// it a Size would be shown as raw bytes.
void PrintTo(const Size& s, std::ostream* os) { *os << s.name; }

class Touch : public testing::Test {
protected:
    // The order matters: the environment has to name the virtual display before SDL opens a
    // window, and "Policy" has to be stored before the game is built, or the privacy popup would
    // cover the title.
    void SetUp() override {
        x_ = std::make_unique<window_test::VirtualDisplay>();
        setenv("DISPLAY", x_->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        store_.set("Policy", 1);
        game_ = std::make_unique<testing_game::Game>(store_);
        std::string error;
        display_ = platform::open_sdl_display(platform::Assets(GEOQUIZ_SOURCE_ASSETS), error);
        ASSERT_TRUE(display_) << error;
        // SDL numbers its windows from 1, so this is the one the display has just opened.
        window_ = SDL_GetWindowFromID(1);
        ASSERT_TRUE(window_);
        last_ = Clock::now();
        frames(3);
    }
    // The window closes before the game goes. The X server in x_ outlives both, since members are
    // destroyed only after TearDown().
    void TearDown() override {
        display_.reset();
        game_.reset();
    }

    void frame() {
        auto now = Clock::now();
        // A stall counts as at most 0.1 s: after 0.35 s without a frame the game still advances by
        // 0.1.
        double dt = std::min(std::chrono::duration<double>(now - last_).count(), 0.1);
        last_ = now;
        // ASSERT_* returns from the enclosing function, which is why frame() is void. A failed
        // poll leaves before the engine is stepped.
        ASSERT_TRUE(display_->poll(game_->engine().input()));
        game_->engine().frame(dt);
        display_->present(game_->engine().root());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The components all write into one object, so keys from different ones sit side by side. It
    // is a snapshot: call again after running frames.
    json state() {
        json d;
        for (auto& c : game_->engine().components()) c->dump(d);
        return d;
    }
    bool shown(const std::string& path) { return game_->find(path).active_in_hierarchy(); }
    // Frames until `done`, at most a minute of them.
    void until(const std::function<bool()>& done, const std::string& what) {
        auto limit = Clock::now() + window_test::kPatience;
        // The condition is tested before the first frame, so nothing runs if it already holds.
        while (!done()) {
            ASSERT_LT(Clock::now(), limit) << "waited in vain for " << what;
            frame();
        }
    }
    // Frames until the object has stopped moving.
    void settle(const std::string& path) {
        // No real box has a negative size, so the first comparison always counts as movement.
        platform::Box last{-1, -1, -1, -1};
        int still = 0;
        until([&] {
            platform::Box b = game_->find(path).canvas_box;
            // Any change starts the count again; five equal comparisons in a row are needed, so a
            // brief pause in a movement does not pass.
            still = (b.x == last.x && b.y == last.y && b.w == last.w && b.h == last.h) ? still + 1 : 0;
            last = b;
            return still >= 5;
        }, path + " to settle");
    }
    void resize(int w, int h) {
        SDL_SetWindowSize(window_, w, h);
        // Waits for the display's own geometry to follow, because normalised() computes from it.
        until([&] { return display_->geometry().width == w && display_->geometry().height == h; }, "the new size");
    }

    // Where an object's centre is, normalised over the whole window.
    std::pair<float, float> normalised(const std::string& path) {
        platform::Box b = game_->find(path).canvas_box;
        auto g = display_->geometry();
        // Canvas units become window pixels, then a fraction of the whole window. With a window
        // 1000 wide and a canvas 400 wide starting at 300, a point a quarter across lies at 300 +
        // 100 = 400, so 0.4.
        float px = g.canvas.x + (b.x + b.w / 2) * g.canvas.w / platform::kCanvasWidth;
        float py = g.canvas.y + (b.y + b.h / 2) * g.canvas.h / platform::kCanvasHeight;
        return {px / float(g.width), py / float(g.height)};
    }
    // One finger's event, in SDL's order: the first finger's mouse echo comes before the finger.
    void finger(Uint32 type, SDL_FingerID id, std::pair<float, float> at, bool echoed) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        Uint32 window_id = SDL_GetWindowID(window_);
        if (echoed) {
            SDL_Event m{};
            // Only a press is preceded by a motion, which brings the mouse to the point before its
            // button goes down.
            if (type == SDL_FINGERDOWN) {
                m.type = SDL_MOUSEMOTION;
                m.motion.windowID = window_id;
                // SDL's mark for a mouse event made from a touch; it lets a receiver tell the echo
                // from a real mouse.
                m.motion.which = SDL_TOUCH_MOUSEID;
                // Mouse events carry window coordinates, finger events fractions: 0.4 in a window
                // 540 wide is 216 here and stays 0.4 below.
                m.motion.x = int(at.first * w);
                m.motion.y = int(at.second * h);
                SDL_PushEvent(&m);
            }
            // SDL_Event is a union, so what the motion wrote has to be cleared before the button
            // fields are filled in.
            m = {};
            m.type = type == SDL_FINGERDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            m.button.windowID = window_id;
            m.button.which = SDL_TOUCH_MOUSEID;
            m.button.button = SDL_BUTTON_LEFT;
            m.button.state = type == SDL_FINGERDOWN ? SDL_PRESSED : SDL_RELEASED;
            m.button.clicks = 1;
            m.button.x = int(at.first * w);
            m.button.y = int(at.second * h);
            SDL_PushEvent(&m);
        }
        SDL_Event f{};
        f.type = type;
        f.tfinger.touchId = 1;
        f.tfinger.fingerId = id;
        f.tfinger.x = at.first;
        f.tfinger.y = at.second;
        f.tfinger.pressure = 1;
        f.tfinger.windowID = window_id;
        SDL_PushEvent(&f);
    }
    void touch(const std::string& path) {
        // Taken once, so the finger lifts where it landed even if the object moves when pressed.
        auto at = normalised(path);
        finger(SDL_FINGERDOWN, 7, at, true);
        // Frames between press and release make sure they are taken by different polls.
        frames(4);
        finger(SDL_FINGERUP, 7, at, true);
        frames(2);
    }

    std::unique_ptr<window_test::VirtualDisplay> x_;
    platform::MemoryStore store_;
    std::unique_ptr<testing_game::Game> game_;
    std::unique_ptr<platform::Display> display_;
    SDL_Window* window_ = nullptr;
    Clock::time_point last_;
};

// A fixture of its own, so only the tests written for it repeat for each size; those on Touch run
// once.
class TouchSizes : public Touch, public testing::WithParamInterface<Size> {};

// A toggle shows a doubled tap: two would switch the music off and on again.
TEST_P(TouchSizes, OneTouchIsOneTapWhereverTheBarsAre) {
    resize(GetParam().width, GetParam().height);
    settle("Title/Button Panel/Settings Button");
    touch("Title/Button Panel/Settings Button");
    until([&] { return state()["popupKind"] == "Settings"; }, "the settings");
    settle("Popups/Settings/Music On");
    touch("Popups/Settings/Music On");
    frames(5);
    EXPECT_EQ(state()["music"], false);
    // Music off is stored as 1 and music on as no key at all, hence has() rather than a value of 0
    // below.
    EXPECT_EQ(store_.get("NoMusic"), 1);
    EXPECT_TRUE(shown("Popups/Settings/Music Off"));
    touch("Popups/Settings/Music Off");
    frames(5);
    EXPECT_EQ(state()["music"], true);
    EXPECT_FALSE(store_.has("NoMusic"));
}

// The last argument turns the size's name into the test's suffix; GoogleTest needs these unique
// and free of spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Window, TouchSizes,
                         testing::Values(Size{"portrait", 540, 960}, Size{"landscape", 1280, 720}, Size{"small", 360, 640}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Touch, TwoFingersOnAnAnswerAreRefusedOneIsTaken) {
    game_->play_to_level(1, 1);
    settle("Gameplay/Answers/Answer 1");
    int right = state()["level"]["numberOfTrue"];
    // Two different wrong answers, wrapping within 1 to 4: if 3 is right these are 4 and 1, if 4
    // is right they are 1 and 2.
    std::string wrong = "Gameplay/Answers/Answer " + std::to_string(right % 4 + 1);
    std::string other = "Gameplay/Answers/Answer " + std::to_string((right + 1) % 4 + 1);
    auto on_wrong = normalised(wrong), on_other = normalised(other);

    // The finger on the answer lifts first, while the second still touches the screen.
    finger(SDL_FINGERDOWN, 1, on_wrong, true);
    frames(2);
    // Not echoed, since only the first finger has a mouse echo.
    finger(SDL_FINGERDOWN, 2, on_other, false);
    frames(2);
    finger(SDL_FINGERUP, 1, on_wrong, true);
    frames(2);
    finger(SDL_FINGERUP, 2, on_other, false);
    frames(5);
    EXPECT_EQ(state()["level"]["wrongCount"], 0) << "lifted while another finger was down";

    // Both lift in the same frame.
    finger(SDL_FINGERDOWN, 3, on_wrong, true);
    finger(SDL_FINGERDOWN, 4, on_other, false);
    frames(2);
    // No frame runs between the two lifts, so a single poll takes both.
    finger(SDL_FINGERUP, 3, on_wrong, true);
    finger(SDL_FINGERUP, 4, on_other, false);
    frames(5);
    EXPECT_EQ(state()["level"]["wrongCount"], 0) << "lifted together";
    EXPECT_EQ(state()["healthPoint"], 5);

    // The same answer at the same place, now with one finger: it shows that the zeros above came
    // from refusing the tap, not from missing the button.
    touch(wrong);
    frames(5);
    EXPECT_EQ(state()["level"]["wrongCount"], 1) << "one finger answers";
    EXPECT_EQ(state()["healthPoint"], 4);
}

}  // namespace

namespace {

// The first screen's pictures, decoded while the window opened, are those its renderer would
// have decoded itself: its first frame is the same to the pixel with them as without.
TEST(FirstFrame, IsTheSameWithThePicturesDecodedWhileTheWindowOpened) {
    window_test::VirtualDisplay x;
    setenv("DISPLAY", x.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const platform::Assets assets(GEOQUIZ_SOURCE_ASSETS);
    std::vector<std::uint32_t> shown[2];
    // Pass 0 draws without the decoded pictures, pass 1 with them. Store, game and display are
    // built anew in each, so nothing carries over.
    for (int ahead = 0; ahead < 2; ++ahead) {
        platform::MemoryStore store;  // a first start: the privacy popup over the title
        testing_game::Game game(store);
        std::shared_ptr<platform::FirstScreenAhead> made;
        if (ahead) {
            made = platform::decode_first_screen(assets, game.engine().root());
            ASSERT_TRUE(made) << "the title shows pictures";
        }
        std::string error;
        auto display = platform::open_sdl_display(assets, error);
        ASSERT_TRUE(display) << error;
        // Handed over before the first frame is drawn; in pass 0 the pointer is null.
        display->take_ahead(std::move(made));
        ASSERT_TRUE(display->poll(game.engine().input()));
        // A fixed step instead of the real clock puts both passes at the same moment of any
        // animation, so the pixels can be compared.
        game.engine().frame(platform::Engine::kFrameSeconds);
        display->present(game.engine().root());
        int width = 0, height = 0;
        shown[ahead] = x.capture(x.window_of(getpid(), [] { return true; }), width, height);
        ASSERT_EQ(std::size_t(width) * std::size_t(height), shown[ahead].size());
    }
    // Two empty captures would otherwise count as equal.
    ASSERT_FALSE(shown[0].empty());
    std::size_t differ = 0;
    // Bounded by the shorter capture so that a size mismatch is reported below instead of reading
    // past the end.
    for (std::size_t i = 0; i < std::min(shown[0].size(), shown[1].size()); ++i) differ += shown[0][i] != shown[1][i];
    EXPECT_EQ(shown[0].size(), shown[1].size());
    EXPECT_EQ(differ, 0u) << differ << " pixels differ";
}

}  // namespace
