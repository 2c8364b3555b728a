// The ground the screens stand on: the navigation code's steps, required scene fields, the
// string tables held per game, and advertising subscriptions that end with their owner.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game_fixture.h"
#include "model/navigation.h"
#include "platform/engine/scene_loader.h"
#include "platform/engine/signal.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using model::NavigationCode;
using model::NavOp;
using testing_game::Game;

// ---- The navigation code ----

TEST(NavigationCode, StepsKeepTheGamesArithmeticAndReportWhatDoesNotPair) {
    // Unscoped on purpose of printing: a step streams as its number in the failure messages below.
    enum Step { Cover, Uncover, Transition, Reach1, EnterLevel, PromotionClosed };
    // Covering adds 22 and uncovering takes it away, so 3 becomes 25 and returns to 3. Entering a
    // level takes away 21, so 24 becomes 3. A step with `pairs` false still gives the code in
    // `to`, but it must also report a fault: uncovering 3 yields -19 and a message.
    struct Case {
        int from;
        Step step;
        int to;
        bool pairs;
    } cases[] = {
        {0, Cover, 22, true},        {3, Cover, 25, true},         {25, Cover, 47, true},  // the advance's swipe
        {22, Cover, 44, false},      {1002, Cover, 1024, false},   {22, Uncover, 0, true},
        {25, Uncover, 3, true},      {47, Uncover, 25, true},      {3, Uncover, -19, false},
        {1002, Uncover, 980, false}, {1, Transition, 1002, true},  {24, Transition, 1002, false},
        {1002, Reach1, 1, true},     {0, Reach1, 1, false},        {24, EnterLevel, 3, true},
        {25, EnterLevel, 4, false},  {22, PromotionClosed, 0, true}, {24, PromotionClosed, 2, true},
        {23, PromotionClosed, 3, true}, {25, PromotionClosed, 3, true}, {3, PromotionClosed, 3, false},
    };
    for (const Case& c : cases) {
        NavigationCode code;
        // The start value is set before the fault handler is attached, so only the step under test
        // can be heard.
        code.reset(c.from);
        std::string fault;
        code.on_fault([&](const std::string& m) { fault = m; });
        switch (c.step) {
            case Cover: code.covered(); break;
            case Uncover: code.uncovered(); break;
            case Transition: code.transition_started(); break;
            case Reach1: code.screen_reached(1); break;
            case EnterLevel: code.level_entered(); break;
            case PromotionClosed: code.promotion_closed(); break;
        }
        EXPECT_EQ(code.value(), c.to) << "from " << c.from << " step " << c.step;
        // An empty message stands for no report, so a missing fault and an unexpected one both
        // fail here.
        EXPECT_EQ(fault.empty(), c.pairs) << "from " << c.from << " step " << c.step << ": " << fault;
    }
}

TEST(NavigationCode, TableOfWhatEachCodeAdmits) {
    const int codes[] = {0, 1, 2, 3, 22, 23, 24, 25, 1002};
    // Each row names every code in the list above that lets the operation through; the loops try
    // all 99 pairs, so a code missing from a row must be refused. 22 and 1002 let only the title
    // pulse through, and 23, 24 and 25 nothing in this table.
    struct Row {
        NavOp op;
        std::vector<int> admits;
    } rows[] = {
        {NavOp::StartButton, {0}},        {NavOp::MoreGames, {0, 3}},      {NavOp::TitlePulse, {0, 22, 1002}},
        {NavOp::ClickOnPart, {1}},        {NavOp::OpenLevelForAD, {1}},    {NavOp::ClickFromLevel, {2}},
        {NavOp::HintClick, {3}},          {NavOp::Swipe, {3}},             {NavOp::ShowPopup, {0, 1, 2, 3}},
        {NavOp::Answer, {3}},
        {NavOp::BackAction, {0, 1, 2, 3}},
    };
    for (const Row& r : rows)
        for (int code : codes) {
            bool expected = std::find(r.admits.begin(), r.admits.end(), code) != r.admits.end();
            EXPECT_EQ(model::admits(code, r.op), expected) << model::nav_op_name(r.op) << " at " << code;
        }
}

