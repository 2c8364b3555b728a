// Scene data loading: prefabs merged with overrides, objects and built-in components,
// then game components with fields bound by path, then control bindings.
#include "platform/scene_loader.h"

#include <cctype>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/assets.h"

namespace platform {

using nlohmann::json;

// The what() text reads file, place, fault, and an empty place leaves out its colon too: "a.json:
// Menu/Play: bad". The base is built before the members, so the strings are still whole when the
// message is put together and are moved from only afterwards.
SceneDataError::SceneDataError(std::string file, std::string where, std::string fault)
    : std::runtime_error(file + ": " + (where.empty() ? "" : where + ": ") + fault),
      file_(std::move(file)),
      where_(std::move(where)),
      fault_(std::move(fault)) {}

namespace {

// An onClick met while objects are built, kept until the components it may name exist. `object` is
// a plain pointer, so the scene object must stay at its address until load() ends.
struct PendingBinding {
    SceneObject* object;
    std::string file;
    json spec;
};

// Holds the state of one load: build() fills bindings_, load() fills by_id_, and neither is ever
// emptied, so each scene needs a Loader of its own.
class Loader {
public:
    Loader(const ComponentRegistry& registry, Services& services) : registry_(registry), services_(services) {}

    std::vector<std::unique_ptr<Component>> load(std::string_view scene_file, SceneObject& root);

    // Being noreturn lets a helper such as color() end on this call with no value to return.
    [[noreturn]] void fail(const std::string& file, const std::string& where, const std::string& fault) const {
        throw SceneDataError(file, where, fault);
    }

    json read_json(const std::string& file, const std::string& from_file, const std::string& where) const;
    // `path` is the object's path below the root ("" for the root itself).
    json expand(json node, const std::string& file, const std::string& path, std::set<std::string>& chain) const;
    void build(const json& node, SceneObject& obj, const std::string& file);
    void check_asset(const std::string& path, const std::string& file, const std::string& where) const {
        if (!services_.assets.exists(path)) fail(file, where, "asset \"" + path + "\" is not a file inside the assets folder");
    }

