// The scene's built form: it builds what the JSON builds, is refused when the files it was made
// from or the assets it names have changed, and a bad scene fails the step that makes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_app.h"
#include "platform/engine/backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_loader.h"
#include "support/run_binary.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace platform;
using nlohmann::json;

namespace {

// Everything the loader sets on an object and below it, written out for comparing two trees.
json describe_tree(const SceneObject& o, std::uint64_t first_id) {
    auto vec = [](Vec2 v) { return json::array({v.x, v.y}); };
    auto colour = [](Color c) { return json::array({c.r, c.g, c.b, c.a}); };
    // Ids are written relative to first_id because separate loads need not start counting at the
    // same number: with first_id 7, objects 7 and 8 become 0 and 1. The object without a parent is
    // the engine's own root, which the load did not make, so it gets a fixed -1.
    json j = {{"name", o.name()},
              {"id", o.parent() ? std::int64_t(o.id() - first_id) : -1},
              {"active", o.active_self()},
              {"rect", {vec(o.rect.anchor_min), vec(o.rect.anchor_max), vec(o.rect.pivot), vec(o.rect.anchored_position),
                        vec(o.rect.size_delta), o.rect.safe, o.rect.bleed}},
              {"scale", o.scale}};
    // Each optional part gets a key only when the object has it, so a part missing from one of two
    // trees shows up as a difference.
    if (o.image)
        j["image"] = {o.image->sprite, colour(o.image->color), o.image->raycast, o.image->corner_radius, o.image->preserve_aspect};
    if (o.label)
        j["label"] = {o.label->text, o.label->font_size, colour(o.label->color), int(o.label->align), int(o.label->valign),
                      o.label->wrap, o.label->bold, o.label->ahead};
    // The target is a pointer, and two loads hold their components at different addresses, so only
    // whether it is set goes into the result. Tests that care which component it is compare the
    // pointers themselves.
    if (o.button) {
        const Binding& b = o.button->on_click;
        j["button"] = {o.button->interactive, o.button->single_touch, o.button->small_target, b.target != nullptr,
                       b.component, b.operation, int(b.arg_kind), b.int_arg, b.text_arg};
    }
    if (o.scroll) j["scroll"] = o.scroll->content ? o.scroll->content->path() : "";
    if (o.stack) j["stack"] = {o.stack->spacing, o.stack->padding};
    if (o.audio) j["audio"] = {o.audio->clip, o.audio->loop, o.audio->play_on_start, o.audio->volume};
    // Children are listed in tree order, so a changed order counts as a difference. The first
    // push_back creates the key, and an object without children has none.
    for (const auto& c : o.children()) j["children"].push_back(describe_tree(*c, first_id));
    return j;
}

// Every kind of field a component can have, written out by its dump.
class Probe final : public Component {
public:
    static void operations(OperationTable<Probe>& t) { t.add("Go", &Probe::Go).add("Pick", &Probe::Pick).add("Say", &Probe::Say); }
    void describe(FieldBinder& b) override {
        b.value("speed", speed, Rule::in(0, 10));
        b.value("count", count, optional());
        b.value("flag", flag, optional());
        b.value("title", title, optional());
        b.value("picks", picks, optional());
        b.object("caption", caption, Needs::Label, optional());
        // with_gaps() lets the list hold null entries: in ["Go", null, "Say"] the middle slot
        // stays empty and the dump writes null for it.
        b.objects("slots", slots, Needs::Object, optional().with_gaps());
        b.asset("sprite", sprite, optional());
        // One key fills two members: the path goes into table_file and the parsed contents of that
        // file into table.
        b.document("table", table_file, table, optional());
        b.data("extra", extra, optional());
        b.component("peer", peer, optional());
        // The fixture's scene leaves this key out. The member starts at 5 rather than 0, so a load
        // that wrote a zero there would give a different dump.
        b.value("unset", unset, optional());
    }
    // The order of this array matters to the tests, which read table at index 9. Pointers become
    // paths, or a flag for peer, so that the dumps of two separate loads can be equal.
    void dump(json& game) const override {
        auto path = [](const SceneObject* o) { return o ? json(o->path()) : json(); };
        json s = json::array();
        for (const SceneObject* o : slots) s.push_back(path(o));
        game = {speed, count, flag, title, picks, path(caption), s, sprite, table_file, table, extra, peer != nullptr, unset};
    }
    void Go() {}
    void Pick(int) {}
    void Say(const std::string&) {}