TEST(NavigationCode, EveryStepOfTheGameSoFarReturnsToAScreen) {
    platform::MemoryStore store;
    Game g(store);
    // A reference to the game's own code, so each note reads the value the game has at that
    // moment.
    auto& code = g.decor().indexOfBackButton;
    std::vector<std::string> faults;
    code.on_fault([&](const std::string& m) { faults.push_back(m); });
    std::vector<int> seen;
    auto note = [&] { seen.push_back(code.value()); };

    // Starts straight on the levels panel, because ClickFromLevel is admitted only at code 2.
    // Entry covers it (2 + 22 = 24), and the end of the slide takes 21 away, giving 3.
    code.reset(model::kLevelsPanel);
    g.gameplay().ClickFromLevel(4);  // level entry covers the panel, the slide lands on play
    note();
    // The slide needs frames to finish; until then the code stays at 24.
    g.run(1);
    note();
    for (int level : {5, 16, 1}) {  // a carousel step covers play, the next level uncovers it
        // Stands in for the carousel's step: 3 becomes 25, and ClickOnLevel must bring it back to
        // 3 without a fault.
        code.covered();
        note();
        g.gameplay().ClickOnLevel(level);
        note();
    }
    // 24 and 3 come from the level entry, then one pair of 25 and 3 from each of the three levels.
    EXPECT_EQ(seen, (std::vector<int>{24, 3, 25, 3, 25, 3, 25, 3}));
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// ---- Required fields of the real scene ----

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A copy of the game's assets whose scene the test may change.
struct AssetsCopy {
    test_support::ScratchDir dir{"fields"};
    // Built from `dir`, so it must stay declared after it: members are initialised in order of
    // declaration.
    fs::path root = dir / "assets";
    AssetsCopy() { fs::copy(GEOQUIZ_SOURCE_ASSETS, root, fs::copy_options::recursive); }
    nlohmann::json scene() const { return nlohmann::json::parse(read_text(root / "scene/main.json")); }
    // The stream is a temporary that closes at the end of the statement, so the whole scene is on
    // disk before a game loads it.
    void write_scene(const nlohmann::json& s) const { std::ofstream(root / "scene/main.json", std::ios::trunc) << s.dump(1); }
};

// Takes the fixture's usual configuration and changes only where the assets are read from.
app::GameConfig config_for(const fs::path& assets, const char* lang = "en") {
    app::GameConfig c = Game::config(lang);
    c.assets = platform::Assets(assets);
    return c;
}

// Removes one field at a time from the real scene and runs the game. Each removal must end in an
// error naming that very field, or the field must be listed as optional. A new field in the scene
// is covered without a change here.
TEST(SceneFields, EveryBoundFieldIsRequiredOrDeclaredOptional) {
    AssetsCopy copy;
    const nlohmann::json original = copy.scene();
    // Fields the scene presets although the game has a default for them.
    const std::set<std::string> optional = {"Decor_Controller.MyADinGameplay"};
    int refused = 0;
    for (std::size_t i = 0; i < original["components"].size(); ++i) {
        const auto& component = original["components"][i];
        std::string type = component["type"];
        for (auto it = component["fields"].begin(); it != component["fields"].end(); ++it) {
            SCOPED_TRACE(type + "." + it.key());
            // Cut from the untouched original each time, so exactly one field is missing and the
            // error can be tied to it.
            nlohmann::json cut = original;
            cut["components"][i]["fields"].erase(it.key());
            copy.write_scene(cut);
            platform::MemoryStore store;
            app::Game game(store, config_for(copy.root));
            try {
                game.load();
                game.start();
                // Loading, starting and the first 60 frames all lie inside the try, so a field
                // that is first needed during play is caught too.
                for (int f = 0; f < 60; ++f) game.frame();
                // Reached only when nothing was thrown, which is allowed for the optional fields
                // alone.
                EXPECT_TRUE(optional.count(type + "." + it.key())) << "loaded without a required field";
            } catch (const platform::SceneDataError& e) {
                ++refused;
                EXPECT_EQ(e.file(), "scene/main.json");
                EXPECT_EQ(e.where(), type + "." + it.key());
                EXPECT_EQ(e.fault(), "required field is not bound");
            }
        }
    }
    // Keeps the loops from passing on a scene with few or no fields.
    EXPECT_GT(refused, 50);
}

TEST(SceneFields, OutOfRangeValuesAreRefused) {
    // `fault` is only a part of the expected message, so "must be within" holds whatever the
    // bounds are. The values sit past a limit (level -1, code 26), have the wrong length or have
    // the wrong type; 1e308 is a valid finite double, so a range check has to refuse it.
    struct Case {
        const char* type;
        const char* field;
        nlohmann::json value;
        const char* fault;
    } cases[] = {
        {"Gameplay_Controller", "partID", 99, "must be within 0 and 8"},
        {"Gameplay_Controller", "lvlID", -1, "must be within 0 and 15"},
        {"Gameplay_Controller", "speeds", 1e308, "must be within"},
        {"Gameplay_Controller", "starsLevel", nlohmann::json::array({0, 12}), "needs a threshold for each of the nine parts"},
        {"Gameplay_Controller", "answersButtons", nlohmann::json::array({"Gameplay/Answers/Answer 1"}), "needs 4 entries, has 1"},
        {"Decor_Controller", "indexOfBackButton", 26, "is not a navigation code"},
        {"Decor_Controller", "speed", 0, "must be within"},
        {"Popups_Controller", "speedPopups", "fast", "must be a number"},
    };
    AssetsCopy copy;
    const nlohmann::json original = copy.scene();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.field);
        nlohmann::json changed = original;
        // Components are found by type, not by position, so the order in the scene file does not
        // matter.
        for (auto& component : changed["components"])
            if (component["type"] == c.type) component["fields"][c.field] = c.value;
        copy.write_scene(changed);
        platform::MemoryStore store;
        app::Game game(store, config_for(copy.root));
        try {
            // Only load is called: a bad value has to be refused there, before the game starts.
            game.load();
            ADD_FAILURE() << "loaded";
        } catch (const platform::SceneDataError& e) {
            EXPECT_EQ(e.where(), std::string(c.type) + "." + c.field);
            EXPECT_NE(e.fault().find(c.fault), std::string::npos) << e.fault();
        }
    }
}

