// Merging a layer down by the raster route: pairs that would change their look become one pixel
// layer, the pixels read back from the software GPU, merging onto a pixel layer, and the layers
// that are refused.
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "tests/editor/MergeDownTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::mergedowntest {
namespace {

// Builds small stacks of two layers, merges the upper one down, and checks what is left in the
// clip, the selection, the pixels and the undo stack. The first three tests call
// mergeDownIntoPixels directly, so they exercise the raster route and get the merged layer back
// for inspection. The refusal test goes through mergeDown, the command that also picks the route,
// and expects neither a changed record nor a new undo step. Snapshots from record() have to be
// taken after the layers are set up and before the merge, because the later comparisons start from
// them.
TEST_F(MergeDownTest, PairsThatWouldChangeTheirLookAreRasterizedIntoOnePixelLayer) {
    KeyframeData animatedOpacity;
    // Two keys at frames 0 and 10, each with its own easing curve and value, so opacity runs from
    // 0 to 1. The third case captures this by reference, so it must outlive the table.
    animatedOpacity.set(KeyframeChannel::channel("op"),
                        KeyframeChannelData{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()},
                                            KeyframeValues{std::vector<float>{0, 1}}});
    struct Case {
        const char* label;
        std::function<GUID(MergeDownTest&, const std::string& p)> make;  // the upper layer over its lower one
    };
    // The first six pairs are of kinds that do merge as vectors when plain; one property on one
    // layer is what rules that out. The last two are ruled out by the text layer itself.
    const Case cases[] = {
        {"upper at half opacity",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}});
             auto u = t.vector(p + "u", {{0, 0}, {1, 1}});
             u->opacity = 0.5f;
             return u->id();
         }},
        {"lower multiplies",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}})->blendMode = BlendMode::multiply;
             return t.vector(p + "u", {{0, 0}, {1, 1}})->id();
         }},
        {"upper has an opacity channel",
         [&](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}});
             auto u = t.vector(p + "u", {{0, 0}, {1, 1}});
             u->keyframes = animatedOpacity;
             return u->id();
         }},
        {"lower is a clipping mask",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}})->maskingData.clipping = true;
             return t.vector(p + "u", {{0, 0}, {1, 1}})->id();
         }},
        {"half-opaque vector layer over a path",
         [](MergeDownTest& t, const std::string& p) {
             t.path(p + "l", {{0, 0}, {1, 1}});
             auto u = t.vector(p + "u", {{0, 0}, {1, 1}});
             u->opacity = 0.5f;
             return u->id();
         }},
        {"trimmed path over a vector layer",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}});
             auto u = t.path(p + "u", {{0, 0}, {1, 1}});
             u->endTrim = 0.5f;
             return u->id();
         }},
        {"text over a vector layer",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}});
             return t.add<TextLayer>(p + "u")->id();
         }},
        {"vector layer over text",
         [](MergeDownTest& t, const std::string& p) {
             t.add<TextLayer>(p + "l");
             return t.vector(p + "u", {{0, 0}, {1, 1}})->id();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshDrawing();
        const GUID upper = c.make(*this, std::to_string(drawings));
        // The drawing is fresh and make adds the lower layer first, so the front of the
        // bottom-first list is the lower layer.
        const GUID lower = drawing->layers.front();
        // Shows that the vector route turns the pair down, which is the condition under which the
        // raster route is wanted.
        EXPECT_FALSE(canMergeDownAsVectors(editor(), *clip().layers[upper], *clip().layers[lower]));
        const auto before = record();
        // Counted after the layers are built, so that only steps added by the merge show up in the
        // difference.
        const size_t stepsBefore = steps();
        const auto merged = mergeDownIntoPixels(upper);
        // The whole merge must be a single undo step. This stops the test on failure because the
        // next line reads the top of the undo stack.
        ASSERT_EQ(steps(), stepsBefore + 1);
        EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.merge_down");
        EXPECT_FALSE(clip().layers[upper]);
        EXPECT_FALSE(clip().layers[lower]);
        ASSERT_TRUE(merged);
        // The new layer inherits the lower layer's name; comparing with the id text works because
        // the test layers are named after their ids.
        EXPECT_EQ(merged->name, lower.text());
        EXPECT_EQ(ed().selectedLayer(), merged->id());
        expectRasterUndoRedo(before, merged->id());
    }
}

