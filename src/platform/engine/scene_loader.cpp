// Scene data loading: prefabs merged with overrides, objects and built-in components,
// then game components with fields bound by path, then control bindings.
#include "platform/engine/scene_loader.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <cmath>
#include <future>
#include <optional>
#include <set>
#include <system_error>
#include <sstream>
#include <type_traits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/engine/assets.h"
#include "platform/engine/json_text.h"
#include "platform/engine/scene_form.h"

namespace platform {

using nlohmann::json;

// Builds a tree of scene objects with its components, either from JSON or from a byte form
// recorded during an earlier JSON load. The JSON path flattens prefabs and repeats into plain
// nodes, builds objects, creates components, binds their fields and last resolves presses; each
// step looks up what earlier ones made, so their order matters. With a Recording set, the same run
// notes sources, assets and field values, and the form is written from these. Reading a form
// replays them through a second binder in the same order. Faults found in the data are thrown as
// SceneDataError with file, place and fault.
SceneDataError::SceneDataError(std::string file, std::string where, std::string fault)
    : std::runtime_error(file + ": " + (where.empty() ? "" : where + ": ") + fault),
      file_(std::move(file)),
      where_(std::move(where)),
      fault_(std::move(fault)) {}

namespace {

// Deeper trees than this are a fault in the data, not a scene; the loaders recurse.
constexpr int kMaxDepth = 64;
// Objects, positions and sizes live on a canvas of about a thousand units; this leaves room.
constexpr double kMaxCoordinate = 1e6;

// Keys the loader adds to expanded nodes: the file a node came from, and the keys an
// override replaced (those are reported against the file that holds the override).
constexpr const char* kFromKey = "__file";
// Holds an object from replaced key to file, at the level where the key sits: a node's own keys
// are noted in the node, the keys of its image inside the image object.
constexpr const char* kOverKey = "__over";

// A press waits here from build(), when its button is made, until the components exist and load()
// can look up the one it names. The object pointer stays good because a parent holds its children
// by unique_ptr.
struct PendingBinding {
    SceneObject* object;
    // The file that holds the onClick key, which may be an override's file and not the prefab's;
    // faults found later are reported against it.
    std::string file;
    // A copy, because the expanded tree it came from is freed before the presses are resolved.
    json on_click;
};

// What a load from JSON records for its built form: the files it read, the assets and documents
// it named, and what each component's fields were given.
struct Recording {
    // The whole text is kept, since load_form() compares it byte for byte with the file as it is
    // then. Prefabs are cached during a load, so each appears once, after the scene file.
    std::vector<std::pair<std::string, std::string>> sources;  // path, text
    std::vector<std::string> assets;
    // Keeps an asset used by many objects from being listed again; the vector beside it holds the
    // order in which assets were first named.
    std::set<std::string> assets_seen;
    // Only the path and the place that named it, not the text: a document is read afresh when the
    // form is loaded, so editing one does not make the form stale.
    std::vector<std::pair<std::string, std::string>> documents;  // path, where
    // Records for the components one after another, in component order, each component's run
    // closed by an End record. There is no length in front; only a binder making the same calls
    // can find its way through.
    form::Writer fields;
    form::Writer bindings;
    // Kept apart because the form writes the count before the records, and it is known only when
    // the last press is resolved.
    std::size_t binding_count = 0;
    // An object is written to the form as its number here. read_object() fills its list in the
    // same order, so the number is also the position in that list.
    std::unordered_map<const SceneObject*, std::uint64_t> index;  // pre-order, the root 0
};

// Carries the state of a single load, so a new one is made for each scene. build() fills
// bindings_, the component pass fills by_id_, and both load paths fill ahead_ and take documents
// from it. Its methods are const where the binders need them, which is why the caches are mutable.
class Loader {
public:
    // Keeps references only: the registry and the services must outlive the loader and the threads
    // it starts.
    Loader(const ComponentRegistry& registry, Services& services) : registry_(registry), services_(services) {}

    // Adds to the given root, which the caller has already made and named; the scene's "root" node
    // sets its properties and children but not its name.
    std::vector<std::unique_ptr<Component>> load(std::string_view scene_file, SceneObject& root);
    // The scene from its built form; nullopt, with `root` untouched, when the form is not of this
    // scene or a file it was made from or an asset it names is not as it was.
    std::optional<std::vector<std::unique_ptr<Component>>> load_form(std::string_view bytes, std::string_view scene_file,
                                                                     SceneObject& root);
    // The form of the scene just loaded (with `recording` set).
    std::string form_of(std::string_view scene_file, const SceneObject& root,
                        const std::vector<std::unique_ptr<Component>>& components) const;

    // The one way out for a fault in the data. Being noreturn, it lets callers go on as if the
    // check had passed, and lets the switch over binding faults run without breaks.
    [[noreturn]] void fail(const std::string& file, const std::string& where, const std::string& fault) const {
        throw SceneDataError(file, where, fault);
    }

    // `file` is what to read, while `from_file` and `where` say who asked for it and are used only
    // when it cannot be read.
    json read_json(const std::string& file, const std::string& from_file, const std::string& where) const;
    // A file of the scene itself (the scene file or a prefab), kept in the recording.
    json read_source(const std::string& file, const std::string& from_file, const std::string& where) const;
    // The caller has checked that `path` is not yet in ahead_. `where` is taken by value because
    // it moves into the task.
    void read_ahead_one(const std::string& path, const std::string& file, std::string where);
    // The prefab file as parsed, read once per load however many objects use it; expansion
    // works on a copy, so what one use overrides never reaches another.
    const json& prefab(const std::string& prefab_file, const std::string& from_file, const std::string& where) const;
    // The documents component fields name (paths ending in .json) start reading and parsing on
    // other threads as soon as the scene is parsed; `document` takes one, or reads it itself.
    void read_ahead(const json& scene, const std::string& file);
    // Takes the waiting result out of ahead_, so it is const only towards the binders that call
    // it.
    json document(const std::string& path, const std::string& from_file, const std::string& where) const;
    // `path` is the object's path below the root ("" for the root itself).
    json expand(json node, const std::string& file, const std::string& path, std::set<std::string>& chain, int depth) const;
    // Expects a node that expand() has returned: it relies on the file noted in it and on the
    // depth limit checked there, and does not test either again.
    void build(const json& node, SceneObject& obj, const std::string& where, int depth);
    // Called for sprites, clips and the asset and document fields of components. The empty path is
    // not passed for sprites and clips, where it means there is none.
    void check_asset(const std::string& path, const std::string& file, const std::string& where) const {
        if (!services_.assets.exists(path)) fail(file, where, "asset \"" + path + "\" is not a file inside the assets folder");
        // insert() reports whether the path is new, so an asset goes into the list at its first
        // use only.
        if (recording && recording->assets_seen.insert(path).second) recording->assets.push_back(path);
    }

    // Null in an ordinary load. It must be set before load() starts, since the scene file is the
    // first thing recorded, and each DataBinder copies the pointer when it is made.
    Recording* recording = nullptr;