    const ComponentRegistry& registry_;
    Services& services_;
    std::vector<PendingBinding> bindings_;
    std::vector<std::pair<std::string, Component*>> by_id_;
    // Takes the place of the path in messages about the root, whose own path is empty; load() sets
    // it before expand() reads it.
    std::string root_name_;
};

// A prefab name becomes part of a file path, so dots and slashes are refused and the file is one
// directly in scene/prefabs. The unsigned char matters: isalnum is undefined for negative values.
bool safe_name(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
    return true;
}

json Loader::read_json(const std::string& file, const std::string& from_file, const std::string& where) const {
    auto text = services_.assets.read_file(file);
    // A missing file is blamed on the file that asked for it, broken JSON below on the file
    // itself.
    if (!text) fail(from_file, where, "cannot read \"" + file + "\" inside the assets folder");
    try {
        return json::parse(*text);
    } catch (const json::parse_error& e) {
        fail(file, "", std::string("not valid JSON: ") + e.what());
    }
}

// Deep merge of an override onto a prefab node: keys replace, children merge by name.
void merge_into(json& base, const json& over) {
    for (auto it = over.begin(); it != over.end(); ++it) {
        // The prefab's content is already in `base`. Copying the key onto a child would make
        // expand() load that prefab again when it walks the merged children.
        if (it.key() == "prefab") continue;
        if (it.key() == "children" && base.contains("children") && it->is_array()) {
            // Children match by name, so an override can be small: one child entry with "name"
            // "Title" and "active" false changes only Title and leaves its siblings alone.
            for (const auto& child : *it) {
                bool merged = false;
                if (child.contains("name"))
                    for (auto& mine : base["children"])
                        if (mine.is_object() && mine.contains("name") && mine["name"] == child["name"]) {
                            merge_into(mine, child);
                            merged = true;
                            break;
                        }
                // No match, so it is a new child at the end of the list; if it names a prefab,
                // expand() fills it in when it walks the merged children.
                if (!merged) base["children"].push_back(child);
            }
        } else if (it->is_object() && base.contains(it.key()) && base[it.key()].is_object() && it.key() != "onClick") {
            // Only the keys given change: a "rect" override of {"pos": [5, 5]} keeps the prefab's
            // "size".
            merge_into(base[it.key()], *it);
        } else {
            // onClick is replaced whole, since an "arg" left over from the prefab's call could be
            // one the new operation refuses. A "children" that is not an array also lands here and
            // is refused later by expand().
            base[it.key()] = *it;
        }
    }
}

// Returns the node with each prefab reference in it replaced by the prefab's content plus the
// overrides. `chain` holds the prefabs being expanded above this node, and is back as it was on
// return.
json Loader::expand(json node, const std::string& file, const std::string& path, std::set<std::string>& chain) const {
    const std::string where = path.empty() ? root_name_ : path;
    if (!node.is_object()) fail(file, where, "an object entry must be a JSON object");
    if (node.contains("prefab")) {
        if (!node["prefab"].is_string() || !safe_name(node["prefab"].get<std::string>()))
            fail(file, where, "prefab names are letters, digits, '_' and '-'");
        std::string name = node["prefab"];
        if (chain.count(name)) fail(file, where, "prefab \"" + name + "\" includes itself");
        std::string prefab_file = "scene/prefabs/" + name + ".json";
        json base = read_json(prefab_file, file, where);
        // Only nesting counts as a loop: two siblings may both use "B", since the name is taken
        // out again below, while A holding B holding A is refused.
        chain.insert(name);
        // The prefab is completed first, so overrides apply to its final content and can reach
        // children that come from prefabs nested in it. Faults inside it name the prefab's file
        // but the path in the scene.
        base = expand(std::move(base), prefab_file, path, chain);
        chain.erase(name);
        merge_into(base, node);
        node = std::move(base);
    }
    // Must follow the merge, which may have added children with prefabs of their own.
    if (node.contains("children")) {
        if (!node["children"].is_array()) fail(file, where, "\"children\" must be an array");
        for (auto& c : node["children"]) {
            if (!c.is_object()) fail(file, where, "every child must be a JSON object");
            std::string name = c.contains("name") && c["name"].is_string() ? c["name"].get<std::string>() : "?";
            c = expand(std::move(c), file, path.empty() ? name : path + "/" + name, chain);
        }
    }
    return node;
}

Vec2 vec2(const json& v, const std::string& file, const std::string& where, const char* key, const Loader& l) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        l.fail(file, where, std::string("\"") + key + "\" must be [x, y]");
    return {v[0].get<float>(), v[1].get<float>()};
}

Color color(const json& v, const std::string& file, const std::string& where, const Loader& l) {
    if (v.is_string()) {
        std::string s = v;
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            // The digits are checked first, so stoi cannot throw. "#ff8000" gives byte(0) 255 /
            // 255 = 1, byte(1) 128 / 255 = about 0.5, byte(2) 0 and, with no fourth pair, alpha 1.
            auto byte = [&](int i) { return std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16) / 255.f; };
            return {byte(0), byte(1), byte(2), s.size() == 9 ? byte(3) : 1.f};
        }
    } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        bool ok = true;
        for (auto& x : v) ok = ok && x.is_number();
        if (ok) return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.f};
    }
    l.fail(file, where, "a colour is \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)] in 0..1");
}

// Turns a misspelt key into a fault instead of a setting silently ignored; `what` names the kind
// of entry in both messages.
void check_keys(const json& j, std::initializer_list<const char*> allowed, const std::string& file,
                const std::string& where, const char* what, const Loader& l) {
    // Iterating anything else would throw out of the loader instead of naming the fault.
    if (!j.is_object()) l.fail(file, where, std::string("\"") + what + "\" must be a JSON object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (auto* a : allowed) ok = ok || it.key() == a;
        if (!ok) l.fail(file, where, std::string("unknown ") + what + " key \"" + it.key() + "\"");
    }
}

