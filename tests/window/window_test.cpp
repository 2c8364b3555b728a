// The game binary in a real window on a virtual display: clicks, drags and keys through the X
// server aimed by the game's own dumps, the window resized while it runs, sound through SDL's
// disk driver, and the window closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"
#include "test_support.h"
#include "window/window_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using window_test::GameWindow;
using window_test::VirtualDisplay;

int code(const json& d) { return d["game"]["indexOfBackButton"]; }
bool popup_none(const json& d) { return d["game"]["popupKind"].is_null(); }

// True once the named object is shown and has not moved since the last dump: slides and pop-in
// tweens are over, so a click lands where the dump says.
auto settled(const std::string& path) {
    return [path, last = json()](const json& d) mutable {
        json box = d["boxes"].contains(path) ? d["boxes"][path] : json();
        bool same = !box.is_null() && box == last && d["game"]["screen"] != "transition";
        last = box;
        return same;
    };
}

json click_and_wait(GameWindow& g, const std::string& path, const std::function<bool(const json&)>& done,
                    const std::string& what) {
    g.click(g.wait_for(settled(path), path + " to settle"), path);
    return g.wait_for(done, what);
}

// From the policy of a fresh install to level 1 of part 1, every step a click through the X server.
json to_level_one(GameWindow& g) {
    click_and_wait(g, "Popups/Policy/Panel/OK Button", [](const json& d) { return popup_none(d) && code(d) == 0; },
                   "the policy to close");
    click_and_wait(g, "Down Panel/Start Button", [](const json& d) { return code(d) == 1 && d["game"]["screen"] == "parts"; },
                   "the parts list");
    click_and_wait(g, "Parts List/Content/Part 1", [](const json& d) { return code(d) == 2 && d["game"]["screen"] == "levels"; },
                   "the levels panel");
    return click_and_wait(g, "Levels Panel/Level 1", [](const json& d) { return code(d) == 3 && d["game"]["screen"] == "level"; },
                          "level 1");
}

std::string answer(int n) { return "Gameplay/Answers/Answer " + std::to_string(n); }

// A wrong answer and then the right one, by clicks; returns the last dump.
json answer_wrong_then_right(GameWindow& g, const json& level) {
    int right = level["game"]["level"]["numberOfTrue"];
    int wrong = right % 4 + 1;
    click_and_wait(g, answer(wrong), [](const json& d) { return d["game"]["level"]["wrongCount"] == 1; }, "the wrong answer");
    return click_and_wait(g, answer(right), [](const json& d) { return d["game"]["starPoint"] == 1; }, "the right answer");
}

// The bars around the canvas are the bar colour and equal on both sides; the canvas is the
// largest 9:16 rectangle the window holds.
void expect_letterboxed(VirtualDisplay& x, GameWindow& g, const json& d, const fs::path& shot) {
    int w = 0, h = 0;
    auto px = x.capture(g.window(), w, h);
    window_test::write_png(shot, px, w, h);
    ASSERT_EQ(d["window"]["size"], (json{w, h}));
    auto c = d["window"]["canvas"];
    double x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3];
    double scale = std::min(w / 1080.0, h / 1920.0);
    EXPECT_NEAR(x1 - x0, 1080 * scale, 0.5);
    EXPECT_NEAR(y1 - y0, 1920 * scale, 0.5);
    EXPECT_NEAR(x0, w - x1, 1.0) << "centred across";
    EXPECT_NEAR(y0, h - y1, 1.0) << "centred down";
    constexpr std::uint32_t kBar = 0xff12141c;
    long wrong_bar = 0, bar_inside = 0, inside = 0;
    for (int y = 0; y < h; ++y)
        for (int xx = 0; xx < w; ++xx) {
            std::uint32_t p = px[std::size_t(y) * std::size_t(w) + std::size_t(xx)];
            bool in = xx >= x0 + 1 && xx < x1 - 1 && y >= y0 + 1 && y < y1 - 1;
            bool out = xx < x0 - 1 || xx >= x1 + 1 || y < y0 - 1 || y >= y1 + 1;
            if (out && p != kBar) ++wrong_bar;
            if (in) ++inside, bar_inside += p == kBar;
        }
    EXPECT_EQ(wrong_bar, 0) << "something drawn outside the canvas, see " << shot;
    EXPECT_LT(double(bar_inside), 0.01 * double(inside)) << "the canvas is not filled, see " << shot;
}