    const ComponentRegistry& registry_;
    Services& services_;
    std::vector<PendingBinding> bindings_;
    // Ids in the order the scene lists the components. Entry i belongs to component i, and a
    // recorded reference to a component is such an index, so nothing may be reordered or removed.
    std::vector<std::pair<std::string, Component*>> by_id_;
    // Stands for the empty path in messages, so that a fault in the root node names the root
    // instead of nothing.
    std::string root_name_;
    mutable std::unordered_map<std::string, json> prefabs_;  // by prefab file
    // Last, so that a load given up early waits for these threads before anything they use goes.
    mutable std::unordered_map<std::string, std::future<json>> ahead_;  // by asset path
};

// The name becomes part of a file path, so dots and slashes are refused and a prefab can only be a
// file directly in the prefabs folder.
bool safe_name(const std::string& s) {
    if (s.empty()) return false;
    // Read as unsigned char because std::isalnum is undefined for negative values, which the bytes
    // of non-ASCII text can be where char is signed.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
    return true;
}

// Runs on other threads too, for documents read ahead, so it uses only the asset service and its
// arguments. It must not touch the loader's maps or the recording.
json Loader::read_json(const std::string& file, const std::string& from_file, const std::string& where) const {
    auto text = services_.assets.read_file(file);
    // An unreadable file is the fault of whoever named it, so the message points there; text that
    // does not parse is reported below against the file itself.
    if (!text) fail(from_file, where, "cannot read \"" + file + "\" inside the assets folder");
    try {
        return parse_json_document(*text);
    } catch (const JsonTextError& e) {
        fail(file, "", std::string("not valid JSON: ") + e.what());
    }
}

json Loader::read_source(const std::string& file, const std::string& from_file, const std::string& where) const {
    // Documents go straight to read_json(), so that they stay out of the list of sources and no
    // thread writes to the recording.
    if (!recording) return read_json(file, from_file, where);
    auto text = services_.assets.read_file(file);
    // An unreadable file is not recorded; read_json() then reports it in the usual words.
    if (text) recording->sources.emplace_back(file, *text);
    return read_json(file, from_file, where);
}

// The reference stays good while other prefabs are added, since an unordered_map does not move its
// elements, but ends when load() clears the map after expansion. A read that throws leaves nothing
// in the cache.
const json& Loader::prefab(const std::string& prefab_file, const std::string& from_file, const std::string& where) const {
    auto it = prefabs_.find(prefab_file);
    if (it == prefabs_.end()) it = prefabs_.emplace(prefab_file, read_source(prefab_file, from_file, where)).first;
    return it->second;
}

// Only a head start: it reports nothing and skips whatever has an unexpected shape, because the
// checks in load() and the binder name the fault later with its proper place.
void Loader::read_ahead(const json& scene, const std::string& file) {
    auto components = scene.find("components");
    if (components == scene.end() || !components->is_array()) return;  // reported when bound
    for (const json& c : *components) {
        if (!c.is_object()) continue;
        auto fields = c.find("fields");
        if (fields == c.end() || !fields->is_object()) continue;
        // The same name the binder will use for this component, its id or else its type, so a
        // fault found on the thread reads like one found while binding.
        const std::string id = c.contains("id") && c["id"].is_string() ? c["id"].get<std::string>()
                               : c.contains("type") && c["type"].is_string() ? c["type"].get<std::string>()
                                                                              : std::string();
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            if (!it->is_string()) continue;
            const std::string& path = it->get_ref<const std::string&>();
            const std::string_view ext = ".json";
            // The size test comes first so that the subtraction cannot wrap; a path that is
            // nothing but ".json" is passed over as well.
            if (path.size() <= ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0) continue;
            // One task is enough for a path that several fields name. A path that does not exist
            // is left to check_asset(), which reports it as a missing asset.
            if (ahead_.count(path) || !services_.assets.exists(path)) continue;
            read_ahead_one(path, file, id + "." + it.key());
        }
    }
}

void Loader::read_ahead_one(const std::string& path, const std::string& file, std::string where) {
    // Everything is captured by value because the task may outlast this call. It still uses
    // `this`, which is why the loader's destruction has to wait for the tasks.
    auto read = [this, path, file, where = std::move(where)] { return read_json(path, file, where); };
#ifndef __EMSCRIPTEN__  // the browser build has no threads
    try {
        // std::launch::async asks for a thread at once and throws system_error when none can be
        // started. The future's destructor waits for the thread, which gives ahead_ its place as
        // the last member.
        ahead_.emplace(path, std::async(std::launch::async, read));
        return;
    } catch (const std::system_error&) {
        // No thread to spare: read when asked for.
    }
#endif
    // A deferred task runs inside the first get(), on the calling thread, so document() needs no
    // second path for it. If nobody asks for the document it never runs.
    ahead_.emplace(path, std::async(std::launch::deferred, read));
}

json Loader::document(const std::string& path, const std::string& from_file, const std::string& where) const {
    if (auto it = ahead_.find(path); it != ahead_.end()) {
        // A future gives its result once, so the entry is taken out of the map; a second field
        // naming the same document falls through to a read of its own and gets its own copy.
        std::future<json> doc = std::move(it->second);
        ahead_.erase(it);
        // Waits for the thread if need be. A fault thrown while reading or parsing was stored in
        // the future and is thrown again here, on the loading thread.
        return doc.get();
    }
    return read_json(path, from_file, where);
}

// Deep merge of an override onto a prefab node: keys replace, children merge by name. The
// override's values are moved, not copied: it is dropped once merged.
void merge_into(json& base, json&& over, const std::string& over_file) {
    // Points at the note inside `base`. It stays good while further keys are added, because the
    // JSON object is a std::map and inserting does not move its values.
    json* over_files = nullptr;  // made with the first key replaced
    for (auto it = over.begin(); it != over.end(); ++it) {
        const std::string& key = it.key();
        // The prefab has been expanded by now, and the two notes describe the override, not the
        // base. Copying them would give the base's untouched keys the wrong file. A "prefab" in a
        // child that matches an existing one is passed over here too.
        if (key == "prefab" || key == kFromKey || key == kOverKey) continue;
        auto mine = base.find(key);
        // Children match by name, so an override can change one child and leave its siblings. If
        // either side is not an array the key is replaced like any other, and expand() reports the
        // shape.
        if (key == "children" && mine != base.end() && mine->is_array() && it->is_array()) {
            json& children = *mine;
            for (auto& child : *it) {
                bool merged = false;
                // A child without a name matches nothing and is appended; build() refuses it
                // later.
                auto name = child.is_object() ? child.find("name") : child.end();
                if (name != child.end())
                    for (auto& existing : children) {
                        if (!existing.is_object()) continue;
                        auto other = existing.find("name");
                        if (other != existing.end() && *other == *name) {
                            merge_into(existing, std::move(child), over_file);
                            merged = true;
                            break;
                        }
                    }
                if (!merged) {
                    // Unmatched children go after the prefab's own, in the override's order, and
                    // may still hold "prefab" or "repeat": expand() handles those after the merge.
                    children.push_back(std::move(child));
                    json& added = children.back();
                    // Without this note expand() would take the file from the "children" key,
                    // which a merge by name leaves as the prefab's, and faults in the added child
                    // would be blamed on the prefab.
                    if (added.is_object() && !added.contains(kFromKey)) added[kFromKey] = over_file;
                }
            }
            continue;
        }
        // Objects such as "rect" or "label" merge key by key, so an override can change only the
        // text. "onClick" is replaced whole: otherwise the prefab's "arg" would stay behind with
        // the override's new "call".
        if (it->is_object() && mine != base.end() && mine->is_object() && key != "onClick") {
            // The merged object names the keys the override set in it; the rest stay the prefab's.
            merge_into(*mine, std::move(*it), over_file);
            continue;
        }
        if (mine != base.end())
            *mine = std::move(*it);
        else
            base.emplace(key, std::move(*it));
        // The first replaced key creates the note, as null at first; indexing it by key turns it
        // into an object. A node that had nothing replaced gets no note.
        if (!over_files) over_files = &base[kOverKey];
        (*over_files)[key] = over_file;
    }
}

// An object's member, or null.
const json* member(const json& j, std::string_view key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// The files that hold a node's keys: the file of the override that replaced a key, else the
// file the node came from, else the fallback. Found once for all of a node's keys.
class Origins {
public:
    // Holds pointers into the node, so the node must outlive it and must not lose its notes
    // meanwhile.
    explicit Origins(const json& node) : over_(member(node, kOverKey)), from_(member(node, kFromKey)) {}
    Origins(const json* over, const json* from) : over_(over), from_(from) {}
    const std::string& of(const char* key, const std::string& fallback) const {
        if (over_)
            if (const json* k = member(*over_, key)) return k->get_ref<const std::string&>();
        return from_ ? from_->get_ref<const std::string&>() : fallback;
    }

private:
    const json* over_;
    const json* from_;
};

// A named object because of() returns a reference to its fallback; a temporary passed there and
// kept would dangle.
const std::string kNoFile;

// The file that holds a node's key.
const std::string& origin(const json& node, const char* key, const std::string& fallback) {
    return Origins(node).of(key, fallback);
}

// "{n}" is the copy's number (from the repeat's "first", 1 unless given), "{i}" its 0-based
// index, "{n:02}" the number padded to two digits.
// A text that is only "{n}" or "{i}" becomes the number itself (arguments of presses);
// "{n:text}" is the number as a text.
// Works on the copy in place: every value is visited once.
void substitute(json& v, int i, int n) {
    // Only values are looked at; the keys of an object stay as written. Numbers, booleans and null
    // pass through untouched.
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s.find('{') == std::string::npos) return;
        // Lets "arg": "{n}" reach an operation as an integer. The same text in a label would then
        // fail as not being text, which is what "{n:text}" is for.
        if (s == "{n}") {
            v = n;
            return;
        }
        if (s == "{i}") {
            v = i;
            return;
        }
        const std::string number = std::to_string(n), index = std::to_string(i);
        // For n = 7 this is "07", for 12 it stays "12"; negative numbers get no zero.
        const std::string two = (n >= 0 && n < 10 ? "0" : "") + number;
        std::string out;
        // Copies the text from left to right and swaps tokens as it meets them: "Answer {n}" for n
        // = 3 gives "Answer 3". Inserted numbers are not scanned again, and a brace that starts no
        // known token is copied as it is.
        for (std::size_t k = 0; k < s.size();) {
            auto try_token = [&](const char* token, const std::string& with) {
                std::size_t len = std::char_traits<char>::length(token);
                if (s.compare(k, len, token) != 0) return false;
                out += with;
                k += len;
                return true;
            };
            if (try_token("{n:02}", two) || try_token("{n:text}", number) || try_token("{n}", number) ||
                try_token("{i}", index))
                continue;
            out += s[k++];
        }
        v = std::move(out);
        return;
    }
    if (v.is_array() || v.is_object())
        for (auto& item : v) substitute(item, i, n);
}

