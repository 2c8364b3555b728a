// Scene data loading: every fault names its file, object and cause; prefabs merge with overrides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/scene_loader.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A component with the kinds of field that the cases below bind. Its operations do nothing but
// note their name and argument in calls, so a test can tell which ones ran, on which component and
// in what order.
class Quiz final : public Component {
public:
    // The kind of argument follows from the method's parameter: none for Go, an integer for Pick,
    // a text for Say. The loader holds a binding's "arg" against it, so "Quiz.Pick" with "x" is
    // refused at load and not at the first click.
    static void operations(OperationTable<Quiz>& t) { t.add("Go", &Quiz::Go).add("Pick", &Quiz::Pick).add("Say", &Quiz::Say); }
    void describe(FieldBinder& b) override {
        // `speed` is the one required field; the rest may be left out.
        b.value("speed", speed, Rule::in(0, 10));
        // or_absent() joins a range with being optional: left out, count keeps its 0; given, it
        // must lie within -5 and 100, so -6 is a fault.
        b.value("count", count, Rule::in(-5, 100).or_absent());
        b.value("flag", flag, optional());
        b.value("title", title, optional());
        // For a list the range applies to the entries, not to the length: [1, 12] is refused
        // because of the 12.
        b.value("picks", picks, Rule::in(0, 9).or_absent());
        b.object("target", target, Needs::Object, optional());
        b.object("caption", caption, Needs::Label, optional());
        // This rule asks for two things: the object itself has an image, and it has a child "Face"
        // with an image. In the fault cases "A" fails the first and "Pic" the second.
        b.object("picture", picture, Needs::Image, Rule::having({{"Face", Needs::Image}}).or_absent());
        // The list must hold exactly two entries when it is given, and each must name an object
        // with a button.
        b.objects("buttons", buttons, Needs::Button, Rule::count(2).or_absent());
        b.asset("sprite", sprite, optional());
        // The path is kept in table_file and the parsed document in table, so a fault can lie in
        // the path or in the document itself, and the two are reported against different files.
        b.document("table", table_file, table, optional());
        // The peer is looked up by component id, not by object path.
        b.component("peer", peer, optional());
    }
    void Go() { calls.push_back("Go"); }
    void Pick(int n) { calls.push_back("Pick " + std::to_string(n)); }
    void Say(const std::string& s) { calls.push_back("Say " + s); }

    float speed = 0;
    int count = 0;
    bool flag = false;
    std::string title, sprite, table_file;
    nlohmann::json table;
    std::vector<int> picks;
    // These point into the scene tree, which owns the objects, and stay null when the field is
    // left out.
    SceneObject *target = nullptr, *caption = nullptr, *picture = nullptr;
    std::vector<SceneObject*> buttons;
    Quiz* peer = nullptr;
    std::vector<std::string> calls;
};

// A scene whose root holds `children`, plus components.
std::string scene(const std::string& children, const std::string& components = "[]") {
    // Both texts are pasted in as they are, without being parsed, so a case can pass something
    // other than a list as the children and provoke that fault.
    return R"({"root": {"name": "Canvas", "children": )" + children + R"(}, "components": )" + components + "}";
}

// The smallest component list that loads: speed is required, and a component without an "id" goes
// by its type name, which is why bindings can call "Quiz.Pick".
const std::string kQuiz = R"([{"type": "Quiz", "fields": {"speed": 1}}])";

class SceneLoaderTest : public ::testing::Test {
protected:
    // outside.png is a real file next to the assets folder. The cases that reach for it must
    // therefore fail because of where it lies, not because it is missing.
    SceneLoaderTest() {
        registry.add<Quiz>("Quiz");
        write("assets/ui/dot.png", "not really a picture, but a file");
        write("outside.png", "outside the assets folder");
    }
    void write(const std::string& relative, const std::string& text) { scratch.write(relative, text); }
    // A fresh engine over the assets folder, loading scene/main.json.
    std::unique_ptr<Engine> load(const std::string& scene_text) {
        // The file is written before the engine loads it, and a fault is thrown out of here to the
        // caller. A second call replaces assets, over which any engine returned earlier was built,
        // so a test should keep only one engine at a time.
        write("assets/scene/main.json", scene_text);
        assets = std::make_unique<Assets>(top / "assets");
        auto engine = std::make_unique<Engine>(store, *assets, device, registry);
        engine->load("scene/main.json");
        return engine;
    }

    test_support::ScratchDir scratch{"loader"};
    // top is initialised from scratch and has to be declared after it.
    fs::path top = scratch.path();
    MemoryStore store;
    DesktopDevice device{DeviceOptions{false, "en", 1, false}};
    ComponentRegistry registry;
    std::unique_ptr<Assets> assets;
};

