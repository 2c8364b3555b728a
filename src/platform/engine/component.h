// Scene components: the game's behaviour, created from scene data, with named operations
// that controls bind to and fields the data fills.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene.h"

namespace platform {

class Assets;
class Device;
class Input;
class MainThreadQueue;
class PreferenceStore;
class Routines;
class Tweens;
struct WebLinks;
namespace ads {
struct Advertising;
}

// Everything a component may use of the engine; handed over before the load handlers run.
struct Services {
    SceneObject& root;
    Tweens& tweens;
    Routines& routines;
    Input& input;
    PreferenceStore& store;
    const Assets& assets;
    Device& device;
    MainThreadQueue& main_queue;
    ads::Advertising* advertising = nullptr;  // set by the composition root
    const WebLinks* links = nullptr;           // set by the composition root
    // The topmost object that takes taps at a canvas point, or null (set by the engine).
    std::function<SceneObject*(Vec2)> hit_test;
};

// What a field bound to a scene object must carry.
enum class Needs { Object, Label, Image, Button, Audio };

// What the data of a field must satisfy. Fields are required unless declared optional; a
// required field the scene leaves unbound refuses the scene.
struct Rule {
    // A child path the bound object (or every object of a list) must have, and what it carries.
    struct Child {
        const char* path;
        Needs needs = Needs::Object;
    };

    bool optional = false;
    // Inclusive bounds of a number, or of every entry of a number list.
    double min = -1e300, max = 1e300;
    // Exact number of entries of a list; 0 for any.
    std::size_t entries = 0;
    std::vector<Child> children;
    // A list of objects may hold null for a slot without an object.
    bool gaps = false;

    static Rule in(double lo, double hi) {
        Rule r;
        r.min = lo;
        r.max = hi;
        return r;
    }
    static Rule count(std::size_t n) {
        Rule r;
        r.entries = n;
        return r;
    }
    static Rule having(std::vector<Child> c) {
        Rule r;
        r.children = std::move(c);
        return r;
    }
    Rule& or_absent() {
        optional = true;
        return *this;
    }
    Rule& with_gaps() {
        gaps = true;
        return *this;
    }
};
// A field the scene may leave out; it keeps its default.
inline Rule optional() {
    Rule r;
    r.optional = true;
    return r;
}

// Component fields described once; the scene loader fills them from data and checks them.
class FieldBinder {
public:
    virtual ~FieldBinder() = default;
    virtual void value(std::string_view name, float& v, Rule rule = {}) = 0;
    virtual void value(std::string_view name, int& v, Rule rule = {}) = 0;
    virtual void value(std::string_view name, bool& v, Rule rule = {}) = 0;
    virtual void value(std::string_view name, std::string& v, Rule rule = {}) = 0;
    virtual void value(std::string_view name, std::vector<int>& v, Rule rule = {}) = 0;
    virtual void object(std::string_view name, SceneObject*& v, Needs needs = Needs::Object, Rule rule = {}) = 0;
    virtual void objects(std::string_view name, std::vector<SceneObject*>& v, Needs needs = Needs::Object, Rule rule = {}) = 0;
    // An asset file (sprite, clip, data); the path is checked to name a file in the assets folder.
    virtual void asset(std::string_view name, std::string& path, Rule rule = {}) = 0;
    // A JSON document in the assets folder, named by the field as `asset` names a file; read
    // and parsed on another thread while the rest of the scene loads.
    virtual void document(std::string_view name, std::string& path, nlohmann::json& doc, Rule rule = {}) = 0;
    // Raw data the component checks itself.
    virtual void data(std::string_view name, nlohmann::json& v, Rule rule = {}) = 0;
    // Reports a fault in the data of a field (refuses the scene).
    [[noreturn]] virtual void fail(std::string_view name, const std::string& fault) = 0;
    template <class T>
    void component(std::string_view name, T*& v, Rule rule = {}) {
        Component* c = nullptr;
        component_ref(name, c, [](Component* x) { return dynamic_cast<T*>(x) != nullptr; }, rule);
        v = dynamic_cast<T*>(c);
    }

protected:
    virtual void component_ref(std::string_view name, Component*& v, bool (*fits)(Component*), Rule rule) = 0;
};

class Component {
public:
    virtual ~Component() = default;