    float speed = 0;
    int count = 0, unset = 5;
    bool flag = false;
    std::string title, sprite, table_file;
    std::vector<int> picks;
    SceneObject* caption = nullptr;
    std::vector<SceneObject*> slots;
    json table, extra;
    Probe* peer = nullptr;
};

// One engine over an assets folder, with the game's component types or the probe.
struct Loaded {
    // The engine is already built when this body runs, with the registry still empty. The types
    // only have to be in it before a scene or a form is loaded.
    explicit Loaded(const fs::path& assets_dir, bool game = false) : assets(assets_dir) {
        if (game) app::register_components(registry);
        else registry.add<Probe>("Probe");
    }
    // Members are built in the order of declaration and destroyed in reverse, so the store,
    // assets, device and registry must stay above the engine that is constructed from them.
    MemoryStore store;
    Assets assets;
    DesktopDevice device{DeviceOptions{false, "en", 1, false}};
    ComponentRegistry registry;
    Engine engine{store, assets, device, registry};
    // Ids counted from the first object the load made, so that two loads compare.
    json tree() {
        const SceneObject& root = engine.root();
        return describe_tree(root, root.children().empty() ? 0 : root.children().front()->id());
    }
    // Making the form also builds the scene under this engine's root, so the tests load the form
    // into another Loaded.
    std::string make() { return make_scene_form("scene/main.json", registry, engine.root(), engine.services()); }
    // The result is empty when the form is refused. On success the objects hang below the engine's
    // root, while the components come back in the vector and belong to the caller. Bindings in the
    // tree point at them, so keep the vector as long as those are used.
    std::optional<std::vector<std::unique_ptr<Component>>> from(const std::string& form, const char* file = "scene/main.json") {
        return load_scene_form(form, file, registry, engine.root(), engine.services());
    }
};

json dumps(const std::vector<std::unique_ptr<Component>>& components) {
    json all = json::array();
    for (const auto& c : components) {
        json game = json::object();
        c->dump(game);
        all.push_back({c->type_name(), game});
    }
    return all;
}

TEST(SceneFormTest, TheGameSceneFromItsFormIsTheSceneFromJson) {
    Loaded made(GEOQUIZ_SOURCE_ASSETS, true), from_json(GEOQUIZ_SOURCE_ASSETS, true), from_form(GEOQUIZ_SOURCE_ASSETS, true);
    const std::string form = made.make();
    auto by_json = load_scene("scene/main.json", from_json.registry, from_json.engine.root(), from_json.engine.services());
    auto by_form = from_form.from(form);
    ASSERT_TRUE(by_form.has_value());
    EXPECT_EQ(from_json.tree(), from_form.tree());
    EXPECT_EQ(made.tree(), from_json.tree());
    // The components' fields as their dumps show them, and each binding aimed at its own component.
    EXPECT_EQ(dumps(by_json), dumps(*by_form));
    ASSERT_EQ(by_json.size(), by_form->size());
    // The tree comparison only told whether a target is set. Here the target of every bound button
    // must be one of the components that this same load returned; buttons without an action are
    // skipped.
    for_each_object(from_form.engine.root(), [&](SceneObject& o) {
        if (!o.button || o.button->on_click.empty()) return;
        bool ours = false;
        for (const auto& c : *by_form) ours = ours || c.get() == o.button->on_click.target;
        EXPECT_TRUE(ours) << o.path();
    });
}

// A small scene with a prefab, a repeat, every kind of field and bindings with arguments.
class SceneFormFixture : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so a test may overwrite or delete
    // these files. Plain text will do for the pictures and the clip.
    SceneFormFixture() {
        write("ui/dot.png", "a file");
        write("ui/ring.png", "another file");
        write("data/table.json", R"({"rows": [1, 2, 3]})");
        write("scene/prefabs/card.json", R"({"name": "Card", "rect": {"size": [200, 120]},
            "image": {"sprite": "ui/dot.png", "radius": 12},
            "children": [{"name": "Caption", "label": {"text": "Card", "size": 30, "align": "left", "bold": true}}]})");
        // The repeat makes Card 1 to Card 3, and with two columns the third copy starts a second
        // row. The second Probe needs an id of its own, because a component without one goes by
        // its type name. The first Probe's peer names it before it is listed, so a reference may
        // point forwards.
        write("scene/main.json", R"({"root": {"name": "Canvas", "children": [
            {"name": "List", "scroll": {"content": "Rows"}, "stack": {"spacing": 4, "padding": 2},
             "children": [{"name": "Rows", "children": [
                {"repeat": {"count": 3, "columns": 2, "step": [210, -130]}, "name": "Card {n}", "prefab": "card",
                 "button": {"onClick": {"call": "Probe.Pick", "arg": "{n}"}, "kind": "Custom_Button"},
                 "children": [{"name": "Caption", "label": {"text": "Card {n:02}"}}]}]}]},
            {"name": "Say", "button": {"onClick": {"call": "Second.Say", "arg": "hello"}, "interactive": false}},
            {"name": "Go", "button": {"onClick": {"call": "Probe.Go"}, "smallTarget": true}},
            {"name": "Hidden", "active": false, "scale": 0.5, "image": {"color": "#10203040", "raycast": false}},
            {"name": "Sound", "audio": {"clip": "ui/ring.png", "loop": true, "volume": 0.5}}]},
          "components": [
            {"type": "Probe", "fields": {"speed": 2.5, "count": -7, "flag": true, "title": "T", "picks": [3, -1, 4],
             "caption": "List/Rows/Card 2/Caption", "slots": ["Go", null, "Say"], "sprite": "ui/dot.png",
             "table": "data/table.json", "extra": {"any": [1, "two"]}, "peer": "Second"}},
            {"type": "Probe", "id": "Second", "fields": {"speed": 0}}]})");
    }
    void write(const std::string& relative, const std::string& text) { scratch.write("assets/" + relative, text); }
    fs::path assets() const { return scratch.path() / "assets"; }

    test_support::ScratchDir scratch{"form"};
};

