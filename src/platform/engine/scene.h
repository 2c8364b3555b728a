// The scene tree: named objects with layout boxes and the engine's built-in components.
// Local coordinates are y-up with the parent's pivot as origin; canvas boxes are y-down.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/geometry.h"

namespace platform {

class Component;

// What a control calls when pressed: a registered operation of a component, with an optional argument.
struct Binding {
    enum class Arg { None, Int, Text };
    Component* target = nullptr;
    std::string component;  // for messages and dumps
    std::string operation;
    Arg arg_kind = Arg::None;
    int int_arg = 0;
    std::string text_arg;
    bool empty() const { return target == nullptr; }
};

struct RectTransform {
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchored_position;
    // Added to the span of the anchors: with anchors together it is the box size.
    Vec2 size_delta{100, 100};
    // The anchors span the parent's box less the part of the canvas's safe insets it overlaps: a
    // control hung from an edge stays clear of a notch or the gesture bar. The layout pass alone
    // heeds it; rect_size() and local_position() measure the whole parent.
    bool safe = false;
    // Laid out as `safe`, but its own box then reaches back out over the inset on each side its
    // anchors hang from (a bar behind edge controls); its children keep to the box inside.
    bool bleed = false;
};

// Where a renderer keeps what it made of a picture or a text, noted on the object so that a frame
// does not look it up by name each time. The renderer checks the note before it trusts it.
struct DrawnNote {
    mutable void* entry = nullptr;
    mutable std::uint64_t epoch = 0;
};

struct Image {
    std::string sprite;  // asset path, empty for a plain colour box
    Color color;
    bool raycast = true;  // blocks taps on what lies under it
    float corner_radius = 0;
    bool preserve_aspect = false;
    DrawnNote drawn{};
};

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Middle, Bottom };

struct Label {
    std::string text;
    float font_size = 40;
    Color color{0.08f, 0.13f, 0.24f, 1};
    HAlign align = HAlign::Centre;
    VAlign valign = VAlign::Middle;
    bool wrap = true;
    bool bold = false;
    // Rendered even while hidden: a label that holds what another is about to show, so that its
    // text is ready the frame it is shown.
    bool ahead = false;
    DrawnNote drawn{};
};

struct Button {
    bool interactive = true;
    // A Custom_Button: refuses a click while more than one finger touches the screen.
    bool single_touch = false;
    // Meant to be smaller than a finger (hidden developer controls): accessibility checks pass it by.
    bool small_target = false;
    Binding on_click;
};

// Vertical scrolling of one content child, clipped to this object's box.
struct ScrollView {
    class SceneObject* content = nullptr;
    float velocity = 0;  // canvas units per second, decays after a drag
};

// Lays the active children out top to bottom, each at its own height, and sizes the object to
// hold them (the content of a scrolling list whose entries change size).
struct Stack {
    float spacing = 0;
    float padding = 0;  // above the first child and below the last
};

// Playback state; the audio back end follows it every frame.
struct AudioSource {
    std::string clip;  // asset path
    bool loop = false;
    bool play_on_start = false;
    float volume = 1;
    bool playing = false;
    // Held silent where it is, to go on from there once released: while an advert has the sound.
    bool paused = false;
    std::uint32_t start_serial = 0;  // bumped by play(), so a restart is seen
    std::vector<std::string> pending_one_shots;

    void play() { playing = true; ++start_serial; }
    void stop() { playing = false; }
    void play_one_shot(std::string clip_path) { pending_one_shots.push_back(std::move(clip_path)); }
};

class SceneObject {
public:
    explicit SceneObject(std::string name, SceneObject* parent = nullptr);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    SceneObject* parent() const { return parent_; }
    std::uint64_t id() const { return id_; }

    bool active_self() const { return active_; }
    void set_active(bool active) { active_ = active; }
    // Shown only when it and all its parents are active.
    bool active_in_hierarchy() const;

    SceneObject& add_child(std::string name);
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    SceneObject* child(std::string_view name) const;
    // Slash-separated path of direct children, relative to this object.
    SceneObject* find(std::string_view path) const;
    // Path from the root's children down, e.g. "Gameplay/Answers/Answer 1".
    std::string path() const;
    // Expires when the object is destroyed; tweens hold it so they never touch a dead object.
    std::weak_ptr<const void> lifetime() const { return alive_; }

    RectTransform rect;
    float scale = 1;

    // The canvas the tree is laid out on and its safe insets; the root's, asked of any object.
    // The root fills the canvas.
    void set_canvas(Vec2 size, Insets safe = {});
    Vec2 canvas_size() const;
    Insets safe_insets() const;

    // Size of the layout box in the parent's units.
    Vec2 rect_size() const;
    // The same placement as anchored_position, measured from the parent's pivot.
    Vec2 local_position() const;
    void set_local_position(Vec2 p);
    void set_anchors(Vec2 min, Vec2 max);

    std::optional<Image> image;
    std::optional<Label> label;
    std::optional<Button> button;
    std::optional<ScrollView> scroll;
    std::optional<Stack> stack;
    std::optional<AudioSource> audio;

    // Filled by the layout pass each frame: where the object sits on the canvas.
    Box canvas_box;
    float canvas_scale = 1;
    Box canvas_clip{0, 0, kCanvasWidth, kCanvasHeight};

private:
    Vec2 parent_size() const;
    Vec2 parent_pivot() const;

    std::string name_;
    SceneObject* parent_;
    std::uint64_t id_;
    bool active_ = true;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
    // Only the root's are read.
    Vec2 canvas_{kCanvasWidth, kCanvasHeight};
    Insets safe_;
};

// Walks every object depth-first in draw order.
template <class F>
void for_each_object(SceneObject& root, F&& f) {
    f(root);
    for (auto& c : root.children()) for_each_object(*c, f);
}
template <class F>
void for_each_object(const SceneObject& root, F&& f) {
    f(root);
    for (auto& c : root.children()) for_each_object(static_cast<const SceneObject&>(*c), f);
}

// Hidden subtrees are looked at in turns, each whole once in this many frames (`frame` counts
// frames): their layout, and what is made ahead of showing them, which reads that layout.
constexpr std::uint64_t kHiddenTurns = 4;
inline bool hidden_turn(const SceneObject& o, std::uint64_t frame) { return (o.id() + frame) % kHiddenTurns == 0; }

// Computes canvas boxes, scales and clip boxes of the whole tree (root fills its canvas).
void compute_layout(SceneObject& root);
// The same for what is shown; each hidden subtree only in its turn (`hidden_turn`). A hidden
// object's boxes are then up to three frames old; one shown again is laid out in the frame that
// shows it.
void compute_layout_in_turns(SceneObject& root, std::uint64_t turn);

}  // namespace platform