TEST_F(MergeDownTest, TheRasterRouteDrawsTheLowerLayerThenTheUpperOneIntoTheirComposite) {
    const auto lower = vector("lower", {{10, 8}, {20, 16}});
    const auto upper = vector("upper", {{20, 12}, {20, 16}});
    upper->shapes[0].fill = Fill::color({0, 0, 1, 1});
    upper->opacity = 0.5f;
    const auto before = record();
    const auto merged = mergeDownIntoPixels(upper->id());
    ASSERT_TRUE(merged);
    const auto image = ownedPixels(merged->id());
    ASSERT_TRUE(image);
    // The lower square spans x 10 to 30 and y 8 to 24, the upper one x 20 to 40 and y 12 to 28.
    // Their union starts at (10, 8) and is 30 wide and 20 high.
    EXPECT_EQ(image->area, IntRect(10, 8, 30, 20)) << "cropped to both squares";
    expectPixel(*image, {12, 10}, 0xFFFF0000u);  // the lower square alone
    expectPixel(*image, {25, 18}, 0xFF80007Fu);  // half blue over red
    expectPixel(*image, {35, 26}, 0x8000007Fu);  // half blue alone, premultiplied
    // Inside the cropped area but below the lower square, which ends at y 24, and left of the
    // upper one, which starts at x 20.
    expectPixel(*image, {12, 26}, 0);            // neither
    expectRasterUndoRedo(before, merged->id());
}

TEST_F(MergeDownTest, MergingOntoAPixelLayerDrawsInThatLayersSpaceAndKeepsItsPlacement) {
    const auto lower = add<PixelLayer>("paint");
    lower->transform.position = {4, 2};
    lower->transform.scale = {2, 2};
    const auto upper = vector("upper", {{20, 12}, {10, 8}});
    const auto merged = mergeDownIntoPixels(upper->id());
    ASSERT_TRUE(merged);
    const auto image = ownedPixels(merged->id());
    ASSERT_TRUE(image);
    // The world square at half size, taken back by the lower layer's placement.
    EXPECT_EQ(image->area, IntRect(8, 5, 5, 4));
    // All 20 pixels are solid red, so the square fills the cropped area with no soft edges.
    EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0xFFFF0000u), 5 * 4);
    // Mapping the area's corner forward again gives 8 * 2 + 4 = 20 and 5 * 2 + 2 = 12, the corner
    // of the upper square in the world.
    const Float2 origin = merged->transform.getAffineTransform() * Float2{8, 5};
    EXPECT_NEAR(origin.x, 20, 1e-3);
    EXPECT_NEAR(origin.y, 12, 1e-3);
}

TEST_F(MergeDownTest, HiddenLockedAndBottomLayersAreRefused) {
    struct Case {
        const char* label;
        // The lower layer is a pointer because it is null when bottom is set; the rows that
        // dereference it leave bottom false.
        std::function<void(BaseLayer& upper, BaseLayer* lower)> spoil;
        bool bottom;
        int alerts;
    };
    const Case cases[] = {
        {"hidden", [](BaseLayer& u, BaseLayer*) { u.visible = false; }, false, 1},
        {"locked", [](BaseLayer& u, BaseLayer*) { u.locked = true; }, false, 1},
        {"the frame-by-frame layer locked", [this](BaseLayer&, BaseLayer*) { film->locked = true; }, false, 1},
        {"the layer below hidden", [](BaseLayer&, BaseLayer* l) { l->visible = false; }, false, 1},
        {"the layer below locked", [](BaseLayer&, BaseLayer* l) { l->locked = true; }, false, 1},
        {"nothing below", [](BaseLayer&, BaseLayer*) {}, true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        drawing->layers.clear();
        // One case locks the frame-by-frame layer, which outlives the case, so the lock is
        // released before each new pair is built.
        film->locked = false;
        const std::string p = std::to_string(n++);
        const auto lower = c.bottom ? nullptr : path(p + "l", {{0, 0}, {1, 1}});
        const auto upper = vector(p + "u", {{5, 5}, {1, 1}});
        // Spoiling comes before the snapshot, so the comparison below sees only what mergeDown
        // does.
        c.spoil(*upper, lower.get());
        const auto before = record();
        const size_t stepsBefore = steps();
        alerts = 0;
        mergeDown(editor(), MergeDown{upper->id()});
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(record(), before);
        EXPECT_EQ(steps(), stepsBefore);
    }
    // With every edit allowed the hidden layer merges, and its shapes still count.
    film->locked = false;
    drawing->layers.clear();
    const auto lower = vector("allowed.l", {{0, 0}, {1, 1}});
    const auto upper = vector("allowed.u", {{5, 5}, {1, 1}});
    // The lock alone would refuse this merge, as the second case shows; the setting on the next
    // line lifts that refusal.
    upper->locked = true;
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed(), true);
    mergeDown(editor(), MergeDown{upper->id()});
    EXPECT_EQ(lower->shapes.size(), 2u);
}

}  // namespace
}  // namespace pemlark::mergedowntest
