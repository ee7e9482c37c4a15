// The crop gizmo on the editor's canvas with a delegate that keeps the crop and records what the
// gizmo reports: handle visibility and hit areas by zoom, the resize maths about the fixed corner
// or edge (limits, crossing the anchor, edge handles pulled sideways), moves with their snapping
// and cancellation, hit testing and the overlay's nodes.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/crop/CropGizmo.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pemlark::test::cropgizmo {
namespace {

constexpr ContinuousInputState BEGAN = ContinuousInputState::began;
constexpr ContinuousInputState CHANGED = ContinuousInputState::changed;
constexpr ContinuousInputState ENDED = ContinuousInputState::ended;
constexpr ContinuousInputState CANCELLED = ContinuousInputState::cancelled;

Crop cropOf(int64_t x, int64_t y, int64_t w, int64_t h) { return Crop{IntRect(x, y, w, h)}; }

// Keeps the crop as the tool would and records every report.
class CropKeeper final : public CropGizmoDelegate {
public:
    // With this starting crop the far corner is (500, 300) and the middle is (300, 200), the
    // points the tests press and measure from.
    Crop crop = cropOf(100, 100, 400, 200);
    bool snapping = false;
    // Screen-space snapping targets; a move snaps the rectangle's box onto them.
    std::optional<Rect> snapTargets;
    // World to screen as last set by the fixture's useScreen. It must match the canvas, because
    // both the snapping box and the fixture's expected positions are computed from it.
    AffineTransform worldToScreen;
    std::vector<ContinuousValue<Crop>> reports;

    std::shared_ptr<ui::ViewController> getViewController() override { return nullptr; }
    // Returns null while snapping is off. With snapping on but no targets set, the context exists
    // without any edges added from here, which is enough for the resize test.
    std::unique_ptr<SnappingContext> createCropSnappingContext() override {
        if (!snapping) return nullptr;
        auto context = std::make_unique<SnappingContext>();
        if (snapTargets) {
            context->addEdgesFromRect(*snapTargets);
            // The box is measured in screen space like the targets: at the fixture's zoom of 2, a
            // 400 × 200 crop becomes 800 × 400.
            const IntRect& r = crop.cropRect;
            const Float2 a = worldToScreen * Float2{float(r.origin.x), float(r.origin.y)};
            const Float2 b = worldToScreen * Float2{float(r.origin.x + r.size.x), float(r.origin.y + r.size.y)};
            // The box as seen from its origin: a snapped displacement is the snapped origin.
            context->setupForBoxSnapping(Rect({0, 0}, b - a));
        }
        return context;
    }
    Crop getCrop() override { return crop; }
    // Storing the value makes the next getCrop() return it, so successive drags build on each
    // other until a test resets the crop.
    void cropGizmoDidChange(const ContinuousValue<Crop>& change) override {
        reports.push_back(change);
        crop = change.currentValue;
    }
};

class CropGizmoFixture : public AnimationEditorFixture {
protected:
    // The delegate is attached before useScreen, which ends in a refresh of the gizmo that should
    // already see the keeper's crop.
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        gizmo = CropGizmo::make(nullptr);
        gizmo->setCanvas(canvas);
        canvas->addGizmo(gizmo, false);
        gizmo->setDelegate(keeper);
        // World to screen: twice the size, moved, so that no space is mistaken for another.
        useScreen(AffineTransform{2, 0, 0, 2, 10, 20});
    }
    // The gizmo leaves the canvas and is released before the base fixture tears down what it
    // opened.
    void TearDown() override {
        canvas->removeGizmo(*gizmo);
        gizmo.reset();
        AnimationEditorFixture::TearDown();
    }
    // Makes world to screen the given transform.
    void useScreen(const AffineTransform& worldToScreen) {
        // Undoing worldToCanvas first makes the full chain, world to canvas to screen, equal
        // exactly the requested transform, whatever the canvas's own placement is.
        canvas->setCanvasToScreen(worldToScreen * canvas->worldToCanvas().inverted());
        keeper->worldToScreen = worldToScreen;
        gizmo->refresh();
    }
    // With the default transform, world (300, 200) gives screen (610, 420).
    [[nodiscard]] Float2 screen(Float2 world) const { return keeper->worldToScreen * world; }
    // Indices 0 to 3 are corners and 4 to 7 are edges. The tests rely on 0 being top-left, 2
    // bottom-right, 4 top, 5 right and 7 left.
    [[nodiscard]] GizmoHandle& handle(size_t i) const { return *gizmo->resizeHandles()[i]; }
    [[nodiscard]] Float2 centre(size_t i) const { return Float2(handle(i).center()); }

    std::shared_ptr<CropKeeper> keeper = std::make_shared<CropKeeper>();
    std::shared_ptr<CropGizmo> gizmo;
};

