// Renders small scenes through the SDL back end and checks pixels; also the window's input mapping and audio.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/engine/backend.h"
#include "platform/engine/memory.h"
#include "platform/sdl/direct_draw.h"
#include "platform/sdl/png_writer.h"
#include "platform/sdl/round_threads.h"
#include "platform/sdl/scene_renderer.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

struct Rgb {
    int r, g, b;
};

using test_support::place;

Image colour_box(Color c, float radius = 0) {
    Image img;
    img.color = c;
    img.corner_radius = radius;
    return img;
}

Image sprite_image(std::string path, Color tint = {}, bool preserve_aspect = false) {
    Image img;
    img.sprite = std::move(path);
    img.color = tint;
    img.preserve_aspect = preserve_aspect;
    return img;
}

Label label(std::string text, float size, Color color, HAlign align = HAlign::Centre, VAlign valign = VAlign::Middle) {
    Label l;
    l.text = std::move(text);
    l.font_size = size;
    l.color = color;
    l.align = align;
    l.valign = valign;
    return l;
}

AudioSource source(std::string clip, bool loop) {
    AudioSource a;
    a.clip = std::move(clip);
    a.loop = loop;
    return a;
}

class Png {
public:
    explicit Png(const fs::path& p) {
        SDL_Surface* loaded = IMG_Load(p.string().c_str());
        if (loaded) {
            s_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Png() { SDL_FreeSurface(s_); }
    bool ok() const { return s_ != nullptr; }
    int w() const { return s_->w; }
    int h() const { return s_->h; }
    Rgb at(float x, float y) const {
        auto px = static_cast<const std::uint32_t*>(s_->pixels)[static_cast<int>(y) * (s_->pitch / 4) + static_cast<int>(x)];
        Uint8 r, g, b;
        SDL_GetRGB(px, s_->format, &r, &g, &b);
        return {r, g, b};
    }

private:
    SDL_Surface* s_ = nullptr;
};

void expect_near(Rgb got, Rgb want, int tol, const char* what) {
    EXPECT_LE(std::abs(got.r - want.r), tol) << what << ": r " << got.r << " vs " << want.r;
    EXPECT_LE(std::abs(got.g - want.g), tol) << what << ": g " << got.g << " vs " << want.g;
    EXPECT_LE(std::abs(got.b - want.b), tol) << what << ": b " << got.b << " vs " << want.b;
}

// A scratch folder with the game's fonts and a 2x2 green sprite, removed afterwards.
// Draws `root` on a graphics card's renderer, if the machine has one. A function of its own, so
// the leak suppression can name it: the card's GL drivers keep what they load.
// With `frames`, the same renderer draws that many frames, calling `after` with each one's pixels.
bool draw_with_graphics_card(const SceneObject& root, const Assets& assets, std::vector<std::uint32_t>& pixels,
                             std::string& card, std::string& skip, int frames = 1,
                             const std::function<void(int, const std::vector<std::uint32_t>&)>& after = {},
                             const std::function<sdl::Viewport(int)>& viewport = {}) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        skip = std::string("no video: ") + SDL_GetError();
        return false;
    }
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 1080, 1920, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    if (renderer) SDL_GetRendererInfo(renderer, &info);
    if (!renderer || (info.flags & SDL_RENDERER_SOFTWARE)) {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        skip = "no accelerated renderer";
        return false;
    }
    pixels.assign(1080 * 1920, 0);
    bool read = false;
    {
        sdl::SceneRenderer scene(renderer, assets);
        for (int i = 0; i < frames; ++i) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            scene.draw(root, viewport ? viewport(i) : sdl::Viewport{});
            read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 1080 * 4) == 0;
            if (!read) break;
            if (after) after(i, pixels);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    card = info.name ? info.name : "card";
    if (!read) skip = "cannot read the card's pixels";
    return read;
}

// A software renderer drawing into a canvas of its own, as the window draws without a graphics card.
struct SoftwareCanvas {
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface;
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer;
    SoftwareCanvas(int w, int h)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr, SDL_DestroyRenderer) {}
    std::uint32_t rgb(int x, int y) const {
        return static_cast<const std::uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x] & 0xFFFFFF;
    }
};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "assets/fonts");
        fs::create_directories(dir_ / "assets/ui");
        for (auto f : {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"})
            fs::copy_file(fs::path(GEOQUIZ_SOURCE_ASSETS) / "fonts" / f, dir_ / "assets/fonts" / f);
        SDL_Surface* dot = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(dot, nullptr, SDL_MapRGBA(dot->format, 0, 255, 0, 255));
        ASSERT_EQ(IMG_SavePNG(dot, (dir_ / "assets/ui/dot.png").string().c_str()), 0);
        SDL_FreeSurface(dot);
    }

    Assets assets() const { return Assets(dir_ / "assets"); }
    // A picture with colour and alpha ramps, a clear corner and a hard edge, or the same opaque.
    void write_picture(const char* name, int w, int h, bool alpha) const {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Uint8 a = !alpha ? 255 : (x < 4 && y < 4) ? 0 : static_cast<Uint8>(255 * (x + y) / (w + h - 2));
                Uint8 r = static_cast<Uint8>(255 * x / (w - 1)), g = static_cast<Uint8>(x > w / 2 ? 220 : 30),
                      b = static_cast<Uint8>(255 * y / (h - 1));
                static_cast<std::uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, r, g, b, a);
            }
        ASSERT_EQ(IMG_SavePNG(s, (dir_ / "assets" / name).string().c_str()), 0);
        SDL_FreeSurface(s);
    }
    // A picture of one colour in the assets' ui folder.
    void save_picture(const std::string& name, int w, int h, std::uint32_t rgb) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(s, nullptr, rgb | 0xFF000000u);
        ASSERT_EQ(IMG_SavePNG(s, (dir_ / "assets/ui" / (name + ".png")).string().c_str()), 0);
        SDL_FreeSurface(s);
    }
    fs::path out() const { return dir_ / "out.png"; }

    test_support::ScratchDir scratch_{"render"};
    fs::path dir_ = scratch_.path();
};

constexpr Rgb kBackground{26, 51, 102};

TEST_F(RenderTest, DrawsBoxesSpritesTextAndClips) {
    SceneObject root("Root");
    root.image = colour_box({26 / 255.f, 51 / 255.f, 102 / 255.f, 1});

    auto& title = place(root.add_child("Title"), 90, 100, 900, 200);
    title.label = label("Столицы мира", 90, {1, 1, 1, 1});
    title.label->bold = true;

    auto& rounded = place(root.add_child("Rounded"), 100, 400, 300, 300);
    rounded.image = colour_box({1, 0, 0, 1}, 80);

    auto& sprite = place(root.add_child("Sprite"), 500, 400, 300, 100);
    sprite.image = sprite_image("ui/dot.png", {}, true);

    auto& faded = place(root.add_child("Faded"), 500, 600, 200, 200);
    faded.image = sprite_image("ui/dot.png", {1, 1, 1, 0.5f});

    auto& rounded_sprite = place(root.add_child("RoundedSprite"), 820, 400, 200, 150);
    rounded_sprite.image = sprite_image("ui/dot.png", {1, 1, 1, 0.5f});
    rounded_sprite.image->corner_radius = 40;

    auto& missing = place(root.add_child("Missing"), 800, 600, 100, 100);
    missing.image = sprite_image("ui/nope.png");

    auto& view = place(root.add_child("Scroll"), 100, 900, 400, 400);
    view.scroll = ScrollView{};
    auto& content = place(view.add_child("Content"), 0, -100, 400, 1200);
    content.image = colour_box({1, 1, 0, 1});
    view.scroll->content = &content;

    // None of these may leave a mark.
    auto& hidden = place(root.add_child("Hidden"), 600, 900, 300, 300);
    hidden.set_active(false);
    place(hidden.add_child("Inside"), 0, 0, 300, 300).image = colour_box({0, 1, 1, 1});
    auto& negative = place(root.add_child("Negative"), 600, 1300, -200, 200);
    negative.image = colour_box({0, 1, 1, 1});
    auto& shrunk = place(root.add_child("Shrunk"), 600, 1600, 200, 200);
    shrunk.scale = 0;
    shrunk.image = colour_box({0, 1, 1, 1});

    compute_layout(root);
    std::string error;
    ASSERT_TRUE(render_png(root, assets(), out(), error)) << error;
    Png png(out());
    ASSERT_TRUE(png.ok());
    ASSERT_EQ(png.w(), 1080);
    ASSERT_EQ(png.h(), 1920);

    // The title: plenty of light pixels with anti-aliased shades, inside its box and horizontally centred.
    std::set<int> shades;
    int lit = 0, lit_left = 0, lit_right = 0;
    for (int y = 100; y < 300; ++y)
        for (int x = 90; x < 990; ++x) {
            Rgb p = png.at(x, y);
            if (p.r > kBackground.r + 20) {
                ++lit;
                (x < 540 ? lit_left : lit_right)++;
            }
            shades.insert(p.r);
        }
    EXPECT_GT(lit, 2000);
    EXPECT_GT(shades.size(), 20u);
    EXPECT_NEAR(lit_left, lit_right, lit * 0.2);
    for (int x = 0; x < 1080; x += 7) expect_near(png.at(x, 50), kBackground, 0, "above the title");

    struct Probe {
        const char* what;
        float x, y;
        Rgb want;
        int tol;
    };
    const Probe probes[] = {
        {"canvas", 1000, 1850, kBackground, 0},
        {"rounded box centre", 250, 550, {255, 0, 0}, 0},
        {"rounded box straight edge", 102, 550, {255, 0, 0}, 0},
        {"rounded box cut corner", 104, 404, kBackground, 0},
        {"sprite centre", 650, 450, {0, 255, 0}, 0},
        {"sprite letterbox margin", 520, 450, kBackground, 0},
        {"half-transparent sprite", 600, 700, {13, 153, 51}, 4},
        {"rounded half-transparent sprite", 920, 475, {13, 153, 51}, 4},
        {"rounded sprite cut corner", 823, 403, kBackground, 0},
        {"missing sprite", 850, 650, {255, 0, 255}, 0},
        {"scroll content in view", 300, 910, {255, 255, 0}, 0},
        {"scroll content above view", 300, 880, kBackground, 0},
        {"scroll content below view", 300, 1320, kBackground, 0},
        {"child of inactive parent", 750, 1050, kBackground, 0},
        {"negative size", 550, 1400, kBackground, 0},
        {"negative size, mirrored", 650, 1400, kBackground, 0},
        {"zero scale", 600, 1600, kBackground, 0},
    };
    for (auto& p : probes) expect_near(png.at(p.x, p.y), p.want, p.tol, p.what);
}

