/*
 * Checks the vector playground from its scene data up to whole frames on a canvas. The scene
 * builder, the sample offsets and the two tessellators are tested on the CPU against numbers
 * worked out by hand. Next the fills and strokes are drawn through a probe node into a target of
 * their own, and the pixels are compared with rsvg-convert's picture or with fixed colours; these
 * tests wait for the last command buffer before they read. The last group shows the playground
 * itself and follows its accumulation by the nodes a render puts on the canvas queue. Those tests
 * empty the queue between direct renders, so what is counted belongs to one frame.
 */
#include "engine/ui/debug/VectorRenderPlayground.hpp"

#include "engine/render/BlitNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderNodeType.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/ui/debug/PlaygroundCommon.hpp"
#include "engine/ui/debug/PlaygroundStencilFill.hpp"
#include "engine/ui/debug/PlaygroundStrokes.hpp"
#include "engine/ui/debug/VectorRenderPlaygroundScene.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/ui/PlaygroundTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace pemlark {
namespace {

using Kind = PlaygroundSceneContentsType;
using test::PlaygroundFixture;

std::vector<Float2> pointsOf(const VectorPath& path) {
    std::vector<Float2> points;
    for (const auto& c : path.commands)
        std::visit(
            [&](const auto& v) {
                using C = std::decay_t<decltype(v)>;
                if constexpr (!std::is_same_v<C, VectorPathCommand::ClosePath> &&
                              !std::is_same_v<C, VectorPathCommand::CircleArc> &&
                              !std::is_same_v<C, VectorPathCommand::Oval>)
                    points.push_back(v.point);
            },
            c.value);
    return points;
}

// Equal results from two builds mean that even the random shapes come out the same each time,
// which the picture comparisons below depend on. The strokes kind has half-transparent strokes and
// no fill; the other kinds have an opaque plain colour and no stroke.
TEST(VectorRenderPlaygroundScene, EveryKindIsTheSameOnEveryBuildAndHasItsLook) {
    for (const Kind kind : {Kind::heart, Kind::randomShapes, Kind::edgeCases, Kind::strokes, Kind::coincidentEdges}) {
        SCOPED_TRACE(int(kind));
        const auto a = buildPlaygroundScene(kind), b = buildPlaygroundScene(kind);
        ASSERT_EQ(a.size(), 100u);
        EXPECT_EQ(a, b);
        for (const VectorShape& s : a) {
            ASSERT_FALSE(s.path.commands.empty());
            if (kind == Kind::strokes) {
                EXPECT_FALSE(s.fill);
                ASSERT_TRUE(s.stroke && s.stroke->color);
                EXPECT_EQ(s.stroke->width, 10);
                EXPECT_EQ(s.stroke->color->a, 0.5f);
                EXPECT_EQ(s.stroke->lineCap, LineCapStyle::round);
            } else {
                ASSERT_TRUE(s.fill && s.fill->asColor());
                EXPECT_FALSE(s.stroke);
                EXPECT_EQ(s.fill->asColor()->a, 1);
            }
        }
    }
    // Each odd shape's small loop lies inside the large loop of the shape before it; all white.
    const auto coincident = buildPlaygroundScene(Kind::coincidentEdges);
    // Walks the pairs (0, 1), (2, 3) and so on, 50 of them for 100 shapes.
    for (size_t k = 0; k + 1 < coincident.size(); k += 2) {
        EXPECT_EQ(coincident[k].fill->asColor()->rgb, RGBColor::white);
        const auto outer = coincident[k].path.calculatePreciseAABB();
        const auto inner = coincident[k + 1].path.calculatePreciseAABB();
        ASSERT_TRUE(outer && inner);
        // Left, right, top and bottom edge in turn. The slack of 0.01 lets edges that coincide
        // pass when rounding puts the inner one slightly outside.
        EXPECT_GE(inner->origin.x, outer->origin.x - 1e-2f);
        EXPECT_LE(inner->origin.x + inner->size.x, outer->origin.x + outer->size.x + 1e-2f);
        EXPECT_GE(inner->origin.y, outer->origin.y - 1e-2f);
        EXPECT_LE(inner->origin.y + inner->size.y, outer->origin.y + outer->size.y + 1e-2f);
    }
    // The edge cases: seven closed subpaths per shape.
    const auto edges = buildPlaygroundScene(Kind::edgeCases, 1);
    // Subpaths are counted by their moves, as each one begins with a move.
    EXPECT_EQ(std::count_if(edges[0].path.commands.begin(), edges[0].path.commands.end(),
                            [](const auto& c) { return c.isMoveTo(); }),
              7);
}

// A frame of the accumulation is drawn with one of these offsets: the first is the plain picture,
// the other sixteen spread around it.
TEST(VectorRenderPlaygroundScene, TheFirstOffsetIsZeroAndTheOthersLieOnTheHalfPixelCircle) {
    const auto offsets = playgroundAAOffsets();
    EXPECT_EQ(offsets[0], Float2(0, 0));
    std::set<int> angles;
    for (size_t i = 1; i < offsets.size(); ++i) {
        EXPECT_NEAR(std::hypot(offsets[i].x, offsets[i].y), 0.5f, 1e-5f);
        // The angle as a number of sixteenths, from -8 to 8. Adding 16 before the modulo makes it
        // positive, so (0, -0.5) gives -4 and then 12, and -8 and 8 both give 8.
        const double turn = std::atan2(offsets[i].y, offsets[i].x) / (2 * std::numbers::pi) * 16;
        angles.insert(int(std::lround(turn + 16)) % 16);
    }
    // Sixteen different values out of sixteen possible ones: no direction is missing or used
    // twice.
    EXPECT_EQ(angles.size(), 16u);
}

TEST(PlaygroundFillTessellator, FansFromTheSubpathStartAndSplitsCubicsIntoAtMostTenQuadratics) {
    // A triangle: the first fan triangle is degenerate (anchor, anchor, b).
    PlaygroundFillTessellator t;
    std::vector<CompositeVertex> v;
    const VectorPath triangle{{VectorPathCommand::moveTo({0, 0}), VectorPathCommand::lineTo({10, 0}),
                               VectorPathCommand::lineTo({0, 10}), VectorPathCommand::closePath()}};
    const auto box = t.append(triangle, 0.1f, v);
    // Two lines give two triangles of three vertices, and closing the path adds none. Both
    // triangles start at the path's first point.
    ASSERT_EQ(v.size(), 6u);
    const auto at = [&](size_t i) { return Float2(v[i].position[0], v[i].position[1]); };
    EXPECT_EQ(at(0), Float2(0, 0));
    EXPECT_EQ(at(1), Float2(0, 0));
    EXPECT_EQ(at(2), Float2(10, 0));
    EXPECT_EQ(at(3), Float2(0, 0));
    EXPECT_EQ(at(4), Float2(10, 0));
    EXPECT_EQ(at(5), Float2(0, 10));
    // Fan vertices carry 1 in the second coordinate.
    for (const auto& x : v) EXPECT_EQ(x.uv[1], 1);
    EXPECT_EQ(*box, Rect(0, 0, 10, 10));

    // A cubic no ten quadratics fit within the error still gives exactly ten, each a fan and a
    // curve triangle; the box takes the quadratics' controls.
    v.clear();
    const VectorPath loop{{VectorPathCommand::moveTo({0, 0}),
                           VectorPathCommand::curveTo({0, 0}, {1000, 1000}, {-1000, 1000}), VectorPathCommand::closePath()}};
    const auto loopBox = t.append(loop, 1e-6f, v);
    // Ten quadratics with two triangles of three vertices each. The error of 1e-6 is far too small
    // to reach, so the limit decides the number.
    EXPECT_EQ(v.size(), 10u * 6u);
    // Vertices 3 to 5 are the first curve triangle, and this is its middle one, where the first
    // coordinate is a half.
    EXPECT_EQ(v[4].uv[0], 0.5f);
    EXPECT_GT(loopBox->size.y, 100);

    // A path without a point has no box.
    EXPECT_FALSE(t.append(VectorPath{{VectorPathCommand::closePath()}}, 0.1f, v));
}

// The scene drawn on the GPU with the playground's fills, beside rsvg-convert's drawing of the same
// shapes, for two views: the whole scene, and the first shape filling the target.
class PlaygroundFills : public ::testing::Test {
protected:
    test::RendererFixture fixture;
    static constexpr Int2 SIZE{480, 270};