TEST_F(SceneFormFixture, BuildsWhatTheJsonBuilds) {
    Loaded made(assets()), from_json(assets()), from_form(assets());
    const std::string form = made.make();
    auto by_json = load_scene("scene/main.json", from_json.registry, from_json.engine.root(), from_json.engine.services());
    auto by_form = from_form.from(form);
    ASSERT_TRUE(by_form.has_value());
    EXPECT_EQ(from_json.tree(), from_form.tree());
    EXPECT_EQ(dumps(by_json), dumps(*by_form));
    // [0] is the first component, [1] its dump, which follows the type name, and [9] the table in
    // that dump.
    EXPECT_EQ(dumps(*by_form)[0][1][9], json::parse(R"({"rows": [1, 2, 3]})"));  // the document, read at load
    EXPECT_EQ(from_form.engine.root().find("List")->scroll->content, from_form.engine.root().find("List/Rows"));
    // The dump reduces peer to a flag, so which component it points at is checked here by address.
    EXPECT_EQ(dynamic_cast<Probe&>(*(*by_form)[0]).peer, (*by_form)[1].get());
    EXPECT_EQ(from_form.engine.root().find("Say")->button->on_click.target, (*by_form)[1].get());
}

TEST_F(SceneFormFixture, IsNotUsedOnceItsFilesOrAssetsHaveChanged) {
    const std::string form = Loaded(assets()).make();
    const std::string scene = test_support::read_text(assets() / "scene/main.json");
    const std::string card = test_support::read_text(assets() / "scene/prefabs/card.json");
    struct Change {
        const char* name;
        std::function<void()> make, undo;
    };
    // The two text changes only add white space after the JSON, which leaves the parsed data
    // equal. The form must be refused all the same, so the parsed values alone cannot decide. The
    // lambdas refer to scene and card, which outlive this list.
    const std::vector<Change> changes = {
        {"a space more in the scene file", [&] { write("scene/main.json", scene + " "); }, [&] { write("scene/main.json", scene); }},
        {"another prefab", [&] { write("scene/prefabs/card.json", card + "\n"); }, [&] { write("scene/prefabs/card.json", card); }},
        {"a sprite gone", [&] { fs::remove(assets() / "ui/dot.png"); }, [&] { write("ui/dot.png", "a file"); }},
        {"a clip gone", [&] { fs::remove(assets() / "ui/ring.png"); }, [&] { write("ui/ring.png", "another file"); }},
    };
    for (const Change& c : changes) {
        // The change is in place before the assets are opened and undone before the next case, so
        // each case tests one difference. EXPECT, unlike ASSERT, lets the loop go on to the undo.
        c.make();
        Loaded l(assets());
        EXPECT_FALSE(l.from(form)) << c.name;
        EXPECT_TRUE(l.engine.root().children().empty()) << c.name;  // left as it was
        c.undo();
    }
    Loaded l(assets());
    EXPECT_FALSE(l.from(form, "scene/other.json"));
    EXPECT_FALSE(l.from("not a form"));
    // The files have been rewritten with their old text by now, so accepting the form shows that
    // write times do not count. The refusals above left the root empty, so the same engine can
    // still take the scene.
    ASSERT_TRUE(l.from(form));
    EXPECT_EQ(l.engine.root().find("List/Rows/Card 3/Caption")->label->text, "Card 03");
}