struct Size {
    const char* name;
    int width, height;  // 0: the window as it opens
    bool software = false;  // no graphics card: drawn in software on the window's surface
};
void PrintTo(const Size& s, std::ostream* os) { *os << s.name; }

class WindowSizes : public testing::TestWithParam<Size> {};

TEST_P(WindowSizes, ClicksThroughTheXServerLandFromThePolicyToAnAnswer) {
    test_support::ScratchDir dir("window-clicks");
    VirtualDisplay x;
    std::map<std::string, std::string> env;
    if (GetParam().software) env["SDL_RENDER_DRIVER"] = "software";  // no accelerated renderer to be had
    GameWindow g(x, dir.path(), {}, env);
    json d = g.wait_for([](const json& d) { return d["game"]["popupKind"] == "Policy"; }, "the policy");
    EXPECT_EQ(d["window"]["size"], (json{540, 960})) << "the window opens at half the canvas";
    if (GetParam().width) {
        x.move_resize(g.window(), 0, 0, GetParam().width, GetParam().height);
        d = g.wait_for([&](const json& d) { return d["window"]["size"] == json{GetParam().width, GetParam().height}; },
                       "the new window size");
    }
    d = g.wait_for(settled("Popups/Policy/Panel/OK Button"), "the policy to settle");
    expect_letterboxed(x, g, d, fs::path(GEOQUIZ_WINDOW_SHOTS) / (std::string("policy-") + GetParam().name + ".png"));

    json level = to_level_one(g);
    expect_letterboxed(x, g, level, fs::path(GEOQUIZ_WINDOW_SHOTS) / (std::string("level-") + GetParam().name + ".png"));
    json after = answer_wrong_then_right(g, level);
    EXPECT_EQ(after["game"]["healthPoint"], 4);
    EXPECT_EQ(after["store"]["Stars"], 1);
    EXPECT_EQ(g.finish(), 0) << g.errors();
}