// ---- String tables ----

TEST(StringTables, EachGameHoldsItsOwnTable) {
    // Both games live at once, and the English one is asked after the Russian one was built; a
    // table shared between them would answer in the wrong language.
    platform::MemoryStore en_store, ru_store;
    Game en(en_store, "en");
    Game ru(ru_store, "ru");
    EXPECT_EQ(en.localization().GetStringPopups("start"), "Play");
    EXPECT_EQ(ru.localization().GetStringPopups("start"), "Играть");
}

TEST(StringTables, SwitchToAnUnreadableTableKeepsTheOneInForce) {
    AssetsCopy copy;
    // Cuts the Russian table off in mid-object so that it cannot be parsed; the other tables stay
    // whole.
    std::ofstream(copy.root / "Localization/RU.json", std::ios::trunc) << "{\"popups\": ";
    platform::MemoryStore store;
    app::Game game(store, config_for(copy.root));
    game.load();
    game.start();
    auto& texts = *dynamic_cast<localization::Localization*>(game.engine().component("Localization"));
    // The failed switch must neither throw nor change the current language or its texts.
    texts.Language(localization::kRussian);
    EXPECT_EQ(texts.current(), localization::kEnglish);
    EXPECT_EQ(texts.GetStringPopups("start"), "Play");
    // A failed switch must not block a later one to a readable table.
    texts.Language(localization::kPortuguese);
    EXPECT_EQ(texts.GetStringPopups("start"), "Jogar");
}