// A child entry with "repeat" stands for `count` copies, the k-th moved by k steps along a grid
// of `columns` (one row when not given): {"count": 16, "columns": 4, "step": [252, -282]}; "first"
// numbers the copies from another start.
void unroll_repeats(json& children, const std::string& file, const std::string& where, const Loader& l) {
    // Builds a new array because one entry can become many. The copies take the place of their
    // entry, so the order among siblings, and with it the draw order, is kept.
    json out = json::array();
    for (auto& c : children) {
        if (!c.is_object() || !c.contains("repeat")) {
            out.push_back(std::move(c));
            continue;
        }
        const json& r = c["repeat"];
        auto count = r.is_object() ? r.find("count") : r.end();
        // The range is checked on the 64-bit value before it is read as an int below, so a huge
        // count is refused and not cut down to a small one.
        if (!r.is_object() || count == r.end() || !count->is_number_integer() || count->get<std::int64_t>() < 1 ||
            count->get<std::int64_t>() > 1000)
            l.fail(file, where, "\"repeat\" needs a \"count\" of 1 to 1000");
        for (auto it = r.begin(); it != r.end(); ++it)
            if (it.key() != "count" && it.key() != "columns" && it.key() != "step" && it.key() != "first")
                l.fail(file, where, "unknown repeat key \"" + it.key() + "\"");
        int n = count->get<int>();
        // With all copies in one row, k / columns is 0 for each k and only the x step counts.
        int columns = n;
        if (r.contains("columns")) {
            if (!r["columns"].is_number_integer() || r["columns"].get<std::int64_t>() < 1 || r["columns"].get<std::int64_t>() > n)
                l.fail(file, where, "repeat \"columns\" is 1 to the count");
            columns = r["columns"].get<int>();
        }
        double sx = 0, sy = 0;
        if (r.contains("step")) {
            const json& st = r["step"];
            if (!st.is_array() || st.size() != 2 || !st[0].is_number() || !st[1].is_number() ||
                std::abs(st[0].get<double>()) > kMaxCoordinate || std::abs(st[1].get<double>()) > kMaxCoordinate)
                l.fail(file, where, "repeat \"step\" must be [x, y]");
            sx = st[0].get<double>();
            sy = st[1].get<double>();
        }
        int first = 1;
        if (r.contains("first")) {
            if (!r["first"].is_number_integer() || std::abs(r["first"].get<std::int64_t>()) > 1000000)
                l.fail(file, where, "repeat \"first\" is a whole number");
            first = r["first"].get<int>();
        }
        // "repeat" is removed so that the copies are plain entries; a prefab's children pass
        // through here again once merged into their user, and must not multiply a second time.
        json proto = c;
        proto.erase("repeat");
        for (int k = 0; k < n; ++k) {
            json copy = proto;
            // The index runs from 0 and the number from `first`: with "first": 5 the third copy
            // gets i = 2 and n = 7.
            substitute(copy, k, first + k);
            // Without a step the copies keep whatever position they have and no "rect" is added to
            // them, which suits a parent that lays out its children itself.
            if (sx != 0 || sy != 0) {
                // Indexing creates "rect" and "pos" where they are missing; a position made this
                // way is null and starts from 0, 0.
                json& pos = copy["rect"]["pos"];
                if (pos.is_null()) pos = json::array({0, 0});
                if (!pos.is_array() || pos.size() != 2 || !pos[0].is_number() || !pos[1].is_number())
                    l.fail(file, where, "a repeated object's \"pos\" must be [x, y]");
                // With 4 columns and a step of [252, -282], copy k = 5 is in column 5 % 4 = 1 and
                // row 5 / 4 = 1, so it moves by 252 and -282. Local y points up, so a negative
                // step goes down the canvas.
                pos[0] = pos[0].get<double>() + (k % columns) * sx;
                pos[1] = pos[1].get<double>() + (k / columns) * sy;
            }
            out.push_back(std::move(copy));
        }
    }
    children = std::move(out);
}

// Returns the node with its prefab and repeats resolved, all the way down. A prefab is expanded
// before the override is merged, so an override's child can name one copy of a repeat, such as
// "Answer 3". The merged children are then expanded again; for those already done this finds
// nothing left to resolve, while children added by the override get their turn.
json Loader::expand(json node, const std::string& file, const std::string& path, std::set<std::string>& chain, int depth) const {
    const std::string where = path.empty() ? root_name_ : path;
    if (depth > kMaxDepth) fail(file, where, "objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!node.is_object()) fail(file, where, "an object entry must be a JSON object");
    node.emplace(kFromKey, file);  // kept where the node already names its file
    if (auto p = node.find("prefab"); p != node.end()) {
        if (!p->is_string() || !safe_name(p->get_ref<const std::string&>()))
            fail(file, where, "prefab names are letters, digits, '_' and '-'");
        std::string name = p->get<std::string>();
        // `chain` holds the prefabs being expanded on the way down to here. Finding the name in it
        // means the prefab contains itself at some depth, which would never end.
        if (chain.count(name)) fail(file, where, "prefab \"" + name + "\" includes itself");
        std::string prefab_file = "scene/prefabs/" + name + ".json";
        json base = prefab(prefab_file, file, where);
        chain.insert(name);
        // The depth stays the same because a prefab takes the place of its user and adds no level;
        // loops between prefabs are stopped by the chain, not by the depth.
        base = expand(std::move(base), prefab_file, path, chain, depth);
        // Taken out again so that a sibling, or a child added by the override, can use the same
        // prefab.
        chain.erase(name);
        // Read before the node is moved into the merge. It may differ from `file`, since a child
        // added by an override already carries that override's file.
        const std::string over_file = node[kFromKey].get<std::string>();
        merge_into(base, std::move(node), over_file);
        node = std::move(base);
    }
    if (auto children = node.find("children"); children != node.end()) {
        // The file to blame for the array as a whole, and the one given to children that carry no
        // file yet. It refers to a string outside the array, so replacing the children does not
        // disturb it.
        const std::string& cf = origin(node, "children", file);
        if (!children->is_array()) fail(cf, where, "\"children\" must be an array");
        unroll_repeats(*children, cf, where, *this);
        for (auto& c : *children) {
            if (!c.is_object()) fail(cf, where, "every child must be a JSON object");
            auto n = c.find("name");
            // "?" only keeps the path in messages readable; the missing name itself is reported by
            // build().
            std::string name = n != c.end() && n->is_string() ? n->get<std::string>() : "?";
            c = expand(std::move(c), cf, path.empty() ? name : path + "/" + name, chain, depth + 1);
        }
    }
    return node;
}

// What a number is called in a message, written out only when there is a message.
struct Named {
    // Takes a literal without an explicit conversion and shows it as written, while key() adds the
    // quotes. Only a view is kept, so the text must outlive the call it is passed to.
    Named(const char* text) : text(text) {}
    static Named key(std::string_view k) { return Named(k, true); }
    std::string str() const { return quoted ? "\"" + std::string(text) + "\"" : std::string(text); }
    std::string_view text;
    bool quoted = false;  // a key, written in quotes

private:
    Named(std::string_view text, bool quoted) : text(text), quoted(quoted) {}
};

// A number of the data as a float, refused when it is not finite or outside [lo, hi]:
// converting an out-of-range double is undefined behaviour.
float number(const json& v, double lo, double hi, const std::string& file, const std::string& where, Named what,
             const Loader& l) {
    if (!v.is_number()) l.fail(file, where, what.str() + " must be a number");
    double d = v.get<double>();
    // NaN compares false with both limits, so the finite test has to stand on its own.
    if (!std::isfinite(d) || d < lo || d > hi) {
        std::ostringstream range;
        range << what.str() << " must be within " << lo << " and " << hi;
        l.fail(file, where, range.str());
    }
    return float(d);
}

// Both coordinates share the limit of kMaxCoordinate and the same name in messages, so a fault in
// either reads as one in the key.
Vec2 vec2(const json& v, const std::string& file, const std::string& where, const char* key, const Loader& l) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        l.fail(file, where, std::string("\"") + key + "\" must be [x, y]");
    return {number(v[0], -kMaxCoordinate, kMaxCoordinate, file, where, Named::key(key), l),
            number(v[1], -kMaxCoordinate, kMaxCoordinate, file, where, Named::key(key), l)};
}

Color color(const json& v, const std::string& file, const std::string& where, const Loader& l) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // The search starts after the '#'. Once it finds nothing but hex digits, the conversion
        // below needs no fault path of its own.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            auto digit = [&](std::size_t i) {
                const char c = s[i];
                // Digits sort before letters, and setting bit 0x20 turns 'A' to 'F' into lower
                // case: 'B' becomes 'b', which gives 1 + 10 = 11.
                return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            };
            // Byte i sits at characters 1 + 2i and 2 + 2i. In "#FF8000" byte 1 is "80", 8 * 16 + 0
            // = 128, so green is 128 / 255, about 0.502.
            auto byte = [&](int i) { return float(digit(1 + 2 * i) * 16 + digit(2 + 2 * i)) / 255.f; };
            return {byte(0), byte(1), byte(2), s.size() == 9 ? byte(3) : 1.f};
        }
    } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        bool ok = true;
        // The chain of && keeps get() from being called on an entry that is not a number. A text
        // or array that fits no form falls through to the one message below.
        for (auto& x : v) ok = ok && x.is_number() && x.get<double>() >= 0 && x.get<double>() <= 1;
        if (ok) return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.f};
    }
    l.fail(file, where, "a colour is \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)] in 0..1");
}

// The keys an object of one kind may hold, with their places known when compiling.
template <std::size_t N>
struct KeySet {
    // A key's place here is its place in Members::of, so code asks through at() and the list can
    // be reordered freely.
    std::array<std::string_view, N> keys;
    consteval std::size_t at(std::string_view key) const {
        for (std::size_t i = 0; i < N; ++i)
            if (keys[i] == key) return i;
        // at() runs only while compiling, where reaching a throw is an error: a misspelled key in
        // the loader stops the build and cannot fail at run time.
        throw "not a key of this kind";
    }
};
template <class... K>
KeySet(K...) -> KeySet<sizeof...(K)>;

// The members of an object of one kind, found in one pass over its keys; any key the kind does
// not have is refused, the loader's own are kept aside.
template <std::size_t N>
struct Members {
    // Null means the key was not there, and the caller then keeps its default. The pointers lead
    // into the JSON object, which must outlive this.
    std::array<const json*, N> of{};
    const json* from = nullptr;            // kFromKey
    const json* over = nullptr;            // kOverKey
    const std::string* unknown = nullptr;  // the first key the kind does not have

    // `j` is an object.
    Members(const json& j, const KeySet<N>& kind) {
        // One pass over the object's keys instead of a search for each known key. Keys the kind
        // lacks are noted and not refused here, since a constructor has no file and place to name.
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string_view key = it.key();
            std::size_t i = 0;
            while (i < N && key != kind.keys[i]) ++i;
            if (i < N) of[i] = &*it;
            else if (key == kFromKey) from = &*it;
            else if (key == kOverKey) over = &*it;
            else if (!unknown) unknown = &it.key();
        }
    }
};