INSTANTIATE_TEST_SUITE_P(Window, WindowSizes,
                         testing::Values(Size{"opening", 0, 0}, Size{"landscape", 1280, 720}, Size{"small", 360, 640},
                                         Size{"software", 0, 0, true}, Size{"software_landscape", 1280, 720, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window of a phone's shape (--screen), then resized to a wider and a taller one: each time the
// scene is laid out afresh on the new shape's canvas, fills the window without bars, keeps its
// bottom controls hung from the bottom edge and centred, and a click lands on the control drawn there.
TEST(Window, AResizeToAnotherShapeLaysTheSceneOutAgainAndClicksLandOnIt) {
    test_support::ScratchDir dir("window-screen");
    VirtualDisplay x(1920, 1400);
    GameWindow g(x, dir.path(), {"--screen", "1080x2340"});
    const std::string start = "Down Panel/Start Button";
    // The start button's centre, measured from the canvas's bottom centre.
    auto from_bottom_centre = [&](const json& d) {
        const auto& b = d["boxes"][start];
        double cx = (b[0].get<double>() + b[2].get<double>()) / 2, cy = (b[1].get<double>() + b[3].get<double>()) / 2;
        return std::pair{cx - d["screen"]["canvas"][0].get<double>() / 2, d["screen"]["canvas"][1].get<double>() - cy};
    };
    auto expect_filled = [](const json& d, int w, int h, int cw, int ch) {
        EXPECT_EQ(d["window"]["size"], (json{w, h}));
        EXPECT_EQ(d["screen"]["canvas"], (json{cw, ch}));
        const auto& c = d["window"]["canvas"];
        EXPECT_NEAR(c[0].get<double>(), 0, 0.5);
        EXPECT_NEAR(c[1].get<double>(), 0, 0.5);
        EXPECT_NEAR(c[2].get<double>(), w, 0.5) << "a bar at the side";
        EXPECT_NEAR(c[3].get<double>(), h, 0.5) << "a bar above or below";
    };

    json d = g.wait_for(settled("Popups/Policy/Panel/OK Button"), "the policy to settle");
    expect_filled(d, 540, 1170, 1080, 2340);  // the window opens at half the screen
    click_and_wait(g, "Popups/Policy/Panel/OK Button", [](const json& d) { return popup_none(d) && code(d) == 0; },
                   "the policy to close");
    const auto tall = from_bottom_centre(g.wait_for(settled(start), "the start button to settle"));
    EXPECT_NEAR(tall.first, 0, 1);

    // Wider: 3:4 widens the canvas to 1440.
    x.move_resize(g.window(), 0, 0, 720, 960);
    d = g.wait_for([](const json& d) { return d["screen"]["canvas"] == json{1440, 1920}; }, "the 3:4 canvas");
    d = g.wait_for(settled(start), "the start button to settle at 3:4");
    expect_filled(d, 720, 960, 1440, 1920);
    const auto wide = from_bottom_centre(d);
    EXPECT_NEAR(wide.first, 0, 1) << "not centred on the wider canvas";
    EXPECT_NEAR(wide.second, tall.second, 1) << "not hung from the bottom edge";
    click_and_wait(g, start, [](const json& d) { return code(d) == 1 && d["game"]["screen"] == "parts"; }, "the parts list");

    // Taller: 21:9 lengthens it to 2520, and the parts list's first part is still where it is drawn.
    x.move_resize(g.window(), 0, 0, 540, 1260);
    d = g.wait_for([](const json& d) { return d["screen"]["canvas"] == json{1080, 2520}; }, "the 21:9 canvas");
    d = g.wait_for(settled("Parts List/Content/Part 1"), "the first part to settle at 21:9");
    expect_filled(d, 540, 1260, 1080, 2520);
    click_and_wait(g, "Parts List/Content/Part 1", [](const json& d) { return code(d) == 2 && d["game"]["screen"] == "levels"; },
                   "the levels panel");
    EXPECT_EQ(g.finish(), 0) << g.errors();
}

TEST(Window, ADragAcrossTheCarouselSwipesAndEscapeGoesBack) {
    test_support::ScratchDir dir("window-drag");
    VirtualDisplay x;
    GameWindow g(x, dir.path());
    g.wait_for([](const json& d) { return d["game"]["popupKind"] == "Policy"; }, "the policy");
    json level = to_level_one(g);
    ASSERT_EQ(level["game"]["lvlID"], 0);
    json d = g.wait_for(settled("Gameplay/Carousel/Picture Centre"), "the carousel to settle");
    // A finger's pace: a press, twelve moves to the left a frame or two apart, a release.
    auto [x0, y0] = g.on_screen(d, 800, 530);
    auto [x1, y1] = g.on_screen(d, 300, 530);
    x.pointer_to(x0, y0);
    x.button(true);
    g.dump(0.02);
    for (int i = 1; i <= 12; ++i) {
        x.pointer_to(x0 + (x1 - x0) * i / 12, y0 + (y1 - y0) * i / 12);
        g.dump(0.02);
    }
    x.button(false);
    d = g.wait_for([](const json& d) { return d["game"]["lvlID"] == 1 && code(d) == 3; }, "the next level");

    // Keys go to the window under the pointer (there is no window manager).
    auto [cx, cy] = g.on_screen(d, 540, 960);
    x.pointer_to(cx, cy);
    x.key("Escape");
    d = g.wait_for([](const json& d) { return code(d) == 2 && d["game"]["screen"] == "levels"; }, "the levels panel");
    x.key("Escape");
    d = g.wait_for([](const json& d) { return code(d) == 1 && d["game"]["screen"] == "parts"; }, "the parts list");
    EXPECT_EQ(g.finish(), 0) << g.errors();
}

TEST(Window, ClosingTheWindowEndsWithZeroAndKeepsEveryAnswer) {
    test_support::ScratchDir dir("window-close");
    fs::path left;
    {
        VirtualDisplay x;
        GameWindow g(x, dir.path());
        g.wait_for([](const json& d) { return d["game"]["popupKind"] == "Policy"; }, "the policy");
        json after = answer_wrong_then_right(g, to_level_one(g));
        x.request_close(g.window());
        // Frames to notice the close in; a game that ignored it would dump after them.
        left = dir / "left-open.json";
        g.send("wait 10\ndump \"" + left.string() + "\"\n");
        auto rc = g.exited(window_test::kPatience);
        ASSERT_TRUE(rc) << "the game is still running after the close";
        EXPECT_EQ(*rc, 0) << g.errors();
        EXPECT_FALSE(fs::exists(left)) << "the script ran on after the window closed";
    }
    // The store as the next start finds it.
    fs::path look = dir.write("look.txt", "dump \"" + (dir / "store.json").string() + "\"\n");
    auto r = test_support::run_binary(dir.path(), {"--headless", "--script", look.string(), "--data-dir", (dir / "data").string(),
                                                   "--offline", "--lang", "en"});
    ASSERT_EQ(r.rc, 0) << r.err;
    auto store = json::parse(test_support::read_text(dir / "store.json"))["store"];
    EXPECT_EQ(store["Policy"], 1);
    EXPECT_EQ(store["Health"], 4);
    EXPECT_EQ(store["Stars"], 1);
    EXPECT_EQ(store["Complete0 0"], 1);
    EXPECT_EQ(store["wrongCount0 0"], 1);
}

TEST(Window, TheGamesOwnLoopEndsWithZeroWhenTheWindowCloses) {
    test_support::ScratchDir dir("window-loop");
    VirtualDisplay x;
    // No script: the desktop loop with the real clock.
    window_test::Child game({GEOQUIZ_BINARY, "--data-dir", (dir / "data").string(), "--offline", "--lang", "en"},
                            {{"DISPLAY", x.name()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
                             {"GEOQUIZ_REPORT_FIRST_FRAME", "1"}},
                            dir.path());
    // SDL replaces its first window when it makes the GL renderer: look once a frame is out.
    auto until = window_test::Clock::now() + window_test::kPatience;
    while (test_support::read_text(dir / "geoquiz.err").find("first frame") == std::string::npos) {
        ASSERT_TRUE(game.running()) << test_support::read_text(dir / "geoquiz.err");
        ASSERT_LT(window_test::Clock::now(), until) << "no frame from the game";
        std::this_thread::sleep_for(10ms);
    }
    auto w = x.window_of(game.pid(), [&] { return game.running(); });
    std::this_thread::sleep_for(300ms);  // some frames of the loop; nothing waits on them
    x.request_close(w);
    auto rc = game.wait(window_test::kPatience);
    ASSERT_TRUE(rc) << "the game is still running after the close";
    EXPECT_EQ(*rc, 0) << test_support::read_text(dir / "geoquiz.err");
}

TEST(Window, ASecondGameOnTheSameFolderShowsNothingAndExitsWith2) {
    test_support::ScratchDir dir("window-second");
    VirtualDisplay x;
    const std::map<std::string, std::string> env = {{"DISPLAY", x.name()}, {"SDL_VIDEODRIVER", "x11"},
                                                    {"SDL_AUDIODRIVER", "dummy"}, {"GEOQUIZ_REPORT_FIRST_FRAME", "1"}};
    const std::vector<std::string> argv = {GEOQUIZ_BINARY, "--data-dir", (dir / "data").string(), "--offline"};
    std::filesystem::create_directories(dir / "first");
    std::filesystem::create_directories(dir / "second");
    window_test::Child first(argv, env, dir / "first");
    auto until = window_test::Clock::now() + window_test::kPatience;
    while (test_support::read_text(dir / "first" / "geoquiz.err").find("first frame") == std::string::npos) {
        ASSERT_TRUE(first.running()) << test_support::read_text(dir / "first" / "geoquiz.err");
        ASSERT_LT(window_test::Clock::now(), until) << "no frame from the first game";
        std::this_thread::sleep_for(10ms);
    }
    // The store opens beside the window; the second game must still give up before drawing.
    window_test::Child second(argv, env, dir / "second");
    auto rc = second.wait(window_test::kPatience);
    ASSERT_TRUE(rc) << "the second game is still running";
    EXPECT_EQ(*rc, 2);
    const std::string err = test_support::read_text(dir / "second" / "geoquiz.err");
    EXPECT_NE(err.find("is in use by another running game"), std::string::npos) << err;
    EXPECT_EQ(err.find("first frame"), std::string::npos) << err;
    EXPECT_EQ(err.find("no display"), std::string::npos) << err;
    first.stop();
}

// Sound through SDL's disk driver, which writes what the mixer plays to a file in real time.
struct Sound {
    const char* name;
    bool music, effects;
};
void PrintTo(const Sound& s, std::ostream* os) { *os << s.name; }

class WindowSound : public testing::TestWithParam<Sound> {};

TEST_P(WindowSound, MusicOnTheTitleAndTheRightAnswerAreHeardUnlessSwitchedOff) {
    test_support::ScratchDir dir("window-sound");
    const Sound& s = GetParam();
    fs::path data = dir / "data";
    // The settings as a player left them on an earlier run.
    std::string prepare = "wait 0.5\ntap \"Popups/Policy/Panel/OK Button\"\nwait 0.5\n";
    if (!s.music || !s.effects) prepare += "tap \"Title/Button Panel/Settings Button\"\nwait 0.5\n";
    if (!s.music) prepare += "tap \"Popups/Settings/Music On\"\nwait 0.1\n";
    if (!s.effects) prepare += "tap \"Popups/Settings/Sound On\"\nwait 0.1\n";
    fs::path file = dir.write("prepare.txt", prepare);
    auto r = test_support::run_binary(dir.path(), {"--headless", "--script", file.string(), "--data-dir", data.string(), "--offline"});
    ASSERT_EQ(r.rc, 0) << r.err;

    fs::path audio = dir / "audio.raw";
    VirtualDisplay x;
    GameWindow g(x, dir.path(), {}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}});
    auto heard_since = [&](std::size_t from, double seconds) {
        // The driver writes at the pace of real playback; wait until it has written that much.
        auto until = window_test::Clock::now() + window_test::kPatience;
        std::size_t need = from + std::size_t(seconds * window_test::kAudioBytesPerSecond);
        while (!fs::exists(audio) || fs::file_size(audio) < need) {
            if (window_test::Clock::now() > until) throw std::runtime_error("the disk audio file stopped growing");
            g.dump(0.05);
        }
        auto samples = window_test::read_samples(audio, from);
        samples.resize(std::min(samples.size(), (need - from) / 2));
        return window_test::peak(samples);
    };
    g.wait_for([](const json& d) { return d["game"]["screen"] == "title" && popup_none(d); }, "the title");
    std::size_t start = fs::exists(audio) ? fs::file_size(audio) : 0;
    int title = heard_since(start, 2.0);
    if (s.music) EXPECT_GT(title, 1000) << "the title music\n" << g.errors();
    else EXPECT_EQ(title, 0) << "music is off";
    if (!s.music) {
        // Only the effects are left to hear: the right answer's.
        g.send("tap \"Down Panel/Start Button\"\nwait 0.6\ntap \"Parts List/Content/Part 1\"\nwait 0.6\n"
               "tap \"Levels Panel/Level 1\"\nwait 0.6\n");
        json level = g.dump();
        ASSERT_EQ(code(level), 3);
        std::size_t before = fs::file_size(audio);
        EXPECT_EQ(heard_since(before, 0.3), 0) << "nothing played before the answer";
        before = fs::file_size(audio);
        g.send("tap \"" + answer(level["game"]["level"]["numberOfTrue"]) + "\"\n");
        int effect = heard_since(before, 1.5);
        if (s.effects) EXPECT_GT(effect, 1000) << "the right answer's sound\n" << g.errors();
        else EXPECT_EQ(effect, 0) << "sound is off";
    }
    EXPECT_EQ(g.finish(), 0) << g.errors();
}

INSTANTIATE_TEST_SUITE_P(Window, WindowSound,
                         testing::Values(Sound{"all_on", true, true}, Sound{"music_off", false, true},
                                         Sound{"all_off", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
