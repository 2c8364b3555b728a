// The game binary played by taps and the back key alone, from a fresh install to the exit
// confirmation, with the navigation codes checked at each step.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
// Drives the game binary without a window and judges it from outside. Each test builds one script
// of taps, drags, waits and dumps, writes it to a scratch folder, runs the binary on it and then
// parses the JSON dumps, each holding the game state and, where checked, the saved store and
// texts. Progress lives in the data folder, so a second run given the same folder goes on from
// where the first ended. Within a script every step starts from the state the previous one left,
// so steps cannot be reordered on their own.
constexpr int menu_first_taps = GEOQUIZ_CHEAT_FIRST_TAPS;
constexpr int menu_second_taps = GEOQUIZ_CHEAT_SECOND_TAPS;

TEST(PlayScript, FreshInstallToALevelAndBackToTheExitPrompt) {
    test_support::ScratchDir dir("play");
    struct Step {
        const char* action;
        // Expected indexOfBackButton after the action. In this walk it is 0 on the title, 1 on the
        // parts, 2 on the levels, 3 inside a level, and 22 while the Policy or Exit popup is open
        // over the title.
        int code;
        const char* screen;
        const char* popup;  // kind, or "" for none
    } steps[] = {
        {"wait 0.5", 22, "title", "Policy"},
        {"tap \"Popups/Policy/Panel/OK Button\"", 0, "title", ""},
        {"tap \"Down Panel/Start Button\"", 1, "parts", ""},
        {"tap \"Parts List/Content/Part 1\"", 2, "levels", ""},
        {"tap \"Levels Panel/Level 5\"", 3, "level", ""},
        {"back", 2, "levels", ""},
        {"tap \"Bottom Bar/Back\"", 1, "parts", ""},
        {"back", 0, "title", ""},
        {"back", 22, "title", "Exit"},
        {"back", 0, "title", ""},
    };
    std::string script;
    int n = 0;
    auto dump_file = [&](int i) { return (dir / ("d" + std::to_string(i) + ".json")).string(); };
    // Each action is followed by a pause and a dump of its own. n ends at 10, the number of steps,
    // and dump i belongs to steps[i].
    for (const Step& s : steps) script += std::string(s.action) + "\nwait 0.6\ndump \"" + dump_file(n++) + "\"\n";
    fs::path file = dir.write("play.txt", script);
    auto r = test_support::run_binary(dir.path(), {"--headless", "--script", file.string(), "--data-dir", (dir / "data").string(),
                                                   "--lang", "en", "--offline"});
    // A failed run may leave dumps unwritten, so the test stops here with the binary's error text
    // rather than failing later on a parse.
    ASSERT_EQ(r.rc, 0) << r.err;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(steps[i].action);
        auto game = nlohmann::json::parse(test_support::read_text(dump_file(i)))["game"];
        EXPECT_EQ(game["indexOfBackButton"], steps[i].code);
        EXPECT_EQ(game["screen"], steps[i].screen);
        // popupKind is null when no popup is open, and get<std::string>() throws on null, hence
        // the test before the conversion.
        EXPECT_EQ(game["popupKind"].is_null() ? "" : game["popupKind"].get<std::string>(), steps[i].popup);
    }
}

}  // namespace