// The fallback serves only an absent key; a key that is present but null is a fault.
template <class T>
T get(const json& j, const char* key, T fallback, const std::string& file, const std::string& where, const Loader& l) {
    if (!j.contains(key)) return fallback;
    try {
        return j.at(key).get<T>();
    } catch (const json::exception&) {
        l.fail(file, where, std::string("\"") + key + "\" has the wrong type");
    }
}

// Fills `obj` from a node expand() has finished, then adds and builds its children depth first.
// `file` is always the scene's, also for objects a prefab supplied, because the merge keeps no
// trace of their origin.
void Loader::build(const json& node, SceneObject& obj, const std::string& file) {
    std::string where = obj.path().empty() ? obj.name() : obj.path();
    // "prefab" is not allowed because expand() has removed it by now; "comment" is allowed and
    // never read.
    check_keys(node, {"name", "active", "rect", "scale", "image", "label", "button", "scroll", "audio", "children", "comment"},
               file, where, "object", *this);
    obj.set_active(get(node, "active", true, file, where, *this));
    obj.scale = get(node, "scale", 1.f, file, where, *this);
    if (node.contains("rect")) {
        const json& r = node["rect"];
        check_keys(r, {"anchorMin", "anchorMax", "anchor", "pivot", "pos", "size"}, file, where, "rect", *this);
        // The shorthand goes first so that a specific key wins: "anchor" [0.5, 0.5] with
        // "anchorMax" [1, 0.5] gives min (0.5, 0.5) and max (1, 0.5).
        if (r.contains("anchor")) obj.rect.anchor_min = obj.rect.anchor_max = vec2(r["anchor"], file, where, "anchor", *this);
        if (r.contains("anchorMin")) obj.rect.anchor_min = vec2(r["anchorMin"], file, where, "anchorMin", *this);
        if (r.contains("anchorMax")) obj.rect.anchor_max = vec2(r["anchorMax"], file, where, "anchorMax", *this);
        if (r.contains("pivot")) obj.rect.pivot = vec2(r["pivot"], file, where, "pivot", *this);
        if (r.contains("pos")) obj.rect.anchored_position = vec2(r["pos"], file, where, "pos", *this);
        if (r.contains("size")) obj.rect.size_delta = vec2(r["size"], file, where, "size", *this);
    }
    if (node.contains("image")) {
        const json& j = node["image"];
        check_keys(j, {"sprite", "color", "raycast", "radius", "preserveAspect"}, file, where, "image", *this);
        Image im;
        im.sprite = get(j, "sprite", std::string(), file, where, *this);
        if (!im.sprite.empty()) check_asset(im.sprite, file, where);
        if (j.contains("color")) im.color = color(j["color"], file, where, *this);
        im.raycast = get(j, "raycast", true, file, where, *this);
        im.corner_radius = get(j, "radius", 0.f, file, where, *this);
        im.preserve_aspect = get(j, "preserveAspect", false, file, where, *this);
        obj.image = im;
    }
    if (node.contains("label")) {
        const json& j = node["label"];
        check_keys(j, {"text", "size", "color", "align", "valign", "wrap", "bold"}, file, where, "label", *this);
        Label lb;
        lb.text = get(j, "text", std::string(), file, where, *this);
        lb.font_size = get(j, "size", lb.font_size, file, where, *this);
        if (j.contains("color")) lb.color = color(j["color"], file, where, *this);
        std::string a = get(j, "align", std::string("centre"), file, where, *this);
        if (a == "left") lb.align = HAlign::Left;
        else if (a == "right") lb.align = HAlign::Right;
        else if (a == "centre" || a == "center") lb.align = HAlign::Centre;
        else fail(file, where, "label align is left, centre or right");
        std::string va = get(j, "valign", std::string("middle"), file, where, *this);
        if (va == "top") lb.valign = VAlign::Top;
        else if (va == "bottom") lb.valign = VAlign::Bottom;
        else if (va == "middle") lb.valign = VAlign::Middle;
        else fail(file, where, "label valign is top, middle or bottom");
        lb.wrap = get(j, "wrap", true, file, where, *this);
        lb.bold = get(j, "bold", false, file, where, *this);
        obj.label = lb;
    }
    if (node.contains("button")) {
        const json& j = node["button"];
        check_keys(j, {"interactive", "onClick"}, file, where, "button", *this);
        Button b;
        b.interactive = get(j, "interactive", true, file, where, *this);
        obj.button = b;
        // No component exists yet, so the call is checked and linked at the end of load(). The
        // button is set on the line before, which load() relies on when it stores the binding.
        if (j.contains("onClick")) bindings_.push_back({&obj, file, j["onClick"]});
    }
    if (node.contains("audio")) {
        const json& j = node["audio"];
        check_keys(j, {"clip", "loop", "playOnStart", "volume"}, file, where, "audio", *this);
        AudioSource a;
        a.clip = get(j, "clip", std::string(), file, where, *this);
        if (!a.clip.empty()) check_asset(a.clip, file, where);
        a.loop = get(j, "loop", false, file, where, *this);
        a.play_on_start = get(j, "playOnStart", false, file, where, *this);
        a.volume = get(j, "volume", 1.f, file, where, *this);
        obj.audio = a;
    }
    // Paths are made of child names joined with '/', so a repeated name or one holding '/' would
    // make a path ambiguous.
    std::set<std::string> names;
    if (node.contains("children"))
        for (const json& c : node["children"]) {
            if (!c.contains("name") || !c["name"].is_string() || c["name"].get<std::string>().empty())
                fail(file, where, "every child needs a non-empty \"name\"");
            std::string name = c["name"];
            // The root has no parent and its name is not part of paths: its child is "Menu", and
            // the child below that "Menu/Play".
            std::string child_where = obj.parent() ? where + "/" + name : name;
            if (name.find('/') != std::string::npos) fail(file, child_where, "names cannot hold '/'");
            if (!names.insert(name).second) fail(file, child_where, "two children share this name");
            build(c, obj.add_child(name), file);
        }
    // The scroll content is a child path, known only once the children exist.
    if (node.contains("scroll")) {
        const json& j = node["scroll"];
        check_keys(j, {"content"}, file, where, "scroll", *this);
        ScrollView sv;
        std::string content = get(j, "content", std::string(), file, where, *this);
        sv.content = obj.find(content);
        if (!sv.content || content.empty()) fail(file, where, "scroll content \"" + content + "\" is not a child path");
        obj.scroll = sv;
    }
}

