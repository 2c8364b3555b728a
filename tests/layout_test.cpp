// Layout boxes: anchors, pivots, scales and the two views of an object's position.
#include <gtest/gtest.h>

#include "platform/engine/scene.h"

using namespace platform;

namespace {

// Box x and y are the top-left corner in canvas units, with y growing downwards. The EXPECT macros
// do not stop the test, so one wrong box reports every field that differs.
void expect_box(const Box& b, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(b.x, x);
    EXPECT_FLOAT_EQ(b.y, y);
    EXPECT_FLOAT_EQ(b.w, w);
    EXPECT_FLOAT_EQ(b.h, h);
}

void expect_vec(Vec2 v, float x, float y) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
}

// Position and size are written after set_anchors, so the values passed here are the ones the
// layout reads. The tests keep the returned reference while adding more siblings and children, so
// add_child must not move the children it already holds.
SceneObject& make(SceneObject& parent, const char* name, Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 pos, Vec2 size) {
    SceneObject& o = parent.add_child(name);
    o.set_anchors(amin, amax);
    o.rect.pivot = pivot;
    o.rect.anchored_position = pos;
    o.rect.size_delta = size;
    return o;
}

}  // namespace

TEST(Layout, RootFillsTheCanvas) {
    SceneObject root("Canvas");
    compute_layout(root);
    expect_box(root.canvas_box, 0, 0, kCanvasWidth, kCanvasHeight);
    expect_vec(root.rect_size(), kCanvasWidth, kCanvasHeight);
}

// Children of the root, each placed by one combination of anchors, pivot, position and size.
TEST(Layout, AnchorsPivotAndPositionPlaceTheBox) {
    // Anchors and pivots are fractions of a box measured from its bottom-left, so {0, 1} is the
    // top-left corner. A box's size is the anchor span plus size_delta: with both anchors on one
    // point, size is the whole size; with stretched anchors it is added to the span, and negative
    // values give margins.
    struct Case {
        const char* name;
        Vec2 amin, amax, pivot, pos, size;
        Box want;
    };
    // Bottom-right case: the anchor {1, 0} is canvas point (1080, 1920), and the position {-30,
    // 40} moves the pivot left and up to (1050, 1880). That pivot is the box's own bottom-right
    // corner, so a 200 by 60 box starts at (850, 1820). Stretched across, offset: the width is
    // 1080 - 100 = 980, the pivot is at 540 + 10 = 550, and the left edge at 550 - 490 = 60.
    const Case cases[] = {
        {"centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 100}, {490, 910, 100, 100}},
        // Local y points up, canvas y down.
        {"up is up", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 100}, {100, 100}, {490, 810, 100, 100}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, {10, 20, 100, 50}},
        {"bottom-right corner", {1, 0}, {1, 0}, {1, 0}, {-30, 40}, {200, 60}, {850, 1820, 200, 60}},
        {"pivot bottom-right at centre", {.5f, .5f}, {.5f, .5f}, {1, 0}, {0, 0}, {200, 100}, {340, 860, 200, 100}},
        {"stretched both ways with margins", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -40}, {20, 20, 1040, 1880}},
        {"stretched across, offset", {0, .5f}, {1, .5f}, {.5f, .5f}, {10, 0}, {-100, 200}, {60, 860, 980, 200}},
        // With stretched anchors the pivot picks the reference point inside the anchor span.
        {"stretched, pivot left", {0, .5f}, {1, .5f}, {0, .5f}, {10, 0}, {-100, 200}, {10, 860, 980, 200}},
        {"top band", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 300}, {0, 0, 1080, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case keeps earlier boxes out of the tree.
        SceneObject root("Canvas");
        SceneObject& o = make(root, c.name, c.amin, c.amax, c.pivot, c.pos, c.size);
        compute_layout(root);
        expect_box(o.canvas_box, c.want.x, c.want.y, c.want.w, c.want.h);
    }
}