namespace {

// A part played through the binary: right answers by taps, a step back and forth by drags, both
// hints, then every heart lost on the next part's levels until the no-health prompt.
TEST(PlayScript, APartByTapsAndSwipesBothHintsAndNoHearts) {
    test_support::ScratchDir dir("play-part");
    // The right answers are read from the source catalogue, so the script follows edits to the
    // questions. This holds only while the binary plays the same catalogue.
    auto catalogue = nlohmann::json::parse(test_support::read_text(fs::path(GEOQUIZ_SOURCE_ASSETS) / "content/catalogue.json"));
    const auto& levels = catalogue["parts"][0]["levels"];
    // Takes a level index from 0 and returns an answer number from 1, which is how the answer
    // buttons are named.
    auto right = [&](int level) { return levels[level]["numberOfTrue"].get<int>(); };
    // The long wait leaves time for the move to the next level that follows a right answer; the
    // next tap is meant for that level.
    auto tap_answer = [](int n) { return "tap \"Gameplay/Answers/Answer " + std::to_string(n) + "\"\nwait 1.5\n"; };
    auto dump = [&](const std::string& name) { return "dump \"" + (dir / (name + ".json")).string() + "\"\n"; };
    std::string s = "wait 0.5\ntap \"Popups/Policy/Panel/OK Button\"\nwait 0.5\ntap \"Down Panel/Start Button\"\nwait 0.6\n"
                    "tap \"Parts List/Content/Part 1\"\nwait 0.6\ntap \"Levels Panel/Level 1\"\nwait 0.6\n";
    // The first reveal of the hints and the delete-two hint, used from its instruction.
    s += "tap \"Bottom Bar/Hints\"\nwait 0.5\ntap \"Gameplay/Hints/Hint Delete\"\nwait 0.5\n"
         "tap \"Popups/Hint Instruction/Panel/Hint1\"\nwait 0.5\n" + dump("hint1");
    s += tap_answer(right(0));
    // A drag to the next level and one back, then on by drags.
    s += "drag 800 530 300 530 0.2\nwait 0.5\ndrag 300 530 800 530 0.2\nwait 0.5\n" + dump("swiped");
    // The show-answer hint on level 2.
    s += "tap \"Gameplay/Hints/Hint Show\"\nwait 0.5\ntap \"Popups/Hint Instruction/Panel/Hint2\"\nwait 1.5\n" + dump("hint2");
    // Starts at index 2 because level 1 was answered and level 2 was solved by the hint. The
    // fourteen answers left bring the stars to 16.
    for (int l = 2; l < 16; ++l) s += tap_answer(right(l));
    s += dump("part");
    fs::path file = dir.write("part.txt", s);
    auto r = test_support::run_binary(dir.path(), {"--headless", "--script", file.string(), "--data-dir", (dir / "data").string(),
                                                   "--lang", "en", "--offline", "--seed", "5"});
    ASSERT_EQ(r.rc, 0) << r.err;
    auto read = [&](const char* name) { return nlohmann::json::parse(test_support::read_text(dir / (std::string(name) + ".json"))); };
    auto h1 = read("hint1")["game"];
    EXPECT_EQ(h1["hintDelete2AnswerCount"], 1);
    EXPECT_EQ(h1["level"]["deleteHint"], true);
    // The deleted answers are stored counting from 0, so a numberOfTrue of 3 is compared as 2.
    // Which two wrong answers go is not checked, only that the right one stays.
    EXPECT_NE(h1["level"]["deleteFirstAnswer"], right(0) - 1);
    EXPECT_NE(h1["level"]["deleteSecondAnswer"], right(0) - 1);
    auto sw = read("swiped")["game"];
    EXPECT_EQ(sw["lvlID"], 1) << "solved level 1 moved on to 2, a drag to 3 and one back to 2";
    EXPECT_EQ(sw["indexOfBackButton"], 3);
    auto h2 = read("hint2")["game"];
    EXPECT_EQ(h2["hintShowAnswerCount"], 1);
    // One star from answering level 1 and one from the show-answer hint on level 2; dragging past
    // level 3 earned none.
    EXPECT_EQ(h2["starPoint"], 2);
    EXPECT_EQ(h2["lvlID"], 2);
    auto part = read("part");
    EXPECT_EQ(part["game"]["starPoint"], 16);
    EXPECT_EQ(part["game"]["parts"][0]["completeCount"], 16);
    EXPECT_EQ(part["game"]["parts"][1]["unlockLevel"], true) << "opened at 12 stars";
    EXPECT_EQ(part["store"]["Stars"], 16);
    // The key ends in the part's index from 0, so PartOpen1 is the second part, the same one as
    // parts[1] above.
    EXPECT_EQ(part["store"]["PartOpen1"], 1);
    // No wrong answer was tapped, so all five hearts remain. The second run relies on this: it
    // loses exactly five.
    EXPECT_EQ(part["game"]["healthPoint"], 5);

    // A second start on the same progress: every heart lost on the part just opened.
    const auto& next = catalogue["parts"][1]["levels"];
    // There is no Policy tap this time, because the first run accepted it and the data folder is
    // the same.
    std::string t = "wait 0.5\ntap \"Down Panel/Start Button\"\nwait 0.6\ntap \"Parts List/Content/Part 2\"\nwait 0.6\n"
                    "tap \"Levels Panel/Level 1\"\nwait 0.6\n";
    int lost = 0;
    // Taps at most two wrong answers on a level, then drags on. The losses stand at 2, 4 and 5
    // after three levels, with two drags between them. Four buttons leave three wrong ones, so
    // each level adds losses and the loop ends.
    for (int l = 0; lost < 5; ++l) {
        // The right answer is skipped because it would solve the level. If it is 1, the taps go to
        // 2 and 3; if it is 3, to 1 and 2.
        for (int b = 1, on_level = 0; b <= 4 && on_level < 2 && lost < 5; ++b)
            if (b != next[l]["numberOfTrue"].get<int>()) {
                t += "tap \"Gameplay/Answers/Answer " + std::to_string(b) + "\"\nwait 0.1\n";
                ++on_level, ++lost;
            }
        // Nothing follows the fifth loss but a wait and the dump, which must find the prompt still
        // open.
        if (lost < 5) t += "drag 800 530 300 530 0.2\nwait 0.5\n";
    }
    t += "wait 0.5\n" + dump("hearts");
    fs::path file2 = dir.write("hearts.txt", t);
    r = test_support::run_binary(dir.path(), {"--headless", "--script", file2.string(), "--data-dir", (dir / "data").string(),
                                              "--lang", "en", "--offline", "--seed", "5"});
    ASSERT_EQ(r.rc, 0) << r.err;
    auto hearts = read("hearts");
    EXPECT_EQ(hearts["game"]["healthPoint"], 0);
    EXPECT_EQ(hearts["store"]["Health"], 0);
    EXPECT_EQ(hearts["game"]["popupKind"], "NoHealth");
    // Hearts go from 5 to 3 on the first level, so the loss from 3 to 2 is the first wrong tap on
    // the second.
    EXPECT_EQ(hearts["store"]["Gift"], 1) << "the gift came on the loss from 3 to 2";
}

}  // namespace