// A component's describe() offers its members one by one, and the binder overwrites those the data
// names; the others keep the value they had. It holds references to the loader, the root and the
// fields, so all three must outlive it.
class DataBinder final : public FieldBinder {
public:
    DataBinder(const Loader& loader, SceneObject& root, const json& fields, std::string file, std::string where)
        : l_(loader), root_(root), fields_(fields), file_(std::move(file)), where_(std::move(where)) {}

    void value(std::string_view name, float& v) override { take(name, v); }
    void value(std::string_view name, int& v) override { take(name, v); }
    void value(std::string_view name, bool& v) override { take(name, v); }
    void value(std::string_view name, std::string& v) override { take(name, v); }
    void value(std::string_view name, std::vector<int>& v) override { take(name, v); }

    void object(std::string_view name, SceneObject*& v, Needs needs) override {
        if (const json* j = field(name)) {
            if (!j->is_string()) fail_field(name, "must be an object path");
            v = resolve(name, j->get<std::string>(), needs);
        }
    }
    void objects(std::string_view name, std::vector<SceneObject*>& v, Needs needs) override {
        if (const json* j = field(name)) {
            if (!j->is_array()) fail_field(name, "must be an array of object paths");
            // Cleared only when the field is present, so the data replaces a default list rather
            // than adding to it.
            v.clear();
            for (auto& p : *j) {
                if (!p.is_string()) fail_field(name, "must be an array of object paths");
                v.push_back(resolve(name, p.get<std::string>(), needs));
            }
        }
    }
    void asset(std::string_view name, std::string& path) override {
        if (const json* j = field(name)) {
            if (!j->is_string()) fail_field(name, "must be an asset path");
            path = j->get<std::string>();
            l_.check_asset(path, file_, where_ + "." + std::string(name));
        }
    }
    void data(std::string_view name, nlohmann::json& v) override {
        if (const json* j = field(name)) v = *j;
    }

