// Frame cost without drawing: a 2,000-object scene with 200 running tweens.
// The frame budget at 60 fps is 16.7 ms; update and layout should stay under 0.5 ms of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "frame_stats.h"

using namespace platform;

namespace {

// Builds a made-up tree of screens in memory and times three things on it: a whole engine frame,
// the layout pass alone and the tween step alone. Bed's constructor does the set-up: it grows the
// tree to kObjects, puts kTweens tweens on objects picked from the tree, then starts the engine.
// Each benchmark function makes its own Bed ahead of its loop, so set-up stays out of the timing
// and no scene is shared. BM_Frame alone checks the scene before measuring and collects single
// frame times for report_frames.
constexpr int kObjects = 2000;
constexpr int kTweens = 200;

struct Bed {
    MemoryStore store;
    Assets assets{GEOQUIZ_SOURCE_ASSETS};
    DesktopDevice device{DeviceOptions{false, "en", 1, false}};
    ComponentRegistry registry;
    // Declared after the four members it is built from, because members are constructed in
    // declaration order.
    Engine engine{store, assets, device, registry};
    std::vector<SceneObject*> all;  // every object but the root, in creation order
    int count = 1;                  // the root

    // The tree grows only through here, which keeps count equal to all.size() + 1.
    SceneObject& add(SceneObject& parent, const std::string& name) {
        ++count;
        SceneObject& o = parent.add_child(name);
        all.push_back(&o);
        return o;
    }
    bool full() const { return count >= kObjects; }

    // Screens fill the canvas and hold a scrolling list of panels; each panel holds rows
    // of an icon, a caption and a button with its text. Five to seven levels deep, like the game.
    Bed() {
        SceneObject& root = engine.root();
        root.image = Image{};
        for (int s = 0; !full(); ++s) {
            SceneObject& screen = add(root, "Screen " + std::to_string(s));
            screen.set_anchors({0, 0}, {1, 1});
            screen.rect.size_delta = {0, 0};
            screen.image = Image{};
            SceneObject& list = add(screen, "List");
            list.set_anchors({0, 0.1f}, {1, 0.9f});
            list.rect.size_delta = {-60, 0};
            list.image = Image{};
            SceneObject& content = add(list, "Content");
            content.set_anchors({0, 1}, {1, 1});
            content.rect.pivot = {0.5f, 1};
            content.rect.size_delta = {0, 3000};
            list.scroll = ScrollView{&content};
            for (int p = 0; p < 6 && !full(); ++p) {
                SceneObject& panel = add(content, "Panel " + std::to_string(p));
                panel.set_anchors({0, 1}, {1, 1});
                panel.rect.pivot = {0.5f, 1};
                // Panels 480 high at a step of 500 leave gaps of 20; the sixth ends at 2500 + 480
                // = 2980, inside the content's 3000.
                panel.rect.anchored_position = {0, -500.f * p};
                panel.rect.size_delta = {-40, 480};
                panel.image = Image{};
                for (int r = 0; r < 8 && !full(); ++r) {
                    SceneObject& row = add(panel, "Row " + std::to_string(r));
                    row.set_anchors({0, 1}, {1, 1});
                    row.rect.pivot = {0.5f, 1};
                    row.rect.anchored_position = {0, -60.f * r};
                    row.rect.size_delta = {-20, 56};
                    // A complete screen is 3 + 6 * (1 + 8 * 5) = 249 objects, so eight screens and
                    // the root make 1993. The last seven are a screen, list, content, panel, row,
                    // icon and caption, and the check after the caption stops at exactly 2000. The
                    // screen, list and content are added without a check between them, so another
                    // kObjects could overshoot.
                    if (full()) break;
                    SceneObject& icon = add(row, "Icon");
                    icon.set_anchors({0, 0.5f}, {0, 0.5f});
                    icon.rect.anchored_position = {30, 0};
                    icon.rect.size_delta = {48, 48};
                    icon.image = Image{};
                    if (full()) break;
                    SceneObject& caption = add(row, "Caption");
                    caption.set_anchors({0, 0}, {1, 1});
                    caption.rect.size_delta = {-200, 0};
                    caption.label = Label{"Row " + std::to_string(r)};
                    if (full()) break;
                    SceneObject& button = add(row, "Button");
                    button.set_anchors({1, 0.5f}, {1, 0.5f});
                    button.rect.pivot = {1, 0.5f};
                    button.rect.size_delta = {120, 48};
                    button.image = Image{};
                    button.button = Button{};
                    if (full()) break;
                    SceneObject& text = add(button, "Text");
                    text.set_anchors({0, 0}, {1, 1});
                    text.rect.size_delta = {0, 0};
                    text.label = Label{"Go"};
                }
            }
        }
        // Long tweens spread over the tree, so every frame steps all of them.
        const double forever = 1e6;
        for (int i = 0; i < kTweens; ++i) {
            // 7919 shares no factor with the 1999 entries, so the 200 picks are all different: 0,
            // 1922, 1845 and so on.
            SceneObject& o = *all[(std::size_t(i) * 7919) % all.size()];
            if (!o.image) o.image = Image{};
            switch (i % 4) {
                case 0: engine.tweens().on(o).scale(1.5f, float(forever), Ease::OutQuad); break;
                // The target is an absolute position, hence the object's own x plus 500.
                case 1: engine.tweens().on(o).move_x(o.rect.anchored_position.x + 500, float(forever)).snapped(); break;
                case 2: engine.tweens().on(o).move_y(o.rect.anchored_position.y - 500, float(forever), Ease::InOutQuad); break;
                case 3: engine.tweens().on(o).fade(0, float(forever)); break;
            }
        }
        engine.start();
    }
};

void BM_Frame(benchmark::State& state) {
    Bed bed;
    // A scene of another size would still give plausible times, so the run is refused instead.
    if (bed.count != kObjects || bed.engine.tweens().running() != std::size_t(kTweens)) {
        state.SkipWithError("the scene is not the size it should be");
        return;
    }
    std::vector<double> micros;
    // Room for 65536 samples up front; the push_back also sits outside t0 to t1, so storing a
    // sample never counts in the percentiles.
    micros.reserve(1 << 16);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bed.engine.frame();
        auto t1 = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    // Frames after a tween's end would have less to step and pull the figures down.
    if (bed.engine.tweens().running() != std::size_t(kTweens)) state.SkipWithError("tweens ended during the run");
    report_frames(state, micros);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The two big parts of a frame on their own.
void BM_Layout(benchmark::State& state) {
    Bed bed;
    for (auto _ : state) compute_layout(bed.engine.root());
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMicrosecond);

void BM_Tweens(benchmark::State& state) {
    Bed bed;
    double now = 0;
    for (auto _ : state) {
        // The clock is advanced by hand, one frame's length per iteration, so the tweens progress
        // without engine.frame().
        now += Engine::kFrameSeconds;
        bed.engine.tweens().begin_frame(now);
        bed.engine.tweens().update();
    }
}
BENCHMARK(BM_Tweens)->Unit(benchmark::kMicrosecond);

}  // namespace

// Stays outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