// The members after fault have defaults, so a case about the scene file alone gives four values.
// The place is an object path such as "Row/Btn", a component field such as "Quiz.speed", or empty
// when the fault belongs to neither.
struct BadCase {
    std::string name;
    std::string scene;
    std::string where;
    std::string fault;  // a part of the fault text
    std::string file = "scene/main.json";
    // Maps a prefab's name, without folder or extension, to the text of its file. The files exist
    // only while their case runs.
    std::map<std::string, std::string> prefabs = {};
};

TEST_F(SceneLoaderTest, EachFaultNamesFileObjectAndCause) {
    // The absolute path of a file that exists, so the case using it shows that such a path is
    // refused even when it could be read.
    const std::string outside = (top / "outside.png").string();
    fs::create_directories(top / "assets/ui");
    // By its name the link lies inside the assets folder, but it leads out of it. A check of the
    // path's text alone would let it pass, so the loader has to look at where the link ends.
    fs::create_symlink(top / "outside.png", top / "assets/ui/link.png");
    auto sprite = [](const std::string& path) { return scene(R"([{"name": "A", "image": {"sprite": ")" + path + R"("}}])"); };
    // The button sits one level down, so the expected place "Row/Btn" also shows that the whole
    // path is reported. The Quiz component is there to give the call something to resolve to.
    auto click = [](const std::string& on_click) {
        return scene(R"([{"name": "Row", "children": [{"name": "Btn", "button": {"onClick": )" + on_click + "}}]}]", kQuiz);
    };
    // `f` holds the fields after "speed"; "speed" itself is given unless `f` starts with '!'.
    auto fields = [](std::string f) {
        // For {"count": -6} the opening brace is cut off and the rest joined on, giving {"speed":
        // 1, "count": -6}. An empty {} is handled apart, as the joining would leave a comma before
        // the closing brace and the text would no longer be JSON. After '!' the text is used
        // unchanged, so it can be a list or lack speed.
        bool bare = !f.empty() && f[0] == '!';
        if (bare) f = f.substr(1);
        else f = f == "{}" ? R"({"speed": 1})" : R"({"speed": 1, )" + f.substr(1);
        // The objects are chosen to mismatch: "A" has only a label, "Pic" an image but no child,
        // "Btn" a button. Naming one in a field that needs another part gives the fault.
        return scene(R"([{"name": "A", "label": {"text": "x"}}, {"name": "Pic", "image": {}},
                         {"name": "Btn", "button": {}}, {"name": "Deep"}])",
                     R"([{"type": "Quiz", "fields": )" + f + "}]");
    };
    // Gives depth names joined by slashes: deep_path(3) is "N/N/N". The expected place has 65
    // names, the first level beyond the limit of 64, although the scene goes on to 70.
    auto deep_path = [](int depth) {
        std::string p = "N";
        for (int i = 1; i < depth; ++i) p += "/N";
        return p;
    };
    // Each level adds an object and its list of children, so two levels of JSON. nested(70) comes
    // to 143 levels with the scene around it and still gets past the limit on the data, which the
    // case with 300 brackets does not. That leaves it to the limit on objects to refuse it.
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += R"({"name": "N", "children": [)";
            close += "]}";
        }
        return scene("[" + open + close + "]");
    };
    // A bad repeat is reported at the parent, "Canvas" here, but a clash between its copies at the
    // name they share. The expected file is the one in which the faulty key was written, while the
    // path always runs through the built scene: Icon in prefab "a", placed as "X", is found at
    // "X/Icon" with the prefab as its file.
    const std::vector<BadCase> cases = {
        {"not JSON", "{\"root\": ", "", "not valid JSON"},
        {"unknown scene key", R"({"root": {"name": "Canvas"}, "extra": 1})", "", R"(unknown scene key "extra")"},
        {"no root", R"({"components": []})", "", R"(no "root" object)"},
        {"unknown object key", scene(R"([{"name": "A", "colour": "red"}])"), "A", R"(unknown object key "colour")"},
        {"unknown key deeper down", scene(R"([{"name": "A", "children": [{"name": "B", "sise": 1}]}])"), "A/B",
         R"(unknown object key "sise")"},
        {"unknown image key", scene(R"([{"name": "A", "image": {"tint": "#FFFFFF"}}])"), "A", R"(unknown image key "tint")"},
        {"image is not an object", scene(R"([{"name": "A", "image": "red"}])"), "A", "must be a JSON object"},
        {"rect is not an object", scene(R"([{"name": "A", "rect": [0, 0]}])"), "A", "must be a JSON object"},
        {"short colour", scene(R"([{"name": "A", "image": {"color": "#12345"}}])"), "A", "a colour is"},
        {"colour not hex", scene(R"([{"name": "A", "image": {"color": "#GG0000"}}])"), "A", "a colour is"},
        {"colour by name", scene(R"([{"name": "A", "label": {"color": "red"}}])"), "A", "a colour is"},
        {"colour of two numbers", scene(R"([{"name": "A", "image": {"color": [1, 0]}}])"), "A", "a colour is"},
        {"colour with text", scene(R"([{"name": "A", "image": {"color": [1, "0", 0]}}])"), "A", "a colour is"},
        {"position of one number", scene(R"([{"name": "A", "rect": {"pos": [1]}}])"), "A", R"("pos" must be [x, y])"},
        {"scale as text", scene(R"([{"name": "A", "scale": "big"}])"), "A", R"("scale" must be a number)"},
        {"huge scale", scene(R"([{"name": "A", "scale": 1e308}])"), "A", R"("scale" must be within)"},
        {"huge position", scene(R"([{"name": "A", "rect": {"pos": [0, -1e300]}}])"), "A", R"("pos" must be within)"},
        {"huge font size", scene(R"([{"name": "A", "label": {"size": 1e40}}])"), "A", R"(label "size" must be within)"},
        {"number beyond a double", scene(R"([{"name": "A", "scale": 1e999}])"), "", "not valid JSON"},
        {"objects nested too deep", nested(70), deep_path(65), "nest deeper than 64 levels"},
        {"data nested too deep", scene("[" + std::string(300, '[') + std::string(300, ']') + "]"), "", "nesting is deeper"},
        {"repeat without a count", scene(R"([{"repeat": {}, "name": "C"}])"), "Canvas", R"("repeat" needs a "count")"},
        {"repeat of a million", scene(R"([{"repeat": {"count": 1000000}, "name": "C"}])"), "Canvas", R"(a "count" of 1 to 1000)"},
        {"repeat with unknown key", scene(R"([{"repeat": {"count": 2, "rows": 1}, "name": "C {n}"}])"), "Canvas",
         R"(unknown repeat key "rows")"},
        {"repeat with more columns than copies", scene(R"([{"repeat": {"count": 2, "columns": 3}, "name": "C {n}"}])"),
         "Canvas", "repeat \"columns\" is 1 to the count"},
        {"repeated names that collide", scene(R"([{"repeat": {"count": 2}, "name": "Same"}])"), "Same",
         "two children share this name"},
        {"label alignment", scene(R"([{"name": "A", "label": {"align": "middle"}}])"), "A", "label align is"},
        {"missing sprite", sprite("ui/none.png"), "A", R"(asset "ui/none.png" is not a file inside the assets folder)"},
        {"sprite up and out", sprite("../outside.png"), "A", "is not a file inside the assets folder"},
        {"sprite up and back in", sprite("ui/../ui/dot.png"), "A", "is not a file inside the assets folder"},
        {"sprite by absolute path", sprite(outside), "A", "is not a file inside the assets folder"},
        {"sprite through a link out", sprite("ui/link.png"), "A", "is not a file inside the assets folder"},
        {"sprite is a folder", sprite("ui"), "A", "is not a file inside the assets folder"},
        {"missing audio clip", scene(R"([{"name": "A", "audio": {"clip": "sounds/none.wav"}}])"), "A",
         R"(asset "sounds/none.wav")"},
        {"child without a name", scene(R"([{"rect": {}}])"), "Canvas", R"(every child needs a non-empty "name")"},
        {"duplicate children", scene(R"([{"name": "A"}, {"name": "A"}])"), "A", "two children share this name"},
        {"duplicate grandchildren", scene(R"([{"name": "A", "children": [{"name": "B"}, {"name": "B"}]}])"), "A/B",
         "two children share this name"},
        {"slash in a name", scene(R"([{"name": "A/B"}])"), "A/B", "names cannot hold '/'"},
        {"scroll content not a child", scene(R"([{"name": "L", "scroll": {"content": "Nope"}}])"), "L",
         R"(scroll content "Nope" is not a child path)"},
        {"unknown component type", scene("[]", R"([{"type": "Nope"}])"), "components", R"(unknown component type "Nope")"},
        {"component type not text", scene("[]", R"([{"type": 5}])"), "components", R"(needs a "type")"},
        {"component id not text", scene("[]", R"([{"type": "Quiz", "id": 5}])"), "Quiz", R"("id" must be text)"},
        {"duplicate component ids", scene("[]", R"([{"type": "Quiz"}, {"type": "Quiz"}])"), "components",
         R"(two components share the id "Quiz")"},
        {"unknown component key", scene("[]", R"([{"type": "Quiz", "field": {}}])"), "Quiz", R"(unknown component key "field")"},
        {"fields not an object", fields("![1, 2]"), "Quiz", R"("fields" must be a JSON object)"},
        {"required field left out", fields("!{}"), "Quiz.speed", "required field is not bound"},
        {"unknown field", fields(R"({"sped": 1})"), "Quiz", R"(unknown field "sped")"},
        {"field of the wrong type", fields(R"!({"speed": "fast"})!"), "Quiz.speed", "must be a number"},
        {"number above its range", fields(R"!({"speed": 11})!"), "Quiz.speed", "must be within 0 and 10"},
        {"number below its range", fields(R"({"count": -6})"), "Quiz.count", "must be within -5 and 100"},
        {"huge whole number", fields(R"({"count": 1e308})"), "Quiz.count", "must be within"},
        {"fraction for a whole number", fields(R"({"count": 2.5})"), "Quiz.count", "must be a whole number"},
        {"text for a flag", fields(R"({"flag": "yes"})"), "Quiz.flag", "must be true or false"},
        {"list of the wrong type", fields(R"({"picks": [1, "two"]})"), "Quiz.picks", "must be a number"},
        {"list entry out of range", fields(R"({"picks": [1, 12]})"), "Quiz.picks", "must be within 0 and 9"},
        {"list of the wrong length", fields(R"({"buttons": ["Btn"]})"), "Quiz.buttons", "needs 2 entries, has 1"},
        {"object without a needed child", fields(R"({"picture": "Pic"})"), "Quiz.picture", R"("Pic" has no child "Face")"},
        {"object path to nothing", fields(R"({"target": "Nowhere"})"), "Quiz.target", R"(no object "Nowhere")"},
        {"object path not text", fields(R"({"target": 3})"), "Quiz.target", "must be an object path"},
        {"empty object path", fields(R"({"target": ""})"), "Quiz.target", R"(no object "")"},
        {"label field on an image", fields(R"({"caption": "Pic"})"), "Quiz.caption", R"("Pic" has no label)"},
        {"image field on a label", fields(R"({"picture": "A"})"), "Quiz.picture", R"("A" has no image)"},
        {"button list with a label", fields(R"({"buttons": ["Btn", "A"]})"), "Quiz.buttons", R"("A" has no button)"},
        {"missing asset field", fields(R"({"sprite": "ui/none.png"})"), "Quiz.sprite", R"(asset "ui/none.png")"},
        {"missing document", fields(R"({"table": "data/none.json"})"), "Quiz.table", R"(asset "data/none.json")"},
        // Read on another thread, the fault is still the document's own.
        {"document not JSON", fields(R"({"table": "scene/prefabs/t.json"})"), "", "not valid JSON", "scene/prefabs/t.json",
         {{"t", R"({"k": )"}}},
        {"document read, a later field at fault", fields(R"({"table": "scene/prefabs/t.json", "peer": "Nobody"})"),
         "Quiz.peer", "Nobody", "scene/main.json", {{"t", R"({"k": 1})"}}},
        {"component ref to nothing", fields(R"({"peer": "Ghost"})"), "Quiz.peer", R"(no component "Ghost")"},
        {"onClick unknown operation", click(R"({"call": "Quiz.Jump"})"), "Row/Btn", R"("Quiz" has no operation "Jump")"},
        {"onClick unknown component", click(R"({"call": "Nobody.Go"})"), "Row/Btn", R"(onClick names no component "Nobody")"},
        {"onClick without a dot", click(R"({"call": "QuizGo"})"), "Row/Btn", "is not Component.Operation"},
        {"onClick without call", click(R"({"arg": 1})"), "Row/Btn", R"(onClick needs "call")"},
        {"onClick unknown key", click(R"({"call": "Quiz.Go", "args": 1})"), "Row/Btn", R"(unknown onClick key "args")"},
        {"text for an integer", click(R"({"call": "Quiz.Pick", "arg": "x"})"), "Row/Btn", "Quiz.Pick takes an integer argument"},
        {"fraction for an integer", click(R"({"call": "Quiz.Pick", "arg": 1.5})"), "Row/Btn", "takes an integer argument"},
        {"number for text", click(R"({"call": "Quiz.Say", "arg": 3})"), "Row/Btn", "Quiz.Say takes a text argument"},
        {"argument to none", click(R"({"call": "Quiz.Go", "arg": 1})"), "Row/Btn", "Quiz.Go takes no argument"},
        {"missing integer argument", click(R"({"call": "Quiz.Pick"})"), "Row/Btn", "Quiz.Pick takes an integer argument"},
        {"missing text argument", click(R"({"call": "Quiz.Say"})"), "Row/Btn", "Quiz.Say takes a text argument"},
        {"missing prefab", scene(R"([{"prefab": "nope", "name": "X"}])"), "X", R"(cannot read "scene/prefabs/nope.json")"},
        {"prefab name leaving the folder", scene(R"([{"prefab": "../main", "name": "X"}])"), "X", "prefab names are"},
        {"prefab including itself", scene(R"([{"prefab": "a", "name": "X"}])"), "X/Self", R"(prefab "a" includes itself)",
         "scene/prefabs/a.json", {{"a", R"({"name": "A", "children": [{"prefab": "a", "name": "Self"}]})"}}},
        {"prefabs including each other", scene(R"([{"prefab": "a", "name": "X"}])"), "X/BB/AA",
         R"(prefab "a" includes itself)", "scene/prefabs/b.json",
         {{"a", R"({"name": "A", "children": [{"prefab": "b", "name": "BB"}]})"},
          {"b", R"({"name": "B", "children": [{"prefab": "a", "name": "AA"}]})"}}},
        {"prefab not JSON", scene(R"([{"prefab": "a", "name": "X"}])"), "", "not valid JSON", "scene/prefabs/a.json",
         {{"a", "{"}}},
        {"prefab number beyond a double", scene(R"([{"prefab": "a", "name": "X"}])"), "", "not valid JSON",
         "scene/prefabs/a.json", {{"a", R"({"name": "A", "scale": 1e999})"}}},
        {"fault inside a prefab", scene(R"([{"prefab": "a", "name": "X"}])"), "X/Icon", R"(unknown image key "tint")",
         "scene/prefabs/a.json", {{"a", R"({"name": "A", "children": [{"name": "Icon", "image": {"tint": 1}}]})"}}},
        {"fault in an override of a prefab", scene(R"([{"prefab": "a", "name": "X", "image": {"tint": 1}}])"), "X",
         R"(unknown image key "tint")", "scene/main.json", {{"a", R"({"name": "A", "image": {}})"}}},
        {"fault in a child added to a prefab", scene(R"([{"prefab": "a", "name": "X", "children": [{"name": "New", "sise": 1}]}])"),
         "X/New", R"(unknown object key "sise")", "scene/main.json", {{"a", R"({"name": "A", "children": []})"}}},
        // The override sets other keys of the same object: the faulty key is still the prefab's.
        {"fault in a prefab's object an override merges into", scene(R"([{"prefab": "a", "name": "X", "image": {"color": "#FFFFFF"}}])"),
         "X", R"("radius" cannot be negative)", "scene/prefabs/a.json", {{"a", R"({"name": "A", "image": {"radius": -5}})"}}},
        {"unknown key in a prefab's object an override merges into",
         scene(R"([{"prefab": "a", "name": "X", "button": {"interactive": false}}])"), "X", R"(unknown button key "kindx")",
         "scene/prefabs/a.json", {{"a", R"({"name": "A", "button": {"kindx": 1}})"}}},
        {"fault in a prefab's child label an override merges into",
         scene(R"([{"prefab": "a", "name": "X", "children": [{"name": "Text", "label": {"text": "Go"}}]}])"), "X/Text",
         R"("bold" must be true or false)", "scene/prefabs/a.json",
         {{"a", R"({"name": "A", "children": [{"name": "Text", "label": {"text": "", "bold": 3}}]})"}}},
        {"fault the override puts into a prefab's object", scene(R"([{"prefab": "a", "name": "X", "rect": {"size": [1]}}])"),
         "X", R"("size" must be [x, y])", "scene/main.json", {{"a", R"({"name": "A", "rect": {"pos": [0, 0]}})"}}},
        {"children not a list", scene(R"({"name": "A"})"), "Canvas", R"("children" must be an array)"},
        {"child not an object", scene(R"([["A"]])"), "Canvas", "every child must be a JSON object"},
        {"child name not text", scene(R"([{"name": 7}])"), "Canvas", "every child needs a non-empty"},
    };
    for (const BadCase& c : cases) {
        // The cases share one test, so this puts the name of the current one into any failure
        // message.
        SCOPED_TRACE(c.name);
        // The prefabs must be on disk before the load, which reads them by name.
        for (auto& [name, text] : c.prefabs) write("assets/scene/prefabs/" + name + ".json", text);
        try {
            load(c.scene);
            ADD_FAILURE() << "loaded without a fault";
        } catch (const SceneDataError& e) {
            // The parts are checked one by one, and the fault only by a piece of its text, so
            // wording around that piece may change. what() has to name the file too, for callers
            // that see only the message.
            EXPECT_EQ(e.file(), c.file);
            EXPECT_EQ(e.where(), c.where);
            EXPECT_NE(e.fault().find(c.fault), std::string::npos) << e.fault();
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            // Any other exception, such as one from the JSON library or the file system, counts as
            // a failure of this case, and the loop goes on with the next.
            ADD_FAILURE() << "not a scene data fault: " << e.what();
        }
        // Several cases use the prefab name "a". Removing the files keeps one case's prefab from
        // being found by a later case that does not provide it.
        for (auto& [name, text] : c.prefabs) fs::remove(top / ("assets/scene/prefabs/" + name + ".json"));
    }
}

TEST_F(SceneLoaderTest, FieldsAndBindingsAreFilled) {
    // The document must exist before the load, which reads it while binding the table field.
    write("assets/data/table.json", R"({"k": [1, 2]})");
    auto engine = load(scene(
        R"([{"name": "A", "label": {"text": "x"}},
            {"name": "Pic", "image": {"sprite": "ui/dot.png"}, "children": [{"name": "Face", "image": {}}]},
            {"name": "Row", "children": [
              {"name": "B1", "button": {"onClick": {"call": "Main.Pick", "arg": -3}}},
              {"name": "B2", "button": {"onClick": {"call": "Other.Say", "arg": "hi there"}}},
              {"name": "B3", "button": {"interactive": false, "onClick": {"call": "Main.Go"}}}]}])",
        R"([{"type": "Quiz", "id": "Main", "fields": {
              "speed": 0.5, "count": 3, "flag": true, "title": "T", "picks": [1, 2], "target": "Row/B1",
              "caption": "A", "picture": "Pic", "buttons": ["Row/B1", "Row/B3"], "sprite": "ui/dot.png", "peer": "Other",
              "table": "data/table.json"}},
            {"type": "Quiz", "id": "Other", "fields": {"speed": 0}}])"));
    // ASSERT ends the test here if the count is wrong, since the lines below index into the list
    // and cast its entries.
    ASSERT_EQ(engine->components().size(), 2u);
    // Components come in the order of the scene's list, so Main is first and Other second. The
    // casts are unchecked and rely on both being of type Quiz.
    auto& main = static_cast<Quiz&>(*engine->components()[0]);
    auto& other = static_cast<Quiz&>(*engine->components()[1]);
    SceneObject& root = engine->root();
    // 0.5 has an exact float value, so a plain comparison is enough.
    EXPECT_EQ(main.speed, 0.5f);
    EXPECT_EQ(main.count, 3);
    EXPECT_TRUE(main.flag);
    EXPECT_EQ(main.title, "T");
    EXPECT_EQ(main.picks, (std::vector<int>{1, 2}));
    EXPECT_EQ(main.target, root.find("Row/B1"));
    EXPECT_EQ(main.caption, root.find("A"));
    EXPECT_EQ(main.picture, root.find("Pic"));
    EXPECT_EQ(main.buttons, (std::vector<SceneObject*>{root.find("Row/B1"), root.find("Row/B3")}));
    EXPECT_EQ(main.sprite, "ui/dot.png");
    EXPECT_EQ(main.table_file, "data/table.json");
    EXPECT_EQ(main.table, nlohmann::json::parse(R"({"k": [1, 2]})"));
    // Main is listed before Other and still gets its address, so a peer may be named ahead of its
    // own entry.
    EXPECT_EQ(main.peer, &other);
    EXPECT_EQ(other.speed, 0);
    EXPECT_EQ(other.count, 0) << "an optional field left out keeps its default";
    EXPECT_FALSE(root.find("Row/B3")->button->interactive);

    // invoke runs the binding directly. B3 is not interactive and its Go is still called, so
    // whoever handles the clicks has to look at that flag, not invoke.
    for (const char* b : {"Row/B1", "Row/B2", "Row/B3"}) EXPECT_TRUE(invoke(engine->registry(), root.find(b)->button->on_click));
    // B1 and B3 call Main in loop order, while B2 calls Other and leaves no trace here. The -3
    // also shows that a negative argument keeps its sign.
    EXPECT_EQ(main.calls, (std::vector<std::string>{"Pick -3", "Go"}));
    EXPECT_EQ(other.calls, (std::vector<std::string>{"Say hi there"}));
}

TEST_F(SceneLoaderTest, ObjectsTakeTheirDataOrDefaults) {
    // A sets nearly everything away from its default, while B leaves most keys out, so the two
    // show what is read and what is filled in.
    auto engine = load(scene(
        R"([{"name": "A", "active": false, "scale": 2,
             "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0.5], "pivot": [0, 1], "pos": [3, 4], "size": [-10, 20]},
             "image": {"color": "#FF000080", "raycast": false, "radius": 12},
             "label": {"text": "Hi", "size": 30, "color": [0, 1, 0], "align": "left", "valign": "top", "wrap": false, "bold": true}},
            {"name": "B", "rect": {"anchor": [1, 1]}, "audio": {"clip": "ui/dot.png", "loop": true, "volume": 0.5}}])"));
    SceneObject& a = *engine->root().find("A");
    EXPECT_FALSE(a.active_self());
    EXPECT_EQ(a.scale, 2);
    EXPECT_EQ(a.rect.anchor_min, (Vec2{0, 0}));
    EXPECT_EQ(a.rect.anchor_max, (Vec2{1, 0.5f}));
    EXPECT_EQ(a.rect.pivot, (Vec2{0, 1}));
    EXPECT_EQ(a.rect.anchored_position, (Vec2{3, 4}));
    // A negative size is accepted: size_delta is not limited to positive values.
    EXPECT_EQ(a.rect.size_delta, (Vec2{-10, 20}));
    // Hex pairs are divided by 255: FF gives 1, and the fourth pair, 80, is 128 and gives 128/255,
    // about 0.5, as the alpha.
    EXPECT_FLOAT_EQ(a.image->color.r, 1);
    EXPECT_FLOAT_EQ(a.image->color.g, 0);
    EXPECT_FLOAT_EQ(a.image->color.a, 128 / 255.f);
    EXPECT_FALSE(a.image->raycast);
    EXPECT_EQ(a.image->corner_radius, 12);
    EXPECT_EQ(a.label->text, "Hi");
    // A colour written as three numbers is opaque: the alpha becomes 1.
    EXPECT_EQ(a.label->color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(a.label->align, HAlign::Left);
    EXPECT_EQ(a.label->valign, VAlign::Top);
    EXPECT_FALSE(a.label->wrap);
    EXPECT_TRUE(a.label->bold);
    SceneObject& b = *engine->root().find("B");
    EXPECT_TRUE(b.active_self());
    // The short key "anchor" sets both the minimum and the maximum anchor to the same point.
    EXPECT_EQ(b.rect.anchor_min, (Vec2{1, 1}));
    EXPECT_EQ(b.rect.anchor_max, (Vec2{1, 1}));
    // The default size, as B's rect names only an anchor.
    EXPECT_EQ(b.rect.size_delta, (Vec2{100, 100}));
    EXPECT_TRUE(b.audio->loop);
    // A part whose key is absent is not created at all, rather than created with defaults.
    EXPECT_FALSE(b.image.has_value());
    EXPECT_FALSE(b.label.has_value());
}

TEST_F(SceneLoaderTest, PrefabOverridesMergeKeyByKeyAndChildrenByName) {
    write("assets/scene/prefabs/card.json", R"({
        "name": "Card", "rect": {"size": [300, 100], "pos": [5, 5]}, "image": {"color": "#FF0000", "radius": 8},
        "button": {"onClick": {"call": "Quiz.Pick", "arg": 1}},
        "children": [
          {"name": "Title", "rect": {"pos": [0, 10]}, "label": {"text": "T", "size": 30, "bold": true}},
          {"name": "Icon", "image": {}}]})");
    // This prefab contains the card under another name, so an override from the scene has to pass
    // through two prefabs to reach the card's Title.
    write("assets/scene/prefabs/row.json", R"({
        "name": "Row", "children": [{"prefab": "card", "name": "Inner Card"}]})");
    auto engine = load(scene(R"([
        {"prefab": "card", "name": "Card 1", "rect": {"pos": [0, 50]}, "image": {"radius": 0},
         "button": {"onClick": {"call": "Quiz.Go"}},
         "children": [{"name": "Title", "label": {"text": "Hello"}}, {"name": "Extra", "label": {"text": "x"}}]},
        {"prefab": "card", "name": "Card 2"},
        {"prefab": "row", "name": "Row 1", "children": [{"name": "Inner Card", "children": [{"name": "Title", "label": {"text": "Deep"}}]}]}])",
                             kQuiz));
    SceneObject& root = engine->root();
    SceneObject& one = *root.find("Card 1");
    // The override names only "pos", so the size of 300 by 100 still comes from the prefab: rect
    // is merged key by key, not replaced.
    EXPECT_EQ(one.rect.size_delta, (Vec2{300, 100}));
    EXPECT_EQ(one.rect.anchored_position, (Vec2{0, 50}));
    EXPECT_EQ(one.image->color, (Color{1, 0, 0, 1}));
    // A zero in the override is a value like any other and replaces the prefab's 8.
    EXPECT_EQ(one.image->corner_radius, 0);
    // Title matches a child of the prefab by name and is merged in its old position. Extra matches
    // none and is added at the end, which makes three.
    ASSERT_EQ(one.children().size(), 3u);
    EXPECT_EQ(one.children()[0]->name(), "Title");
    EXPECT_EQ(one.children()[1]->name(), "Icon");
    EXPECT_EQ(one.children()[2]->name(), "Extra");
    const Label& title = *root.find("Card 1/Title")->label;
    EXPECT_EQ(title.text, "Hello");
    EXPECT_EQ(title.font_size, 30);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(root.find("Card 1/Title")->rect.anchored_position, (Vec2{0, 10}));

    // The override's onClick replaces the prefab's whole: no argument is left over.
    auto& quiz = static_cast<Quiz&>(*engine->components()[0]);
    // Had the two onClick objects been merged, Go would have inherited the argument 1, and the
    // load would have refused it because Go takes none.
    invoke(engine->registry(), one.button->on_click);
    invoke(engine->registry(), root.find("Card 2")->button->on_click);
    EXPECT_EQ(quiz.calls, (std::vector<std::string>{"Go", "Pick 1"}));

    // Other instances keep the prefab as it is.
    EXPECT_EQ(root.find("Card 2/Title")->label->text, "T");
    EXPECT_EQ(root.find("Card 2")->rect.anchored_position, (Vec2{5, 5}));
    // Extra was added to Card 1 alone, and the prefab's own list still has two children.
    EXPECT_EQ(root.find("Card 2")->children().size(), 2u);
    EXPECT_EQ(root.find("Row 1/Inner Card/Title")->label->text, "Deep");
    // Only the text was overridden two prefabs up, so the size still comes from the card.
    EXPECT_EQ(root.find("Row 1/Inner Card/Title")->label->font_size, 30);
    EXPECT_NE(root.find("Row 1/Inner Card/Icon"), nullptr);
}