    [[noreturn]] void fail(std::string_view name, const std::string& fault) override { fail_field(name, fault); }

    // Call after describe(), when seen_ holds each name the component asked for; a key left over
    // is one the component does not know.
    void finish() const {
        for (auto it = fields_.begin(); it != fields_.end(); ++it)
            if (!seen_.count(it.key())) l_.fail(file_, where_, "unknown field \"" + it.key() + "\"");
    }

    std::vector<std::pair<std::string, Component*>>* ids = nullptr;

protected:
    // `fits` tests whether the component found is of the kind the member holds. load() creates the
    // full list before binding, so a field may name a component further down the file.
    void component_ref(std::string_view name, Component*& v, bool (*fits)(Component*)) override {
        if (const json* j = field(name)) {
            if (!j->is_string()) fail_field(name, "must name a component");
            for (auto& [id, c] : *ids)
                if (id == j->get<std::string>()) {
                    if (!fits(c)) fail_field(name, "\"" + id + "\" is not of the expected kind");
                    v = c;
                    return;
                }
            fail_field(name, "no component \"" + j->get<std::string>() + "\"");
        }
    }

private:
    const json* field(std::string_view name) {
        // Every lookup passes through here, so noting the name is what makes finish() accept it.
        seen_.insert(std::string(name));
        auto it = fields_.find(std::string(name));
        return it == fields_.end() ? nullptr : &*it;
    }
    template <class T>
    void take(std::string_view name, T& v) {
        if (const json* j = field(name)) {
            try {
                v = j->get<T>();
            } catch (const json::exception&) {
                fail_field(name, "has the wrong type");
            }
        }
    }
    [[noreturn]] void fail_field(std::string_view name, const std::string& fault) const {
        l_.fail(file_, where_ + "." + std::string(name), fault);
    }
    // Never returns null: an empty or unknown path is a fault, and so is an object without the
    // part `needs` asks for. Parts are read from the built objects, hence build() before binding.
    SceneObject* resolve(std::string_view name, const std::string& path, Needs needs) const {
        SceneObject* o = path.empty() ? nullptr : root_.find(path);
        if (!o) fail_field(name, "no object \"" + path + "\"");
        bool ok = needs == Needs::Object || (needs == Needs::Label && o->label) || (needs == Needs::Image && o->image) ||
                  (needs == Needs::Button && o->button) || (needs == Needs::Audio && o->audio);
        if (!ok) {
            // Indexed by the value of `needs`, so the order must match the enum.
            static const char* what[] = {"object", "label", "image", "button", "audio source"};
            fail_field(name, "\"" + path + "\" has no " + what[int(needs)]);
        }
        return o;
    }

    const Loader& l_;
    SceneObject& root_;
    const json& fields_;
    std::string file_, where_;
    std::set<std::string> seen_;
};