namespace {

// Settings, popups, the developers' panel and the reset, by taps; the next start is a first
// launch that keeps the language and sound choices.
TEST(PlayScript, SettingsPanelAndResetThenAFirstLaunchWithTheChoices) {
    test_support::ScratchDir dir("play-reset");
    auto dump = [&](const std::string& name) { return "dump \"" + (dir / (name + ".json")).string() + "\"\n"; };
    std::string s = "wait 0.5\ntap \"Popups/Policy/Panel/OK Button\"\nwait 0.5\n"
                    "tap \"Title/Button Panel/Settings Button\"\nwait 0.5\n"
                    "tap \"Popups/Settings/Languages/Portuguese\"\nwait 0.1\n"
                    "tap \"Popups/Settings/Music On\"\nwait 0.1\ntap \"Popups/Settings/Sound On\"\nwait 0.1\n"
                    "tap \"Popups/Settings/Panel/Button Info\"\nwait 0.5\ntap \"Popups/Info/Close\"\nwait 0.5\n"
                    "tap \"Popups/Settings/Close\"\nwait 0.5\n" + dump("settings");
    // The developers' panel takes two runs of taps on two different targets, with a pause between
    // them. The counts come from the build's definitions, so they follow the binary's settings.
    for (int i = 0; i < menu_first_taps; ++i) s += "tap \"Title/Name\"\n";
    s += "wait 0.7\n";
    for (int i = 0; i < menu_second_taps; ++i) s += "tap \"Title/Cheat Target\"\n";
    s += "wait 0.7\ntap \"Cheats/All Levels\"\nwait 0.1\ntap \"Cheats/Close\"\nwait 0.7\n" + dump("cheats");
    // Two controller methods are run by name with call, and the popup each opens is closed by a
    // tap. Three back presses then lead from the level through levels and parts to the title,
    // where Settings can be tapped. The reset comes last, so its effect is seen only in the next
    // run.
    s += "tap \"Down Panel/Start Button\"\nwait 0.6\ntap \"Parts List/Content/Part 1\"\nwait 0.6\n"
         "tap \"Levels Panel/Level 2\"\nwait 0.6\n"
         "call Popups_Controller.AD_Emblemry\nwait 0.5\ntap \"Popups/AD/Panel/Close\"\nwait 0.5\n"
         "call Gameplay_Controller.HintClick\nwait 0.5\ntap \"Gameplay/Hint Info/Close\"\nwait 0.5\n" + dump("played") +
         "back\nwait 0.6\nback\nwait 0.6\nback\nwait 0.6\n"
         "tap \"Title/Button Panel/Settings Button\"\nwait 0.5\ntap \"Popups/Settings/Panel/Button Progress\"\nwait 0.5\n"
         "tap \"Popups/Progress/Panel/OK Button\"\nwait 1\n";
    fs::path file = dir.write("reset.txt", s);
    // No --lang is passed here, unlike in the tests above, so the language seen in the dumps is
    // the one chosen in Settings.
    const std::vector<std::string> args = {"--headless", "--script", file.string(), "--data-dir", (dir / "data").string(), "--offline"};
    auto r = test_support::run_binary(dir.path(), args);
    ASSERT_EQ(r.rc, 0) << r.err;
    auto read = [&](const char* name) { return nlohmann::json::parse(test_support::read_text(dir / (std::string(name) + ".json"))); };
    auto settings = read("settings");
    EXPECT_EQ(settings["game"]["language"], 3);
    EXPECT_EQ(settings["game"]["music"], false);
    EXPECT_EQ(settings["game"]["sound"], false);
    // The button's text shows that the choice reached the labels of the running game, not only the
    // saved number.
    EXPECT_EQ(settings["texts"]["Down Panel/Start Button/Text"], "Jogar");
    EXPECT_EQ(settings["game"]["indexOfBackButton"], 0);
    auto cheats = read("cheats");
    EXPECT_EQ(cheats["game"]["starPoint"], 999);
    // The dump comes after the panel was closed, so cheatsactive is false again while cheatone
    // stays true.
    EXPECT_EQ(cheats["game"]["cheatsactive"], false);
    EXPECT_EQ(cheats["game"]["cheatone"], true);
    auto played = read("played");
    EXPECT_EQ(played["game"]["indexOfBackButton"], 3);
    EXPECT_EQ(played["store"]["HintClick"], 1);

    // This script taps nothing, so the dump shows what the start itself brings up from the reset
    // store.
    fs::path look = dir.write("look.txt", "wait 0.5\n" + dump("after"));
    r = test_support::run_binary(dir.path(), {"--headless", "--script", look.string(), "--data-dir", (dir / "data").string(), "--offline"});
    ASSERT_EQ(r.rc, 0) << r.err;
    auto after = read("after");
    // The whole store is compared: stars, the accepted policy and HintClick must all be gone,
    // leaving just the three settings.
    EXPECT_EQ(after["store"], (nlohmann::json{{"Language", 3}, {"NoMusic", 1}, {"NoSound", 1}}));
    EXPECT_EQ(after["game"]["popupKind"], "Policy") << "a first launch again";
    EXPECT_EQ(after["game"]["language"], 3);
    EXPECT_EQ(after["game"]["starPoint"], 0);
}

}  // namespace
