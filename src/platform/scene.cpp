// Scene tree bookkeeping and the layout pass.
#include "platform/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform {

namespace {
// Ids start at 1, and the atomic counter keeps them distinct even when objects are constructed on
// several threads.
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

// The new child goes last. Each child is its own allocation, so the returned reference survives
// later growth of the list.
SceneObject& SceneObject::add_child(std::string name) {
    children_.push_back(std::make_unique<SceneObject>(std::move(name), this));
    return *children_.back();
}

SceneObject* SceneObject::child(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

// An empty path gives this object itself. Among siblings with the same name the first one wins,
// and a missing step gives null.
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

// The root's name is left out, so the result suits find() called on the root.
std::string SceneObject::path() const {
    if (!parent_) return {};
    std::string up = parent_->path();
    return up.empty() ? name_ : up + "/" + name_;
}

// Moves this object to the end of its siblings and keeps the order of the rest: moving b in a, b,
// c gives a, c, b.
void SceneObject::move_to_front() {
    if (!parent_) return;
    auto& sib = parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [this](auto& c) { return c.get() == this; });
    std::rotate(it, it + 1, sib.end());
}

Vec2 SceneObject::parent_size() const {
    return parent_ ? parent_->rect_size() : Vec2{kCanvasWidth, kCanvasHeight};
}

Vec2 SceneObject::parent_pivot() const { return parent_ ? parent_->rect.pivot : Vec2{0.5f, 0.5f}; }

// Anchors 0 to 1 with a delta of -20 under a parent 100 wide give 80.
Vec2 SceneObject::rect_size() const {
    return (rect.anchor_max - rect.anchor_min) * parent_size() + rect.size_delta;
}

// Measured from the parent's pivot: anchors at 0, anchored x 10, and a parent 100 wide with pivot
// 0.5 give 10 - 50 = -40.
Vec2 SceneObject::local_position() const {
    Vec2 anchor_ref = rect.anchor_min + (rect.anchor_max - rect.anchor_min) * rect.pivot;
    return rect.anchored_position + (anchor_ref - parent_pivot()) * parent_size();
}

void SceneObject::set_local_position(Vec2 p) {
    // Local and anchored position differ by an offset that depends only on the anchors and pivots,
    // so adding the difference is enough.
    rect.anchored_position = rect.anchored_position + (p - local_position());
}

void SceneObject::set_anchors(Vec2 min, Vec2 max) {
    rect.anchor_min = min;
    rect.anchor_max = max;
}

namespace {

// pivot_canvas is where the parent's pivot sits on the canvas (y-down); scale is the parent's canvas scale.
void layout_node(SceneObject& o, Vec2 parent_pivot_canvas, float parent_scale, const Box& parent_clip) {
    float s = parent_scale * o.scale;
    Vec2 local = o.local_position();
    // The offset takes the parent's scale only, so an object's own scale grows it around its
    // pivot. Local y points up, hence the minus.
    Vec2 pivot_canvas{parent_pivot_canvas.x + local.x * parent_scale, parent_pivot_canvas.y - local.y * parent_scale};
    Vec2 size = o.rect_size();
    o.canvas_scale = s;
    o.canvas_box = {pivot_canvas.x - o.rect.pivot.x * size.x * s,
                    pivot_canvas.y - (1 - o.rect.pivot.y) * size.y * s, std::abs(size.x * s), std::abs(size.y * s)};
    o.canvas_clip = parent_clip;
    // A scroll object clips its descendants, not itself.
    Box child_clip = o.scroll ? parent_clip.intersect(o.canvas_box) : parent_clip;
    for (auto& c : o.children()) layout_node(*c, pivot_canvas, s, child_clip);
}

}  // namespace

void compute_layout(SceneObject& root) {
    // The canvas itself plays the parent of the root, with its pivot in the centre.
    layout_node(root, {kCanvasWidth / 2, kCanvasHeight / 2}, 1, Box{0, 0, kCanvasWidth, kCanvasHeight});
}

}  // namespace platform