    // Tessellates the shapes, then draws them from inside a probe node, where a render context is
    // at hand. The node's closure refers to locals and parameters of this method, which works
    // because the graph is rendered and waited for before the method returns.
    std::shared_ptr<Texture> draw(const std::vector<VectorShape>& shapes, const AffineTransform& view,
                                  PlaygroundFillMode mode) {
        StencilVectorRenderData data;
        // The playground's own error limit, so the curves are split as finely as on its screen.
        setUpPlaygroundFill(data, shapes, VectorRenderPlayground::CUBIC_TO_QUAD_APPROXIMATION_MAX_ERROR);
        const RenderTarget target = fixture.target(SIZE);
        RenderQueue queue;
        queue.push(test::ProbeNode([&](RenderContext& context) { renderPlaygroundFill(context, data, shapes, view, mode); }));
        fixture.renderer->render(queue.graph(), target, RenderMode::editing, false);
        // Without the wait the caller could read the texture before the GPU has finished with it.
        fixture.renderer->waitForLastCommandBuffer();
        return target.texture;
    }
    // Scales both axes alike by the smaller ratio, so the whole box fits, and puts its corner at
    // the target's origin without centring it. A box of 960 by 270 at (10, 20) gets the scale
    // min(0.5, 1) = 0.5 and the offset (-5, -10).
    static AffineTransform fitting(const Rect& box) {
        const float s = std::min(float(SIZE.x) / box.size.x, float(SIZE.y) / box.size.y);
        return AffineTransform(s, 0, 0, s, -box.origin.x * s, -box.origin.y * s);
    }
};

// Four kinds, two views and two fill modes make sixteen comparisons. The two modes follow
// different fill rules, so each has its own reference drawing and they are not compared with each
// other.
TEST_F(PlaygroundFills, StencilAndFakeStencilFillsAgreeWithRsvg) {
    if (!test::playgroundToolsAvailable()) {
        PEMLARK_MISSING() << "rsvg-convert and ImageMagick are not installed";
    }
    const testing::TempDirectory dir;
    for (const Kind kind : {Kind::heart, Kind::randomShapes, Kind::edgeCases, Kind::coincidentEdges}) {
        const auto shapes = buildPlaygroundScene(kind);
        std::optional<Rect> all;
        // `all` starts empty and grows by the box of each shape, so it ends as the box around the
        // whole scene.
        for (const auto& s : shapes) all = Rect::unionWith(all, *s.path.calculatePreciseAABB());
        const AffineTransform views[2] = {fitting(*all), fitting(*shapes[0].path.calculatePreciseAABB())};
        for (int v = 0; v < 2; ++v)
            for (const PlaygroundFillMode mode : {PlaygroundFillMode::stencil, PlaygroundFillMode::fakeStencil}) {
                // Kind, view and mode are all in the name, so no drawing overwrites another in the
                // shared directory.
                const std::string name = "k" + std::to_string(int(kind)) + "-v" + std::to_string(v) + "-m" +
                                         std::to_string(int(mode));
                SCOPED_TRACE(name);
                const auto texture = draw(shapes, views[v], mode);
                test::writePlaygroundPNG(*texture, dir.path() / (name + "-gpu.png"));
                // The stencil inverts (even-odd); the fake stencil counts windings (non-zero).
                const std::string svg =
                    test::playgroundSceneSVG(shapes, views[v], SIZE, mode == PlaygroundFillMode::stencil);
                // The stream is a temporary that closes at the end of this statement, so the file
                // is complete when rsvg-convert opens it.
                std::ofstream(dir.path() / (name + ".svg")) << svg;
                std::string log;
                ASSERT_EQ(test::runShell("rsvg-convert -o " + test::shellQuoted((dir.path() / (name + "-svg.png")).string()) +
                                             " " + test::shellQuoted((dir.path() / (name + ".svg")).string()),
                                         &log),
                          0)
                    << log;
                const auto differing =
                    test::differingPixels(dir.path() / (name + "-gpu.png"), dir.path() / (name + "-svg.png"), 10, &log);
                // An empty result means that the comparison itself did not work, which is not the
                // same as zero differing pixels.
                ASSERT_TRUE(differing) << log;
                // One percent of the 480 by 270 target, which is 1296 pixels: two rasterizers do
                // not agree on every edge pixel.
                EXPECT_LE(*differing, SIZE.x * SIZE.y / 100) << "pixels differing from rsvg-convert's drawing";
            }
    }
}

TEST_F(PlaygroundFills, AShapeOutsideTheTargetIsSkippedAndAGradientFillIsDrawnInTheStandIn) {
    VectorShape square;
    square.path = {{VectorPathCommand::moveTo({10, 10}), VectorPathCommand::lineTo({60, 10}),
                    VectorPathCommand::lineTo({60, 60}), VectorPathCommand::lineTo({10, 60}), VectorPathCommand::closePath()}};
    square.fill = Fill::gradient(GradientFill{});
    // Copied before the fill is changed, so both squares start from the same path.
    VectorShape outside = square;
    outside.fill = Fill::color(RGBAColor(RGBColor(0, 1, 0), 1));
    for (auto& c : outside.path.commands)
        std::visit([](auto& v) {
            // A close command has no point and is passed over. The square from 10 to 60 moves to
            // -990 to -940 on both axes, wholly outside the target.
            if constexpr (requires { v.point; }) v.point = v.point - Float2(1000, 1000);
        }, c.value);
    for (const PlaygroundFillMode mode : {PlaygroundFillMode::stencil, PlaygroundFillMode::fakeStencil}) {
        // The identity view makes path coordinates and pixels the same, so the gradient square
        // covers 10 to 60.
        const auto pixels = test::bgraPixels(*draw({square, outside}, AffineTransform(), mode));
        const auto px = [&](int x, int y) { return pixels[size_t(y * SIZE.x + x)]; };
        // 0.8 * 255 = 204 and 0.1 * 255 = 25.5, which is rounded to 26.
        EXPECT_EQ(px(30, 30), (test::Bgra{0, 26, 204, 255}));  // (0.8, 0.1, 0) in BGRA
        EXPECT_EQ(px(100, 100), test::CLEAR);
        EXPECT_EQ(px(5, 5), test::CLEAR);
    }
}

TEST(PlaygroundStrokeTessellator, StripsPairEverySampleAndKeepEachSubpath) {
    PlaygroundStrokeTessellator t;
    // A width of 2 puts the two vertices of a pair 1 point to either side of the path. Two
    // samples, the move and the line's end, make four vertices.
    const auto line = t.strips({{VectorPathCommand::moveTo({0, 0}), VectorPathCommand::lineTo({10, 0})}}, 2, 0.1f);
    ASSERT_EQ(line.size(), 1u);
    ASSERT_EQ(line[0].size(), 4u);
    // The move's pair takes the line's direction: normal (0, 1).
    EXPECT_EQ(Float2(line[0][0].position[0], line[0][0].position[1]), Float2(0, 1));
    EXPECT_EQ(Float2(line[0][1].position[0], line[0][1].position[1]), Float2(0, -1));
    EXPECT_EQ(Float2(line[0][2].position[0], line[0][2].position[1]), Float2(10, 1));

    const auto square = t.strips({{VectorPathCommand::moveTo({0, 0}), VectorPathCommand::lineTo({10, 0}),
                                   VectorPathCommand::lineTo({10, 10}), VectorPathCommand::lineTo({0, 10}),
                                   VectorPathCommand::closePath()}},
                                 2, 0.1f);
    ASSERT_EQ(square.size(), 1u);
    // Four corners with a pair each; closing the path adds no further pair.
    ASSERT_EQ(square[0].size(), 8u);
    // The vertex lies half the width, 1 point, away from the corner (0, 10), in a direction the
    // test leaves open; the extra 0.01 is for rounding.
    EXPECT_NEAR(square[0][6].position[1], 10, 1.01f);  // the last pair sits at the fourth corner
    EXPECT_NEAR(square[0][6].position[0], 0, 1.01f);

    // Ten pairs per approximating quadratic, both ends included.
    const auto curve = t.strips({{VectorPathCommand::moveTo({0, 0}),
                                  VectorPathCommand::curveTo({100, 0}, {0, 100}, {100, 100})}},
                                1, 1e-6f);
    ASSERT_EQ(curve.size(), 1u);
    // 2 vertices for the move, then ten quadratics of ten pairs each: 2 + 200 = 202.
    EXPECT_EQ(curve[0].size(), 2u + 10u * 2u * 10u);

    // Two open subpaths: the second move ends the first one's strip, which is kept.
    const auto two = t.strips({{VectorPathCommand::moveTo({0, 0}), VectorPathCommand::lineTo({10, 0}),
                                VectorPathCommand::moveTo({0, 20}), VectorPathCommand::lineTo({10, 20})}},
                              2, 0.1f);
    EXPECT_EQ(two.size(), 2u);
}

// Two crossing lines, a red horizontal one and a vertical one that has a fill but no stroke, show
// the colours, the widths and which shape is in front.
TEST(PlaygroundStrokes, TheFirstShapeShowsAtDepthOneAndAShapeWithoutStrokeIsBlack) {
    test::RendererFixture fixture;
    VectorShape first;
    first.path = {{VectorPathCommand::moveTo({10, 50}), VectorPathCommand::lineTo({90, 50})}};
    first.stroke = PathStroke{.color = RGBAColor(RGBColor(1, 0, 0), 1), .width = 10};
    VectorShape plain;
    // With x at 50.5 a stroke 1 wide runs from 50 to 51 and covers exactly the pixel column 50.
    plain.path = {{VectorPathCommand::moveTo({50.5f, 10}), VectorPathCommand::lineTo({50.5f, 90})}};
    // The white fill must have no effect on the stroke pass: the line is expected in black.
    plain.fill = Fill::color(RGBAColor(RGBColor(1, 1, 1), 1));
    const std::vector<VectorShape> shapes{first, plain};
    StrokeRenderData data;
    buildPlaygroundStrokeGeometry(shapes, 0.1f, data);
    // A shape without a stroke still gets its entry, so the entries stay in step with `shapes`.
    ASSERT_EQ(data.strokes.size(), 2u);
    const RenderTarget target = fixture.target({100, 100});
    RenderQueue queue;
    // Maps pixels to clip space with y turned over: (0, 0) goes to (-1, 1) and (100, 100) to (1,
    // -1).
    const AffineTransform toClip(2.0f / 100, 0, 0, -2.0f / 100, -1, 1);
    queue.push(test::ProbeNode([&](RenderContext& context) { renderPlaygroundStrokes(context, data, shapes, toClip); }));
    fixture.renderer->render(queue.graph(), target, RenderMode::editing, false);
    fixture.renderer->waitForLastCommandBuffer();
    const auto pixels = test::bgraPixels(*target.texture);
    // The index is y * 100 + x, so this is the pixel (20, 50), on the red line and clear of the
    // crossing.
    EXPECT_EQ(pixels[50 * 100 + 20], test::RED);  // the first shape at depth 1
    EXPECT_EQ(pixels[20 * 100 + 50], (test::Bgra{0, 0, 0, 255}));  // width 1, black
    EXPECT_EQ(pixels[50 * 100 + 50], (test::Bgra{0, 0, 0, 255}));  // the later shape lies in front
    EXPECT_EQ(pixels[5 * 100 + 5], test::CLEAR);
}

class VectorPlaygroundScreen : public PlaygroundFixture {};

// Seventeen frames are the plain one and sixteen with an offset. The test calls `render` itself
// and looks at the nodes it queues, so nothing has to be read back from the GPU.
TEST_F(VectorPlaygroundScreen, SeventeenFramesAccumulateThenNoneUntilAReset) {
    auto playground = show(std::make_shared<VectorRenderPlayground>());
    double now = 10;
    // The clock reads `now` by reference, so the test sets the time between frames by changing the
    // variable.
    playground->clock = [&] { return now; };
    playground->PRINT_TIME_AND_MEMORY = false;
    ASSERT_TRUE(playground->canvas());
    EXPECT_EQ(playground->canvas()->size(), Int2(480, 270));
    EXPECT_EQ(playground->tempRenderTarget()->descriptor().size, Int2(480, 270));
    EXPECT_EQ(playground->allTiles().size(), 16u);
    RenderQueue& queue = playground->canvas()->renderQueue();
    // Showing the screen may have queued nodes already; they must not count towards the first
    // frame.
    queue.nodes.clear();
    for (int frame = 1; frame <= 19; ++frame) {
        SCOPED_TRACE(frame);
        now += 0.02;
        playground->render();
        const auto types = test::nodeTypes(queue);
        const auto blits = std::count(types.begin(), types.end(), RenderNodeType::blit);
        const auto mixes = std::count(types.begin(), types.end(), RenderNodeType::mixBlit);
        // The first frame replaces the picture with a plain blit. Frames 2 to 17 are mixed into it
        // with the same weight of 0.1, and frames 18 and 19 queue nothing.
        if (frame == 1) {
            EXPECT_EQ(blits, 1);
            EXPECT_EQ(mixes, 0);
        } else if (frame <= 17) {
            EXPECT_EQ(blits, 0);
            ASSERT_EQ(mixes, 1);
            for (const auto& n : queue.nodes)
                if (n.type() == RenderNodeType::mixBlit) EXPECT_EQ(n.as<MixBlitNode>().sourceWeight, 0.1f);
        } else {
            EXPECT_TRUE(types.empty());
        }
        // `render` adds to the queue, and without this the next frame's count would include the
        // nodes of this one.
        queue.nodes.clear();
    }
    // Frames 0.02 s apart, 1 / 0.02 = 50. The label also goes on through the frames that draw
    // nothing.
    EXPECT_EQ(playground->fpsLabel()->text(), "50");
    // Two frames at one instant have no rate: the label keeps its text.
    playground->render();
    EXPECT_EQ(playground->fpsLabel()->text(), "50");
    // A reset starts the accumulation over, which shows in the plain blit of a first frame.
    playground->handleCustomRender(true);
    const auto again = test::nodeTypes(queue);
    EXPECT_EQ(std::count(again.begin(), again.end(), RenderNodeType::blit), 1);
    queue.nodes.clear();
}

// Here the canvas drives the frames, unlike in the test above, so this covers the way from the
// canvas to the playground's own rendering.
TEST_F(VectorPlaygroundScreen, TheCanvasFrameCallsTheHookWithItsResetAndDrawsTheScene) {
    auto playground = show(std::make_shared<VectorRenderPlayground>());
    playground->PRINT_TIME_AND_MEMORY = false;
    // More refreshes than there are steps: the counter must stop at 17 and not go on to 20.
    for (int i = 0; i < 20; ++i) refresh();
    EXPECT_EQ(playground->straightToCanvasInfo().currentAAStep, 17);
    // The accumulated picture: shapes drawn over the cleared target somewhere.
    const auto pixels = test::bgraPixels(*playground->canvas()->renderTarget().texture);
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](const auto& p) { return p[3] > 0; }));
    // The reset has to reach the playground through the canvas. One refresh later the counter is
    // at 1, so the step was taken after starting over.
    playground->canvas()->setNeedsRender(std::nullopt, true, true);
    refresh();
    EXPECT_EQ(playground->straightToCanvasInfo().currentAAStep, 1);
}

