// Small value types shared by the scene, layout, input and rendering.
#pragma once

namespace platform {

struct Vec2 {
    float x = 0;
    float y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

// Red, green, blue, alpha in 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color, Color) = default;
};

// An axis-aligned box on the canvas: origin top-left, x right, y down, in canvas units.
struct Box {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    Vec2 centre() const { return {x + w / 2, y + h / 2}; }
    Box intersect(const Box& o) const;
};

inline Box Box::intersect(const Box& o) const {
    float x0 = x > o.x ? x : o.x, y0 = y > o.y ? y : o.y;
    float x1 = (x + w) < (o.x + o.w) ? (x + w) : (o.x + o.w);
    float y1 = (y + h) < (o.y + o.h) ? (y + h) : (o.y + o.h);
    return {x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
}

// The portrait reference canvas every scene is authored for, and the canvas of a 9:16 screen.
inline constexpr float kCanvasWidth = 1080;
inline constexpr float kCanvasHeight = 1920;

// How far the screen's own furniture (a notch, rounded corners, the gesture bar) reaches in from
// each edge of the canvas, in canvas units: controls stay inside, backgrounds still reach the edges.
struct Insets {
    float left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(Insets, Insets) = default;
};

// The canvas a screen of `width` x `height` (pixels, points: only the shape counts) lays the
// scene out on. Portrait screens taller than 9:16 keep the width of 1080 and take their height
// from the shape, up to 9:22; wider ones up to 3:4 keep the height of 1920 and widen, since the
// layout cannot shrink below 1920 (a 1080-wide 3:4 canvas would be 1440 high). Beyond either end
// the canvas stops at that end's shape and the screen shows bars. A landscape screen gets the
// reference canvas with bars at its sides: the game is played upright. Whole units.
inline constexpr float kTallestShape = 22.f / 9;  // height per width
inline constexpr float kWidestShape = 4.f / 3;
inline Vec2 canvas_for_screen(float width, float height) {
    if (!(width > 0 && height > 0) || width > height) return {kCanvasWidth, kCanvasHeight};
    const float shape = height / width;
    auto whole = [](float v) { return static_cast<float>(static_cast<int>(v + 0.5f)); };
    if (shape >= kCanvasHeight / kCanvasWidth)
        return {kCanvasWidth, whole(kCanvasWidth * (shape < kTallestShape ? shape : kTallestShape))};
    return {whole(kCanvasHeight / (shape > kWidestShape ? shape : kWidestShape)), kCanvasHeight};
}

// The largest box of the canvas's shape centred in a screen (`scale` screen units per canvas unit).
struct Fit {
    float scale = 0, x = 0, y = 0;
};
inline Fit fit_canvas(Vec2 screen, Vec2 canvas) {
    if (screen.x <= 0 || screen.y <= 0 || canvas.x <= 0 || canvas.y <= 0) return {};
    const float s = screen.x / canvas.x < screen.y / canvas.y ? screen.x / canvas.x : screen.y / canvas.y;
    return {s, (screen.x - canvas.x * s) / 2, (screen.y - canvas.y * s) / 2};
}

}  // namespace platform