// Kept outside the templates, so that the message is built in one place whatever the kind of
// object.
[[noreturn]] void fail_unknown(const std::string& key, const std::string& file, const std::string& where, const char* what,
                               const Loader& l) {
    l.fail(file, where, std::string("unknown ") + what + " key \"" + key + "\"");
}

// The file each key of an object inside an object (its image, label, ...) is in: an override
// merged into a prefab's object names the keys it set there; the others are in `base`.
struct KeyFiles {
    // Null when no override touched this object; its keys then all belong to `base`.
    const json* over;
    const std::string& base;
    const std::string& operator()(std::string_view key) const {
        if (over)
            if (const json* k = member(*over, key)) return k->get_ref<const std::string&>();
        return base;
    }
};

template <std::size_t N>
Members<N> members(const json& j, const KeySet<N>& kind, const std::string& file, const std::string& where,
                   const char* what, const Loader& l) {
    // Iterating anything else would throw out of the loader instead of naming the fault.
    if (!j.is_object()) l.fail(file, where, std::string("\"") + what + "\" must be a JSON object");
    Members<N> m(j, kind);
    // If an override put "colour" into a prefab's image, the message names the override's file and
    // not the prefab's.
    if (m.unknown) fail_unknown(*m.unknown, KeyFiles{m.over, file}(*m.unknown), where, what, l);
    return m;
}

template <class T>
T get(const json* found, const char* key, T fallback, const std::string& file, const std::string& where, const Loader& l) {
    // Only a missing key gives the fallback. A key written as null is present and fails the type
    // check of its kind.
    if (!found) return fallback;
    const json& v = *found;
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) l.fail(file, where, std::string("\"") + key + "\" must be true or false");
        return v.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) l.fail(file, where, std::string("\"") + key + "\" must be text");
        return v.get<std::string>();
    } else {
        // Makes any other type a compile error, where it would otherwise be read as a float
        // without notice.
        static_assert(std::is_same_v<T, float>);
        return number(v, -kMaxCoordinate, kMaxCoordinate, file, where, Named::key(key), l);
    }
}

// The names the data may use. A new key needs an entry here and a read in build(), and also a
// place in write_object() and read_object(), or scenes loaded from a form will lack it. "comment"
// is accepted and never read; "prefab" is absent because expand() has resolved it.
constexpr KeySet kObjectKeys{"name", "active", "rect", "scale", "image", "label", "button", "scroll", "stack", "audio",
                             "children", "comment"};
constexpr KeySet kRectKeys{"anchorMin", "anchorMax", "anchor", "pivot", "pos", "size", "safe", "bleed"};
constexpr KeySet kImageKeys{"sprite", "color", "raycast", "radius", "preserveAspect"};
constexpr KeySet kLabelKeys{"text", "size", "color", "align", "valign", "wrap", "bold", "ahead"};
constexpr KeySet kButtonKeys{"interactive", "onClick", "kind", "smallTarget"};
constexpr KeySet kAudioKeys{"clip", "loop", "playOnStart", "volume"};
constexpr KeySet kStackKeys{"spacing", "padding"};
constexpr KeySet kScrollKeys{"content"};
constexpr KeySet kSceneKeys{"root", "components", "comment"};
constexpr KeySet kComponentKeys{"type", "id", "fields"};
constexpr KeySet kOnClickKeys{"call", "arg"};

// Sets the object's own properties first, then its children, and last the scroll view, which
// points at a child. Missing keys keep the defaults. Parts are filled in a local and assigned once
// their checks have passed.
void Loader::build(const json& node, SceneObject& obj, const std::string& where, int depth) {
    const Members o(node, kObjectKeys);  // an object: expand() saw to it
    const Origins origins(o.over, o.from);
    // expand() notes a file in every node it returns, so the fallback is not reached for those.
    // This file then serves as the fallback for the single keys.
    const std::string& file = origins.of("", kNoFile);
    if (o.unknown) fail_unknown(*o.unknown, file, where, "object", *this);
    // Names the file that set this very key, so that a bad value in an override is not reported
    // against the prefab.
    auto src = [&](const char* key) -> const std::string& { return origins.of(key, file); };
    obj.set_active(get(o.of[kObjectKeys.at("active")], "active", true, src("active"), where, *this));
    obj.scale = get(o.of[kObjectKeys.at("scale")], "scale", 1.f, src("scale"), where, *this);
    // "anchor" sets both corners and is read first, so anchorMin and anchorMax win wherever they
    // are written: "anchor" [0, 1] with "anchorMax" [1, 1] spans the full width. For the same
    // reason an override's "anchor" does not undo an "anchorMin" in its prefab.
    if (const json* found = o.of[kObjectKeys.at("rect")]) {
        const std::string& in = src("rect");
        const Members r = members(*found, kRectKeys, in, where, "rect", *this);
        const KeyFiles f{r.over, in};
        if (const json* v = r.of[kRectKeys.at("anchor")])
            obj.rect.anchor_min = obj.rect.anchor_max = vec2(*v, f("anchor"), where, "anchor", *this);
        if (const json* v = r.of[kRectKeys.at("anchorMin")]) obj.rect.anchor_min = vec2(*v, f("anchorMin"), where, "anchorMin", *this);
        if (const json* v = r.of[kRectKeys.at("anchorMax")]) obj.rect.anchor_max = vec2(*v, f("anchorMax"), where, "anchorMax", *this);
        if (const json* v = r.of[kRectKeys.at("pivot")]) obj.rect.pivot = vec2(*v, f("pivot"), where, "pivot", *this);
        if (const json* v = r.of[kRectKeys.at("pos")]) obj.rect.anchored_position = vec2(*v, f("pos"), where, "pos", *this);
        if (const json* v = r.of[kRectKeys.at("size")]) obj.rect.size_delta = vec2(*v, f("size"), where, "size", *this);
        obj.rect.safe = get(r.of[kRectKeys.at("safe")], "safe", false, f("safe"), where, *this);
        obj.rect.bleed = get(r.of[kRectKeys.at("bleed")], "bleed", false, f("bleed"), where, *this);
    }
    if (const json* found = o.of[kObjectKeys.at("image")]) {
        const std::string& in = src("image");
        const Members j = members(*found, kImageKeys, in, where, "image", *this);
        const KeyFiles f{j.over, in};
        Image im;
        im.sprite = get(j.of[kImageKeys.at("sprite")], "sprite", std::string(), f("sprite"), where, *this);
        if (!im.sprite.empty()) check_asset(im.sprite, f("sprite"), where);
        if (const json* v = j.of[kImageKeys.at("color")]) im.color = color(*v, f("color"), where, *this);
        im.raycast = get(j.of[kImageKeys.at("raycast")], "raycast", true, f("raycast"), where, *this);
        im.corner_radius = get(j.of[kImageKeys.at("radius")], "radius", 0.f, f("radius"), where, *this);
        if (im.corner_radius < 0) fail(f("radius"), where, "\"radius\" cannot be negative");
        im.preserve_aspect = get(j.of[kImageKeys.at("preserveAspect")], "preserveAspect", false, f("preserveAspect"), where, *this);
        obj.image = im;
    }
    if (const json* found = o.of[kObjectKeys.at("label")]) {
        const std::string& in = src("label");
        const Members j = members(*found, kLabelKeys, in, where, "label", *this);
        const KeyFiles f{j.over, in};
        Label lb;
        lb.text = get(j.of[kLabelKeys.at("text")], "text", std::string(), f("text"), where, *this);
        if (const json* v = j.of[kLabelKeys.at("size")]) lb.font_size = number(*v, 1, 1000, f("size"), where, "label \"size\"", *this);
        if (const json* v = j.of[kLabelKeys.at("color")]) lb.color = color(*v, f("color"), where, *this);
        // Read as text and matched by name, so a misspelled alignment is refused and does not fall
        // back to the centre. Both "centre" and "center" are taken.
        std::string a = get(j.of[kLabelKeys.at("align")], "align", std::string("centre"), f("align"), where, *this);
        if (a == "left") lb.align = HAlign::Left;
        else if (a == "right") lb.align = HAlign::Right;
        else if (a == "centre" || a == "center") lb.align = HAlign::Centre;
        else fail(f("align"), where, "label align is left, centre or right");
        std::string va = get(j.of[kLabelKeys.at("valign")], "valign", std::string("middle"), f("valign"), where, *this);
        if (va == "top") lb.valign = VAlign::Top;
        else if (va == "bottom") lb.valign = VAlign::Bottom;
        else if (va == "middle") lb.valign = VAlign::Middle;
        else fail(f("valign"), where, "label valign is top, middle or bottom");
        lb.wrap = get(j.of[kLabelKeys.at("wrap")], "wrap", true, f("wrap"), where, *this);
        lb.bold = get(j.of[kLabelKeys.at("bold")], "bold", false, f("bold"), where, *this);
        lb.ahead = get(j.of[kLabelKeys.at("ahead")], "ahead", false, f("ahead"), where, *this);
        obj.label = lb;
    }
    if (const json* found = o.of[kObjectKeys.at("button")]) {
        const std::string& in = src("button");
        const Members j = members(*found, kButtonKeys, in, where, "button", *this);
        const KeyFiles f{j.over, in};
        Button b;
        b.interactive = get(j.of[kButtonKeys.at("interactive")], "interactive", true, f("interactive"), where, *this);
        std::string kind = get(j.of[kButtonKeys.at("kind")], "kind", std::string("Button"), f("kind"), where, *this);
        if (kind != "Button" && kind != "Custom_Button") fail(f("kind"), where, "a button kind is Button or Custom_Button");
        b.single_touch = kind == "Custom_Button";
        b.small_target = get(j.of[kButtonKeys.at("smallTarget")], "smallTarget", false, f("smallTarget"), where, *this);
        obj.button = b;
        // Only noted here: the component it names does not exist yet. The button is set on the
        // object first, because load() later writes the resolved press into it.
        if (const json* v = j.of[kButtonKeys.at("onClick")]) bindings_.push_back({&obj, f("onClick"), *v});
    }
    if (const json* found = o.of[kObjectKeys.at("audio")]) {
        const std::string& in = src("audio");
        const Members j = members(*found, kAudioKeys, in, where, "audio", *this);
        const KeyFiles f{j.over, in};
        AudioSource a;
        a.clip = get(j.of[kAudioKeys.at("clip")], "clip", std::string(), f("clip"), where, *this);
        if (!a.clip.empty()) check_asset(a.clip, f("clip"), where);
        a.loop = get(j.of[kAudioKeys.at("loop")], "loop", false, f("loop"), where, *this);
        a.play_on_start = get(j.of[kAudioKeys.at("playOnStart")], "playOnStart", false, f("playOnStart"), where, *this);
        if (const json* v = j.of[kAudioKeys.at("volume")]) a.volume = number(*v, 0, 1, f("volume"), where, "\"volume\"", *this);
        obj.audio = a;
    }
    // Names must differ among siblings because scroll content, component fields and overrides all
    // find objects by name, and a second one of the same name could not be told apart.
    std::set<std::string> names;
    if (const json* children = o.of[kObjectKeys.at("children")])
        for (const json& c : *children) {
            const json* n = member(c, "name");
            if (!n || !n->is_string() || n->get_ref<const std::string&>().empty())
                fail(origin(c, "name", file), where, "every child needs a non-empty \"name\"");
            const std::string& name = n->get_ref<const std::string&>();
            // The root's own name is left out of the path, as in SceneObject::path() and in the
            // paths component fields use.
            std::string child_where = depth == 0 ? name : where + "/" + name;
            // A slash separates the steps of a path, so a child with one in its name could not be
            // found.
            if (name.find('/') != std::string::npos) fail(origin(c, "name", file), child_where, "names cannot hold '/'");
            if (!names.insert(name).second) fail(origin(c, "name", file), child_where, "two children share this name");
            // Objects are added depth first in the order of the data. read_object() repeats that
            // order, and the numbers in the form count on it.
            build(c, obj.add_child(name), child_where, depth + 1);
        }
    if (const json* found = o.of[kObjectKeys.at("stack")]) {
        const std::string& in = src("stack");
        const Members j = members(*found, kStackKeys, in, where, "stack", *this);
        const KeyFiles f{j.over, in};
        Stack st;
        if (const json* v = j.of[kStackKeys.at("spacing")])
            st.spacing = number(*v, 0, kMaxCoordinate, f("spacing"), where, "stack \"spacing\"", *this);
        if (const json* v = j.of[kStackKeys.at("padding")])
            st.padding = number(*v, 0, kMaxCoordinate, f("padding"), where, "stack \"padding\"", *this);
        obj.stack = st;
    }
    // The scroll content is a child path, known only once the children exist.
    if (const json* found = o.of[kObjectKeys.at("scroll")]) {
        const std::string& in = src("scroll");
        const Members j = members(*found, kScrollKeys, in, where, "scroll", *this);
        const KeyFiles f{j.over, in};
        ScrollView sv;
        std::string content = get(j.of[kScrollKeys.at("content")], "content", std::string(), f("content"), where, *this);
        // Looked up from this object and not from the root, unlike the paths in component fields.
        sv.content = obj.find(content);
        if (!sv.content || content.empty()) fail(f("content"), where, "scroll content \"" + content + "\" is not a child path");
        obj.scroll = sv;
    }
}

