// Scene tree bookkeeping and the layout pass.
#include "platform/engine/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform {

namespace {
std::atomic<std::uint64_t> next_id{1};
}

SceneObject::SceneObject(std::string name, SceneObject* parent)
    : name_(std::move(name)), parent_(parent), id_(next_id++) {
    if (!parent_) {
        // The root fills the canvas.
        rect.anchor_min = {0, 0};
        rect.anchor_max = {1, 1};
        rect.size_delta = {0, 0};
    }
}

bool SceneObject::active_in_hierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

SceneObject& SceneObject::add_child(std::string name) {
    children_.push_back(std::make_unique<SceneObject>(std::move(name), this));
    return *children_.back();
}

SceneObject* SceneObject::child(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* o = this;
    while (o && !path.empty()) {
        auto slash = path.find('/');
        o = o->child(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<SceneObject*>(o);
}

std::string SceneObject::path() const {
    if (!parent_) return {};
    std::string up = parent_->path();
    return up.empty() ? name_ : up + "/" + name_;
}

namespace {
// The box of `r` given its parent's size and pivot; shared by the queries below and the layout pass,
// which hands these down the tree instead of walking up to the root for every object.
Vec2 size_in(const RectTransform& r, Vec2 parent_size) { return (r.anchor_max - r.anchor_min) * parent_size + r.size_delta; }
Vec2 local_in(const RectTransform& r, Vec2 parent_size, Vec2 parent_pivot) {
    Vec2 anchor_ref = r.anchor_min + (r.anchor_max - r.anchor_min) * r.pivot;
    return r.anchored_position + (anchor_ref - parent_pivot) * parent_size;
}
}  // namespace

namespace {
const SceneObject& root_of(const SceneObject& o) {
    const SceneObject* r = &o;
    while (r->parent()) r = r->parent();
    return *r;
}
}  // namespace

void SceneObject::set_canvas(Vec2 size, Insets safe) {
    canvas_ = size;
    safe_ = safe;
}
Vec2 SceneObject::canvas_size() const { return root_of(*this).canvas_; }
Insets SceneObject::safe_insets() const { return root_of(*this).safe_; }

Vec2 SceneObject::parent_size() const { return parent_ ? parent_->rect_size() : canvas_; }

Vec2 SceneObject::parent_pivot() const { return parent_ ? parent_->rect.pivot : Vec2{0.5f, 0.5f}; }

Vec2 SceneObject::rect_size() const { return size_in(rect, parent_size()); }

Vec2 SceneObject::local_position() const { return local_in(rect, parent_size(), parent_pivot()); }

void SceneObject::set_local_position(Vec2 p) {
    rect.anchored_position = rect.anchored_position + (p - local_position());
}

void SceneObject::set_anchors(Vec2 min, Vec2 max) {
    rect.anchor_min = min;
    rect.anchor_max = max;
}

namespace {

struct ParentFrame {
    Vec2 pivot_canvas;  // where the parent's pivot sits on the canvas (y-down)
    float scale;        // the parent's canvas scale
    Box clip;
    Vec2 size;          // the parent's box in its own units
    Vec2 pivot;
    Box box;            // the parent's box on the canvas
    const Box* safe;    // the canvas less its insets; null when it has none
};

// The part of the canvas's insets the parent's box overlaps, in the parent's units (y up).
Insets insets_within(const ParentFrame& p) {
    if (!p.safe || p.scale == 0) return {};
    const Box& s = *p.safe;
    auto in = [&](float v) { return v > 0 ? v / std::abs(p.scale) : 0; };
    return {in(s.x - p.box.x), in(s.y - p.box.y), in(p.box.x + p.box.w - (s.x + s.w)),
            in(p.box.y + p.box.h - (s.y + s.h))};
}

// A bar's own box reaches out over the insets on each side its anchors hang from, by as much as the
// inset there: its colour runs under a notch or the gesture bar while what it holds stays clear.
void bleed_over_insets(SceneObject& o, const ParentFrame& parent) {
    const Insets i = insets_within(parent);
    const float k = std::abs(parent.scale);
    Box& b = o.canvas_box;
    if (o.rect.anchor_min.x == 0) b.x -= i.left * k, b.w += i.left * k;
    if (o.rect.anchor_max.x == 1) b.w += i.right * k;
    if (o.rect.anchor_max.y == 1) b.y -= i.top * k, b.h += i.top * k;
    if (o.rect.anchor_min.y == 0) b.h += i.bottom * k;
}

// Children keep their x; their y and the object's height follow from the shown children.
void arrange_stack(SceneObject& o) {
    float y = -o.stack->padding;
    bool any = false;
    for (auto& c : o.children()) {
        if (!c->active_self()) continue;
        c->rect.anchor_min.y = c->rect.anchor_max.y = 1;
        c->rect.pivot.y = 1;
        c->rect.anchored_position.y = y;
        y -= c->rect.size_delta.y + o.stack->spacing;
        any = true;
    }
    if (any) y += o.stack->spacing;
    o.rect.anchor_max.y = o.rect.anchor_min.y;
    o.rect.size_delta.y = -y + o.stack->padding;
}

// What is drawn is laid out every frame; what is hidden only needs its boxes for what is made
// ahead of showing it, which looks at it as seldom (`turn` null: everything).
void layout_node(SceneObject& o, const ParentFrame& parent, const std::uint64_t* turn) {
    if (turn && !o.active_self()) {
        if (!hidden_turn(o, *turn)) return;
        turn = nullptr;  // its whole subtree this frame
    }
    if (o.stack) arrange_stack(o);
    float s = parent.scale * o.scale;
    Vec2 local, size;
    const bool inside = (o.rect.safe || o.rect.bleed) && parent.safe;
    if (inside) {
        // The anchors span the inner box; its offset from the parent's pivot moves the placement.
        const Insets i = insets_within(parent);
        const Vec2 inner{parent.size.x - i.left - i.right, parent.size.y - i.top - i.bottom};
        const Vec2 shift{i.left + parent.pivot.x * (inner.x - parent.size.x),
                         i.bottom + parent.pivot.y * (inner.y - parent.size.y)};
        local = local_in(o.rect, inner, parent.pivot) + shift;
        size = size_in(o.rect, inner);
    } else {
        local = local_in(o.rect, parent.size, parent.pivot);
        size = size_in(o.rect, parent.size);
    }
    Vec2 pivot_canvas{parent.pivot_canvas.x + local.x * parent.scale, parent.pivot_canvas.y - local.y * parent.scale};
    o.canvas_scale = s;
    o.canvas_box = {pivot_canvas.x - o.rect.pivot.x * size.x * s,
                    pivot_canvas.y - (1 - o.rect.pivot.y) * size.y * s, std::abs(size.x * s), std::abs(size.y * s)};
    o.canvas_clip = parent.clip;
    ParentFrame mine{pivot_canvas, s, o.scroll ? parent.clip.intersect(o.canvas_box) : parent.clip, size, o.rect.pivot,
                     o.canvas_box, parent.safe};
    if (inside && o.rect.bleed) bleed_over_insets(o, parent);  // its children keep to the box before
    for (auto& c : o.children()) layout_node(*c, mine, turn);
}

// The canvas itself plays the parent of the root, with its pivot in the centre.
void layout_root(SceneObject& root, const std::uint64_t* turn) {
    const Vec2 c = root.canvas_size();
    const Insets i = root.safe_insets();
    const Box whole{0, 0, c.x, c.y};
    const Box safe{i.left, i.top, c.x - i.left - i.right, c.y - i.top - i.bottom};
    const bool any = i.left > 0 || i.top > 0 || i.right > 0 || i.bottom > 0;
    layout_node(root, ParentFrame{{c.x / 2, c.y / 2}, 1, whole, c, {0.5f, 0.5f}, whole, any ? &safe : nullptr}, turn);
}

}  // namespace

void compute_layout(SceneObject& root) { layout_root(root, nullptr); }

void compute_layout_in_turns(SceneObject& root, std::uint64_t turn) { layout_root(root, &turn); }

}  // namespace platform