TEST_F(RenderTest, AlignsWrapsAndTintsText) {
    SceneObject root("Root");
    root.image = colour_box({0, 0, 0, 1});
    auto& left = place(root.add_child("Left"), 0, 0, 1080, 200);
    left.label = label("Left", 80, {1, 1, 1, 0.5f}, HAlign::Left, VAlign::Top);
    auto& wrapped = place(root.add_child("Wrapped"), 0, 400, 300, 1000);
    wrapped.label = label("one two three four five six", 60, {1, 1, 1, 1});

    compute_layout(root);
    std::string error;
    ASSERT_TRUE(render_png(root, assets(), out(), error)) << error;
    Png png(out());
    ASSERT_TRUE(png.ok());

    auto lit_extent = [&](int x0, int y0, int x1, int y1) {
        Box e{1e9f, 1e9f, -1e9f, -1e9f};  // min x, min y, max x, max y
        int brightest = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Rgb p = png.at(x, y);
                brightest = std::max(brightest, p.g);
                if (p.g < 40) continue;
                e = {std::min(e.x, float(x)), std::min(e.y, float(y)), std::max(e.w, float(x)), std::max(e.h, float(y))};
            }
        return std::make_pair(e, brightest);
    };
    auto [l, l_peak] = lit_extent(0, 0, 1080, 200);
    EXPECT_LT(l.x, 40);
    EXPECT_LT(l.w, 300);
    EXPECT_LT(l.y, 60);
    EXPECT_NEAR(l_peak, 128, 6) << "half alpha over black";

    auto [w, w_peak] = lit_extent(0, 300, 1080, 1500);
    EXPECT_EQ(w_peak, 255);
    EXPECT_LE(w.w, 310) << "wrapped within its 300 wide box";
    EXPECT_GT(w.h - w.y, 3 * 60) << "several lines";
    EXPECT_NEAR((w.y + w.h) / 2, 900, 30) << "vertically centred";
}

// Rounded boxes are drawn in pieces; a translucent one shows any piece drawn twice or left out.
// Software drawing and a graphics card's renderer (when there is one) take different paths.
TEST_F(RenderTest, TranslucentRoundedBoxesBlendEveryPixelOnce) {
    SceneObject root("Root");
    root.image = colour_box({0, 0, 0, 1});
    struct Shape {
        float x, y, w, h, radius;
    };
    // A whole disc as large as a glow, a pill, a box off the pixel grid with small corners, a
    // badge's disc on the grid and one off it (a pixel narrower than its disc both ways), and an
    // upright pill a pixel narrower than its ends.
    const Shape shapes[] = {{40, 40, 1000, 1000, 500},     {100, 1200, 600, 120, 60}, {100.5f, 1450.25f, 500, 300, 12},
                            {800, 1200, 80, 80, 40},       {700.5f, 1100.5f, 40, 40, 20},
                            {900.5f, 1300, 50, 200, 25}};
    for (auto& s : shapes) {
        auto& o = place(root.add_child("Shape"), s.x, s.y, s.w, s.h);
        o.image = colour_box({1, 1, 1, 0.5f}, s.radius);
    }
    compute_layout(root);

    // Signed distance from a pixel centre to the rounded outline (negative inside).
    auto distance = [](const Shape& s, float px, float py) {
        float r = s.radius;
        float qx = std::abs(px - (s.x + s.w / 2)) - (s.w / 2 - r), qy = std::abs(py - (s.y + s.h / 2)) - (s.h / 2 - r);
        return std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
    };
    auto check = [&](const char* how, auto&& red_at) {
        for (auto& s : shapes) {
            int wrong = 0;
            for (int y = int(s.y) - 3; y < int(s.y + s.h) + 3; ++y)
                for (int x = int(s.x) - 3; x < int(s.x + s.w) + 3; ++x) {
                    float d = distance(s, x + 0.5f, y + 0.5f);
                    if (std::abs(d) < 1.5f) continue;  // the antialiased rim
                    int want = d < 0 ? 128 : 0, got = red_at(x, y);
                    if (std::abs(got - want) > 2 && ++wrong <= 5)
                        ADD_FAILURE() << how << ", shape at " << s.x << "," << s.y << ": pixel " << x << "," << y
                                      << " is " << got << ", not " << want;
                }
            EXPECT_EQ(wrong, 0) << how << ", shape at " << s.x << "," << s.y;
        }
    };

    std::string error;
    ASSERT_TRUE(render_png(root, assets(), out(), error)) << error;
    Png png(out());
    ASSERT_TRUE(png.ok());
    check("software", [&](int x, int y) { return png.at(x, y).r; });

    std::vector<std::uint32_t> pixels;
    std::string card, skip;
    // The first frame draws its corners from masks of their own, the second from the atlas.
    auto after = [&](int frame, const std::vector<std::uint32_t>& px) {
        auto card_red = [&](int x, int y) { return int((px[y * 1080 + x] >> 16) & 255); };
        std::string how = "graphics card, frame " + std::to_string(frame + 1);
        check(how.c_str(), card_red);
        // The rims too: the card draws each pixel as the software canvas does.
        for (auto& s : shapes) {
            int wrong = 0;
            for (int y = int(s.y) - 2; y < int(s.y + s.h) + 2; ++y)
                for (int x = int(s.x) - 2; x < int(s.x + s.w) + 2; ++x)
                    if (std::abs(card_red(x, y) - png.at(x, y).r) > 2 && ++wrong <= 5)
                        ADD_FAILURE() << how << ", shape at " << s.x << "," << s.y << ": pixel " << x << "," << y
                                      << " is " << card_red(x, y) << ", " << png.at(x, y).r << " in software";
            EXPECT_EQ(wrong, 0) << how << ", shape at " << s.x << "," << s.y;
        }
    };
    if (!draw_with_graphics_card(root, assets(), pixels, card, skip, 2, after)) GTEST_SKIP() << skip;
}

// Draws `root` on a w x h software canvas: straight into its pixels, or (the reference) all
// through SDL's own drawing.
std::vector<std::uint32_t> draw_software(const SceneObject& root, const Assets& assets, int w, int h, bool direct) {
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> canvas(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer(SDL_CreateSoftwareRenderer(canvas.get()),
                                                                           SDL_DestroyRenderer);
    std::vector<std::uint32_t> px;
    {
        sdl::SceneRenderer scene(renderer.get(), assets, direct ? canvas.get() : nullptr);
        scene.clear({40, 10, 90, 255});
        scene.draw(root, sdl::Viewport{});
        SDL_RenderFlush(renderer.get());
    }
    for (int y = 0; y < canvas->h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(canvas->pixels) + y * canvas->pitch);
        px.insert(px.end(), row, row + canvas->w);
    }
    return px;
}

