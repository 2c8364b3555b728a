// The assets folder's listing: what a path finds, and what it must never find.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/assets.h"
#include "test_support.h"

namespace fs = std::filesystem;
using platform::Assets;

namespace {

class AssetsTest : public ::testing::Test {
protected:
    AssetsTest() {
        scratch.write("assets/ui/dot.png", "dot");
        scratch.write("assets/Localization/EN.json", "{}");
        scratch.write("assets/deep/a/b/c.txt", "deep");
        scratch.write("secret.txt", "outside the assets folder");
        scratch.write("elsewhere/x.png", "outside too");
        fs::create_symlink(scratch / "secret.txt", scratch / "assets/ui/out.png");
        fs::create_symlink(scratch / "elsewhere", scratch / "assets/out-folder");
        fs::create_symlink(scratch / "assets/ui/dot.png", scratch / "assets/ui/alias.png");
        fs::create_symlink(scratch / "assets/ui", scratch / "assets/ui-alias");
        fs::create_symlink(scratch / "assets", scratch / "assets/deep/loop");  // a folder that holds itself
        scratch.write("assets/ui/sub/y.png", "y");
        fs::create_symlink(scratch / "assets/ui", scratch / "assets/ui/sub/back");  // back up from below a link
        fs::create_symlink(scratch / "assets/none.png", scratch / "assets/ui/dangling.png");
    }
    test_support::ScratchDir scratch{"assets"};
};

TEST_F(AssetsTest, FindsFilesInsideAndNothingElse) {
    Assets assets(scratch / "assets");
    struct Case {
        const char* path;
        bool found;
    };
    const Case cases[] = {
        {"ui/dot.png", true},
        {"deep/a/b/c.txt", true},
        {"ui//dot.png", true},
        {"ui/alias.png", true},           // a link to a file inside
        {"ui-alias/dot.png", true},       // through a link to a folder inside
        {"deep/loop/ui/dot.png", false},  // a link back up is not walked again
        {"ui-alias/sub/y.png", true},     // a folder below a link to a folder
        {"ui/sub/back/dot.png", false},
        {"ui-alias/sub/back/dot.png", false},  // also when the walk came in through a link
        {"ui/out.png", false},            // a link to a file outside
        {"out-folder/x.png", false},      // through a link to a folder outside
        {"ui/dangling.png", false},
        {"ui", false},                    // a folder
        {"ui/", false},
        {"ui/dot.png/", false},
        {"../secret.txt", false},
        {"ui/../ui/dot.png", false},
        {"./ui/dot.png", false},
        {"/ui/dot.png", false},
        {"ui\\dot.png", false},
        {"", false},
        {"ui/nope.png", false},
    };
    for (auto& c : cases) EXPECT_EQ(assets.exists(c.path), c.found) << c.path;
    EXPECT_FALSE(assets.exists((scratch / "secret.txt").string())) << "an absolute path";
    EXPECT_EQ(assets.read_file("ui/alias.png"), "dot");
    EXPECT_EQ(assets.read_file("ui/out.png"), std::nullopt);
    EXPECT_EQ(assets.read_resource("Localization/EN"), "{}");
    EXPECT_EQ(assets.resolve("ui/dot.png"), fs::canonical(scratch / "assets/ui/dot.png"));
}

TEST_F(AssetsTest, ListsOnceAndCopiesShareTheListing) {
    Assets assets(scratch / "assets");
    Assets copy = assets;
    scratch.write("assets/ui/later.png", "made after the listing");
    fs::remove(scratch / "assets/ui/dot.png");
    EXPECT_FALSE(copy.exists("ui/later.png"));
    EXPECT_TRUE(copy.exists("ui/dot.png")) << "the listing says so";
    EXPECT_EQ(copy.read_file("ui/dot.png"), std::nullopt) << "but reading it fails cleanly";
    EXPECT_TRUE(Assets(scratch / "assets").exists("ui/later.png")) << "a new listing sees it";
    EXPECT_FALSE(Assets(scratch / "no-such-folder").exists("ui/dot.png"));
}

}  // namespace