void expectNear(Float2 a, Float2 b, float tolerance = 1e-2f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST_F(CropGizmoFixture, HandlesSitOnTheRectangleAndThinOutWhenZoomedOut) {
    // The origin is at zero so that a handle's place, a fraction of the size, can be multiplied by
    // the size alone to give its world position.
    keeper->crop = cropOf(0, 0, 1000, 600);
    struct Case {
        const char* label;
        float zoom;
        bool edgesShown;
        double padding;
    };
    // 40 points cover 600 pixels below a zoom of 1/15, 50 points below 1/12.
    const Case cases[] = {{"zoom 1", 1, true, 12}, {"zoom 0.08", 0.08f, true, 0}, {"zoom 0.06", 0.06f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        useScreen(AffineTransform{c.zoom, 0, 0, c.zoom, 5, 7});
        EXPECT_FALSE(gizmo->isHidden());
        for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(handle(i).isHidden()) << i;
        for (size_t i = 4; i < 8; ++i) EXPECT_EQ(!handle(i).isHidden(), c.edgesShown) << i;
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(handle(i).hitboxPadding, c.padding) << i;
        for (size_t i = 0; i < 8; ++i) {
            const Float2 place = CropGizmo::HANDLE_PLACES[i];
            expectNear(centre(i), screen(place * Float2{1000, 600}));
        }
    }
    // Checked after the last, smallest zoom: the frames are still full size there, even for the
    // edge handles that are hidden.
    EXPECT_EQ(handle(0).frame().size, (graphics::Size{24, 24}));
    EXPECT_EQ(handle(4).frame().size, (graphics::Size{24, 8}));
    EXPECT_EQ(handle(5).frame().size, (graphics::Size{8, 24}));

    // No width and no height: hidden and deaf to touches.
    keeper->crop = cropOf(3, 4, 0, 0);
    gizmo->refresh();
    EXPECT_TRUE(gizmo->isHidden());
    EXPECT_FALSE(gizmo->isUserInteractionEnabled());
    // One side of zero length is not enough to hide the gizmo; both must be zero.
    keeper->crop = cropOf(3, 4, 0, 10);
    gizmo->refresh();
    EXPECT_FALSE(gizmo->isHidden());
}

TEST_F(CropGizmoFixture, ResizesKeepTheOppositeSideAndRespectTheLimits) {
    struct Case {
        const char* label;
        size_t handle;
        Float2 toWorld;
        bool snapping;
        Crop expected;
    };
    // The crop starts at (100, 100) with size 400 × 200: its far corner is (500, 300). Sizes are
    // truncated, so targets lie a quarter pixel past the wanted size.
    const Case cases[] = {
        {"top-left keeps the bottom-right corner", 0, {49.75f, 79.75f}, false, cropOf(50, 80, 450, 220)},
        {"bottom-right keeps the top-left corner", 2, {520.25f, 330.25f}, false, cropOf(100, 100, 420, 230)},
        {"top edge keeps the bottom edge and the width", 4, {900, 49.75f}, false, cropOf(100, 50, 400, 250)},
        {"left edge keeps the right edge and the height", 7, {39.75f, -500}, false, cropOf(40, 100, 460, 200)},
        {"right edge pulled straight up changes nothing", 5, {500, 0}, false, cropOf(100, 100, 400, 200)},
        {"and with snapping it is projected onto its line", 5, {500, 0}, true, cropOf(100, 100, 400, 200)},
        {"5000 pixels wide gives 4096, past the top gives 1", 2, {5100, 50}, false, cropOf(100, 100, 4096, 1)},
        {"the top-left corner across its anchor gives 1 × 1 at the anchor", 0, {600, 400}, false,
         cropOf(499, 299, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The keeper still holds the previous case's result, so the crop is reset and the gizmo
        // refreshed before the handle's centre is read.
        keeper->crop = cropOf(100, 100, 400, 200);
        keeper->snapping = c.snapping;
        keeper->reports.clear();
        gizmo->refresh();
        GizmoHandle& h = handle(c.handle);
        gizmo->dragHandle(h, BEGAN, centre(c.handle));
        // The context lives only for the length of a drag, so it has to be looked at between the
        // start and the end.
        if (c.snapping) {
            EXPECT_NE(gizmo->snappingContext(), nullptr);
        }
        gizmo->dragHandle(h, CHANGED, screen(c.toWorld));
        // Ending at the point already reached must leave the same crop, so a resize may not add up
        // from one event to the next.
        gizmo->dragHandle(h, ENDED, screen(c.toWorld));
        EXPECT_EQ(gizmo->snappingContext(), nullptr);
        EXPECT_EQ(gizmo->handleBeingDragged(), nullptr);
        // Asserted rather than expected, because the lines below index the reports.
        ASSERT_EQ(keeper->reports.size(), 3u);
        EXPECT_EQ(keeper->reports[0].currentValue, cropOf(100, 100, 400, 200)) << "the start changes nothing";
        EXPECT_EQ(keeper->reports[0].state, BEGAN);
        EXPECT_EQ(keeper->reports[2].state, ENDED);
        EXPECT_EQ(keeper->crop, c.expected);
        EXPECT_EQ(gizmo->crop(), c.expected) << "refreshed after the event";
    }
}

TEST_F(CropGizmoFixture, MovesFollowTheDragSnapAndStopWhenCancelled) {
    const Float2 down = screen({300, 200});
    gizmo->dragBody(BEGAN, down);
    gizmo->dragBody(CHANGED, down + Float2{60, -40});  // 30 and −20 world pixels
    // The crop stays where the last change put it, at (130, 80); cancelling neither applies the
    // new point nor goes back to (100, 100).
    gizmo->dragBody(CANCELLED, down + Float2{400, 400});
    ASSERT_EQ(keeper->reports.size(), 2u) << "a cancelled move reports nothing";
    EXPECT_EQ(keeper->crop, cropOf(130, 80, 400, 200));

    keeper->reports.clear();
    gizmo->dragBody(BEGAN, down);
    // The move starts from (130, 80) and reaches (119.5, 81.5), giving (119, 81). Truncating the
    // displacement towards zero first would give 120 instead.
    gizmo->dragBody(ENDED, down + Float2{-21, 3});  // −10.5 and 1.5 world pixels, truncated
    ASSERT_EQ(keeper->reports.size(), 2u);
    EXPECT_EQ(keeper->reports[1].state, ENDED);
    EXPECT_EQ(keeper->crop, cropOf(119, 81, 400, 200));

    // Within the threshold of the canvas's left and top edges, the box lands on them.
    keeper->crop = cropOf(100, 100, 400, 200);
    keeper->snapping = true;
    // The target's left and top edges lie at screen (10, 20), where world (0, 0) falls.
    keeper->snapTargets = Rect(screen({0, 0}), Float2{2000, 1000});
    gizmo->refresh();
    gizmo->dragBody(BEGAN, down);
    EXPECT_NE(gizmo->snappingContext(), nullptr);
    // Moving by −98 world pixels puts the origin at (2, 2), which is screen (14, 24): 4 points
    // from the target on both axes, near enough to snap.
    gizmo->dragBody(ENDED, down - Float2{2 * 98, 2 * 98});
    EXPECT_EQ(gizmo->snappingContext(), nullptr);
    EXPECT_EQ(keeper->crop, cropOf(0, 0, 400, 200));
}

TEST_F(CropGizmoFixture, TouchesHitTheRectangleAndTheHandlesOnly) {
    gizmo->refresh();
    const auto hits = [&](Float2 p) { return gizmo->pointInside(graphics::Point(p.x, p.y)); };
    EXPECT_TRUE(hits(screen({300, 200}))) << "inside";
    EXPECT_TRUE(hits(screen({500, 300}))) << "on the far corner";
    // A corner handle reaches 12 points from its centre and its padding adds 12 more, so 20 points
    // out is a hit and 30 is not. Both points lie outside the rectangle, so only the handle can
    // claim them.
    EXPECT_TRUE(hits(centre(0) - Float2{20, 20})) << "in the corner handle's padding";
    EXPECT_FALSE(hits(centre(0) - Float2{30, 30})) << "beyond it";
    EXPECT_FALSE(hits(screen({700, 200})));
}

TEST_F(CropGizmoFixture, TheOverlayDrawsTheOutlineAndOneSpritePerVisibleHandle) {
    // Each call renders into a fresh queue and returns the number of line nodes, then of composite
    // nodes. The outline is a single node holding four lines, one for each side.
    const auto count = [&] {
        RenderQueue queue;
        gizmo->render(queue);
        std::pair<size_t, size_t> lineAndSprites{0, 0};
        for (const AnyRenderNode& node : queue.nodes) {
            if (const auto* line = node.tryAs<LineNode>()) {
                ++lineAndSprites.first;
                EXPECT_EQ(line->lines.size(), 4u);
            }
            if (node.tryAs<CompositeNode>()) ++lineAndSprites.second;
        }
        return lineAndSprites;
    };
    EXPECT_EQ(count(), (std::pair<size_t, size_t>{1, 8}));
    // At this zoom the 200-pixel height covers 10 points, below the 40 that edge handles need, so
    // only the four corner sprites remain.
    useScreen(AffineTransform{0.05f, 0, 0, 0.05f, 0, 0});
    EXPECT_EQ(count(), (std::pair<size_t, size_t>{1, 4})) << "edge handles hidden";
    // An empty crop hides the gizmo, and a hidden gizmo adds neither outline nor sprites.
    keeper->crop = cropOf(0, 0, 0, 0);
    gizmo->refresh();
    EXPECT_EQ(count(), (std::pair<size_t, size_t>{0, 0}));
}

}  // namespace
}  // namespace pemlark::test::cropgizmo