// The direct drawing of `root` beside SDL's, channel by channel, within `tolerance`.
void expect_direct_matches_sdl(const SceneObject& root, const Assets& assets, int w, int h, int tolerance) {
    auto sdl_px = draw_software(root, assets, w, h, false), direct_px = draw_software(root, assets, w, h, true);
    ASSERT_EQ(sdl_px.size(), direct_px.size());
    int wrong = 0;
    for (std::size_t i = 0; i < sdl_px.size(); ++i)
        for (int shift : {0, 8, 16}) {
            int a = (sdl_px[i] >> shift) & 255, b = (direct_px[i] >> shift) & 255;
            if (std::abs(a - b) > tolerance && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << i % w << "," << i / w << " channel " << shift << ": SDL " << a << ", direct " << b;
        }
    EXPECT_EQ(wrong, 0);
}

// Software canvases are filled straight into their pixels; SDL's own drawing is the reference,
// rims, clips and one-colour pictures included. The canvas-wide clear and fills are shared out
// by rows.
TEST_F(RenderTest, DirectFillsMatchSdlDrawing) {
    SceneObject root("Root");
    root.image = colour_box({0.2f, 0.3f, 0.4f, 0.6f});
    struct Shape {
        float x, y, w, h, radius, alpha;
    };
    const Shape shapes[] = {{10, 10, 300, 300, 150, 0.1f},    {20.5f, 330.25f, 250.5f, 90.75f, 30, 0.6f},
                            {300, 20, 40, 31, 0, 0.5f}, {-50, 450, 200, 100, 40, 1},
                            {280, 420, 90, 200, 300, 0.8f},   {5.5f, 600.5f, 3, 3, 1, 0.7f},
                            {-10.5f, -10.5f, 420.25f, 720.75f, 60, 0.35f}};
    for (auto& s : shapes) place(root.add_child("Shape"), s.x, s.y, s.w, s.h).image = colour_box({1, 0.5f, 0.25f, s.alpha}, s.radius);
    // Clipped by a scroll view, and a stretched one-colour picture over part of everything.
    auto& view = place(root.add_child("View"), 150, 150, 120, 120);
    view.scroll = ScrollView{};
    place(view.add_child("Inside"), -30, -30, 200, 200).image = colour_box({0, 1, 0, 0.5f}, 50);
    place(root.add_child("Dim"), 0, 500, 400, 140).image = sprite_image("ui/dot.png", {1, 1, 1, 0.4f});
    // Opaque boxes over parts of all that, rounded and not, overlapping: what they cover is left
    // out of the fills before them and of the clear, which must not show.
    place(root.add_child("Panel"), 40.5f, 60.25f, 230, 380).image = colour_box({0.9f, 0.9f, 0.8f, 1}, 28);
    place(root.add_child("Card"), 120, 380, 250, 200).image = colour_box({0.1f, 0.2f, 0.9f, 1});
    compute_layout(root);
    expect_direct_matches_sdl(root, assets(), 400, 700, 3);
}

// Text is blended straight from its coverage, pictures filtered as SDL's linear scaling filters
// them: tinted, translucent, scaled both ways, cut by the canvas's edges and by a clip.
TEST_F(RenderTest, DirectTextAndPicturesMatchSdlDrawing) {
    write_picture("ui/ramp.png", 37, 23, true);
    write_picture("ui/photo.png", 50, 40, false);

    SceneObject root("Root");
    root.image = colour_box({0.2f, 0.3f, 0.4f, 1});
    struct Picture {
        float x, y, w, h;
        const char* sprite;
        Color tint;
    };
    const Picture pictures[] = {
        {10, 10, 150, 93, "ui/ramp.png", {1, 1, 1, 1}},           // enlarged
        {170, 10, 20, 12, "ui/ramp.png", {1, 1, 1, 1}},           // reduced
        {200, 10, 37, 23, "ui/ramp.png", {1, 1, 1, 1}},           // pixel for pixel
        {10, 120, 111, 69, "ui/ramp.png", {1, 0.5f, 0.25f, 0.6f}},  // tinted and translucent
        {-30, -10, 100, 60, "ui/ramp.png", {1, 1, 1, 1}},         // off the top left
        {330, 650, 100, 80, "ui/ramp.png", {0.5f, 1, 1, 1}},      // off the bottom right
        {20.6f, 210.3f, 77.7f, 45.2f, "ui/ramp.png", {1, 1, 1, 1}},  // between pixels
        {150, 120, 200, 160, "ui/photo.png", {1, 1, 1, 1}},       // opaque, large enough to be shared out
        {250, 40, 60, 45, "ui/photo.png", {1, 1, 1, 0.5f}},
    };
    for (auto& p : pictures) place(root.add_child("Picture"), p.x, p.y, p.w, p.h).image = sprite_image(p.sprite, p.tint);

    struct Text {
        float x, y, w, h, size;
        Color colour;
        HAlign align;
    };
    const Text texts[] = {
        {0, 300, 400, 80, 48, {1, 1, 1, 1}, HAlign::Centre},
        {0, 370, 400, 50, 30, {0.9f, 0.3f, 0.1f, 1}, HAlign::Right},
        {0, 420, 400, 50, 36, {0.2f, 0.8f, 0.4f, 0.5f}, HAlign::Left},
        {-120, 470, 300, 60, 40, {1, 1, 0.5f, 0.8f}, HAlign::Left},  // off the left edge
        {0, 675, 400, 60, 44, {1, 1, 1, 1}, HAlign::Centre},          // off the bottom
    };
    for (auto& t : texts) place(root.add_child("Text"), t.x, t.y, t.w, t.h).label = label("GeoQuiz, Qy 123", t.size, t.colour, t.align);
    // A paragraph large enough to be shared out by rows.
    auto& paragraph = place(root.add_child("Paragraph"), 0, 520, 400, 150);
    paragraph.label = label("one two three four five six seven", 64, {0.95f, 0.9f, 0.8f, 0.9f});
    paragraph.label->wrap = true;

    // Text cut by a scroll view's clip.
    auto& view = place(root.add_child("View"), 240, 200, 120, 90);
    view.scroll = ScrollView{};
    place(view.add_child("Text"), -40, -10, 260, 60).label = label("Clipped text", 40, {1, 1, 1, 1});
    compute_layout(root);
    // SDL cuts at each of its steps (tint, alpha, blend) where the direct drawing rounds once.
    expect_direct_matches_sdl(root, assets(), 400, 700, 4);
}

// SDL scales a clipped picture from the part of it the clip leaves, so the picture shifts by a
// fraction of a pixel with the clip; the direct drawing shows the same pixels as unclipped.
TEST_F(RenderTest, AClipCutsAPictureWithoutMovingIt) {
    write_picture("ui/ramp.png", 37, 23, true);
    auto scene = [](bool clipped) {
        auto root = std::make_unique<SceneObject>("Root");
        root->image = colour_box({0.2f, 0.3f, 0.4f, 1});
        SceneObject* parent = root.get();
        if (clipped) {
            parent = &place(root->add_child("View"), 40, 20, 120, 90);
            parent->scroll = ScrollView{};
        }
        place(parent->add_child("Picture"), clipped ? -20 : 20, clipped ? 30 : 50, 150, 100).image = sprite_image("ui/ramp.png");
        compute_layout(*root);
        return root;
    };
    auto whole = draw_software(*scene(false), assets(), 200, 200, false);
    auto cut = draw_software(*scene(true), assets(), 200, 200, true);
    const std::uint32_t background = whole[0];
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 40 && x < 160 && y >= 20 && y < 110;
            const std::uint32_t want = inside ? whole[y * 200 + x] : background, got = cut[y * 200 + x];
            for (int shift : {0, 8, 16})
                if (std::abs(int((want >> shift) & 255) - int((got >> shift) & 255)) > 3 && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside") << " the clip";
        }
    EXPECT_EQ(wrong, 0);
}

// On a graphics card text and icons share one texture. Long play fills it many times over: what
// was not used lately makes room, and everything shown is always drawn.
TEST_F(RenderTest, TheSharedTextureMakesRoomAndDrawsEverythingShown) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect left{0, 0, 32, 64};
    SDL_FillRect(icon, nullptr, SDL_MapRGBA(icon->format, 0, 0, 255, 255));
    SDL_FillRect(icon, &left, SDL_MapRGBA(icon->format, 255, 0, 0, 255));
    ASSERT_EQ(IMG_SavePNG(icon, (dir_ / "assets/ui/icon.png").string().c_str()), 0);
    SDL_FreeSurface(icon);

    SceneObject root("Root");
    auto& shown = place(root.add_child("Icon"), 0, 0, 256, 256);
    shown.image = sprite_image("ui/icon.png");
    auto& text = place(root.add_child("Text"), 0, 400, 500, 300);
    text.label = label("", 100, {1, 1, 1, 1});
    text.label->wrap = true;
    auto& box = place(root.add_child("Box"), 0, 1000, 500, 500);
    box.image = colour_box({0, 1, 0, 1}, 100);
    compute_layout(root);
    // Each text nearly 500 x 500 pixels, the most the shared texture takes: some sixteen fill it.
    const int frames = 40;
    auto words = [](int i) { return "Text " + std::to_string(i) + " in four lines of words"; };
    text.label->text = words(0);
    std::vector<std::uint32_t> pixels;
    std::string card, skip;
    int missing = 0;
    auto after = [&](int i, const std::vector<std::uint32_t>& px) {
        auto at = [&](int x, int y) { return px[y * 1080 + x] & 0xFFFFFF; };
        int lit = 0;
        for (int y = 300; y < 800; y += 4)
            for (int x = 0; x < 500; x += 4) lit += (at(x, y) & 0xFF) > 128;
        if ((lit < 50 || at(64, 128) != 0xFF0000u || at(192, 128) != 0x0000FFu || at(250, 1250) != 0x00FF00u) && ++missing <= 3)
            ADD_FAILURE() << "frame " << i << ": text pixels " << lit << ", icon " << std::hex << at(64, 128) << " "
                          << at(192, 128) << ", box " << at(250, 1250);
        text.label->text = words(i + 1);
    };
    if (!draw_with_graphics_card(root, assets(), pixels, card, skip, frames, after)) GTEST_SKIP() << skip;
    EXPECT_EQ(missing, 0) << card;
}

