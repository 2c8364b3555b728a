// A frame kept in a texture of the renderer's own and redrawn only where its commands changed must
// hold, every frame, the very pixels the whole frame drawn afresh has: over the title's pulses, the
// parts list sliding in and a part's levels panel following it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "platform/sdl/scene_renderer.h"
#include "test_support.h"

namespace {

namespace sdl = platform::sdl;

constexpr int kW = 540, kH = 960;  // the window's size, half the canvas
constexpr SDL_Color kBars{18, 20, 28, 255};

// Draws each frame as the window's loop does, into the kept frame, reads it back, and holds it
// against the same frame drawn whole.
class KeptAgainstWhole {
public:
    KeptAgainstWhole(SDL_Renderer* renderer, const platform::Assets& assets) : renderer_(renderer), scene_(renderer, assets) {
        scene_.keep_frame(true);
    }
    // False (with the failure reported) when the two differ.
    bool frame(const platform::SceneObject& root, const std::string& what) {
        if (!scene_.draw_if_changed(kBars, root, vp_)) return true;
        if (scene_.last_redrawn_pixels() < std::size_t(kW) * kH) ++partial_;
        ++drawn_;
        if (!read(kept_)) return false;
        scene_.draw_last_whole(kBars);
        if (!read(whole_)) return false;
        int differ = 0, first = -1;
        for (int p = 0; p < kW * kH; ++p)
            if ((kept_[p] & 0xFFFFFF) != (whole_[p] & 0xFFFFFF) && differ++ == 0) first = p;
        EXPECT_EQ(differ, 0) << what << ", redrawn " << scene_.last_redrawn_pixels() << " pixels: first at ("
                             << first % kW << ", " << first / kW << "), kept " << std::hex << kept_[first]
                             << ", whole " << whole_[first];
        return differ == 0;
    }
    int partial() const { return partial_; }
    int drawn() const { return drawn_; }

private:
    bool read(std::vector<std::uint32_t>& into) {
        const bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, into.data(), kW * 4) == 0;
        EXPECT_TRUE(ok) << SDL_GetError();
        return ok;
    }
    SDL_Renderer* renderer_;
    sdl::SceneRenderer scene_;
    const sdl::Viewport vp_ = sdl::letterbox(kW, kH);
    std::vector<std::uint32_t> kept_ = std::vector<std::uint32_t>(kW * kH), whole_ = kept_;
    int partial_ = 0, drawn_ = 0;
};

class KeptFrame : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("kept", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
        renderer_ = window_ ? SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        SDL_RendererInfo info{};
        if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE))
            GTEST_SKIP() << "no accelerated renderer";
    }
    void TearDown() override {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// Boxes that jump tens of pixels a frame, an opaque one over a text (what it hides changes), a
// translucent rounded one, and a text that changes: each must leave nothing of where it was.
TEST_F(KeptFrame, MovingBoxesAndChangingTextsLeaveNothingBehind) {
    using namespace platform;
    SceneObject root("Root");
    root.image.emplace();
    root.image->color = {0.93f, 0.9f, 0.84f, 1};
    auto& words = test_support::place(root.add_child("Words"), 100, 300, 880, 200);
    words.label.emplace();
    words.label->text = "Kept frames";
    words.label->font_size = 90;
    words.label->color = {0.1f, 0.1f, 0.2f, 1};
    auto& count = test_support::place(root.add_child("Count"), 100, 1400, 400, 150);
    count.label.emplace();
    count.label->font_size = 80;
    count.label->color = {0.6f, 0.1f, 0.1f, 1};
    auto& opaque = test_support::place(root.add_child("Opaque"), 0, 0, 240, 240);
    opaque.image.emplace();
    opaque.image->color = {0.1f, 0.3f, 0.6f, 1};
    auto& glass = test_support::place(root.add_child("Glass"), 900, 900, 260, 180);
    glass.image.emplace();
    glass.image->color = {0.9f, 0.5f, 0.1f, 0.5f};
    glass.image->corner_radius = 40;

    KeptAgainstWhole check(renderer_, Assets(GEOQUIZ_SOURCE_ASSETS));
    for (int i = 0; i < 40; ++i) {
        opaque.rect.anchored_position = {30.5f + 23.25f * i, -200 - 37.75f * i};
        glass.rect.anchored_position = {900 - 41.5f * i, -900};
        count.label->text = std::to_string(i / 5);
        compute_layout(root);
        if (!check.frame(root, "frame " + std::to_string(i))) break;
    }
    // The first frame, the one that makes the atlas and any after an entry left the caches draw it all.
    EXPECT_GE(check.partial(), check.drawn() / 2) << "a box that moves redraws where it was and is";
}

// The game's own screens: the title's pulses, then the parts list sliding in and a part's levels
// panel after it.
TEST_F(KeptFrame, TheGamesMovingScreensAreDrawnAsWhole) {
    platform::MemoryStore store;
    store.set("Policy", 1);
    store.set("HintClick", 1);
    testing_game::Game game(store);
    KeptAgainstWhole check(renderer_, game.assets());
    // The first frames draw without the atlas, which the second makes: the frames compared are
    // those after.
    for (int i = 0; i < 10; ++i) {
        game.engine().frame();
        check.frame(game.engine().root(), "start");
    }
    auto stretch = [&](const char* what, int frames) {
        for (int i = 0; i < frames; ++i) {
            game.engine().frame();
            if (!check.frame(game.engine().root(), std::string(what) + " frame " + std::to_string(i))) return;
        }
    };
    stretch("title", 60);
    game.decor().ClickOnStartButton();
    stretch("parts list", 50);
    game.decor().ClickOnPart(1);
    stretch("levels panel", 50);
    EXPECT_GT(check.partial(), 50) << "the title's pulses alone change; their frames redraw a part";
}

}  // namespace