TEST(Layout, ChildrenFollowTheirParentsBoxAndPivot) {
    SceneObject root("Canvas");
    // Parent's pivot at its bottom-left, sitting on the canvas centre.
    SceneObject& panel = make(root, "Panel", {.5f, .5f}, {.5f, .5f}, {0, 0}, {0, 0}, {200, 100});
    // The panel's bottom-left is at (540, 960), so it covers y 860 to 960 and its middle is (640,
    // 910). Child anchors span the panel's box wherever its pivot lies: this child's centre lands
    // on that middle, giving (630, 900).
    SceneObject& centred = make(panel, "Centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {20, 20});
    // The size of -10 on both axes is shared between opposite sides because the pivot is central:
    // an inset of 5 all round, 190 by 90.
    SceneObject& filler = make(panel, "Filler", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-10, -10});
    SceneObject& corner = make(panel, "Corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {30, 30});
    compute_layout(root);
    expect_box(panel.canvas_box, 540, 860, 200, 100);
    expect_box(centred.canvas_box, 630, 900, 20, 20);
    expect_box(filler.canvas_box, 545, 865, 190, 90);
    expect_box(corner.canvas_box, 710, 860, 30, 30);
}

TEST(Layout, ScalesMultiplyDownTheTree) {
    SceneObject root("Canvas");
    SceneObject& big = make(root, "Big", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {200, 200});
    big.scale = 2;
    // Big's scale doubles the offset of 50 to 100 canvas units, so the centre is at (640, 960).
    // The object's own scale brings the product back to 2 * 0.5 = 1, so its size stays 20.
    SceneObject& half = make(big, "Half", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {50, 0}, {20, 20});
    half.scale = 0.5f;
    // The accumulated scale here is 1, so the offset moves the centre from (640, 960) to (650,
    // 970); the negative local y goes down the canvas.
    SceneObject& leaf = make(half, "Leaf", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, -10}, {8, 8});
    // Big's right edge is 100 units from its centre before scaling and 200 after, so this centre
    // lies at x 740. The size doubles to 20, which puts the left edge at 730.
    SceneObject& edge = make(big, "Edge", {1, .5f}, {1, .5f}, {.5f, .5f}, {0, 0}, {10, 10});
    compute_layout(root);

    EXPECT_FLOAT_EQ(big.canvas_scale, 2);
    expect_box(big.canvas_box, 340, 760, 400, 400);
    // The position inside a scaled parent is scaled by the parent, the size by the object too.
    EXPECT_FLOAT_EQ(half.canvas_scale, 1);
    expect_box(half.canvas_box, 630, 950, 20, 20);
    EXPECT_FLOAT_EQ(leaf.canvas_scale, 1);
    expect_box(leaf.canvas_box, 646, 966, 8, 8);
    // Anchors are in the parent's unscaled box; the parent's scale stretches them on the canvas.
    expect_box(edge.canvas_box, 730, 950, 20, 20);
}

TEST(Layout, ScaledRootShrinksAroundTheCanvasCentre) {
    SceneObject root("Canvas");
    root.scale = 0.5f;
    // The anchor follows the root's shrunken corner at (270, 480), not the canvas corner, and the
    // size is halved to 50.
    SceneObject& corner = make(root, "Corner", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {100, 100});
    compute_layout(root);
    expect_box(root.canvas_box, 270, 480, 540, 960);
    expect_box(corner.canvas_box, 270, 480, 50, 50);
}

TEST(Layout, RectSizeWithStretchedAnchorsUsesTheParentsSize) {
    SceneObject root("Canvas");
    SceneObject& panel = make(root, "Panel", {0, 0}, {1, 0.5f}, {.5f, .5f}, {0, 0}, {-80, 0});
    SceneObject& column = make(panel, "Column", {0.25f, 0}, {0.75f, 1}, {.5f, .5f}, {0, 0}, {10, -20});
    SceneObject& fixed = make(column, "Fixed", {0.5f, 0.5f}, {0.5f, 0.5f}, {.5f, .5f}, {0, 0}, {33, 44});
    // No layout has run yet: rect_size() has to work from the anchors and the ancestors' sizes,
    // not from canvas_box. Panel is 1080 - 80 by 1920 * 0.5; column is 1000 * 0.5 + 10 by 960 -
    // 20.
    expect_vec(panel.rect_size(), 1000, 960);
    expect_vec(column.rect_size(), 510, 940);
    expect_vec(fixed.rect_size(), 33, 44);
    // Changing an ancestor's size flows down to stretched descendants.
    panel.rect.size_delta = {-480, -460};
    // Again read before any layout pass, so a size remembered from the earlier calls would fail
    // here. The column becomes 600 * 0.5 + 10 = 310 by 500 - 20 = 480.
    expect_vec(panel.rect_size(), 600, 500);
    expect_vec(column.rect_size(), 310, 480);
    compute_layout(root);
    EXPECT_FLOAT_EQ(column.canvas_box.w, 310);
    EXPECT_FLOAT_EQ(column.canvas_box.h, 480);
}