// A graphics card gets its textures in its own channel order: a picture too big for the shared
// texture, one on it, and a text too big for it all keep their colours.
TEST_F(RenderTest, PicturesAndTextKeepTheirColoursOnAGraphicsCard) {
    for (int side : {64, 400}) {
        SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Rect left{0, 0, side / 2, side};
        SDL_FillRect(p, nullptr, SDL_MapRGBA(p->format, 0, 0, 255, 255));
        SDL_FillRect(p, &left, SDL_MapRGBA(p->format, 255, 0, 0, 255));
        ASSERT_EQ(IMG_SavePNG(p, (dir_ / ("assets/ui/two" + std::to_string(side) + ".png")).string().c_str()), 0);
        SDL_FreeSurface(p);
    }
    SceneObject root("Root");
    place(root.add_child("Small"), 0, 0, 256, 256).image = sprite_image("ui/two64.png");
    place(root.add_child("Big"), 0, 300, 400, 400).image = sprite_image("ui/two400.png");
    auto& text = place(root.add_child("Text"), 0, 800, 1080, 700);
    text.label = label("MM", 400, {1, 1, 0, 1});
    compute_layout(root);
    std::vector<std::uint32_t> pixels;
    std::string card, skip;
    int wrong = 0;
    auto after = [&](int i, const std::vector<std::uint32_t>& px) {
        if (i < 9) return;  // the big picture may still be on its way up, a band a frame
        auto at = [&](int x, int y) { return px[y * 1080 + x] & 0xFFFFFF; };
        int yellow = 0;
        for (int y = 800; y < 1500; y += 8)
            for (int x = 0; x < 1080; x += 8) yellow += at(x, y) == 0xFFFF00u;
        for (auto [x, y, want] : {std::tuple{64, 128, 0xFF0000u}, {192, 128, 0x0000FFu}, {100, 500, 0xFF0000u}, {300, 500, 0x0000FFu}})
            if (at(x, y) != want && ++wrong <= 4)
                ADD_FAILURE() << "frame " << i << ": " << x << "," << y << " is " << std::hex << at(x, y) << ", not " << want;
        if (yellow < 100 && ++wrong <= 4) ADD_FAILURE() << "frame " << i << ": " << yellow << " yellow text pixels";
    };
    if (!draw_with_graphics_card(root, assets(), pixels, card, skip, 10, after)) GTEST_SKIP() << skip;
    EXPECT_EQ(wrong, 0) << card;
}

// Halving keeps each colour where its coverage is: clear pixels lend none to their neighbours.
TEST(PictureShrink, BlocksAreAveragedByCoverage) {
    struct Case {
        const char* what;
        Uint32 format;
        std::vector<std::uint32_t> in;  // in the format's own order, w x 2
        int w;
        std::vector<std::array<int, 4>> want;  // r, g, b, a of each pixel of the one row out
    };
    auto rgba = [](int r, int g, int b, int a) { return std::uint32_t(a) << 24 | r << 16 | g << 8 | b; };
    const Case cases[] = {
        {"beside a clear pixel of another colour", SDL_PIXELFORMAT_ARGB8888,
         {rgba(255, 0, 0, 255), rgba(0, 255, 0, 0), rgba(255, 0, 0, 255), rgba(0, 255, 0, 0)}, 2, {{255, 0, 0, 128}}},
        {"half covered both", SDL_PIXELFORMAT_ARGB8888,
         {rgba(255, 0, 0, 255), rgba(0, 0, 255, 85), rgba(255, 0, 0, 255), rgba(0, 0, 255, 85)}, 2, {{191, 0, 64, 170}}},
        {"opaque, an odd width: the last block is one column", SDL_PIXELFORMAT_RGB888,
         {rgba(255, 0, 0, 0), rgba(0, 0, 255, 0), rgba(10, 20, 30, 0), rgba(255, 0, 0, 0), rgba(0, 0, 255, 0),
          rgba(10, 20, 30, 0)},
         3, {{128, 0, 128, 255}, {10, 20, 30, 255}}},
    };
    for (const Case& c : cases) {
        SDL_Surface* in = SDL_CreateRGBSurfaceWithFormat(0, c.w, 2, 32, c.format);
        for (int i = 0; i < c.w * 2; ++i)
            static_cast<std::uint32_t*>(in->pixels)[(i / c.w) * (in->pitch / 4) + i % c.w] = c.in[i];
        sdl::SurfacePtr out = sdl::shrink_surface(*in, 2);
        SDL_FreeSurface(in);
        ASSERT_TRUE(out) << c.what;
        ASSERT_EQ(out->w, static_cast<int>(c.want.size())) << c.what;
        ASSERT_EQ(out->h, 1) << c.what;
        for (int x = 0; x < out->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(static_cast<std::uint32_t*>(out->pixels)[x], out->format, &r, &g, &b, &a);
            EXPECT_EQ((std::array<int, 4>{r, g, b, a}), c.want[x]) << c.what << ", pixel " << x;
        }
    }
}

// In a window a quarter of the canvas's size a picture is drawn from a copy made that much smaller,
// every texel counted, where a card scaling it down itself would skip three columns in four; the
// picture is made whole again when the output grows.
TEST_F(RenderTest, PicturesForASmallOutputAreMadeSmallerAndWholeAgainWhenItGrows) {
    // Columns red, blue, blue, blue over and over: their mean is a bluish purple.
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, 400, 400, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            static_cast<std::uint32_t*>(p->pixels)[y * (p->pitch / 4) + x] = x % 4 == 0 ? 0xFFFF0000u : 0xFF0000FFu;
    ASSERT_EQ(IMG_SavePNG(p, (dir_ / "assets/ui/stripes.png").string().c_str()), 0);
    SDL_FreeSurface(p);
    SceneObject root("Root");
    place(root.add_child("Stripes"), 0, 0, 400, 400).image = sprite_image("ui/stripes.png");
    compute_layout(root);
    std::vector<std::uint32_t> pixels;
    std::string card, skip;
    int small_ok = 0, whole_ok = 0;
    auto after = [&](int i, const std::vector<std::uint32_t>& px) {
        auto at = [&](int x, int y) { return px[y * 1080 + x]; };
        if (i >= 4 && i < 8) {  // at a quarter: 100 x 100 pixels, each the mean of a 4 x 4 block
            int purple = 0;
            for (int x = 10; x < 90; ++x) {
                Uint8 r = (at(x, 50) >> 16) & 255, b = at(x, 50) & 255;
                purple += std::abs(r - 64) <= 12 && std::abs(b - 191) <= 12;
            }
            small_ok += purple == 80;
        }
        if (i >= 14) {  // whole again: one red column in four
            int red = 0;
            for (int x = 100; x < 300; ++x) red += (at(x, 200) & 0xFFFFFF) == 0xFF0000u;
            whole_ok += red == 50;
        }
    };
    auto vp = [](int i) { return sdl::Viewport{i < 8 ? 0.25f : 1.f, 0, 0}; };
    if (!draw_with_graphics_card(root, assets(), pixels, card, skip, 16, after, vp)) GTEST_SKIP() << skip;
    EXPECT_EQ(small_ok, 4) << card;
    EXPECT_EQ(whole_ok, 2) << card;
}

