// Pointer, touch-count and back-key input: back ends feed it, the engine routes it, components read it.
#pragma once

#include <vector>

#include "platform/engine/geometry.h"

namespace platform {

struct PointerEvent {
    enum class Kind { Down, Move, Up };
    Kind kind;
    Vec2 position;  // canvas units
};

class Input {
public:
    // Back-end side: called between frames.
    void pointer_down(Vec2 p) { events_.push_back({PointerEvent::Kind::Down, p}); }
    void pointer_move(Vec2 p) { events_.push_back({PointerEvent::Kind::Move, p}); }
    void pointer_up(Vec2 p) { events_.push_back({PointerEvent::Kind::Up, p}); }
    void back_key() { back_queued_ = true; }
    // A key of the desktop keyboard the game answers to ('1'..'4', 'h', kLeft, kRight).
    static constexpr int kLeft = 1000, kRight = 1001;
    void key(int code) { keys_queued_.push_back(code); }
    // Fingers on the screen; when never set, a held pointer counts as one.
    void set_touch_count(int n) { forced_touches_ = n; }

    // Game side: what happened in the current frame.
    int touch_count() const { return forced_touches_ >= 0 ? forced_touches_ : (held_ ? 1 : 0); }
    bool back_pressed() const { return back_this_frame_; }
    const std::vector<int>& keys() const { return keys_this_frame_; }
    bool pointer_went_down() const { return down_this_frame_; }
    bool pointer_went_up() const { return up_this_frame_; }
    bool pointer_held() const { return held_; }
    Vec2 pointer_position() const { return position_; }
    // A layer over the whole game (a shown advert) takes this frame's press, release, back key and
    // keys: whoever reads them after it sees none.
    void claim_frame() {
        down_this_frame_ = up_this_frame_ = back_this_frame_ = false;
        keys_this_frame_.clear();
    }

    // Engine side: starts a frame and hands over the pointer events queued since the last one.
    std::vector<PointerEvent> begin_frame() {
        back_this_frame_ = back_queued_;
        back_queued_ = false;
        keys_this_frame_.swap(keys_queued_);
        keys_queued_.clear();
        down_this_frame_ = up_this_frame_ = false;
        std::vector<PointerEvent> out;
        out.swap(events_);
        for (auto& e : out) {
            position_ = e.position;
            if (e.kind == PointerEvent::Kind::Down) down_this_frame_ = held_ = true;
            if (e.kind == PointerEvent::Kind::Up) {
                up_this_frame_ = true;
                held_ = false;
            }
        }
        return out;
    }

private:
    std::vector<PointerEvent> events_;
    bool back_queued_ = false, back_this_frame_ = false;
    bool down_this_frame_ = false, up_this_frame_ = false, held_ = false;
    int forced_touches_ = -1;
    std::vector<int> keys_queued_, keys_this_frame_;
    Vec2 position_;
};

}  // namespace platform