// Gives a component its fields from the scene's JSON. The component's describe() calls one method
// per field; each finds the data, checks it, sets the variable and, when recording, appends a
// record. An optional field that is left out keeps the component's own default but is still
// recorded as absent, so that FormBinder stays in step with the calls.
class DataBinder final : public FieldBinder {
public:
    DataBinder(const Loader& loader, SceneObject& root, const json& fields, std::string file, std::string where)
        : l_(loader), root_(root), fields_(fields), file_(std::move(file)), where_(std::move(where)) {}

    void value(std::string_view name, float& v, Rule rule) override {
        if (const json* j = field(name, rule)) {
            v = in_range(name, *j, rule);
            if (out_) begin(form::Field::Float, name).f(v);
        } else absent(name);
    }
    void value(std::string_view name, int& v, Rule rule) override {
        if (const json* j = field(name, rule)) {
            // The rule's limits apply to each whole number, and in the array version below to
            // every entry.
            v = whole(name, *j, rule);
            if (out_) begin(form::Field::Int, name).i(v);
        } else absent(name);
    }
    void value(std::string_view name, bool& v, Rule rule) override {
        if (const json* j = field(name, rule)) {
            if (!j->is_boolean()) fail_field(name, "must be true or false");
            v = j->get<bool>();
            if (out_) begin(form::Field::Bool, name).b(v);
        } else absent(name);
    }
    void value(std::string_view name, std::string& v, Rule rule) override {
        if (const json* j = field(name, rule)) {
            if (!j->is_string()) fail_field(name, "must be text");
            v = j->get<std::string>();
            if (out_) begin(form::Field::Text, name).s(v);
        } else absent(name);
    }
    void value(std::string_view name, std::vector<int>& v, Rule rule) override {
        if (const json* j = field(name, rule)) {
            if (!j->is_array()) fail_field(name, "must be an array of whole numbers");
            check_count(name, *j, rule);
            v.clear();
            for (auto& x : *j) v.push_back(whole(name, x, rule));
            if (out_) {
                // The count comes first, as the reader has no other way to know where the numbers
                // end.
                begin(form::Field::Ints, name).u(v.size());
                for (int x : v) out_->fields.i(x);
            }
        } else absent(name);
    }

    void object(std::string_view name, SceneObject*& v, Needs needs, Rule rule) override {
        if (const json* j = field(name, rule)) {
            if (!j->is_string()) fail_field(name, "must be an object path");
            // Finds the object and checks that it carries the part the field needs, so a component
            // that asks for a label does not have to test for one.
            v = resolve(name, j->get<std::string>(), needs, rule);
            if (out_) begin(form::Field::Object, name).u(out_->index.at(v));
        } else absent(name);
    }
    void objects(std::string_view name, std::vector<SceneObject*>& v, Needs needs, Rule rule) override {
        if (const json* j = field(name, rule)) {
            if (!j->is_array()) fail_field(name, "must be an array of object paths");
            check_count(name, *j, rule);
            v.clear();
            for (auto& p : *j) {
                // Null leaves a gap, but only where the rule allows it; otherwise it fails the
                // text check below. Gaps count as entries.
                if (p.is_null() && rule.gaps) {
                    v.push_back(nullptr);
                    continue;
                }
                if (!p.is_string()) fail_field(name, "must be an array of object paths");
                v.push_back(resolve(name, p.get<std::string>(), needs, rule));
            }
            if (out_) {
                begin(form::Field::Objects, name).u(v.size());
                // Numbers are shifted by one to make room for the gap: a gap is written as 0 and
                // object 4 as 5. FormBinder takes the one off again.
                for (SceneObject* o : v) out_->fields.u(o ? out_->index.at(o) + 1 : 0);  // 0: a gap
            }
        } else absent(name);
    }
    void asset(std::string_view name, std::string& path, Rule rule) override {
        if (asset_path(name, path, rule)) {
            if (out_) begin(form::Field::Asset, name).s(path);
        } else absent(name);
    }
    void document(std::string_view name, std::string& path, nlohmann::json& doc, Rule rule) override {
        if (!asset_path(name, path, rule)) return absent(name);
        const std::string where = where_ + "." + std::string(name);
        // Usually already read on another thread. The path has passed check_asset() by now, so a
        // missing file is reported as a missing asset.
        doc = l_.document(path, file_, where);
        if (out_) {
            begin(form::Field::Document, name).s(path);
            // Noted so that load_form() can start reading it early, with the same place for its
            // messages.
            out_->documents.emplace_back(path, where);
        }
    }
    void data(std::string_view name, nlohmann::json& v, Rule rule) override {
        if (const json* j = field(name, rule)) {
            v = *j;
            // Stored as JSON text, which FormBinder parses again.
            if (out_) begin(form::Field::Data, name).s(v.dump());
        } else absent(name);
    }

    [[noreturn]] void fail(std::string_view name, const std::string& fault) override { fail_field(name, fault); }

    // Call it once describe() has returned. What was in the data but never asked for is a
    // misspelled or outdated field name, and would otherwise be ignored without a word.
    void finish() const {
        for (auto it = fields_.begin(); it != fields_.end(); ++it)
            if (!seen_.count(it.key())) l_.fail(file_, where_, "unknown field \"" + it.key() + "\"");
        if (out_) out_->fields.u(static_cast<std::uint64_t>(form::Field::End));
    }

    // Must be set before describe() runs, since component_ref() searches it. It is the loader's
    // full list, so a component may refer to itself or to one listed after it.
    std::vector<std::pair<std::string, Component*>>* ids = nullptr;

protected:
    void component_ref(std::string_view name, Component*& v, bool (*fits)(Component*), Rule rule) override {
        if (const json* j = field(name, rule)) {
            if (!j->is_string()) fail_field(name, "must name a component");
            // Ids are unique, so the first match is the only one. Its index goes into the form,
            // where components are made in the same order. The component found may not have its
            // own fields bound yet, as fields are bound in list order.
            for (std::size_t i = 0; i < ids->size(); ++i)
                if (auto& [id, c] = (*ids)[i]; id == j->get<std::string>()) {
                    if (!fits(c)) fail_field(name, "\"" + id + "\" is not of the expected kind");
                    v = c;
                    if (out_) begin(form::Field::Component, name).u(i);
                    return;
                }
            fail_field(name, "no component \"" + j->get<std::string>() + "\"");
        }
        absent(name);
    }

private:
    // A record of the built form: its kind and field name; the caller writes the value.
    form::Writer& begin(form::Field kind, std::string_view name) {
        // The name is stored along with the kind so that a form that no longer fits what
        // describe() asks is noticed at the first field that differs.
        out_->fields.u(static_cast<std::uint64_t>(kind));
        out_->fields.s(name);
        return out_->fields;
    }
    void absent(std::string_view name) {
        if (out_) begin(form::Field::Absent, name);
    }
    // The path of an asset field, checked; false when an optional one is left out.
    bool asset_path(std::string_view name, std::string& path, const Rule& rule) {
        const json* j = field(name, rule);
        if (!j) return false;
        if (!j->is_string()) fail_field(name, "must be an asset path");
        path = j->get<std::string>();
        l_.check_asset(path, file_, where_ + "." + std::string(name));
        return true;
    }