// The picture cache: decodes what the scene names before it is shown, forgets what nothing names,
// and stays within its memory bound however many pictures pass through.
TEST_F(RenderTest, PictureCacheDecodesAheadEvictsAndStaysBounded) {
    // Pictures of 16 MiB each once decoded (one colour, so the files stay small).
    const int kBig = 5;  // 80 MiB in all
    for (int i = 0; i < kBig; ++i) save_picture("big" + std::to_string(i), 4096, 1024, std::uint32_t(40 * i) << 16);
    SoftwareCanvas canvas(108, 192);
    ASSERT_TRUE(canvas.renderer);
    sdl::SceneRenderer scene(canvas.renderer.get(), assets());
    const sdl::Viewport vp{0.1f, 0, 0};

    SceneObject root("Root");
    auto& shown = place(root.add_child("Shown"), 0, 0, 500, 500);
    shown.image = sprite_image("ui/dot.png");
    auto& hidden = place(root.add_child("Hidden"), 500, 0, 500, 500);
    hidden.image = sprite_image("ui/big0.png");
    hidden.set_active(false);
    compute_layout(root);

    scene.draw(root, vp);
    EXPECT_EQ(scene.sprite_count(), 1u) << "only what was drawn is there at once";
    // In software a picture decoded ahead waits as pixels until it is drawn.
    for (int i = 0; i < 500 && scene.sprite_count() + scene.uploads_under_way() < 2; ++i) {
        SDL_Delay(2);
        scene.draw(root, vp);
    }
    ASSERT_EQ(scene.sprite_count() + scene.uploads_under_way(), 2u) << "the hidden object's picture was decoded ahead";
    EXPECT_EQ(scene.sprite_bytes(), 2u * 2 * 4 + 4096u * 1024 * 4);

    // Named by no object any more: gone after half a second of frames, while the shown one stays.
    hidden.image->sprite.clear();
    for (int i = 0; i < 200; ++i) scene.draw(root, vp);
    EXPECT_EQ(scene.sprite_count() + scene.uploads_under_way(), 1u);
    EXPECT_EQ(scene.sprite_bytes(), 2u * 2 * 4);

    // One big picture shown after another, each named by the same object: never over the bound.
    hidden.set_active(true);
    std::size_t most = 0;
    for (int i = 0; i < kBig; ++i) {
        hidden.image->sprite = "ui/big" + std::to_string(i) + ".png";
        scene.draw(root, vp);
        most = std::max(most, scene.sprite_bytes());
    }
    EXPECT_LE(most, std::size_t(64) << 20);
    EXPECT_GE(scene.sprite_count(), 2u) << "the last one drawn stays";
}

// Each object notes where the renderer keeps its picture and text; a note must never outlive the
// entry, follow a renamed picture, or pass from one renderer to another.
TEST_F(RenderTest, NotedPicturesAndTextsFollowNamesCachesAndRenderers) {
    save_picture("red", 8, 8, 0xFF0000);
    save_picture("blue", 8, 8, 0x0000FF);
    SoftwareCanvas a(100, 100), b(100, 100);
    sdl::SceneRenderer one(a.renderer.get(), assets()), two(b.renderer.get(), assets());
    SceneObject root("Root");
    auto& picture = place(root.add_child("Picture"), 0, 0, 1000, 1000);
    picture.image = sprite_image("ui/red.png");
    auto& caption = place(root.add_child("Caption"), 0, 0, 1000, 300);
    caption.label = Label{"Paris"};
    compute_layout(root);
    const sdl::Viewport vp{0.1f, 0, 0};
    auto draw = [&](sdl::SceneRenderer& scene, SoftwareCanvas& canvas) {
        for (int i = 0; i < 3; ++i) {  // the first finds it by name, the others by the note
            SDL_RenderClear(canvas.renderer.get());
            scene.draw(root, vp);
        }
        SDL_RenderFlush(canvas.renderer.get());
        return canvas.rgb(50, 80);
    };
    EXPECT_EQ(draw(one, a), 0xFF0000u);
    EXPECT_EQ(draw(two, b), 0xFF0000u) << "its own entry, not the first renderer's";
    picture.image->sprite = "ui/blue.png";  // renamed in place, as a level's flags are
    caption.label->text = "Lisbon";
    EXPECT_EQ(draw(one, a), 0x0000FFu);
    EXPECT_EQ(draw(two, b), 0x0000FFu);
    one.clear_caches();
    EXPECT_EQ(draw(one, a), 0x0000FFu) << "drawn again after the caches were emptied";
    EXPECT_EQ(one.text_count(), 1u) << "the text set again";
    EXPECT_EQ(draw(two, b), 0x0000FFu);
}

// A dropped picture's texture serves the next picture of its size, showing that picture's pixels;
// a few are kept, and not for long.
TEST_F(RenderTest, DroppedPicturesLeaveTheirTexturesToTheNextOfTheirSize) {
    const char* names[] = {"red", "green", "blue", "c3", "c4", "c5", "c6"};
    const Uint32 colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x303030, 0x404040, 0x505050, 0x606060};
    for (int i = 0; i < 7; ++i) save_picture(names[i], 300, 300, colours[i]);
    SoftwareCanvas canvas(100, 100);
    SDL_Renderer* renderer = canvas.renderer.get();
    sdl::SceneRenderer scene(renderer, assets());
    SceneObject root("Root");
    auto& picture = place(root.add_child("Picture"), 0, 0, 1000, 1000);
    compute_layout(root);
    const sdl::Viewport vp{0.1f, 0, 0};
    auto show = [&](const std::string& name, int frames) {
        picture.image = sprite_image("ui/" + name + ".png");
        for (int i = 0; i < frames; ++i) {
            SDL_RenderClear(renderer);
            scene.draw(root, vp);
        }
        SDL_RenderFlush(renderer);
        return canvas.rgb(50, 50);
    };
    show("red", 1);
    EXPECT_EQ(show("green", 40), 0x00FF00u);
    ASSERT_EQ(scene.spare_textures(), 1u) << "red's, once nothing named it";
    EXPECT_EQ(show("blue", 1), 0x0000FFu) << "drawn on red's texture";
    EXPECT_EQ(scene.spare_textures(), 0u);

    // Many dropped at once: only a few kept, and those only for a few seconds.
    for (int i = 3; i < 7; ++i) place(root.add_child(names[i]), 0, 0, 10, 10).image = sprite_image("ui/" + std::string(names[i]) + ".png");
    compute_layout(root);
    show("blue", 1);
    for (auto& child : root.children()) child->image->sprite.clear();
    for (int i = 0; i < 40; ++i) scene.draw(root, vp);
    EXPECT_EQ(scene.spare_textures(), 4u) << "of the six dropped";
    for (int i = 0; i < 200; ++i) scene.draw(root, vp);
    EXPECT_EQ(scene.spare_textures(), 0u);
}

// Freed blocks inside the heap go back to the system when asked (on a thread of its own).
TEST(Memory, FreeHeapPagesGoBackWhenAsked) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the C library's own heap only";
#else
    auto resident = [] {
        std::ifstream statm("/proc/self/statm");
        long pages = 0, res = 0;
        statm >> pages >> res;
        return res * sysconf(_SC_PAGESIZE);
    };
    // 32 MiB of blocks small enough for the heap; the last one, kept, holds the heap's top in place,
    // so freeing the others cannot shrink it.
    std::vector<char*> blocks;
    for (int i = 0; i < 32 * 1024; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(1024)));
        std::memset(blocks.back(), 1, 1024);
    }
    char* keep = blocks.back();
    blocks.pop_back();
    const long before = resident();
    for (char* b : blocks) std::free(b);
    platform::return_free_heap_pages();
    long after = resident();
    for (int i = 0; i < 300 && before - after < (16l << 20); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = resident();
    }
    std::free(keep);
    EXPECT_GE(before - after, 16l << 20) << "bytes back of 32 MiB freed";
#endif
}