    // Lists the fields the scene data may set.
    virtual void describe(FieldBinder&) {}
    // Scene load: every component's runs before any start handler.
    virtual void on_load() {}
    virtual void on_start() {}
    virtual void on_update() {}
    // A finger went down on an enabled control whose click calls this component (`click`): what
    // that click would show may be named now on hidden objects, so that its pictures and texts are
    // made while the finger rests and its first frame waits for none of them. Must change nothing
    // shown: the press may yet become a drag, or be lifted elsewhere.
    virtual void ahead_of_click(const Binding& /*click*/) {}
    // Adds what automation dumps show of this component to the "game" object.
    virtual void dump(nlohmann::json& game) const;

    const std::string& type_name() const { return type_; }
    Services& services() const { return *services_; }
    void attach(Services& s, std::string type) {
        services_ = &s;
        type_ = std::move(type);
    }

private:
    Services* services_ = nullptr;
    std::string type_;
};

struct Operation {
    Binding::Arg arg = Binding::Arg::None;
    std::function<void(Component&, const Binding&)> invoke;
};

// One registration table per component type: its name, how to make one, its operations.
struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::map<std::string, Operation, std::less<>> operations;
};

template <class T>
class OperationTable {
public:
    explicit OperationTable(std::map<std::string, Operation, std::less<>>& ops) : ops_(ops) {}
    OperationTable& add(std::string name, void (T::*fn)()) {
        ops_[std::move(name)] = {Binding::Arg::None, [fn](Component& c, const Binding&) { (static_cast<T&>(c).*fn)(); }};
        return *this;
    }
    OperationTable& add(std::string name, void (T::*fn)(int)) {
        ops_[std::move(name)] = {Binding::Arg::Int,
                                 [fn](Component& c, const Binding& b) { (static_cast<T&>(c).*fn)(b.int_arg); }};
        return *this;
    }
    OperationTable& add(std::string name, void (T::*fn)(const std::string&)) {
        ops_[std::move(name)] = {Binding::Arg::Text,
                                 [fn](Component& c, const Binding& b) { (static_cast<T&>(c).*fn)(b.text_arg); }};
        return *this;
    }

    // An operation whose scene argument is a number the component converts itself (an enum).
    OperationTable& add_int(std::string name, void (*fn)(T&, int)) {
        ops_[std::move(name)] = {Binding::Arg::Int, [fn](Component& c, const Binding& b) { fn(static_cast<T&>(c), b.int_arg); }};
        return *this;
    }

private:
    std::map<std::string, Operation, std::less<>>& ops_;
};

// Component types known to a scene, by name. T provides `static void operations(OperationTable<T>&)`.
class ComponentRegistry {
public:
    template <class T>
    void add(std::string name) {
        ComponentType t;
        t.name = name;
        t.create = [] { return std::make_unique<T>(); };
        OperationTable<T> table(t.operations);
        T::operations(table);
        types_[std::move(name)] = std::move(t);
    }
    const ComponentType* find(std::string_view name) const {
        auto it = types_.find(name);
        return it == types_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, ComponentType, std::less<>> types_;
};

// The argument of a call as its source gave it: scene data or a script word. A word may be read as
// both (an integer-looking word is still text for a text operation).
struct CallArgument {
    bool given = false;
    std::optional<std::int64_t> integer;
    std::optional<std::string> text;
};

// Why a call could not be bound; each caller words it for its own readers.
enum class BindFault { None, NoOperation, TakesNoArgument, NeedsArgument, NeedsInteger, NeedsText };

// Binds operation `operation` of `target` with its argument into `out` (target, operation and the
// argument kind are set even when it fails, for the caller's message). The `component` field is the caller's.
BindFault bind_call(const ComponentRegistry& registry, Component& target, std::string_view operation,
                    const CallArgument& argument, Binding& out);

// Calls the bound operation; returns false when the binding names nothing callable.
bool invoke(const ComponentRegistry& registry, const Binding& binding);

}  // namespace platform