// Works in passes because each needs the one before: objects first, then all components, then
// their fields, then the onClick bindings. The first fault throws and ends the load.
std::vector<std::unique_ptr<Component>> Loader::load(std::string_view scene_file, SceneObject& root) {
    std::string file(scene_file);
    json scene = read_json(file, file, "");
    if (!scene.is_object()) fail(file, "", "a scene is a JSON object");
    check_keys(scene, {"root", "components", "comment"}, file, "", "scene", *this);
    if (!scene.contains("root")) fail(file, "", "no \"root\" object");
    std::set<std::string> chain;
    root_name_ = root.name();
    json root_node = expand(scene["root"], file, "", chain);
    build(root_node, root, file);

    std::vector<std::unique_ptr<Component>> components;
    const json empty = json::object();
    // Pointers into `scene` or to `empty`, so both must outlive the binding pass and `scene` must
    // not change once these are taken.
    std::vector<const json*> field_sets;
    if (!scene.contains("components")) scene["components"] = json::array();
    if (!scene["components"].is_array()) fail(file, "components", "\"components\" must be an array");
    for (const json& c : scene["components"]) {
        if (!c.is_object()) fail(file, "components", "a component entry is an object with \"type\"");
        if (!c.contains("type") || !c["type"].is_string()) fail(file, "components", "a component entry needs a \"type\" name");
        std::string type = c["type"];
        const ComponentType* t = registry_.find(type);
        if (!t) fail(file, "components", "unknown component type \"" + type + "\"");
        check_keys(c, {"type", "id", "fields"}, file, type, "component", *this);
        if (c.contains("id") && !c["id"].is_string()) fail(file, type, "\"id\" must be text");
        // The id defaults to the type, so a second entry of one type needs its own: two "Door"
        // entries without ids clash on "Door".
        std::string id = c.value("id", type);
        if (c.contains("fields") && !c["fields"].is_object()) fail(file, id, "\"fields\" must be a JSON object");
        for (auto& [other, _] : by_id_)
            if (other == id) fail(file, "components", "two components share the id \"" + id + "\"");
        components.push_back(t->create());
        // Attached before any describe() call, so services and type name are handed over by then;
        // the type name is also how the last pass finds the component's operations.
        components.back()->attach(services_, type);
        by_id_.emplace_back(id, components.back().get());
        field_sets.push_back(c.contains("fields") ? &c["fields"] : &empty);
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        DataBinder binder(*this, root, *field_sets[i], file, by_id_[i].first);
        binder.ids = &by_id_;
        components[i]->describe(binder);
        binder.finish();
    }
    for (auto& b : bindings_) {
        std::string where = b.object->path();
        const json& j = b.spec;
        if (!j.is_object() || !j.contains("call") || !j["call"].is_string()) fail(b.file, where, "onClick needs \"call\": \"Component.Operation\"");
        check_keys(j, {"call", "arg"}, b.file, where, "onClick", *this);
        std::string call = j["call"];
        // Split at the first dot: "Menu.Open" gives component "Menu" and operation "Open".
        auto dot = call.find('.');
        if (dot == std::string::npos) fail(b.file, where, "onClick \"" + call + "\" is not Component.Operation");
        Binding bind;
        bind.component = call.substr(0, dot);
        bind.operation = call.substr(dot + 1);
        for (auto& [id, c] : by_id_)
            if (id == bind.component) bind.target = c;
        if (!bind.target) fail(b.file, where, "onClick names no component \"" + bind.component + "\"");
        const ComponentType* t = registry_.find(bind.target->type_name());
        auto op = t->operations.find(bind.operation);
        if (op == t->operations.end()) fail(b.file, where, "\"" + bind.component + "\" has no operation \"" + bind.operation + "\"");
        bind.arg_kind = op->second.arg;
        bool has_arg = j.contains("arg");
        // The operation, not the data, sets the kind of argument, and the data must agree: an
        // "arg" given to an operation that takes none is a fault, not ignored.
        switch (bind.arg_kind) {
            case Binding::Arg::None:
                if (has_arg) fail(b.file, where, call + " takes no argument");
                break;
            case Binding::Arg::Int:
                if (!has_arg || !j["arg"].is_number_integer()) fail(b.file, where, call + " takes an integer argument");
                bind.int_arg = j["arg"].get<int>();
                break;
            case Binding::Arg::Text:
                if (!has_arg || !j["arg"].is_string()) fail(b.file, where, call + " takes a text argument");
                bind.text_arg = j["arg"].get<std::string>();
                break;
        }
        b.object->button->on_click = bind;
    }
    return components;
}

}  // namespace

// Uses a fresh Loader per call and fills `root` in place. Component fields may hold pointers to
// objects under `root`, so it must stay alive as long as they are used. Faults found by the checks
// come out as SceneDataError, which passes the handler below untouched.
std::vector<std::unique_ptr<Component>> load_scene(std::string_view scene_file, const ComponentRegistry& registry,
                                                   SceneObject& root, Services& services) {
    Loader loader(registry, services);
    try {
        return loader.load(scene_file, root);
    } catch (const json::exception& e) {
        // A shape the checks above missed must still end as bad data, not a crash.
        throw SceneDataError(std::string(scene_file), "", std::string("malformed scene data: ") + e.what());
    }
}

}  // namespace platform