// With a form provided, a changed scene is read from its JSON: its faults read as they always have.
TEST_F(SceneFormFixture, AChangedSceneReportsItsFaultFromTheJson) {
    const std::string form = Loaded(assets()).make();
    // No engine is named here, so the form becomes state shared by later load_scene calls. It is
    // cleared at the end of the test to keep it away from the other tests.
    provide_scene_form(form);
    write("scene/prefabs/card.json", R"({"name": "Card", "image": {"sprite": "ui/none.png"}})");
    Loaded l(assets());
    try {
        load_scene("scene/main.json", l.registry, l.engine.root(), l.engine.services());
        ADD_FAILURE() << "loaded a scene naming a missing sprite";
    } catch (const SceneDataError& e) {
        // The file is the prefab, where the sprite is named, while the place is a path in the
        // built scene: the first of the three copies.
        EXPECT_EQ(e.file(), "scene/prefabs/card.json");
        EXPECT_EQ(e.where(), "List/Rows/Card 1");
        EXPECT_NE(e.fault().find("ui/none.png"), std::string::npos) << e.fault();
    }
    provide_scene_form({});
}

// A bad scene fails the build step that makes the form, as the game would refuse it.
TEST_F(SceneFormFixture, TheBuildStepRefusesABadScene) {
    write("scene/main.json", R"({"root": {"name": "Canvas", "children": [{"name": "A", "image": {"sprite": "ui/none.png"}}]}})");
    const auto out = scratch.path() / "form.cpp";
    const auto run = test_support::run_program(scratch.path(), GEOQUIZ_MAKE_SCENE_FORM,
                                               {assets().string(), "scene/main.json", out.string()});
    EXPECT_EQ(run.rc, 3);
    EXPECT_NE(run.err.find("scene/main.json: A: asset \"ui/none.png\" is not a file inside the assets folder"), std::string::npos)
        << run.err;
    // A refused scene must leave no source behind that a later build step could compile.
    EXPECT_FALSE(fs::exists(out));
}

// The scene is replaced by one without components, since the fixture's Probe is unknown to the
// program. The card prefab from the fixture is still used.
TEST_F(SceneFormFixture, TheBuildStepWritesASourceHoldingTheForm) {
    // The step knows the game's component types only.
    write("scene/main.json", R"({"root": {"name": "Canvas", "children": [{"name": "Card 1", "prefab": "card",
        "children": [{"name": "Caption", "label": {"text": "Card {n:02}"}}]}]}})");
    const auto out = scratch.path() / "form.cpp";
    const auto run = test_support::run_program(scratch.path(), GEOQUIZ_MAKE_SCENE_FORM,
                                               {assets().string(), "scene/main.json", out.string()});
    ASSERT_EQ(run.rc, 0) << run.err;
    const std::string source = test_support::read_text(out);
    EXPECT_NE(source.find("std::string_view built_scene_form()"), std::string::npos);
    // The scene's own text is in it, escaped, so the form is checked against the files at load.
    EXPECT_NE(source.find("Card {n:02}"), std::string::npos);
}

}  // namespace
