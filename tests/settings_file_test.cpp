// settings.json: what is read from it, and that every way it can be wrong is reported.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/settings.h"
#include "test_support.h"

namespace {

TEST(SettingsFile, ReadsTheAdvertisingIds) {
    test_support::ScratchDir dir("settings");
    dir.write("settings.json", R"({"advertising": {"rewardedVideoUnitId": "r", "interstitialUnitId": "i",
                                   "bannerUnitId": "b", "secondaryGameId": "g", "other": 1}})");
    std::ostringstream report;
    auto s = app::read_ad_settings(platform::Assets(dir.path()), report);
    EXPECT_EQ(s.rewardedVideoUnitId, "r");
    EXPECT_EQ(s.interstitialUnitId, "i");
    EXPECT_EQ(s.bannerUnitId, "b");
    EXPECT_EQ(s.secondaryGameId, "g");
    EXPECT_EQ(report.str(), "");

    // The shipped file must read cleanly too.
    app::read_ad_settings(platform::Assets(GEOQUIZ_SOURCE_ASSETS), report);
    EXPECT_EQ(report.str(), "");
}

TEST(SettingsFile, FaultsAreReportedAndLeaveTheServicesUnconfigured) {
    struct Case {
        const char* name;
        const char* text;  // null: no file; "<dir>": a folder in its place
        const char* report;
    };
    const Case cases[] = {
        {"missing", nullptr, ""},
        {"not readable as a file", "<dir>", "cannot read settings.json"},
        {"not JSON", "{\"advertising\": ", "settings.json is not valid JSON (["},
        {"number too large", "{\"advertising\": {\"bannerUnitId\": 1e999}}", "settings.json is not valid JSON"},
        {"not an object", "[1, 2]", "has no \"advertising\" object"},
        {"no advertising", "{}", "has no \"advertising\" object"},
        {"advertising not an object", "{\"advertising\": \"x\"}", "has no \"advertising\" object"},
        {"an id that is no text", "{\"advertising\": {\"bannerUnitId\": 7}}", "advertising.bannerUnitId is not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchDir dir("settings");
        if (c.text && std::string(c.text) == "<dir>") std::filesystem::create_directory(dir / "settings.json");
        else if (c.text) dir.write("settings.json", c.text);
        std::ostringstream report;
        auto s = app::read_ad_settings(platform::Assets(dir.path()), report);
        EXPECT_EQ(s.bannerUnitId, "");
        if (*c.report == '\0') EXPECT_EQ(report.str(), "");
        else EXPECT_NE(report.str().find(c.report), std::string::npos) << report.str();
    }
}

}  // namespace
