// Snapping of points, points on a line, boxes and angles, the alignments it records and shows, and
// the targets it takes from the other layers and the canvas.
#include "engine/canvas/Snapping.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace pemlark {
namespace {

TEST(Snapping, PointsTakeTheFirstTargetStrictlyWithinTheThreshold) {
    struct Case {
        const char* label;
        std::vector<float> targets;
        float x;
        float expected;
    };
    const Case cases[] = {
        {"the first within reach, not the nearest", {10, 12}, 11.5f, 10},
        {"the nearer one when the first is out of reach", {20, 12}, 11.5f, 12},
        {"exactly the threshold away does not snap", {10}, 16, 16},
        {"just inside the threshold", {10}, 15.99f, 10},
        {"no targets", {}, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SnappingContext context;
        context.snapValuesX = c.targets;
        context.snapValuesY = c.targets;
        EXPECT_EQ(snap(Float2{c.x, c.x}, context), Float2(c.expected, c.expected));
    }
}

TEST(Snapping, EdgesSortByTheirLargerExtentAndRectanglesGiveSixInOrder) {
    SnappingContext context;
    context.add(SnappingEdge{{0, 0}, {5, 5}});
    context.add(SnappingEdge{{0, 0}, {5, 5.1f}});
    ASSERT_EQ(context.horizontalEdges.size(), 1u);
    EXPECT_EQ(context.horizontalEdges[0].end, Float2(5, 5));
    ASSERT_EQ(context.verticalEdges.size(), 1u);
    EXPECT_EQ(context.verticalEdges[0].end, Float2(5, 5.1f));

    SnappingContext rect;
    rect.addEdgesFromRect(Rect(10, 20, 100, 50));
    EXPECT_EQ(rect.snapValuesX, (std::vector<float>{10, 60, 110}));
    EXPECT_EQ(rect.snapValuesY, (std::vector<float>{20, 45, 70}));
    EXPECT_EQ(rect.verticalEdges[1], (SnappingEdge{{60, 20}, {60, 70}}));
    EXPECT_EQ(rect.horizontalEdges[2], (SnappingEdge{{10, 70}, {110, 70}}));

    // A point adds its x, its y and itself.
    rect.add(Float2{3, 4});
    EXPECT_EQ(rect.snapValuesX.back(), 3);
    EXPECT_EQ(rect.snapValuesY.back(), 4);
    EXPECT_EQ(rect.snappingPoints, (std::vector<Float2>{{3, 4}}));
}

TEST(Snapping, AConstraintLineSnapsToWhereItCrossesTheTargets) {
    SnappingContext context;
    context.snapValuesX = {10, 40};
    context.snapValuesY = {30};
    // y = 20: parallel to the horizontal snap line, so only the x values give points.
    context.setupForConstrainedSnapping(Line(0, 1, -20));
    EXPECT_EQ(*context.snapPointsForConstrainedSnapping, (std::vector<Float2>{{10, 20}, {40, 20}}));
    EXPECT_EQ(snap(Float2{12, 25}, context), Float2(10, 20));
    EXPECT_EQ(snap(Float2{25, 25}, context), Float2(25, 25));

    // The diagonal y = x crosses all three, x values first.
    context.setupForConstrainedSnapping(Line(1, -1, 0));
    EXPECT_EQ(*context.snapPointsForConstrainedSnapping, (std::vector<Float2>{{10, 10}, {40, 40}, {30, 30}}));
    context.setupForUnconstrainedSnapping();
    EXPECT_FALSE(context.snapPointsForConstrainedSnapping);
    EXPECT_EQ(snap(Float2{12, 33}, context), Float2(10, 30));
}

TEST(Snapping, PointSnapsRecordTheirExactAlignments) {
    SnappingContext context;
    context.add(Float2{100, 50});
    context.addEdgesFromRect(Rect(0, 0, 200, 100));
    const Float2 p = snap(Float2{103, 2}, context);
    EXPECT_EQ(p, Float2(100, 0));
    // Points on the same row, horizontal edges, points on the same column, vertical edges.
    const std::vector<ActiveSnap> expected = {
        {std::nullopt, p, SnappingEdge{{0, 0}, {200, 0}}, std::nullopt},
        {std::nullopt, p, std::nullopt, Float2{100, 50}},
        {std::nullopt, p, SnappingEdge{{100, 0}, {100, 100}}, std::nullopt},
    };
    EXPECT_EQ(context.activeSnaps, expected);
    (void)snap(Float2{30, 30}, context);
    EXPECT_TRUE(context.activeSnaps.empty());
}

TEST(Snapping, BoxesSnapTheirLeftCentreOrRightAndTopCentreOrBottom) {
    SnappingContext context;
    context.add(Float2{203, 400});
    EXPECT_EQ(snapBounds(Float2{101, 0}, context), Float2(101, 0)) << "not set up for a box";
    context.setupForBoxSnapping(Rect(0, 0, 100, 50));
    EXPECT_EQ(context.snapValuesX, (std::vector<float>{203, 153, 103}));
    EXPECT_EQ(context.snapValuesY, (std::vector<float>{400, 375, 350}));
    EXPECT_EQ(snapBounds(Float2{101, 0}, context), Float2(103, 0));
    // The box's right line now sits on the point.
    ASSERT_EQ(context.activeSnaps.size(), 1u);
    EXPECT_EQ(context.activeSnaps[0], (ActiveSnap{SnappingEdge{{203, 0}, {203, 50}}, std::nullopt, std::nullopt,
                                                  Float2{203, 400}}));
    // Shown from the point to the far end of the box's line.
    EXPECT_EQ(context.createVisualizationLines(1.5f)[0].start, Float2(203, 400));
    EXPECT_EQ(context.createVisualizationLines(1.5f)[0].end, Float2(203, 0));

    // Edges take part by their start: a vertical edge at x = 300 aligns the box's centre.
    SnappingContext edges;
    edges.add(SnappingEdge{{300, 0}, {300, 80}});
    edges.setupForBoxSnapping(Rect(0, 0, 100, 50));
    EXPECT_EQ(snapBounds(Float2{246, 10}, edges), Float2(250, 10));
    ASSERT_EQ(edges.activeSnaps.size(), 1u);
    EXPECT_EQ(edges.activeSnaps[0].lhsEdge, (SnappingEdge{{300, 10}, {300, 60}}));
    // Edge beside edge: the longest segment between their four ends.
    const auto lines = edges.createVisualizationLines(2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].start, Float2(300, 0));
    EXPECT_EQ(lines[0].end, Float2(300, 80));
    EXPECT_EQ(lines[0].width, 2);
}

TEST(Snapping, VisualisationsCoverTheEdgeAndReachOutToThePoint) {
    struct Case {
        const char* label;
        Float2 point;
        Float2 start, end;
    };
    const SnappingEdge edge{{0, 0}, {100, 0}};
    const Case cases[] = {
        {"on the middle of the edge: the edge itself", {50, 0}, {100, 0}, {0, 0}},
        {"beyond the end: the edge extended to the point", {130, 0}, {130, 0}, {0, 0}},
        {"beyond the start", {-20, 0}, {-20, 0}, {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SnappingContext context;
        context.activeSnaps = {{std::nullopt, c.point, edge, std::nullopt},
                               {std::nullopt, c.point, std::nullopt, std::nullopt}};  // one side missing: skipped
        const auto lines = context.createVisualizationLines(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].start, c.start);
        EXPECT_EQ(lines[0].end, c.end);
    }
}

TEST(Snapping, RotationsSnapToTheNearestStep) {
    constexpr float STEP = std::numbers::pi_v<float> / 4;
    EXPECT_FLOAT_EQ(snap(0.80f, STEP, 0.05f), STEP);
    EXPECT_EQ(snap(0.70f, STEP, 0.05f), 0.70f);
    EXPECT_FLOAT_EQ(snap(-0.80f, STEP, 0.05f), -STEP);
    EXPECT_FLOAT_EQ(snap(6.30f, STEP, 0.05f), 8 * STEP);
    SnappingContext context;
    context.threshold = 0.05f;
    EXPECT_FLOAT_EQ(snap(0.80f, context), STEP);
}

// A canvas over a clip of camera rectangles (content with bounds) and a transform layer, with the
// editor's side of snapping answered from them.
class SnappingLayersFixture : public test::CanvasFixture, public SnappingEditor {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        clip = clips.createAnimationClip(GUID("clip"), "Clip", 24, {1000, 800}, true, false);
        services.animationClips = &clips;
        // The canvas is 128 × 96 pixels; screen space is half the world here, so a world
        // rectangle at x = 256 starts at the right edge of the visible area.
        addCamera("inside", {20, 20});
        addCamera("touching", {256, 20});
        addCamera("beyond", {300, 20});
        addCamera("moved", {40, 40});
        auto transformLayer = std::make_shared<TransformLayer>(GUID("T"));
        clip->layers.add(transformLayer);
        clip->data.animationLayerOrder.push_back(transformLayer->id());
        set.update(services, GUID("project"), clip, {}, std::nullopt);
    }
    void addCamera(const char* id, Float2 position) {
        auto camera = std::make_shared<CameraLayer>(GUID(id));
        camera->resolution = {20, 10};
        camera->transform.position = position;
        clip->layers.add(camera);
        clip->data.animationLayerOrder.push_back(camera->id());
    }
    [[nodiscard]] std::shared_ptr<Canvas> canvas() const override { return CanvasFixture::canvas; }
    [[nodiscard]] std::optional<BoundsQueryContext> boundsQueryContext() override {
        BoundsQueryContext context(*clip, set, GUID("project"));
        context.services = &services;
        return context;
    }

    AnimationClipManager clips;
    RenderDataServices services;
    std::shared_ptr<AnimationClip> clip;
    RenderDataSet set{GUID("clip"), 1, false, std::nullopt, false};
};

TEST_F(SnappingLayersFixture, LayersOnTheVisibleAreaAndTheCanvasGiveTheirEdges) {
    SnappingContext context;
    context.addLayerAndCanvasEdges(*this, {GUID("moved")});
    // Screen rectangles: "inside" (10, 10, 10, 5); "touching" from x = 128, the right edge of the
    // visible area; "beyond" wholly right of it; "moved" excluded, the transform layer skipped.
    const std::vector<float> xs = {10, 15, 20, 128, 133, 138};
    std::vector<float> layerXs(context.snapValuesX.begin(), context.snapValuesX.begin() + 6);
    EXPECT_EQ(layerXs, xs);
    EXPECT_EQ(context.verticalEdges.size(), 3u + 3u) << "two layers; no canvas bounds yet";

    // With base world bounds the canvas adds its own six edges last.
    CanvasFixture::canvas->setBaseWorldBounds(Rect(0, 0, 200, 100));
    SnappingContext withCanvas;
    withCanvas.addLayerAndCanvasEdges(*this, {});
    ASSERT_EQ(withCanvas.snapValuesX.size(), 12u) << "inside, touching, moved and the canvas";
    EXPECT_EQ(std::vector<float>(withCanvas.snapValuesX.end() - 3, withCanvas.snapValuesX.end()),
              (std::vector<float>{0, 50, 100}));
    EXPECT_EQ(std::vector<float>(withCanvas.snapValuesY.end() - 3, withCanvas.snapValuesY.end()),
              (std::vector<float>{0, 25, 50}));
}

}  // namespace
}  // namespace pemlark
