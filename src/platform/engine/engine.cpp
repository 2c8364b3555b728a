// Frame loop and pointer routing.
#include "platform/engine/engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/scene_loader.h"

namespace platform {

namespace {
// A press that moves this far (canvas units) inside a scroll view becomes a drag.
constexpr float kDragThreshold = 24;
// Scroll velocity decays by this factor per second after the finger lifts.
constexpr float kScrollDecay = 0.04f;

// An image that takes raycasts but has no button still counts, so it blocks whatever is drawn
// beneath it.
bool takes_taps(const SceneObject& o) { return (o.image && o.image->raycast) || o.button; }

// Keeps the content's offset between 0 and the height by which it exceeds the view. Content 3000
// high in a view of 1200 may move 0 to 1800, so 1850 becomes 1800 and the speed drops to 0.
// Content shorter than the view stays at 0.
void clamp_scroll(SceneObject& view) {
    SceneObject& content = *view.scroll->content;
    float overflow = std::max(0.f, content.rect_size().y - view.rect_size().y);
    float& y = content.rect.anchored_position.y;
    if (y < 0 || y > overflow) {
        y = std::clamp(y, 0.f, overflow);
        view.scroll->velocity = 0;
    }
}
}  // namespace

Engine::Engine(PreferenceStore& store, const Assets& assets, Device& device, const ComponentRegistry& registry)
    : store_(store),
      assets_(assets),
      device_(device),
      registry_(registry),
      root_(std::make_unique<SceneObject>("Canvas")),
      services_{*root_, tweens_, routines_, input_, store_, assets_, device_, queue_} {
    // The callback holds this engine's address, so it must not be called once the engine is gone.
    services_.hit_test = [this](Vec2 p) { return hit_test(p); };
}

void Engine::load(std::string_view scene_file) { components_ = load_scene(scene_file, registry_, *root_, services_); }

void Engine::start() {
    // Sources that play from the start are playing when the scene is there, so a load handler
    // (the music switch) can stop them before anything is heard.
    for_each_object(*root_, [](SceneObject& o) {
        if (o.audio && o.audio->play_on_start) o.audio->play();
    });
    for (auto& c : components_) c->on_load();
    for (auto& c : components_) c->on_start();
    // Input is routed before layout in a frame, so the first frame's hit tests need these boxes.
    compute_layout(*root_);
}

// If several components share a type name, the first in list order is returned.
Component* Engine::component(std::string_view type) const {
    for (auto& c : components_)
        if (c->type_name() == type) return c.get();
    return nullptr;
}

SceneObject* Engine::hit_test(Vec2 p) const {
    SceneObject* hit = nullptr;
    // Depth-first order is draw order, so the last hit is the topmost.
    auto visit = [&](auto& self, SceneObject& o) -> void {
        // An inactive object hides its whole subtree, so its children are not visited.
        if (!o.active_self()) return;
        if (takes_taps(o) && o.canvas_box.contains(p) && o.canvas_clip.contains(p) && o.canvas_scale != 0) hit = &o;
        for (auto& c : o.children()) self(self, *c);
    };
    visit(visit, *root_);
    return hit;
}

SceneObject* Engine::button_at(Vec2 p) const {
    // A hit on a picture inside a button climbs to that button. A hit with no button above it
    // gives null, even if another button lies beneath.
    for (SceneObject* o = hit_test(p); o; o = o->parent())
        if (o->button) return o;
    return nullptr;
}

SceneObject* Engine::scroll_view_at(Vec2 p) const {
    std::vector<SceneObject*> views;
    auto holds = [](const SceneObject* view, const SceneObject& o) {
        for (const SceneObject* a = &o; a; a = a->parent())
            if (a == view) return true;
        return false;
    };
    // Draw order again: a view counts until something drawn after it, outside it, takes the tap.
    auto visit = [&](auto& self, SceneObject& o) -> void {
        if (!o.active_self()) return;
        if (o.canvas_box.contains(p) && o.canvas_clip.contains(p) && o.canvas_scale != 0) {
            // Views that contain this object survive, since a row taking the tap must not stop its
            // own list from scrolling.
            if (takes_taps(o)) std::erase_if(views, [&](SceneObject* v) { return !holds(v, o); });
            if (o.scroll) views.push_back(&o);
        }
        for (auto& c : o.children()) self(self, *c);
    };
    visit(visit, *root_);
    // The last view left was drawn last, so with nested views the inner one wins.
    return views.empty() ? nullptr : views.back();
}

void Engine::route(const PointerEvent& e) {
    switch (e.kind) {
        case PointerEvent::Kind::Down: {
            pressed_ = button_at(e.position);
            if (pressed_ && pressed_->button->interactive && pressed_->active_in_hierarchy() &&
                !pressed_->button->on_click.empty())
                pressed_->button->on_click.target->ahead_of_click(pressed_->button->on_click);
            dragging_ = scroll_view_at(e.position);
            // Touching a gliding view stops it at once.
            if (dragging_) dragging_->scroll->velocity = 0;
            press_at_ = last_at_ = e.position;
            break;
        }
        case PointerEvent::Kind::Move: {
            if (dragging_) {
                Vec2 d = e.position - press_at_;
                if (std::hypot(d.x, d.y) > kDragThreshold) pressed_ = nullptr;  // a drag is not a tap
                // Without a pressed button the view follows from the first move. Once a press has
                // become a drag, moving back to its start does not make it a tap again.
                if (!pressed_) {
                    // Canvas y runs down while the content's offset runs up. At scale 1, a finger
                    // moving up 30 units gives dy = -30, so the offset grows by 30 and the speed
                    // is 30 * 60 = 1800 units per second.
                    float dy = (e.position.y - last_at_.y) / std::max(dragging_->canvas_scale, 1e-3f);
                    dragging_->scroll->content->rect.anchored_position.y -= dy;
                    dragging_->scroll->velocity = -dy / float(kFrameSeconds);
                    clamp_scroll(*dragging_);
                    // Clamping may just have zeroed the speed, and a view is listed only once or
                    // it would glide at double pace.
                    if (dragging_->scroll->velocity != 0 &&
                        std::none_of(gliding_.begin(), gliding_.end(), [&](const Glide& g) { return g.view == dragging_; }))
                        gliding_.push_back({dragging_, dragging_->lifetime()});
                }
            }
            last_at_ = e.position;
            break;
        }
        case PointerEvent::Kind::Up: {
            SceneObject* target = pressed_;
            // Cleared before the click handler runs; the local copy carries the target on.
            pressed_ = nullptr;
            dragging_ = nullptr;
            // A single-finger button ignores a release while another finger still touches the screen.
            bool fingers_ok = !target || !target->button->single_touch || input_.touch_count() <= 1;
            // The release must land on the button that was pressed, which may have been disabled
            // or hidden since.
            if (target && fingers_ok && button_at(e.position) == target && target->button->interactive && target->active_in_hierarchy())
                invoke(registry_, target->button->on_click);
            break;
        }
    }
}

void Engine::frame(double seconds) {
    now_ += seconds;
    tweens_.begin_frame(now_);
    routines_.begin_frame(now_);

    for (auto& e : input_.begin_frame()) route(e);
    queue_.drain();
    for (auto& step : steps_) step(seconds);
    for (auto& c : components_) c->on_update();
    tweens_.update();
    routines_.update();

    // Scroll views glide on after a drag.
    std::erase_if(gliding_, [&](const Glide& g) {
        // The lifetime token is checked first, because the view pointer dangles once its object is
        // destroyed.
        if (g.alive.expired() || !g.view->scroll) return true;
        SceneObject& o = *g.view;
        if (o.scroll->velocity == 0) return true;
        // The finger moves this view for now, but its entry stays so that it glides after release.
        if (&o == dragging_) return false;
        o.scroll->content->rect.anchored_position.y += o.scroll->velocity * float(seconds);
        // Raising the decay to the elapsed time makes the slowdown independent of frame rate: at
        // 1/60 second the factor is about 0.948, so 1800 becomes about 1706.
        o.scroll->velocity *= std::pow(kScrollDecay, float(seconds));
        // Decay alone would only creep towards zero, so a slow glide is ended here.
        if (std::abs(o.scroll->velocity) < 5) o.scroll->velocity = 0;
        clamp_scroll(o);
        return o.scroll->velocity == 0;
    });
    // Runs last so that the boxes include this frame's scrolling, ready for the next frame's hit
    // tests.
    compute_layout_in_turns(*root_, ++frames_);
}

}  // namespace platform
