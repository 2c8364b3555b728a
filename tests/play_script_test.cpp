// The game binary played by taps and the back key alone, from a fresh install to the exit
// confirmation, with the navigation codes checked at each step.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(PlayScript, FreshInstallToALevelAndBackToTheExitPrompt) {
    test_support::ScratchDir dir("play");
    struct Step {
        const char* action;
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
    for (const Step& s : steps) script += std::string(s.action) + "\nwait 0.6\ndump \"" + dump_file(n++) + "\"\n";
    fs::path file = dir.write("play.txt", script);
    auto r = test_support::run_binary(dir.path(), {"--headless", "--script", file.string(), "--data-dir", (dir / "data").string(),
                                                   "--lang", "en", "--offline"});
    ASSERT_EQ(r.rc, 0) << r.err;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(steps[i].action);
        auto game = nlohmann::json::parse(test_support::read_text(dump_file(i)))["game"];
        EXPECT_EQ(game["indexOfBackButton"], steps[i].code);
        EXPECT_EQ(game["screen"], steps[i].screen);
        EXPECT_EQ(game["popupKind"].is_null() ? "" : game["popupKind"].get<std::string>(), steps[i].popup);
    }
}

}  // namespace