// local_position() measures from the parent's pivot; anchored_position from the anchor reference.
TEST(Layout, LocalAndAnchoredPositionsAgree) {
    struct Case {
        const char* name;
        Vec2 parent_pivot, amin, amax, pivot;
        // The vector from the parent's pivot to the anchor reference, y up. For top-right anchors
        // and a central parent pivot in a 200 by 100 box it is {100, 50}, so local {7, -3} is
        // stored as anchored {-93, -53}. The object's own pivot matters only where the anchors are
        // stretched, as it then picks the point inside the span.
        Vec2 offset;  // local minus anchored
    };
    // Parent box 200 x 100.
    const Case cases[] = {
        {"anchors at the parent's pivot", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}},
        {"anchors at a corner pivot", {0, 1}, {0, 1}, {0, 1}, {.3f, .7f}, {0, 0}},
        {"anchors top-right, pivot centre", {.5f, .5f}, {1, 1}, {1, 1}, {.5f, .5f}, {100, 50}},
        {"anchors centre, pivot bottom-left", {0, 0}, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {100, 50}},
        {"stretched, pivot left", {.5f, .5f}, {0, 0}, {1, 1}, {0, .5f}, {-100, 0}},
        {"stretched across, pivot top", {.5f, .5f}, {0, .2f}, {1, .2f}, {.5f, 1}, {0, -30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject root("Canvas");
        SceneObject& parent = make(root, "Parent", {.5f, .5f}, {.5f, .5f}, c.parent_pivot, {0, 0}, {200, 100});
        SceneObject& o = make(parent, "O", c.amin, c.amax, c.pivot, {0, 0}, {40, 20});

        o.set_local_position({7, -3});
        expect_vec(o.local_position(), 7, -3);
        expect_vec(o.rect.anchored_position, 7 - c.offset.x, -3 - c.offset.y);

        // The other direction: writing the field directly must show in local_position() at once,
        // with no layout in between.
        o.rect.anchored_position = {12, 5};
        expect_vec(o.local_position(), 12 + c.offset.x, 5 + c.offset.y);

        // The layout puts the pivot at the parent's pivot plus the local position.
        compute_layout(root);
        // Boxes store their top edge and pivots count from the bottom, hence 1 - pivot.y. The
        // literal 200 and 100 are the parent's size given above, valid while nothing in the tree
        // is scaled.
        Vec2 parent_pivot_canvas{parent.canvas_box.x + c.parent_pivot.x * 200,
                                 parent.canvas_box.y + (1 - c.parent_pivot.y) * 100};
        Vec2 pivot_canvas{o.canvas_box.x + c.pivot.x * o.canvas_box.w, o.canvas_box.y + (1 - c.pivot.y) * o.canvas_box.h};
        // An absolute tolerance is used because subtracting coordinates in the hundreds leaves
        // rounding error that is large relative to the small difference.
        EXPECT_NEAR(pivot_canvas.x - parent_pivot_canvas.x, o.local_position().x, 1e-3);
        // The operands are swapped compared with x, since canvas y grows downwards and local y
        // upwards.
        EXPECT_NEAR(parent_pivot_canvas.y - pivot_canvas.y, o.local_position().y, 1e-3);
    }
}

TEST(Layout, ScrollViewsClipTheirDescendantsOnly) {
    SceneObject root("Canvas");
    SceneObject& view = make(root, "View", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {400, 300});
    SceneObject& content = make(view, "Content", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 1000});
    SceneObject& item = make(content, "Item", {.5f, 1}, {.5f, 1}, {.5f, 1}, {0, 0}, {100, 100});
    SceneObject& beside = make(root, "Beside", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 10});
    // The view refers to its content by pointer, so the content has to exist first and outlive the
    // view's use of it.
    view.scroll = ScrollView{&content};
    compute_layout(root);
    // The view itself keeps the clip it inherited; its box becomes the clip from its content
    // downwards. Centred at (540, 960), 400 by 300 starts at (340, 810), and the content's height
    // of 1000 does not enlarge it.
    expect_box(view.canvas_clip, 0, 0, kCanvasWidth, kCanvasHeight);
    expect_box(content.canvas_clip, 340, 810, 400, 300);
    expect_box(item.canvas_clip, 340, 810, 400, 300);
    expect_box(beside.canvas_clip, 0, 0, kCanvasWidth, kCanvasHeight);
}