TEST_F(VectorPlaygroundScreen, EachFramePrintsItsTimeAndMemoryGrowth) {
    auto playground = show(std::make_shared<VectorRenderPlayground>());
    double now = 1;
    playground->clock = [&] { return now; };
    now = 1.016;
    ::testing::internal::CaptureStdout();
    playground->render();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Matches just the units, as the memory growth differs between runs.
    EXPECT_TRUE(out.find("ms - ") != std::string::npos && out.find("MB\n") != std::string::npos) << out;
    playground->canvas()->renderQueue().nodes.clear();
    EXPECT_EQ(playgroundDecimal(16.0), "16.0");
    EXPECT_EQ(playgroundDecimal(16.5), "16.5");
    // No time has passed, so there is no rate and no text, which is why the label above keeps its
    // old one.
    EXPECT_FALSE(playgroundRateText(0));
    // 1 / 0.016 is 62.5, shown as 62.
    EXPECT_EQ(playgroundRateText(0.016), "62");
}

// The tiles go through the same 17 steps as the whole canvas, but each tile has its own counter,
// and a queue of tile indices decides what a frame works on.
TEST_F(VectorPlaygroundScreen, TheTileAtlasHandlesEachQueuedTileOncePerFrameUntilItsStepsAreDone) {
    auto playground = show(std::make_shared<VectorRenderPlayground>());
    playground->PRINT_TIME_AND_MEMORY = false;
    playground->renderMode = VectorRenderPlayground::PlaygroundRenderMode::tileAtlas;
    RenderQueue& queue = playground->canvas()->renderQueue();
    queue.nodes.clear();
    // Queued twice: once at load, once by the reset below.
    playground->resetTileQueue();
    playground->render();
    // 32 entries with three nodes each. A tile queued twice is handled twice in the frame, which
    // is why its counter stands at 2 afterwards.
    EXPECT_EQ(queue.nodes.size(), 32u * 3u);
    for (const auto& tile : playground->allTiles()) EXPECT_EQ(tile.currentAAStep, 2);
    queue.nodes.clear();
    // From 2 a tile needs at most 15 more frames to reach 17, so twenty are enough, and the
    // surplus ones show that the counter stays there.
    for (int frame = 0; frame < 20; ++frame) {
        playground->render();
        queue.nodes.clear();
    }
    EXPECT_TRUE(playground->nextTileIndexToRender().empty());
    for (const auto& tile : playground->allTiles()) EXPECT_EQ(tile.currentAAStep, 17);
    // With no tile left in the queue, a render adds no nodes.
    playground->render();
    EXPECT_TRUE(queue.nodes.empty());
}

