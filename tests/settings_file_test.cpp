// settings.json: what is read from it, and that every way it can be wrong is reported.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/settings.h"
#include "app/sim_ads_settings.h"
#include "test_support.h"

namespace {

// Each id must land in the field of its own name, and a key the reader does not know, "other",
// must pass without a word in the report.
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
    // The stream is shared with the read above, which left it empty, so text found here could only
    // come from the shipped file.
    EXPECT_EQ(report.str(), "");
}

TEST(SettingsFile, FaultsAreReportedAndLeaveTheServicesUnconfigured) {
    struct Case {
        const char* name;
        const char* text;  // null: no file; "<dir>": a folder in its place
        // A fragment looked for in the report, not the whole of it; an empty one means that
        // nothing may be reported.
        const char* report;
    };
    // 1e999 follows the JSON grammar but overflows a double, and it must be reported in the same
    // words as broken syntax.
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
        // The null test comes first because building a std::string from a null pointer is
        // undefined. A folder of that name makes the entry exist yet be unreadable, which must be
        // reported, while a missing file must not be.
        if (c.text && std::string(c.text) == "<dir>") std::filesystem::create_directory(dir / "settings.json");
        else if (c.text) dir.write("settings.json", c.text);
        std::ostringstream report;
        auto s = app::read_ad_settings(platform::Assets(dir.path()), report);
        EXPECT_EQ(s.bannerUnitId, "");
        // An empty fragment needs its own comparison, since find("") succeeds in every string and
        // would let a stray report through.
        if (*c.report == '\0') EXPECT_EQ(report.str(), "");
        else EXPECT_NE(report.str().find(c.report), std::string::npos) << report.str();
    }
}

// One read of the file serves the three readers; each still says what is wrong with its own part,
// and a broken file is reported once, by the advertising reader.
TEST(SettingsFile, OneReadServesEveryReader) {
    test_support::ScratchDir dir("settings");
    dir.write("settings.json", R"({"advertising": {"bannerUnitId": "b"},
                                   "links": {"siblingStore": "https://sibling.test/", "rateStore": "nope"},
                                   "simulatedAds": {"loadSeconds": 2, "advertSeconds": -1}})");
    const app::SettingsFile file = app::read_settings_file(platform::Assets(dir.path()));
    // One stream per reader shows which of them wrote which message.
    std::ostringstream ads, links, sim;
    EXPECT_EQ(app::read_ad_settings(file, ads).bannerUnitId, "b");
    auto l = app::read_web_links(file, links);
    auto s = app::read_sim_ads_settings(file, sim);
    EXPECT_EQ(ads.str(), "");
    EXPECT_EQ(l.siblingStore, "https://sibling.test/");
    EXPECT_EQ(l.rateStore, "");
    // privacyPolicy is absent from the document and gets the same message as the malformed
    // rateStore, so a missing link counts as a fault.
    EXPECT_EQ(links.str(), "geoquiz: settings.json: links.rateStore is not a web address\n"
                           "geoquiz: settings.json: links.privacyPolicy is not a web address\n");
    // The bad advertSeconds beside it does not cost the good loadSeconds its value.
    EXPECT_EQ(s.load_seconds, 2);
    EXPECT_EQ(sim.str(), "geoquiz: settings.json: simulatedAds.advertSeconds is not a number of seconds from 0 to 3600; "
                         "the simulated adverts use the default\n");

    dir.write("settings.json", "{\"links\": ");
    const app::SettingsFile broken = app::read_settings_file(platform::Assets(dir.path()));
    // All three readers share this stream, so a second report of the same fault would appear as a
    // second line.
    std::ostringstream all;
    app::read_ad_settings(broken, all);
    app::read_web_links(broken, all);
    app::read_sim_ads_settings(broken, all);
    EXPECT_EQ(all.str().rfind("geoquiz: settings.json is not valid JSON (", 0), 0u) << all.str();
    // An empty report would pass this check, because both sides would be npos; the prefix check
    // above rules that out.
    EXPECT_EQ(all.str().find('\n'), all.str().size() - 1) << "one line: " << all.str();
}

}  // namespace
