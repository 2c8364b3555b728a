// Tween and routine stepping.
#include "platform/tweens.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Frame times are sums of 1/60 s; this keeps 0.9 s from landing a frame late on rounding.
constexpr double kTimeEpsilon = 1e-6;

// Maps progress t from 0 to 1 onto the eased share of the way. At t = 0.5 OutQuad has covered
// 0.75. InOutQuad joins two curves at the middle: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
float eased(Ease e, float t) {
    switch (e) {
        case Ease::Linear: return t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}
}  // namespace

float Tweens::read(const SceneObject& o, Property p) {
    switch (p) {
        case Property::Scale: return o.scale;
        case Property::AnchoredX: return o.rect.anchored_position.x;
        case Property::AnchoredY: return o.rect.anchored_position.y;
        case Property::Alpha: return o.image ? o.image->color.a : 1.f;
    }
    return 0;
}

void Tweens::write(SceneObject& o, Property p, float v) {
    switch (p) {
        case Property::Scale: o.scale = v; break;
        case Property::AnchoredX: o.rect.anchored_position.x = v; break;
        case Property::AnchoredY: o.rect.anchored_position.y = v; break;
        case Property::Alpha:
            if (o.image) o.image->color.a = v;
            break;
    }
}

void Tweens::add(SceneObject& o, Property p, float to, float seconds, bool snap, Done done, Ease ease) {
    // The start value is read now, not at the first step. An earlier tween of the same property is
    // not removed: both write in each frame and the one added later wins.
    tweens_.push_back({&o, p, read(o, p), to, now_, std::max(0.0, double(seconds)), snap, ease, std::move(done), frame_});
}

void Tweens::scale(SceneObject& o, float to, float seconds, Done done, Ease ease) {
    add(o, Property::Scale, to, seconds, false, std::move(done), ease);
}
void Tweens::move_x(SceneObject& o, float to, float seconds, bool snap, Done done, Ease ease) {
    add(o, Property::AnchoredX, to, seconds, snap, std::move(done), ease);
}
void Tweens::move_y(SceneObject& o, float to, float seconds, bool snap, Done done, Ease ease) {
    add(o, Property::AnchoredY, to, seconds, snap, std::move(done), ease);
}
void Tweens::fade(SceneObject& o, float to_alpha, float seconds, Done done, Ease ease) {
    if (!o.image) return;
    add(o, Property::Alpha, to_alpha, seconds, false, std::move(done), ease);
}

void Tweens::update() {
    // Running tweens are compacted in place, so a frame allocates nothing unless a tween completes.
    // Tweens started by a completion below join in the next frame.
    std::size_t count = tweens_.size(), kept = 0;
    std::vector<Done> finished;
    for (std::size_t i = 0; i < count; ++i) {
        Tween& t = tweens_[i];
        bool over = false;
        if (t.frame_started != frame_) {
            double elapsed = now_ - t.start;
            // While the clock does not run back, a duration of 0 is over at its first step, so the
            // division below never sees it.
            over = elapsed + kTimeEpsilon >= t.duration;
            float v = t.to;
            if (!over) {
                v = t.from + (t.to - t.from) * eased(t.ease, float(elapsed / t.duration));
                // Only values on the way are rounded; the last step writes the target value
                // exactly as given.
                if (t.snap) v = std::round(v);
            }
            write(*t.target, t.property, v);
        }
        if (!over) {
            if (kept != i) tweens_[kept] = std::move(t);
            ++kept;
        } else if (t.done) {
            finished.push_back(std::move(t.done));
        }
    }
    tweens_.erase(tweens_.begin() + kept, tweens_.begin() + count);
    // Callbacks wait until the erase is done, because one may add or kill tweens and so move the
    // vector's elements. Their own tweens have left the list by then, so a kill from one callback
    // no longer stops the others.
    for (auto& done : finished) done();
}

void Tweens::kill(const SceneObject& o) {
    std::erase_if(tweens_, [&](const Tween& t) { return t.target == &o; });
}

void Routines::after(double seconds, std::function<void()> then) {
    waiting_.push_back({now_ + std::max(0.0, seconds), frame_, std::move(then)});
}

void Routines::update() {
    std::vector<Waiting> due;
    std::vector<Waiting> keep;
    for (auto& w : waiting_) {
        if (w.frame_started != frame_ && now_ + kTimeEpsilon >= w.due)
            due.push_back(std::move(w));
        else
            keep.push_back(std::move(w));
    }
    // The new list must be in place before a callback runs, so that a routine queued by one is
    // appended to it and waits for a later frame.
    waiting_.swap(keep);
    // After a long frame, delays of 0.5 s and 0.2 s queued together may both be due: the 0.2 s one
    // runs first. Equal times keep their queueing order.
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.due < b.due; });
    for (auto& w : due) w.then();
}

}  // namespace platform
