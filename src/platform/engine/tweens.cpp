// Stepping tween sequences.
#include "platform/engine/tweens.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Frame times are sums of 1/60 s; this keeps 0.9 s from landing a frame late on rounding.
constexpr double kTimeEpsilon = 1e-6;

float eased(Ease e, float t) {
    switch (e) {
        case Ease::Linear: return t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}
}  // namespace

float Tweens::read(const SceneObject& o, Kind k) {
    switch (k) {
        case Kind::Scale: return o.scale;
        case Kind::AnchoredX: return o.rect.anchored_position.x;
        case Kind::AnchoredY: return o.rect.anchored_position.y;
        case Kind::Alpha: return o.image ? o.image->color.a : 1.f;
        case Kind::Interval:
        case Kind::Call: return 0;
    }
    return 0;
}

void Tweens::write(SceneObject& o, Kind k, float v) {
    switch (k) {
        case Kind::Scale: o.scale = v; break;
        case Kind::AnchoredX: o.rect.anchored_position.x = v; break;
        case Kind::AnchoredY: o.rect.anchored_position.y = v; break;
        case Kind::Alpha:
            if (o.image) o.image->color.a = v;
            break;
        case Kind::Interval:
        case Kind::Call: break;
    }
}

std::size_t Tweens::add(SceneObject* target) {
    Running r;
    r.target = target;
    r.has_target = target != nullptr;
    if (target) r.alive = target->lifetime();
    r.start = now_;
    r.frame_started = frame_;
    r.serial = ++serial_;
    sequences_.push_back(std::move(r));
    return sequences_.size() - 1;
}

Tweens::Sequence Tweens::on(SceneObject& target) { return Sequence(*this, add(&target)); }
Tweens::Sequence Tweens::on_nothing() { return Sequence(*this, add(nullptr)); }

Tweens::Sequence& Tweens::Sequence::snapped() {
    Running& r = owner_.at(index_);
    if (!r.steps.empty()) r.steps.back().snap = true;
    return *this;
}

Tweens::Sequence& Tweens::Sequence::step(Step s) {
    s.duration = std::max(0.0, s.duration);
    Running& r = owner_.at(index_);
    // A sequence without an object has no property to move.
    if (!r.has_target && s.kind != Kind::Interval && s.kind != Kind::Call) s.kind = Kind::Interval;
    // The first step starts from the value the object has now.
    if (r.steps.empty() && r.has_target && s.kind != Kind::Call) {
        r.from = read(*r.target, s.kind);
        r.needs_from = false;
    }
    r.steps.push_back(std::move(s));
    return *this;
}

void Tweens::update() {
    // Running sequences are compacted in place, so a frame allocates nothing unless a call is due.
    // Sequences added by a call below join in the next frame.
    std::size_t count = sequences_.size(), kept = 0;
    std::vector<Done> calls;
    std::vector<std::uint64_t> advanced;  // sequences whose next step starts now
    for (std::size_t i = 0; i < count; ++i) {
        Running& r = sequences_[i];
        bool gone = r.has_target && r.alive.expired();
        if (!gone && r.frame_started != frame_) {
            if (r.needs_from && r.next < r.steps.size() && r.has_target) r.from = read(*r.target, r.steps[r.next].kind);
            r.needs_from = false;
            bool step_over = true;
            if (r.next < r.steps.size() && r.steps[r.next].kind != Kind::Call) {
                const Step& s = r.steps[r.next];
                double elapsed = now_ - r.start;
                step_over = elapsed + kTimeEpsilon >= s.duration;
                float v = s.to;
                if (!step_over) {
                    v = r.from + (s.to - r.from) * eased(s.ease, float(elapsed / s.duration));
                    if (s.snap) v = std::round(v);
                }
                if (r.has_target) write(*r.target, s.kind, v);
            }
            if (step_over) {
                if (r.next < r.steps.size() && r.steps[r.next].kind != Kind::Call) ++r.next;
                while (r.next < r.steps.size() && r.steps[r.next].kind == Kind::Call) calls.push_back(std::move(r.steps[r.next++].call));
                // The next step starts from this frame, its first value comes next frame.
                r.start = now_;
                r.frame_started = frame_;
                r.needs_from = true;
                if (r.next < r.steps.size()) advanced.push_back(r.serial);
            }
        }
        bool done = gone || r.next >= r.steps.size();
        if (!done) {
            if (kept != i) sequences_[kept] = std::move(r);
            ++kept;
        }
    }
    sequences_.erase(sequences_.begin() + kept, sequences_.begin() + count);
    for (auto& call : calls) call();
    // A step that follows a call starts from what the call left, as a tween created there would.
    if (advanced.empty()) return;
    for (Running& r : sequences_) {
        if (std::find(advanced.begin(), advanced.end(), r.serial) == advanced.end()) continue;
        if (r.has_target && !r.alive.expired() && r.next < r.steps.size()) r.from = read(*r.target, r.steps[r.next].kind);
        r.needs_from = false;
    }
}

void Tweens::kill(const SceneObject& o) {
    std::erase_if(sequences_, [&](const Running& r) { return r.target == &o; });
}

}  // namespace platform