TEST_F(SceneLoaderTest, RepeatMakesNumberedCopiesOnAGrid) {
    write("assets/scene/prefabs/card.json", R"({"name": "Card", "rect": {"size": [10, 10]}, "button": {},
        "children": [{"name": "Number", "label": {"text": ""}}]})");
    // The grid starts at the "pos" given beside the repeat, and each copy is moved from there by
    // the step. The placeholders also work inside the children that the copy adds to or overrides
    // in the prefab.
    auto engine = load(scene(R"([{"name": "Panel", "children": [
        {"repeat": {"count": 5, "columns": 2, "step": [100, -50]}, "prefab": "card", "name": "Card {n}",
         "rect": {"pos": [-50, 200]}, "button": {"onClick": {"call": "Quiz.Pick", "arg": "{n}"}},
         "children": [{"name": "Number", "label": {"text": "No. {n:02} of {i}"}},
                      {"name": "Say", "button": {"onClick": {"call": "Quiz.Say", "arg": "{n:text}"}}}]},
        {"name": "After"}]}])",
                             kQuiz));
    SceneObject& panel = *engine->root().find("Panel");
    // Five copies and the object "After". The repeat entry itself leaves no object behind.
    ASSERT_EQ(panel.children().size(), 6u);
    // Copy i, counted from 0, stands in column i % 2 and row i / 2. Card 5 is i = 4, so column 0
    // and row 2: x is -50 + 0 * 100 = -50 and y is 200 - 2 * 50 = 100. {n} is i + 1, and {n:02}
    // pads it to two digits.
    struct Case {
        const char* name;
        Vec2 pos;
        const char* text;
    } cases[] = {{"Card 1", {-50, 200}, "No. 01 of 0"}, {"Card 2", {50, 200}, "No. 02 of 1"},
                 {"Card 3", {-50, 150}, "No. 03 of 2"}, {"Card 5", {-50, 100}, "No. 05 of 4"}};
    for (auto& c : cases) {
        SceneObject* card = panel.find(c.name);
        // ASSERT, because the lines below use the pointer.
        ASSERT_NE(card, nullptr) << c.name;
        EXPECT_EQ(card->rect.anchored_position, c.pos) << c.name;
        EXPECT_EQ(card->find("Number")->label->text, c.text);
        EXPECT_EQ(card->rect.size_delta, (Vec2{10, 10})) << "the prefab underneath stays";
    }
    // The copies take the place of the repeat entry in the list, so what followed it still comes
    // last.
    EXPECT_EQ(panel.children().back()->name(), "After");
    auto& quiz = static_cast<Quiz&>(*engine->components()[0]);
    // "{n}" is text in the JSON but has to arrive as the integer 4, since a binding to Pick with a
    // text argument would not load.
    invoke(engine->registry(), panel.find("Card 4")->button->on_click);
    // "{n:text}" is the way to keep the number as text, which Say requires; a plain "{n}" would be
    // refused for it.
    invoke(engine->registry(), panel.find("Card 2/Say")->button->on_click);
    EXPECT_EQ(quiz.calls, (std::vector<std::string>{"Pick 4", "Say 2"})) << "a text that is only {n} becomes the number";
}

TEST_F(SceneLoaderTest, TenThousandNestedObjectsAreRefusedQuickly) {
    // The same shape as the nested scene in the fault cases, but about 20000 levels of JSON deep.
    // Walking that by recursion could use up the stack, so an ordinary SceneDataError shows that
    // the load stopped in time.
    std::string open, close;
    for (int i = 0; i < 10000; ++i) {
        open += R"({"name": "N", "children": [)";
        close += "]}";
    }
    // Refused by the depth limit on the data before anything recursive walks it.
    EXPECT_THROW(load(scene("[" + open + close + "]")), SceneDataError);
}

}  // namespace
