// Packing on the shared texture: no overlaps, room reused once given back, and full when full.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/sdl/atlas.h"

using platform::sdl::AtlasRect;
using platform::sdl::AtlasSpace;

namespace {

bool overlap(const AtlasRect& a, const AtlasRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(AtlasSpace, PacksWithoutOverlapAndReusesWhatIsGivenBack) {
    AtlasSpace space(256);
    std::mt19937 rng(7);
    std::vector<AtlasRect> held;
    // Text-like sizes come and go for a long while; whatever is held never overlaps or leaves the space.
    for (int round = 0; round < 4000; ++round) {
        if (!held.empty() && (held.size() > 40 || rng() % 3 == 0)) {
            std::size_t i = rng() % held.size();
            space.release(held[i]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        int w = 4 + static_cast<int>(rng() % 90), h = 8 + static_cast<int>(rng() % 40);
        auto r = space.allocate(w, h);
        if (!r) continue;
        EXPECT_EQ(r->w, w);
        EXPECT_EQ(r->h, h);
        EXPECT_TRUE(r->x >= 0 && r->y >= 0 && r->x + w <= 256 && r->y + h <= 256);
        for (auto& other : held) ASSERT_FALSE(overlap(*r, other)) << "round " << round;
        held.push_back(*r);
    }
    for (auto& r : held) space.release(r);
    // Everything given back: the whole space is one piece again.
    auto whole = space.allocate(256, 256);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(space.allocate(1, 1)) << "full";
    space.release(*whole);
    EXPECT_TRUE(space.allocate(256, 100));
}

TEST(AtlasSpace, RefusesWhatCannotFit) {
    AtlasSpace space(64);
    struct Case {
        int w, h;
    };
    for (Case c : {Case{0, 10}, Case{10, 0}, Case{65, 10}, Case{10, 65}, Case{-1, 5}}) EXPECT_FALSE(space.allocate(c.w, c.h)) << c.w << "x" << c.h;
    // Shelves fill the rows; a taller item finds none once they are taken.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(space.allocate(64, 16));
    EXPECT_FALSE(space.allocate(8, 8));
    space.clear();
    EXPECT_TRUE(space.allocate(64, 64));
}

}  // namespace
