// Target sizes from the layout; contrast from renders of the frame with and without the label, its
// glyphs found by a third in a colour that stands out.
#include "crawl/accessibility.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/engine/backend.h"

namespace crawl {

using platform::SceneObject;

namespace {
double channel(std::uint32_t c, int shift) {
    double v = double((c >> shift) & 0xff) / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double luminance(std::uint32_t c) { return 0.2126 * channel(c, 16) + 0.7152 * channel(c, 8) + 0.0722 * channel(c, 0); }
}  // namespace

double contrast_ratio(std::uint32_t a, std::uint32_t b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<Fault> check_accessibility(platform::Engine& engine, const platform::Assets& assets,
                                       const std::vector<SceneObject*>& targets) {
    std::vector<Fault> out;
    for (SceneObject* t : targets) {
        if (t->button->small_target) continue;
        const platform::Box& b = t->canvas_box;
        if (b.w < kMinTarget || b.h < kMinTarget) {
            std::ostringstream f;
            f << "target " << int(std::lround(b.w)) << " x " << int(std::lround(b.h)) << ", under " << int(kMinTarget) << " x "
              << int(kMinTarget);
            out.push_back({t->path(), f.str()});
        }
    }

    // Labels on top at their centre: a popup's dimming layer or a panel over them means they are
    // not what the player reads now.
    std::map<const SceneObject*, int> order;
    int n = 0;
    platform::for_each_object(engine.root(), [&](SceneObject& o) { order[&o] = n++; });
    std::vector<SceneObject*> labels;
    platform::for_each_object(engine.root(), [&](SceneObject& o) {
        if (!o.label || !o.active_in_hierarchy() || o.canvas_scale == 0) return;
        if (o.label->text.find_first_not_of(" \t\n") == std::string::npos) return;
        // The text of a control that takes no taps now (an answer already picked wrongly) is
        // dimmed on purpose, to say so: contrast rules leave inactive controls out.
        for (const SceneObject* up = &o; up; up = up->parent())
            if (up->button) {
                if (!up->button->interactive) return;
                break;
            }
        SceneObject* hit = engine.hit_test(o.canvas_box.centre());
        bool own = false;
        for (SceneObject* h = hit; h; h = h->parent()) own = own || h == &o;
        if (hit && !own && order[hit] > order[&o]) return;
        labels.push_back(&o);
    });
    if (labels.empty()) return out;

    std::vector<std::uint32_t> with, without, probe;
    std::string error;
    if (!platform::render_pixels(engine.root(), assets, with, error)) return {{"(frame)", "cannot render: " + error}};
    const platform::Vec2 canvas = engine.root().canvas_size();
    const int W = int(canvas.x), H = int(canvas.y);
    for (SceneObject* l : labels) {
        l->set_active(false);
        bool ok = platform::render_pixels(engine.root(), assets, without, error);
        l->set_active(true);
        // Text of its background's very colour changes no pixel, so where the glyphs are comes from
        // the label drawn opaque in its colour's complement, which no pixel can match as well.
        const platform::Color colour = l->label->color;
        l->label->color = {1 - colour.r, 1 - colour.g, 1 - colour.b, 1};
        ok = ok && platform::render_pixels(engine.root(), assets, probe, error);
        l->label->color = colour;
        if (!ok) continue;
        const platform::Box& b = l->canvas_box;
        int x0 = std::max(0, int(b.x)), y0 = std::max(0, int(b.y));
        int x1 = std::min(W, int(std::ceil(b.x + b.w))), y1 = std::min(H, int(std::ceil(b.y + b.h)));
        std::vector<double> ratios;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = std::size_t(y) * W + x;
                const std::uint32_t a = with[i], c = without[i];
                if (((a ^ c) | (probe[i] ^ c)) & 0xffffff) ratios.push_back(contrast_ratio(a, c));
            }
        // Too few pixels to be text the player reads (a clipped or fading edge).
        if (ratios.size() < 20) continue;
        // The glyphs' cores decide; anti-aliased rims always blend towards the background.
        std::size_t k = ratios.size() * 9 / 10;
        std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(k), ratios.end());
        double r = ratios[k];
        if (r < kMinContrast) {
            std::ostringstream f;
            f.precision(2);
            f << std::fixed << "text \"" << l->label->text.substr(0, 40) << "\" contrast " << r << ":1, under " << kMinContrast << ":1";
            out.push_back({l->path(), f.str()});
        }
    }
    return out;
}

}  // namespace crawl