    // The field's data, or null when the scene leaves an optional field out.
    const json* field(std::string_view name, const Rule& rule) {
        // Marked as seen even when the data lacks it; finish() only looks for keys in the data
        // that were never marked.
        seen_.insert(std::string(name));
        auto it = fields_.find(std::string(name));
        if (it != fields_.end()) return &*it;
        if (!rule.optional) fail_field(name, "required field is not bound");
        return nullptr;
    }
    double in_range(std::string_view name, const json& j, const Rule& rule) const {
        if (!j.is_number()) fail_field(name, "must be a number");
        double d = j.get<double>();
        // The rule's range is narrowed to what a float can hold, so the conversion the caller
        // makes is always defined.
        double lo = std::max(rule.min, double(-std::numeric_limits<float>::max()));
        double hi = std::min(rule.max, double(std::numeric_limits<float>::max()));
        if (!std::isfinite(d) || d < lo || d > hi) {
            std::ostringstream fault;
            fault << "must be within " << lo << " and " << hi;
            fail_field(name, fault.str());
        }
        return d;
    }
    int whole(std::string_view name, const json& j, const Rule& rule) const {
        Rule r = rule;
        // Narrowed to the range of int as well before in_range() looks at it, so the cast below
        // cannot overflow. 3.0 is taken as 3, while 3.5 is refused.
        r.min = std::max(rule.min, double(std::numeric_limits<int>::min()));
        r.max = std::min(rule.max, double(std::numeric_limits<int>::max()));
        double d = in_range(name, j, r);
        if (d != std::floor(d)) fail_field(name, "must be a whole number");
        return int(d);
    }
    void check_count(std::string_view name, const json& j, const Rule& rule) const {
        // An `entries` of 0 in the rule means any number of entries, an empty array included.
        if (rule.entries && j.size() != rule.entries)
            fail_field(name, "needs " + std::to_string(rule.entries) + " entries, has " + std::to_string(j.size()));
    }
    [[noreturn]] void fail_field(std::string_view name, const std::string& fault) const {
        l_.fail(file_, where_ + "." + std::string(name), fault);
    }
    // Needs::Object is met by any object; the others ask for the matching part.
    static bool carries(const SceneObject& o, Needs needs) {
        return needs == Needs::Object || (needs == Needs::Label && o.label) || (needs == Needs::Image && o.image) ||
               (needs == Needs::Button && o.button) || (needs == Needs::Audio && o.audio);
    }
    SceneObject* resolve(std::string_view name, const std::string& path, Needs needs, const Rule& rule) const {
        // Indexed by the value of Needs, so the words must stay in the order of that enum.
        static const char* what[] = {"object", "label", "image", "button", "audio source"};
        SceneObject* o = path.empty() ? nullptr : root_.find(path);
        if (!o) fail_field(name, "no object \"" + path + "\"");
        if (!carries(*o, needs)) fail_field(name, "\"" + path + "\" has no " + what[int(needs)]);
        // The rule can also ask for parts of certain children, so a component that fetches them by
        // path later knows that they are there.
        for (const Rule::Child& c : rule.children) {
            SceneObject* child = o->find(c.path);
            if (!child) fail_field(name, "\"" + path + "\" has no child \"" + c.path + "\"");
            if (!carries(*child, c.needs))
                fail_field(name, "\"" + path + "/" + c.path + "\" has no " + what[int(c.needs)]);
        }
        return o;
    }

    const Loader& l_;
    SceneObject& root_;
    const json& fields_;
    std::string file_, where_;
    std::set<std::string> seen_;
    // Copied from l_, which is declared before it and so is already set. Null in an ordinary load,
    // and then nothing is recorded.
    Recording* out_ = l_.recording;
};

std::vector<std::unique_ptr<Component>> Loader::load(std::string_view scene_file, SceneObject& root) {
    std::string file(scene_file);
    json scene = read_source(file, file, "");
    if (!scene.is_object()) fail(file, "", "a scene is a JSON object");
    // Called only for its refusal of unknown keys; the members it returns are not needed.
    members(scene, kSceneKeys, file, "", "scene", *this);
    if (!scene.contains("root")) fail(file, "", "no \"root\" object");
    // Comes before the tree is expanded and built, so that the documents are read on other threads
    // during that work.
    read_ahead(scene, file);
    std::set<std::string> chain;
    root_name_ = root.name();
    // Only the "root" part is moved out; the components below are still read from `scene`.
    json root_node = expand(std::move(scene["root"]), file, "", chain, 0);
    // The parsed prefabs are no longer needed: build() works on the expanded copy, and pending
    // presses keep copies of their own.
    prefabs_.clear();
    build(root_node, root, root.name(), 0);
    // Freed now, so that what the components make next reuses its memory: first touches of
    // fresh pages are a good part of a start.
    root_node = json();
    if (recording) {
        // Taken once the tree is complete and before any field is bound, since the binders look up
        // object numbers in it. Objects that components add later have no number.
        std::uint64_t next = 0;
        for_each_object(static_cast<const SceneObject&>(root), [&](const SceneObject& o) { recording->index[&o] = next++; });
    }

    std::vector<std::unique_ptr<Component>> components;
    // Stands in for the fields of a component that has none. Declared out here because field_sets
    // keeps its address until the binding pass.
    const json empty = json::object();
    std::vector<const json*> field_sets;
    // Added here, before any pointer into the array is taken: field_sets points into `scene`,
    // which must not change from here on.
    if (!scene.contains("components")) scene["components"] = json::array();
    if (!scene["components"].is_array()) fail(file, "components", "\"components\" must be an array");
    // This pass only creates the components; their fields are bound in the next one, when each id
    // is known, so that references can point forwards as well as back.
    for (const json& c : scene["components"]) {
        if (!c.is_object()) fail(file, "components", "a component entry is an object with \"type\"");
        if (!c.contains("type") || !c["type"].is_string()) fail(file, "components", "a component entry needs a \"type\" name");
        std::string type = c["type"];
        const ComponentType* t = registry_.find(type);
        if (!t) fail(file, "components", "unknown component type \"" + type + "\"");
        members(c, kComponentKeys, file, type, "component", *this);
        if (c.contains("id") && !c["id"].is_string()) fail(file, type, "\"id\" must be text");
        // A single component of its type needs no id. Two of the same type need at least one "id",
        // or they clash in the check below.
        std::string id = c.value("id", type);
        if (c.contains("fields") && !c["fields"].is_object()) fail(file, id, "\"fields\" must be a JSON object");
        for (auto& [other, _] : by_id_)
            if (other == id) fail(file, "components", "two components share the id \"" + id + "\"");
        components.push_back(t->create());
        // Comes before describe(), so the services are attached by the time a component's own code
        // runs for its fields.
        components.back()->attach(services_, type);
        by_id_.emplace_back(id, components.back().get());
        field_sets.push_back(c.contains("fields") ? &c["fields"] : &empty);
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        // A binder for each component, so the fields it marks as seen are that component's alone.
        // The id is its name in messages.
        DataBinder binder(*this, root, *field_sets[i], file, by_id_[i].first);
        binder.ids = &by_id_;
        components[i]->describe(binder);
        binder.finish();
    }
    // Last of all, since a press may name any component. The order is that of build(), parents
    // before children.
    for (auto& b : bindings_) {
        // The object's path below the root, the same form of place that build() uses in its
        // messages.
        std::string where = b.object->path();
        const json& j = b.on_click;
        if (!j.is_object() || !j.contains("call") || !j["call"].is_string()) fail(b.file, where, "onClick needs \"call\": \"Component.Operation\"");
        members(j, kOnClickKeys, b.file, where, "onClick", *this);
        std::string call = j["call"];
        // Split at the first dot: "Quiz.Next" is operation "Next" of component "Quiz". A component
        // whose id holds a dot can therefore not be named by a press.
        auto dot = call.find('.');
        if (dot == std::string::npos) fail(b.file, where, "onClick \"" + call + "\" is not Component.Operation");
        const std::string id = call.substr(0, dot), operation = call.substr(dot + 1);
        Component* target = nullptr;
        for (auto& [other, c] : by_id_)
            if (other == id) target = c;
        if (!target) fail(b.file, where, "onClick names no component \"" + id + "\"");
        CallArgument argument;
        if (const auto arg = j.find("arg"); arg != j.end()) {
            // Set for any "arg", even one that is neither a whole number nor a text, such as true
            // or 1.5. Both values then stay unset, and bind_call() can tell a wrong argument from
            // a missing one.
            argument.given = true;
            if (arg->is_number_integer()) argument.integer = arg->get<std::int64_t>();
            if (arg->is_string()) argument.text = arg->get<std::string>();
        }
        Binding bind;
        bind.component = id;
        // Fills `bind` and checks the operation and its argument now, so a faulty press is
        // reported while loading and not at the first tap.
        switch (bind_call(registry_, *target, operation, argument, bind)) {
            case BindFault::None: break;
            case BindFault::NoOperation: fail(b.file, where, "\"" + id + "\" has no operation \"" + operation + "\"");
            case BindFault::TakesNoArgument: fail(b.file, where, call + " takes no argument");
            case BindFault::NeedsArgument:
            case BindFault::NeedsInteger:
            case BindFault::NeedsText:
                fail(b.file, where, call + (bind.arg_kind == Binding::Arg::Int ? " takes an integer argument" : " takes a text argument"));
        }
        // The object surely has a button: build() sets it before it adds the entry to the list.
        b.object->button->on_click = bind;
        if (recording) {
            // Writes what was asked for, the names and the argument, and not the resolved binding,
            // because pointers mean nothing in another run. load_form() calls bind_call() again
            // with the same input.
            form::Writer& w = recording->bindings;
            w.u(recording->index.at(b.object));
            w.s(id);
            w.s(operation);
            w.b(argument.given);
            w.b(argument.integer.has_value());
            // A value is written even when there is none, behind a flag that says whether it
            // counts, so each record has the same sequence of parts.
            w.i(argument.integer.value_or(0));
            w.b(argument.text.has_value());
            w.s(argument.text.value_or(std::string()));
            ++recording->binding_count;
        }
    }
    return components;
}