TEST(Layout, StackPutsShownChildrenOneUnderAnotherAndSizesItself) {
    SceneObject root("Canvas");
    SceneObject& list = make(root, "List", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {600, 0});
    // The first number is the gap between entries, the second the padding at top and bottom. B
    // therefore starts at 10 + 100 + 20 = 130, although its own anchors ask for the middle of the
    // list.
    list.stack = Stack{20, 10};
    SceneObject& a = make(list, "A", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 100});
    SceneObject& hidden = make(list, "Hidden", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 500});
    hidden.set_active(false);
    SceneObject& b = make(list, "B", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 150});
    compute_layout(root);
    expect_box(a.canvas_box, 240, 10, 600, 100);
    expect_box(b.canvas_box, 240, 130, 600, 150);
    // The list was given height 0; the layout pass sets it to 290, so this must be read after
    // compute_layout.
    EXPECT_FLOAT_EQ(list.rect_size().y, 10 + 100 + 20 + 150 + 10) << "hidden children take no room";

    a.rect.size_delta.y = 200;  // an entry grows: the next one moves down in the same pass
    compute_layout(root);
    expect_box(b.canvas_box, 240, 230, 600, 150);
    EXPECT_FLOAT_EQ(list.rect_size().y, 390);
}

// What is shown is laid out every frame; a hidden subtree in its turn, within four frames, and
// at once in the frame that shows it again.
TEST(Layout, HiddenSubtreesAreLaidOutInTurnsAndShownOnesEveryFrame) {
    SceneObject root("Canvas");
    const Vec2 mid{0.5f, 0.5f};
    SceneObject& shown = make(root, "Shown", mid, mid, mid, {0, 0}, {100, 100});
    SceneObject& hidden = make(root, "Hidden", mid, mid, mid, {0, 0}, {100, 100});
    SceneObject& inner = make(hidden, "Inner", mid, mid, mid, {0, 0}, {10, 10});
    hidden.set_active(false);
    // A full pass gives the hidden subtree its starting boxes too, with inner at x 535, so the
    // later changes can be told from a first layout.
    compute_layout(root);

    std::uint64_t turn = 0;
    shown.rect.anchored_position.x = 10;
    inner.rect.anchored_position.x = 10;
    int frames_until_laid_out = 0;
    // The loop ends in the frame where inner reaches 540 + 10 - 5 = 545. The limit of 8 only stops
    // it running on if that never happens; the real bound is checked below.
    for (; frames_until_laid_out < 8 && inner.canvas_box.x != kCanvasWidth / 2 + 5; ++frames_until_laid_out) {
        compute_layout_in_turns(root, ++turn);
        EXPECT_FLOAT_EQ(shown.canvas_box.x, kCanvasWidth / 2 - 40) << "the shown object, every frame";
    }
    // At least one pass must have run: moving the rect alone does not change canvas_box.
    EXPECT_GE(frames_until_laid_out, 1);
    EXPECT_LE(frames_until_laid_out, 4) << "the hidden subtree within four frames";

    // Skipped in the frames between its turns; laid out as soon as it is shown.
    compute_layout_in_turns(root, ++turn);
    inner.rect.anchored_position.x = 20;
    // The loop stopped on the hidden subtree's turn, so this is the second pass after it. Inner
    // keeps its old 545 although its rect now asks for 555.
    compute_layout_in_turns(root, ++turn);
    EXPECT_FLOAT_EQ(inner.canvas_box.x, kCanvasWidth / 2 + 5) << "not its turn";
    hidden.set_active(true);
    compute_layout_in_turns(root, ++turn);
    EXPECT_FLOAT_EQ(inner.canvas_box.x, kCanvasWidth / 2 + 15);
}
