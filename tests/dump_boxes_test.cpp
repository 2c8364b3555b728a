// The boxes a dump reports: where shown objects are on the canvas, cut by their scroll view.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the real binary on a script that accepts the policy, opens the parts list and dumps the
// boxes before and after a drag, then compares the two dumps.
TEST(DumpBoxes, FollowTheScrollingListAndAreCutByIt) {
    test_support::ScratchDir dir("boxes");
    auto dump = [&](const char* name) { return "dump \"" + (dir / name).string() + "\"\n"; };
    fs::path script = dir.write("boxes.txt", "wait 0.5\ntap \"Popups/Policy/Panel/OK Button\"\nwait 0.5\n"
                                             "tap \"Down Panel/Start Button\"\nwait 0.6\n" + dump("top.json") +
                                             "drag 540 1400 540 600 0.3\nwait 1.5\n" + dump("scrolled.json"));
    auto r = test_support::run_binary(dir.path(), {"--headless", "--script", script.string(), "--data-dir", (dir / "data").string(),
                                                   "--offline", "--lang", "en"});
    ASSERT_EQ(r.rc, 0) << r.err;
    auto top = json::parse(test_support::read_text(dir / "top.json"));
    auto scrolled = json::parse(test_support::read_text(dir / "scrolled.json"));
    EXPECT_TRUE(top["window"].is_null()) << "no window headless";

    // Boxes are corners, not sizes: entries 1 and 3 are the upper and lower edges. The lookup
    // throws for an unknown path, so a part scrolled out of view must still have an entry.
    auto box = [](const json& d, const std::string& path) { return d["boxes"].at(path).get<std::vector<float>>(); };
    auto list = box(top, "Parts List");
    auto part = [](int n) { return "Parts List/Content/Part " + std::to_string(n); };
    enum Seen { Whole, Cut, Gone };
    auto seen = [&](const std::vector<float>& b, float full_height) {
        // A part wholly outside the view is reported with no height. Its position is not held to
        // the list's edges.
        if (b[1] == b[3]) return Gone;
        EXPECT_GE(b[1], list[1]);
        EXPECT_LE(b[3], list[3]);
        // Half a unit of slack keeps rounding from making a whole part look cut.
        return b[3] - b[1] < full_height - 0.5f ? Cut : Whole;
    };
    // Part 1 is fully visible before the drag, so its height is the measure for the other parts.
    auto first = box(top, part(1));
    float height = first[3] - first[1];
    EXPECT_EQ(box(top, part(1))[0], box(top, part(9))[0]) << "one column";
    struct Case {
        const json* dump;
        int part;
        Seen want;
    } cases[] = {{&top, 1, Whole}, {&top, 7, Cut}, {&top, 9, Gone}, {&scrolled, 1, Gone}, {&scrolled, 9, Whole}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.dump == &top ? "top, part " : "scrolled, part ") + std::to_string(c.part));
        EXPECT_EQ(seen(box(*c.dump, part(c.part)), height), c.want);
    }
    EXPECT_LT(box(scrolled, part(9))[1], box(top, part(9))[1]) << "scrolled up";
}

}  // namespace