// An object's own data, as `build` set it; its children follow it, each written the same way.
void write_object(form::Writer& w, const SceneObject& o, const std::unordered_map<const SceneObject*, std::uint64_t>& index) {
    // read_object() has to read exactly these parts in exactly this order; nothing in the bytes
    // marks one from the next. Change both together, and the opening bytes in scene_form.h with
    // them, so that older forms are turned down.
    auto vec = [&](Vec2 v) {
        w.f(v.x);
        w.f(v.y);
    };
    auto colour = [&](Color c) {
        w.f(c.r);
        w.f(c.g);
        w.f(c.b);
        w.f(c.a);
    };
    w.b(o.active_self());
    vec(o.rect.anchor_min);
    vec(o.rect.anchor_max);
    vec(o.rect.pivot);
    vec(o.rect.anchored_position);
    vec(o.rect.size_delta);
    w.b(o.rect.safe);
    w.b(o.rect.bleed);
    w.f(o.scale);
    // One bit for each part the object has: an image and a button give 1 | 4 = 5. The parts follow
    // in the order of their bits, and read_object() tests the same bits.
    w.u((o.image ? 1u : 0u) | (o.label ? 2u : 0u) | (o.button ? 4u : 0u) | (o.scroll ? 8u : 0u) | (o.stack ? 16u : 0u) |
        (o.audio ? 32u : 0u));
    if (const auto& im = o.image) {
        w.s(im->sprite);
        colour(im->color);
        w.b(im->raycast);
        w.f(im->corner_radius);
        w.b(im->preserve_aspect);
    }
    if (const auto& lb = o.label) {
        w.s(lb->text);
        w.f(lb->font_size);
        colour(lb->color);
        w.u(static_cast<std::uint64_t>(lb->align));
        w.u(static_cast<std::uint64_t>(lb->valign));
        w.b(lb->wrap);
        w.b(lb->bold);
        w.b(lb->ahead);
    }
    // The press is not written here: it needs a component, and those come later in the form. It
    // has its own section at the end.
    if (const auto& bt = o.button) {
        w.b(bt->interactive);
        w.b(bt->single_touch);
        w.b(bt->small_target);
    }
    // The content lies below this object, so its number is higher than any the reader has made by
    // then; the reader sets it aside until the whole tree exists.
    if (o.scroll) w.u(index.at(o.scroll->content));
    if (const auto& st = o.stack) {
        w.f(st->spacing);
        w.f(st->padding);
    }
    // Only what the data sets. Whether the clip is playing is state of a running scene and starts
    // afresh.
    if (const auto& a = o.audio) {
        w.s(a->clip);
        w.b(a->loop);
        w.b(a->play_on_start);
        w.f(a->volume);
    }
    w.u(o.children().size());
    for (const auto& c : o.children()) {
        // A child's name goes in front of it because the reader needs it to make the object. The
        // root's name is not written; the caller's root brings its own.
        w.s(c->name());
        write_object(w, *c, index);
    }
}

std::string Loader::form_of(std::string_view scene_file, const SceneObject& root,
                            const std::vector<std::unique_ptr<Component>>& components) const {
    form::Writer w;
    // The order of the sections follows what load_form() needs: first what decides whether the
    // form still holds, then documents to start reading, the objects, the components, their fields
    // and the presses, each of which refers to the ones before it.
    w.bytes = form::kMagic;
    w.s(scene_file);
    w.u(recording->sources.size());
    for (const auto& [path, text] : recording->sources) {
        w.s(path);
        w.s(text);
    }
    w.u(recording->assets.size());
    for (const std::string& path : recording->assets) w.s(path);
    w.u(recording->documents.size());
    for (const auto& [path, where] : recording->documents) {
        w.s(path);
        w.s(where);
    }
    write_object(w, root, recording->index);
    w.u(components.size());
    // components and by_id_ were filled together in load(), so the same index gives the type and
    // the id of one component.
    for (std::size_t i = 0; i < components.size(); ++i) {
        w.s(components[i]->type_name());
        w.s(by_id_[i].first);
    }
    // Appended as they are, without a length: the reader finds the end by making the same
    // describe() calls and meeting the End records.
    w.bytes += recording->fields.bytes;
    w.u(recording->binding_count);
    w.bytes += recording->bindings.bytes;
    // A member of a local is not moved on return by itself, and the form holds whole files, so the
    // move saves a large copy.
    return std::move(w.bytes);
}

// Sets what `read_object` reads of one object and makes its children, in the order `build` made
// them, so that every object has the place (and id) it has when loaded from JSON.
void read_object(form::Reader& r, SceneObject& o, std::vector<SceneObject*>& objects,
                 std::vector<std::pair<SceneObject*, std::uint64_t>>& scrolls) {
    // Added before its children, which makes its place in the list the number that load() gave it.
    objects.push_back(&o);
    auto vec = [&] {
        const float x = r.f();
        return Vec2{x, r.f()};
    };
    auto colour = [&] {
        Color c;
        c.r = r.f();
        c.g = r.f();
        c.b = r.f();
        c.a = r.f();
        return c;
    };
    // Follows write_object() part by part. The checks on ranges and names that build() makes are
    // not repeated, as the data passed them before it was written.
    o.set_active(r.b());
    o.rect.anchor_min = vec();
    o.rect.anchor_max = vec();
    o.rect.pivot = vec();
    o.rect.anchored_position = vec();
    o.rect.size_delta = vec();
    o.rect.safe = r.b();
    o.rect.bleed = r.b();
    o.scale = r.f();
    const std::uint64_t parts = r.u();
    if (parts & 1u) {
        Image& im = o.image.emplace();
        im.sprite = r.s();
        im.color = colour();
        im.raycast = r.b();
        im.corner_radius = r.f();
        im.preserve_aspect = r.b();
    }
    if (parts & 2u) {
        Label& lb = o.label.emplace();
        lb.text = r.s();
        lb.font_size = r.f();
        lb.color = colour();
        const std::uint64_t align = r.u(), valign = r.u();
        // Both enums have the values 0 to 2; anything else would become a value that no code
        // expects.
        if (align > 2 || valign > 2) throw form::Broken();
        lb.align = static_cast<HAlign>(align);
        lb.valign = static_cast<VAlign>(valign);
        lb.wrap = r.b();
        lb.bold = r.b();
        lb.ahead = r.b();
    }
    if (parts & 4u) {
        Button& bt = o.button.emplace();
        bt.interactive = r.b();
        bt.single_touch = r.b();
        bt.small_target = r.b();
    }
    if (parts & 8u) {
        o.scroll.emplace();
        // Only the number is noted, since the content object has not been read yet. load_form()
        // checks it and sets the pointer.
        scrolls.emplace_back(&o, r.u());
    }
    if (parts & 16u) {
        Stack& st = o.stack.emplace();
        st.spacing = r.f();
        st.padding = r.f();
    }
    if (parts & 32u) {
        AudioSource& a = o.audio.emplace();
        a.clip = r.s();
        a.loop = r.b();
        a.play_on_start = r.b();
        a.volume = r.f();
    }
    for (std::uint64_t n = r.u(); n > 0; --n) {
        // Made before its own data is read, so that objects come into being in the order of the
        // JSON load: parent, first child, that child's children, next child.
        SceneObject& child = o.add_child(std::string(r.s()));
        read_object(r, child, objects, scrolls);
    }
}

// Gives each component's fields what the form recorded for them, in the order `describe` asks;
// the checks a component makes in `describe` itself run again.
class FormBinder final : public FieldBinder {
public:
    FormBinder(const Loader& loader, form::Reader& r, const std::vector<SceneObject*>& objects,
               const std::vector<std::pair<std::string, Component*>>& ids, std::string file, std::string where)
        : l_(loader), r_(r), objects_(objects), ids_(ids), file_(std::move(file)), where_(std::move(where)) {}