// A hidden label marked "ahead" has its text made while hidden, one a frame; other hidden ones do not.
TEST_F(RenderTest, TextsMarkedAheadAreMadeWhileHidden) {
    SoftwareCanvas canvas(108, 192);
    sdl::SceneRenderer scene(canvas.renderer.get(), assets());
    SceneObject root("Root");
    auto& hidden = root.add_child("Hidden");
    hidden.set_active(false);
    for (const char* text : {"First", "Second"}) {
        auto& ahead = place(hidden.add_child(text), 0, 0, 500, 100);
        ahead.label = label(text, 40, {1, 1, 1, 1});
        ahead.label->ahead = true;
    }
    place(hidden.add_child("Plain"), 0, 0, 500, 100).label = label("Plain", 40, {1, 1, 1, 1});
    compute_layout(root);
    const sdl::Viewport vp{0.1f, 0, 0};
    scene.draw(root, vp);
    EXPECT_EQ(scene.text_count(), 0u) << "asked of the workers, not set by the frame";
    // Taken up once the workers have set them, whenever that is.
    for (int i = 0; i < 2000 && scene.text_count() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        scene.draw(root, vp);
    }
    for (int i = 0; i < 5; ++i) scene.draw(root, vp);
    EXPECT_EQ(scene.text_count(), 2u) << "both ahead, not the plain one";
}