TEST(StringTables, TheLanguageMarkerSitsOnTheChosenButton) {
    // A stored language wins over the system's: 3 with "ru" gives Portuguese and 1 with "pt" gives
    // Russian. With nothing stored, the system language decides.
    struct Case {
        std::optional<int> stored;
        const char* system;
        const char* button;
    } cases[] = {{std::nullopt, "en", "English"}, {std::nullopt, "ru", "Russian"}, {3, "ru", "Portuguese"}, {1, "pt", "Russian"}};
    for (const Case& c : cases) {
        platform::MemoryStore store;
        if (c.stored) store.set("Language", *c.stored);
        Game g(store, c.system);
        // Marker and buttons share one parent, so their local positions can be compared directly.
        auto marker = g.find("Popups/Settings/Languages/Stroke").local_position();
        auto button = g.find(std::string("Popups/Settings/Languages/") + c.button).local_position();
        EXPECT_EQ(marker, button) << c.button;
    }
    platform::MemoryStore store;
    Game g(store, "en");
    // The marker must also follow a change made during the game, with no frame run in between.
    g.localization().Language(localization::kPortuguese);
    EXPECT_EQ(g.find("Popups/Settings/Languages/Stroke").local_position(),
              g.find("Popups/Settings/Languages/Portuguese").local_position());
}

// ---- Subscriptions ----

TEST(Signals, ConnectionsEndCallbacksWhicheverSideGoesFirst) {
    // The first emission reaches both slots in the order they were connected, the second only "a",
    // and the third none, because the end of the scope dropped the last connection.
    std::vector<std::string> heard;
    platform::Signal<const std::string&> signal;
    {
        platform::Connection a = signal.connect([&](const std::string& s) { heard.push_back("a " + s); });
        platform::Connection b = signal.connect([&](const std::string& s) { heard.push_back("b " + s); });
        signal.emit("1");
        b.reset();
        signal.emit("2");
    }
    signal.emit("3");
    EXPECT_EQ(heard, (std::vector<std::string>{"a 1", "b 1", "a 2"}));
    EXPECT_EQ(signal.size(), 0u);

    // Declared outside the inner scope so that it outlasts its signal.
    platform::Connection outlives;
    {
        platform::Signal<> gone;
        outlives = gone.connect([] {});
    }
    outlives.reset();  // the signal is gone; nothing to disconnect from, and no crash

    // A slot that disconnects another during an emission: the other is not called.
    platform::Signal<> s;
    // Declared before the first slot, which captures it by reference, but connected after it, so
    // that it would be called second.
    platform::Connection second;
    int calls = 0;
    platform::Connection first = s.connect([&] {
        ++calls;
        second.reset();
    });
    second = s.connect([&] { calls += 10; });
    s.emit();
    // 1 and not 11: the second slot was disconnected before its turn came.
    EXPECT_EQ(calls, 1);
}

TEST(Signals, TheSecondaryListenerEndsWithItsConnection) {
    platform::ads::NullSecondaryService service;
    // The callbacks do nothing, because the test only asks which listener the service holds.
    struct Listener : platform::ads::SecondaryListener {
        void OnReady(const std::string&) override {}
        void OnError(const std::string&) override {}
        void OnStart(const std::string&) override {}
        void OnFinish(const std::string&, platform::ads::ShowResult) override {}
    } one, two;
    {
        platform::Connection c1 = service.listen(one);
        EXPECT_EQ(service.listener(), &one);
        // The service holds one listener, so the second replaces the first although the first
        // connection is still alive.
        platform::Connection c2 = service.listen(two);
        EXPECT_EQ(service.listener(), &two);
        c1.reset();
        EXPECT_EQ(service.listener(), &two) << "an old connection does not unhook its successor";
    }
    // The end of the connection in force does clear the listener, so the service keeps no pointer
    // to it.
    EXPECT_EQ(service.listener(), nullptr);
}

}  // namespace