    void value(std::string_view name, float& v, Rule) override {
        // When the record says the field was left out, `v` is not touched and keeps the
        // component's default, as in a load from JSON.
        if (next(name, form::Field::Float)) v = r_.f();
    }
    void value(std::string_view name, int& v, Rule) override {
        if (next(name, form::Field::Int)) v = static_cast<int>(r_.i());
    }
    void value(std::string_view name, bool& v, Rule) override {
        if (next(name, form::Field::Bool)) v = r_.b();
    }
    void value(std::string_view name, std::string& v, Rule) override {
        if (next(name, form::Field::Text)) v = r_.s();
    }
    void value(std::string_view name, std::vector<int>& v, Rule) override {
        if (!next(name, form::Field::Ints)) return;
        v.clear();
        for (std::uint64_t n = r_.u(); n > 0; --n) v.push_back(static_cast<int>(r_.i()));
    }
    void object(std::string_view name, SceneObject*& v, Needs, Rule) override {
        if (next(name, form::Field::Object)) v = at(r_.u());
    }
    void objects(std::string_view name, std::vector<SceneObject*>& v, Needs, Rule) override {
        if (!next(name, form::Field::Objects)) return;
        v.clear();
        for (std::uint64_t n = r_.u(); n > 0; --n) {
            const std::uint64_t k = r_.u();
            // 0 is a gap; any other number is one more than the object's place in the list.
            v.push_back(k == 0 ? nullptr : at(k - 1));
        }
    }
    void asset(std::string_view name, std::string& path, Rule) override {
        if (next(name, form::Field::Asset)) path = r_.s();
    }
    void document(std::string_view name, std::string& path, nlohmann::json& doc, Rule) override {
        if (!next(name, form::Field::Document)) return;
        path = r_.s();
        // The text of a document is not in the form. This takes the read that load_form() started,
        // or reads the file here, so a changed document is picked up.
        doc = l_.document(path, file_, where_ + "." + std::string(name));
    }
    void data(std::string_view name, nlohmann::json& v, Rule) override {
        if (next(name, form::Field::Data)) v = parse_json_document(r_.s());
    }
    // Called by a component whose own check fails; the message has the same file and place as in a
    // load from JSON.
    [[noreturn]] void fail(std::string_view name, const std::string& fault) override {
        l_.fail(file_, where_ + "." + std::string(name), fault);
    }
    // A record left over here means that describe() asked for fewer fields than when the form was
    // made.
    void finish() {
        if (static_cast<form::Field>(r_.u()) != form::Field::End) throw form::Broken();
    }

protected:
    void component_ref(std::string_view name, Component*& v, bool (*fits)(Component*), Rule) override {
        if (!next(name, form::Field::Component)) return;
        const std::uint64_t i = r_.u();
        // fits() runs again because the kind is a matter of the program's types, which may have
        // changed since the form was made.
        if (i >= ids_.size() || !fits(ids_[i].second)) throw form::Broken();
        v = ids_[i].second;
    }

private:
    // The next record, which must be of this field; false when the scene left it out.
    bool next(std::string_view name, form::Field kind) {
        const auto got = static_cast<form::Field>(r_.u());
        // The name must match even for an absent field; otherwise the records would slip by one
        // and a later field could take another's value. An absent record ends here, with no value
        // behind it.
        if (r_.s() != name || (got != kind && got != form::Field::Absent)) throw form::Broken();
        // True only when a value follows, and the caller must then read it, or the next record
        // would be read from the wrong place.
        return got == kind;
    }
    SceneObject* at(std::uint64_t k) const {
        if (k >= objects_.size()) throw form::Broken();
        return objects_[k];
    }

    const Loader& l_;
    form::Reader& r_;
    const std::vector<SceneObject*>& objects_;
    const std::vector<std::pair<std::string, Component*>>& ids_;
    std::string file_, where_;
};

std::optional<std::vector<std::unique_ptr<Component>>> Loader::load_form(std::string_view bytes, std::string_view scene_file,
                                                                         SceneObject& root) {
    // Input shorter than the opening bytes gives a shorter piece, which compares unequal, so an
    // empty form is also answered with nullopt.
    if (bytes.substr(0, form::kMagic.size()) != form::kMagic) return std::nullopt;
    form::Reader r(bytes.substr(form::kMagic.size()));
    if (r.s() != scene_file) return std::nullopt;
    // The files it was made from, byte for byte: anything else is loaded from JSON, with its checks.
    for (std::uint64_t n = r.u(); n > 0; --n) {
        const std::string_view path = r.s(), text = r.s();
        const auto now = services_.assets.read_file(path);
        // A prefab that was edited or is gone makes the form stale as well. The caller is told by
        // nullopt and can load the JSON, since nothing has been built so far.
        if (!now || *now != text) return std::nullopt;
    }
    // A missing asset is reported as the JSON load reports it.
    for (std::uint64_t n = r.u(); n > 0; --n)
        if (!services_.assets.exists(r.s())) return std::nullopt;
    const std::string file(scene_file);
    // Started before the objects are read, so that the files load in the meantime. Several fields
    // may name one document, and one task is enough for it.
    for (std::uint64_t n = r.u(); n > 0; --n) {
        std::string path(r.s());
        std::string where(r.s());
        if (!ahead_.count(path)) read_ahead_one(path, file, std::move(where));
    }

    std::vector<SceneObject*> objects;
    std::vector<std::pair<SceneObject*, std::uint64_t>> scrolls;
    // From here on `root` is changed, so going back to the JSON is no longer possible: what does
    // not fit now is thrown and not answered with nullopt.
    read_object(r, root, objects, scrolls);
    for (auto& [o, content] : scrolls) {
        // Now that each object has its place in the list, the scroll views can be given their
        // content.
        if (content >= objects.size()) throw form::Broken();
        o->scroll->content = objects[content];
    }

    std::vector<std::unique_ptr<Component>> components;
    for (std::uint64_t n = r.u(); n > 0; --n) {
        std::string type(r.s());
        std::string id(r.s());
        const ComponentType* t = registry_.find(type);
        // The form names a type that the registry does not have, so it was made with another set
        // of components.
        if (!t) throw form::Broken();
        components.push_back(t->create());
        components.back()->attach(services_, type);
        by_id_.emplace_back(std::move(id), components.back().get());
    }
    // A second pass, as in load(): references between components are indices into by_id_, which
    // must be complete before the first is read.
    for (std::size_t i = 0; i < components.size(); ++i) {
        FormBinder binder(*this, r, objects, by_id_, file, by_id_[i].first);
        components[i]->describe(binder);
        binder.finish();
    }
    for (std::uint64_t n = r.u(); n > 0; --n) {
        const std::uint64_t k = r.u();
        // A press can only be put on an object that was read with a button.
        if (k >= objects.size() || !objects[k]->button) throw form::Broken();
        const std::string id(r.s());
        const std::string operation(r.s());
        CallArgument argument;
        argument.given = r.b();
        const bool has_integer = r.b();
        // Read whether or not the flag is set, because the writer always puts a value there; only
        // the flag decides if it is used.
        const std::int64_t integer = r.i();
        if (has_integer) argument.integer = integer;
        const bool has_text = r.b();
        const std::string_view text = r.s();
        if (has_text) argument.text = std::string(text);
        Component* target = nullptr;
        for (auto& [other, c] : by_id_)
            if (other == id) target = c;
        Binding bind;
        bind.component = id;
        // The operation is looked up anew in the registry, so a form that names one that is gone
        // or takes another argument is refused.
        if (!target || bind_call(registry_, *target, operation, argument, bind) != BindFault::None) throw form::Broken();
        objects[k]->button->on_click = bind;
    }
    // Bytes left over mean that reader and writer disagree on the layout, even if each part seemed
    // to fit.
    if (!r.done()) throw form::Broken();
    return components;
}

// Only a view: whoever provides the form keeps the bytes alive. While it is empty, load_scene()
// goes straight to the JSON.
std::string_view provided_form;

}  // namespace

// Tries the provided form first and loads the JSON when the form is of another scene or out of
// date. A form that turns out broken while it is read throws SceneDataError and does not fall
// back, since `root` may then be half built.
std::vector<std::unique_ptr<Component>> load_scene(std::string_view scene_file, const ComponentRegistry& registry,
                                                   SceneObject& root, Services& services) {
    if (!provided_form.empty())
        if (auto built = load_scene_form(provided_form, scene_file, registry, root, services)) return std::move(*built);
    Loader loader(registry, services);
    try {
        return loader.load(scene_file, root);
    } catch (const json::exception& e) {
        // A shape the checks above missed must still end as bad data, not a crash.
        throw SceneDataError(std::string(scene_file), "", std::string("malformed scene data: ") + e.what());
    }
}

// Runs a full load from JSON with recording on, so it needs the same registry as the program that
// will read the form, and faults in the data surface here. The components are destroyed on return
// while the objects stay in `root`; the tree is a by-product and not a scene to run.
std::string make_scene_form(std::string_view scene_file, const ComponentRegistry& registry, SceneObject& root,
                            Services& services) {
    Loader loader(registry, services);
    Recording recording;
    // Set before load(), which records from its first read on.
    loader.recording = &recording;
    try {
        auto components = loader.load(scene_file, root);
        return loader.form_of(scene_file, root, components);
    } catch (const json::exception& e) {
        throw SceneDataError(std::string(scene_file), "", std::string("malformed scene data: ") + e.what());
    }
}

// Gives nullopt when the form does not apply and throws SceneDataError when it is broken. The two
// differ for the caller: after nullopt `root` is as it was, after a throw it may hold part of the
// tree.
std::optional<std::vector<std::unique_ptr<Component>>> load_scene_form(std::string_view form, std::string_view scene_file,
                                                                       const ComponentRegistry& registry, SceneObject& root,
                                                                       Services& services) {
    Loader loader(registry, services);
    try {
        return loader.load_form(form, scene_file, root);
    } catch (const form::Broken& e) {
        throw SceneDataError(std::string(scene_file), "", e.what());
    } catch (const json::exception& e) {
        throw SceneDataError(std::string(scene_file), "", std::string("malformed scene data: ") + e.what());
    }
}

// The bytes are not copied, so they must stay in place for as long as scenes are loaded. A later
// call replaces the form, and one form serves only the scene file it names.
void provide_scene_form(std::string_view form) { provided_form = form; }

}  // namespace platform