TEST_F(VectorPlaygroundScreen, TheStrokeAndCPUModesDrawTheirFrame) {
    for (const auto mode : {VectorRenderPlayground::VectorRenderingMode::stroke, VectorRenderPlayground::VectorRenderingMode::cpu}) {
        SCOPED_TRACE(int(mode));
        auto playground = std::make_shared<VectorRenderPlayground>();
        // The stroke mode needs the scene of strokes, as the other kinds have fills and no stroke
        // at all.
        playground->sceneContentsType = mode == VectorRenderPlayground::VectorRenderingMode::stroke ? Kind::strokes : Kind::heart;
        playground->vectorRenderingMode = mode;
        playground->PRINT_TIME_AND_MEMORY = false;
        ::testing::internal::CaptureStdout();
        // The mode and the scene are set before this, and the capture is open, because the
        // geometry is built and its time printed once the screen is up.
        show(playground);
        refresh();
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (mode == VectorRenderPlayground::VectorRenderingMode::stroke) {
            EXPECT_NE(out.find("Tesselation Setup took "), std::string::npos) << out;
            // One entry for each of the scene's 100 shapes.
            EXPECT_EQ(playground->strokeRenderData().strokes.size(), 100u);
        }
        const auto pixels = test::bgraPixels(*playground->canvas()->renderTarget().texture);
        EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](const auto& p) { return p[3] > 0; }));
        // The first mode's screen goes and its queued work runs out before the next one is made,
        // so the two do not mix.
        window->setRootViewController(nullptr);
        dispatch::drainMainQueue();
    }
}

}  // namespace
}  // namespace pemlark