// A picture wholly under an opaque box drawn after it is never drawn, nor even made; anything that
// lets a pixel of it through is drawn as ever.
TEST_F(RenderTest, OnlyPicturesWhollyUnderAnOpaqueBoxAreLeftOut) {
    struct Case {
        const char* name;
        float x, y, size, alpha, radius;
        bool cover_first;
        bool hidden;
        int probe;  // a pixel (probe, probe) where the picture shows through, unless hidden
    };
    const Case cases[] = {
        {"covered", 100, 100, 600, 1, 0, false, true, 0},
        {"covered, rounded corners well outside", 0, 0, 800, 1, 100, false, true, 0},
        {"partly", 100, 100, 450, 1, 0, false, false, 57},
        {"translucent", 100, 100, 600, 0.98f, 0, false, false, 25},
        {"drawn before the picture", 100, 100, 600, 1, 0, true, false, 25},
        {"corners cut into it", 200, 200, 400, 1, 100, false, false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> canvas(
            SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
        std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer(
            SDL_CreateSoftwareRenderer(canvas.get()), SDL_DestroyRenderer);
        sdl::SceneRenderer scene(renderer.get(), assets(), canvas.get());
        SceneObject root("Root");
        auto add_cover = [&] {
            place(root.add_child("Cover"), c.x, c.y, c.size, c.size).image = colour_box({1, 0, 0, c.alpha}, c.radius);
        };
        if (c.cover_first) add_cover();
        auto& picture = place(root.add_child("Picture"), 200, 200, 400, 400);
        picture.image = sprite_image("ui/dot.png");
        picture.label = label("Hidden?", 60, {0, 0, 1, 1});
        if (!c.cover_first) add_cover();
        compute_layout(root);
        scene.draw(root, sdl::Viewport{0.1f, 0, 0});
        EXPECT_EQ(scene.sprite_count(), c.hidden ? 0u : 1u);
        EXPECT_EQ(scene.text_count(), 1u) << "text is still set, only not drawn";
        if (c.hidden) continue;
        auto px = static_cast<const std::uint32_t*>(canvas->pixels)[c.probe * (canvas->pitch / 4) + c.probe];
        Uint8 r, g, b;
        SDL_GetRGB(px, canvas->format, &r, &g, &b);
        EXPECT_GT(g, 0) << int(r) << "," << int(g) << "," << int(b);
    }
}

// The frame list decides what is hidden before anything is drawn: an executor of a test's sees
// only what shows, in drawing order, and nothing else draws.
TEST_F(RenderTest, TheFrameListHandsTheExecutorOnlyWhatShows) {
    struct Recorder : sdl::NullExecutor {
        std::string seen;
        void box(const SDL_FRect&, float, SDL_Color) override { seen += 'B'; }
        void picture(sdl::SpriteEntry&, const SDL_FRect&, float, SDL_Color) override { seen += 'P'; }
        void text(const sdl::TextEntry&, const SDL_Rect&, SDL_Color) override { seen += 'T'; }
    };
    struct Case {
        const char* name;
        float cover_alpha;
        const char* seen;
    };
    const Case cases[] = {
        {"opaque cover", 1, "BT"},
        {"translucent cover", 0.5f, "PTBT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftwareCanvas canvas(100, 100);
        write_picture("ui/ramp.png", 37, 23, true);
        sdl::SceneRenderer scene(canvas.renderer.get(), assets(), canvas.surface.get());
        Recorder recorder;
        scene.run_with(&recorder);
        SceneObject root("Root");
        auto& picture = place(root.add_child("Picture"), 200, 200, 400, 400);
        picture.image = sprite_image("ui/ramp.png");  // of many colours: drawn as a picture
        picture.label = label("Under", 60, {0, 0, 1, 1});
        place(root.add_child("Cover"), 100, 100, 600, 600).image = colour_box({1, 0, 0, c.cover_alpha}, 0);
        place(root.add_child("Title"), 100, 100, 600, 100).label = label("Over", 60, {0, 0, 1, 1});
        compute_layout(root);
        scene.clear({0, 0, 0, 255});
        scene.draw(root, sdl::Viewport{0.1f, 0, 0});
        EXPECT_EQ(recorder.seen, c.seen);
        // The clear leaves out what the opaque cover hides; nothing red is drawn.
        const auto* px = static_cast<const std::uint32_t*>(canvas.surface->pixels);
        EXPECT_TRUE(std::none_of(px, px + 100 * (canvas.surface->pitch / 4), [](std::uint32_t p) { return (p >> 16 & 0xFF) > 0; }));
    }
}

// Texts set on the workers are the very pixels the drawing thread sets; what was never asked for,
// or is forgotten, is the caller's to set.
TEST_F(RenderTest, TextsSetOnWorkersMatchTheDrawingThreads) {
    std::string error;
    ASSERT_TRUE(sdl::ensure_media_libraries(error)) << error;
    std::string fonts[2];
    for (int style = 0; style < 2; ++style)
        fonts[style] = *assets().read_file(style ? "fonts/NotoSans-Bold.ttf" : "fonts/NotoSans-Regular.ttf");
    sdl::TextRaster raster({&fonts[0], &fonts[1]});
    const std::vector<sdl::TextSpec> specs = {
        {"Privacy policy", 48, 0, true, TTF_WRAPPED_ALIGN_CENTER},
        {"GeoQuiz keeps your progress on this phone only, and a long line wraps.", 30, 300, false,
         TTF_WRAPPED_ALIGN_CENTER},
        {"Two\nlines", 20, 0, false, TTF_WRAPPED_ALIGN_RIGHT},
        {"Ελλάδα · Россия · São Tomé", 36, 0, false, TTF_WRAPPED_ALIGN_LEFT},
        {"Accept and play", 90, 0, true, TTF_WRAPPED_ALIGN_LEFT},
        {"Small", 9, 0, false, TTF_WRAPPED_ALIGN_LEFT},
        {"Eight sizes", 64, 0, false, TTF_WRAPPED_ALIGN_LEFT},
        {"more than a worker keeps open", 70, 0, true, TTF_WRAPPED_ALIGN_LEFT},
    };
    for (std::size_t i = 0; i < specs.size(); ++i) raster.request(std::to_string(i), specs[i], 1);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(specs[i].text);
        TTF_Font* font = sdl::open_font(fonts[specs[i].bold ? 1 : 0], specs[i].px);
        sdl::SetText here = sdl::set_text(font, specs[i]);
        sdl::close_font(font);
        for (int t = 0; t < 2000 && !raster.ready(std::to_string(i)); ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::optional<sdl::SetText> there = raster.take(std::to_string(i));
        ASSERT_TRUE(there && there->surface && here.surface);
        const SDL_Surface &a = *here.surface, &b = *there->surface;
        ASSERT_EQ(a.w, b.w);
        ASSERT_EQ(a.h, b.h);
        for (int y = 0; y < a.h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<const char*>(a.pixels) + y * a.pitch,
                                  static_cast<const char*>(b.pixels) + y * b.pitch, std::size_t(a.w) * 4), 0)
                << "row " << y;
        EXPECT_FALSE(raster.take(std::to_string(i))) << "taken once";
    }
    EXPECT_FALSE(raster.take("never asked"));
    raster.request("old", specs[0], 5);
    for (int i = 0; i < 1000 && !raster.ready("old"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    raster.drop_before(5);
    EXPECT_TRUE(raster.ready("old")) << "asked for in the frame kept";
    raster.drop_before(6);
    EXPECT_FALSE(raster.take("old"));
}

// Decoded pictures reach their textures a band of rows a frame; one shown before its last band
// is there is finished at once, never drawn in part.
TEST_F(RenderTest, APictureShownDuringItsUploadIsDrawnWhole) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1024, 1024, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect top{0, 0, 1024, 512}, bottom{0, 512, 1024, 512};
    SDL_FillRect(s, &top, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_FillRect(s, &bottom, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    ASSERT_EQ(IMG_SavePNG(s, (dir_ / "assets/ui/halves.png").string().c_str()), 0);
    SDL_FreeSurface(s);
    SoftwareCanvas canvas(100, 100);
    SDL_Renderer* renderer = canvas.renderer.get();
    sdl::SceneRenderer scene(renderer, assets());
    SceneObject root("Root");
    auto& picture = place(root.add_child("Picture"), 0, 0, 1000, 1000);
    picture.image = sprite_image("ui/halves.png");
    picture.set_active(false);
    compute_layout(root);
    const sdl::Viewport vp{0.1f, 0, 0};
    for (int i = 0; i < 500 && scene.uploads_under_way() == 0; ++i) {
        SDL_Delay(2);
        scene.draw(root, vp);
    }
    ASSERT_EQ(scene.uploads_under_way(), 1u);
    ASSERT_EQ(scene.sprite_count(), 0u) << "not a texture yet";

    picture.set_active(true);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    scene.draw(root, vp);
    SDL_RenderFlush(renderer);
    EXPECT_EQ(scene.uploads_under_way(), 0u);
    EXPECT_EQ(canvas.rgb(50, 10), 0xFF0000u);
    EXPECT_EQ(canvas.rgb(50, 90), 0x0000FFu) << "the rows not uploaded before it was shown";
}

TEST_F(RenderTest, HugeOrUndefinedNumbersDrawNothingOutOfPlace) {
    SceneObject root("Root");
    root.image = colour_box({0, 0, 0, 1});
    const float huge = 1e30f, inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    place(root.add_child("FarAway"), huge, -huge, 100, 100).image = colour_box({1, 0, 0, 1});
    place(root.add_child("Enormous"), 0, 0, huge, huge).image = colour_box({1, 0, 0, 1}, 20);
    place(root.add_child("Endless"), 0, 0, inf, 100).image = colour_box({1, 0, 0, 1});
    place(root.add_child("Undefined"), nan, 0, 100, 100).image = colour_box({1, 0, 0, 1});
    auto& text = place(root.add_child("HugeText"), 0, 0, 1080, 200);
    text.label = label("big", huge, {0, 0, 1, 1});  // drawn, at the largest font size
    auto& nan_text = place(root.add_child("NanText"), 0, 0, 1080, 200);
    nan_text.label = label("nan", nan, {1, 0, 0, 1});
    auto& blown = place(root.add_child("BlownUp"), 0, 0, 10, 10);
    blown.scale = huge;
    place(blown.add_child("Inside"), 0, 0, 10, 10).image = colour_box({1, 0, 0, 1});
    auto& view = place(root.add_child("FarScroll"), -huge, -huge, huge, huge);
    view.scroll = ScrollView{};
    place(view.add_child("Content"), 0, 0, 10, 10).image = colour_box({1, 0, 0, 1});
    // Still drawn, after all of the above.
    auto& round = place(root.add_child("Round"), 400, 800, 200, 200);
    round.image = colour_box({0, 1, 0, 1}, huge);
    auto& faded = place(root.add_child("Tinted"), 400, 1200, 200, 200);
    faded.image = colour_box({0, huge, nan, 1});

    compute_layout(root);
    std::string error;
    ASSERT_TRUE(render_png(root, assets(), out(), error)) << error;
    Png png(out());
    ASSERT_TRUE(png.ok());
    expect_near(png.at(500, 900), {0, 255, 0}, 0, "rounded box with a huge radius");
    expect_near(png.at(402, 802), {0, 0, 0}, 0, "its corner is cut");
    expect_near(png.at(500, 1300), {0, 255, 0}, 0, "colour channels clamped, NaN as zero");
    for (int y = 0; y < 1920; y += 37)
        for (int x = 0; x < 1080; x += 41) {
            Rgb p = png.at(x, y);
            ASSERT_EQ(p.r, 0) << "nothing red at " << x << "," << y;
        }
}

// Bands of noise, gradients and stripes, so some rows compress well and some not at all; the alpha
// byte is noise too, as the writer must drop it.
std::vector<std::uint32_t> varied_pixels(int w, int h, int pitch_words) {
    std::vector<std::uint32_t> px(std::size_t(pitch_words) * h, 0x00c0ffeeu);  // the padding shows if read
    std::uint32_t rng = 2463534242u;
    auto noise = [&] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t rgb;
            switch (y / 50 % 3) {
                case 0: rgb = noise() & 0xffffff; break;
                case 1: rgb = std::uint32_t(x & 255) << 16 | std::uint32_t(y & 255) << 8 | std::uint32_t((x ^ y) & 255); break;
                default: rgb = x % 7 == 0 ? 0xffd700 : 0x1a3366; break;
            }
            px[std::size_t(y) * pitch_words + x] = (noise() & 0xff000000u) | rgb;
        }
    return px;
}

// Large draws are shared out by rows: every row exactly once, in back-to-back jobs too, and
// small ones stay on the calling thread in one piece.
TEST(RowPool, DrawsEveryRowOnceAndSmallJobsInPlace) {
    sdl::RowPool pool;
    const auto caller = std::this_thread::get_id();
    int calls = 0;
    pool.rows(0, 100, 1000, 1, [&](int from, int to) {
        ++calls;
        EXPECT_EQ(std::make_pair(from, to), std::make_pair(0, 100));
        EXPECT_EQ(std::this_thread::get_id(), caller);
    });
    EXPECT_EQ(calls, 1);

    std::vector<std::atomic<int>> seen(2000);
    std::atomic<int> bands{0};
    for (int job = 0; job < 200; ++job) {
        const int y0 = job % 7, y1 = 2000 - job % 5;
        pool.rows(y0, y1, std::size_t{1} << 24, 1, [&](int from, int to) {
            ++bands;
            for (int y = from; y < to; ++y) ++seen[y];
        });
        for (int y = 0; y < 2000; ++y) {
            const int want = y >= y0 && y < y1 ? 1 : 0;
            if (seen[y].exchange(0) != want) {
                ADD_FAILURE() << "job " << job << ": row " << y;
                return;
            }
        }
    }
    EXPECT_GT(bands.load(), 200);
    // The workers take part. Jobs this small may all end on the calling thread before a worker
    // wakes on a busy machine, so here the caller's band waits (a while at most) for one.
    if (std::thread::hardware_concurrency() > 1) {
        std::atomic<bool> worker{false};
        pool.rows(0, 2000, std::size_t{1} << 24, 1, [&](int, int) {
            if (std::this_thread::get_id() != caller) {
                worker = true;
                return;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!worker && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        });
        EXPECT_TRUE(worker);
    }
}

// Each round reaches as many threads as it asks for, threads made for that very round included
// (they once woke too late for it, and the first image was deflated on one thread).
TEST(RoundThreads, EveryThreadAskedForTakesPartFromItsFirstRound) {
    sdl::RoundThreads threads;
    for (int n : {4, 4, 6}) {
        SCOPED_TRACE(n);
        std::mutex lock;
        std::set<std::thread::id> seen;
        std::atomic<int> arrived{0};
        threads.run(n, [&] {
            {
                std::lock_guard guard(lock);
                seen.insert(std::this_thread::get_id());
            }
            ++arrived;
            // Every invocation waits for the others, so none can run twice in one round.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (arrived < n && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        });
        EXPECT_EQ(arrived.load(), n);
        EXPECT_EQ(seen.size(), std::size_t(n));
    }
}

TEST(PngWriter, ReadsBackPixelForPixel) {
    struct Shape {
        const char* what;
        int w, h, padding;  // padding: extra pixels at the end of each row in memory
    };
    const Shape shapes[] = {
        {"one pixel", 1, 1, 0},
        {"odd width, several bands", 333, 77, 0},
        {"rows longer than their pixels", 333, 77, 3},
        {"the canvas", 1080, 1920, 0},
    };
    test_support::ScratchDir scratch("png");
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const int pitch_words = shape.w + shape.padding;
        std::vector<std::uint32_t> px = varied_pixels(shape.w, shape.h, pitch_words);
        std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> image(
            SDL_CreateRGBSurfaceWithFormatFrom(px.data(), shape.w, shape.h, 32, pitch_words * 4, SDL_PIXELFORMAT_ARGB8888),
            SDL_FreeSurface);
        ASSERT_TRUE(image) << SDL_GetError();
        const fs::path file = scratch / "out.png";
        std::string error;
        ASSERT_TRUE(sdl::write_png(*image, file, error)) << error;

        Png png(file);
        ASSERT_TRUE(png.ok()) << IMG_GetError();
        ASSERT_EQ(png.w(), shape.w);
        ASSERT_EQ(png.h(), shape.h);
        int wrong = 0;
        for (int y = 0; y < shape.h; ++y)
            for (int x = 0; x < shape.w; ++x) {
                const std::uint32_t want = px[std::size_t(y) * pitch_words + x];
                const Rgb got = png.at(x, y);
                if (got.r == int(want >> 16 & 255) && got.g == int(want >> 8 & 255) && got.b == int(want & 255)) continue;
                if (wrong++ == 0)
                    ADD_FAILURE() << "first wrong pixel at " << x << "," << y << ": " << got.r << " " << got.g << " "
                                  << got.b << ", want " << std::hex << (want & 0xffffff);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The writer's threads are shared: images written at once from several threads take turns.
TEST(PngWriter, ImagesWrittenAtOnceAreEachWhole) {
    test_support::ScratchDir scratch("png");
    constexpr int kWriters = 3, kSize = 200;
    std::vector<std::vector<std::uint32_t>> px;
    for (int i = 0; i < kWriters; ++i) {
        px.push_back(varied_pixels(kSize, kSize, kSize));
        for (auto& p : px.back()) p ^= 0x00102030u * (i + 1);  // each image its own
    }
    std::vector<std::string> errors(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] {
            std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> image(
                SDL_CreateRGBSurfaceWithFormatFrom(px[i].data(), kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_ARGB8888),
                SDL_FreeSurface);
            for (int round = 0; round < 5 && errors[i].empty(); ++round)
                if (!sdl::write_png(*image, scratch / ("out" + std::to_string(i) + ".png"), errors[i]) && errors[i].empty())
                    errors[i] = "failed";
        });
    for (auto& w : writers) w.join();
    for (int i = 0; i < kWriters; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(errors[i], "");
        Png png(scratch / ("out" + std::to_string(i) + ".png"));
        ASSERT_TRUE(png.ok()) << IMG_GetError();
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::uint32_t want = px[i][std::size_t(y) * kSize + x];
                const Rgb got = png.at(x, y);
                wrong += !(got.r == int(want >> 16 & 255) && got.g == int(want >> 8 & 255) && got.b == int(want & 255));
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PngWriter, ReportsAFileItCannotWrite) {
    test_support::ScratchDir scratch("png");
    std::vector<std::pair<const char*, fs::path>> cases = {{"no such folder", scratch / "missing/out.png"}};
    // Opens, but every write fails: the failure must not be lost in the stream's buffer.
    if (fs::exists("/dev/full")) cases.push_back({"a full disk", "/dev/full"});
    std::vector<std::uint32_t> px = varied_pixels(64, 64, 64);
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> image(
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    ASSERT_TRUE(image) << SDL_GetError();
    for (const auto& [what, file] : cases) {
        std::string error;
        EXPECT_FALSE(sdl::write_png(*image, file, error)) << what;
        EXPECT_EQ(error, "cannot write " + file.string()) << what;
    }
}

TEST(Letterbox, FitsTheCanvasAndInvertsExactly) {
    struct Case {
        int w, h;
        float scale, x, y;
    };
    for (auto c : {Case{1080, 1920, 1, 0, 0}, Case{540, 960, 0.5f, 0, 0}, Case{1920, 1080, 0.5625f, 656.25f, 0},
                   Case{1080, 2400, 1, 0, 240}}) {
        auto vp = sdl::letterbox(c.w, c.h);
        EXPECT_FLOAT_EQ(vp.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(vp.x, c.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(vp.y, c.y) << c.w << "x" << c.h;
        Vec2 back = vp.to_canvas(vp.to_pixels({123, 456}));
        EXPECT_NEAR(back.x, 123, 1e-3);
        EXPECT_NEAR(back.y, 456, 1e-3);
    }
}

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

TEST(SdlDisplay, MapsMouseTouchAndKeysToCanvasInput) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    auto display = open_sdl_display(Assets(GEOQUIZ_SOURCE_ASSETS), error);
    if (!display) GTEST_SKIP() << error;

    SceneObject root("Root");
    root.image = colour_box({1, 1, 1, 1});
    compute_layout(root);
    display->present(root);

    // The default window is half the canvas, so window pixels double.
    Input input;
    push(mouse(SDL_MOUSEMOTION, 10, 10));  // not held: ignored
    push(mouse(SDL_MOUSEBUTTONDOWN, 270, 480));
    push(mouse(SDL_MOUSEMOTION, 280, 500));
    push(mouse(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_TOUCH_MOUSEID));  // echo of a touch
    push(mouse(SDL_MOUSEBUTTONUP, 300, 520));
    ASSERT_TRUE(display->poll(input));
    auto events = input.begin_frame();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(events[0].position, (Vec2{540, 960}));
    EXPECT_EQ(events[1].kind, PointerEvent::Kind::Move);
    EXPECT_EQ(events[1].position, (Vec2{560, 1000}));
    EXPECT_EQ(events[2].kind, PointerEvent::Kind::Up);
    EXPECT_EQ(input.touch_count(), 0);

    push(finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
    push(finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f));  // a second finger only counts
    push(finger(SDL_FINGERMOTION, 8, 0.1f, 0.1f));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    push(key);
    ASSERT_TRUE(display->poll(input));
    events = input.begin_frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].position, (Vec2{540, 480}));
    EXPECT_EQ(input.touch_count(), 2);
    EXPECT_TRUE(input.back_pressed());

    push(finger(SDL_FINGERUP, 7, 0.5f, 0.5f));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(display->poll(input));
    events = input.begin_frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PointerEvent::Kind::Up);
    EXPECT_EQ(input.touch_count(), 2) << "the lifted finger still counts in the frame of its release";
    display->poll(input);
    input.begin_frame();
    EXPECT_EQ(input.touch_count(), 1);
}

TEST(NullAudio, RecordsStartsAndOneShotsOnce) {
    SceneObject root("Root");
    auto& music = root.add_child("Music");
    music.audio = source("sounds/music.ogg", true);
    music.audio->play();
    music.audio->play_one_shot("sounds/click.wav");
    NullAudio audio;
    audio.sync(root);
    audio.sync(root);
    EXPECT_EQ(audio.played(), (std::vector<std::string>{"play:sounds/music.ogg", "sounds/click.wav"}));
    EXPECT_TRUE(music.audio->pending_one_shots.empty());
    music.audio->stop();
    music.audio->play();
    audio.sync(root);
    EXPECT_EQ(audio.played().back(), "play:sounds/music.ogg");
}

TEST_F(RenderTest, SdlAudioFollowsSourcesAndSurvivesMissingClips) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // A short silent 16-bit mono WAV.
    {
        std::ofstream f(dir_ / "assets/ui/tone.wav", std::ios::binary);
        auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        const std::uint32_t samples = 4410;
        f.write("RIFF", 4), u32(36 + samples * 2), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(44100),
            u32(88200), u16(2), u16(16), f.write("data", 4), u32(samples * 2);
        for (std::uint32_t i = 0; i < samples; ++i) u16(0);
    }
    auto audio = open_sdl_audio(assets());
    ASSERT_NE(audio, nullptr);

    SceneObject root("Root");
    auto& music = root.add_child("Music");
    music.audio = source("ui/tone.wav", true);
    music.audio->play();
    auto& broken = root.add_child("Broken");
    broken.audio = source("ui/none.wav", false);
    broken.audio->play();
    broken.audio->play_one_shot("ui/none.wav");
    audio->sync(root);
    EXPECT_TRUE(broken.audio->pending_one_shots.empty());
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) GTEST_SKIP() << "no audio device; the silent output was used";
    // Clips load in the background; the source starts once its clip is there.
    for (int i = 0; i < 400 && Mix_Playing(-1) == 0; ++i) {
        SDL_Delay(5);
        audio->sync(root);
    }
    EXPECT_EQ(Mix_Playing(-1), 1);
    music.audio->stop();
    audio->sync(root);
    EXPECT_EQ(Mix_Playing(-1), 0);
}

}  // namespace
