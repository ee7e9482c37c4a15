// The live display of a stroke: the nodes that show the surface with each pair's stroke texture
// and predicted marks, the cursor outline, and the picture they make on the software GPU.
#include "tests/testkit/BrushTestSupport.hpp"

#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "tests/testkit/BrushNodesTestSupport.hpp"
#include "tests/brush/BrushPixelsTestSupport.hpp"

#include "engine/render/CompositeOperation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <random>

namespace pemlark::brush_test {
namespace {

using Lines = std::vector<std::string>;

// A 32 × 16 surface shown twice its size on a 64 × 32 screen.
struct DisplayFixture : BrushFixture {
    // The base fixture is built first, so the manager and its loaders already exist when these
    // members ask for textures. The base's destructor gives their holds back.
    TextureHandle surfaceHandle = surface({32, 16});
    TextureHandle screenHandle = surface({64, 32});
    // Takes the unit quad to surface pixels: (1, 1) goes to (32, 16), which surfaceToScreen
    // doubles to (64, 32).
    AffineTransform quadToSurface{32, 0, 0, 16, 0, 0};
    AffineTransform surfaceToScreen{2, 0, 0, 2, 0, 0};
    // Screen pixels to clip space, with y turned over: (0, 0) goes to (-1, 1) and (64, 32) to (1,
    // -1). The divisors are the screen's size, so a test that uses another screen size has to set
    // this as well.
    AffineTransform projection{2.0f / 64, 0, 0, -2.0f / 32, -1, 1};
    // Shared by display, show, stamp and end: nodes that one step leaves here are still queued for
    // the next unless something clears them.
    RenderQueue queue;

    // Returns the recorded nodes as lines of text, with the children of a group indented under it.
    // The nodes themselves stay in the queue, for a test to inspect or for show to draw.
    Lines display(Brush& brush, float opacity = 1, BlendMode blendMode = BlendMode::normal) {
        // Drops what an earlier call recorded, without running it.
        queue.nodes.clear();
        brush.strokeDisplay().renderBrushSurfaceForDisplay(queue, surfaceHandle, quadToSurface, surfaceToScreen, projection, opacity,
                                           blendMode, TextureFilteringMode::nearest);
        TextureNames n;
        n.name(surfaceHandle, "surface");
        // The suffix tells the pair apart: a dual brush's lines read "stroke" for the primary and
        // "stroke2" for the secondary.
        for (const auto& [context, suffix] :
             {std::pair{brush.primaryBrush(), ""}, std::pair{brush.contexts().secondaryBrush(), "2"}}) {
            // A brush without a dual has no secondary context.
            if (!context) continue;
            n.name(context->shapeTexture, std::string("shape") + suffix);
            n.name(context->grainTexture, std::string("grain") + suffix);
            n.name(context->shapeAtlasHandle, std::string("atlas") + suffix);
            n.name(context->strokeTexture, std::string("stroke") + suffix);
        }
        return describeBrushNodes(queue.nodes, n);
    }
    // Draws what display recorded onto the cleared screen, inside a display segment.
    Pixels show() {
        // The segment below loads its target instead of clearing it, so without this fill the
        // previous picture would show through.
        fillTexture(*texture(screenHandle.id()), TRANSPARENT);
        RenderQueue frame;
        frame.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(texture(screenHandle.id()), gpu::LoadAction::load)));
        frame.push(std::span<const AnyRenderNode>(queue.nodes));
        frame.push(EndDisplaySegmentNode());
        // The frame carries the nodes from here. Left in the queue, they would be run again,
        // against the surface, by the next stamp or end.
        queue.nodes.clear();
        run(frame, screenHandle);
        return Pixels(*texture(screenHandle.id()));
    }
    // Records the marks placed so far and runs them at once, so a display that follows finds them
    // drawn. The queue is not cleared first, so display's nodes should be shown or dropped before
    // this.
    void stamp(Brush& brush) {
        brush.strokeRenderer().renderBrushStroke(queue);
        run(queue, surfaceHandle);
    }
    // The first run encodes whatever is still queued, so that it comes ahead of the nodes
    // endStroke records; the second run encodes those.
    void end(Brush& brush) {
        run(queue, surfaceHandle);
        (void)brush.endStroke(queue);
        run(queue, surfaceHandle);
    }
};

// Predicted marks, placed in the context's predicted stroke by hand.
void predict(SingleBrushContext& context, size_t count, Float2 from, Float2 step) {
    // The stroke must have begun, since the wetness is taken from the context's own stroke. A
    // second call adds to the predicted marks already there and does not replace them.
    if (!context.predictedStroke) context.predictedStroke = std::make_shared<BrushStroke>(context.stroke->wetMixed, true);
    BrushStroke& stroke = *context.predictedStroke;
    for (size_t i = 0; i < count; ++i) {
        BrushMark mark;
        // Three marks from (20, 8) in steps of (2, 0) stand at x = 20, 22 and 24; at size 6 they
        // reach from x = 17 to 27.
        mark.position = from + step * float(i);
        mark.size = {6, 6};
        mark.color = {0, 0, 0, 1};
        stroke.marks.push_back(mark);
    }
}

const Lines SHOWN_SURFACE{"  composite surface normal"};

// The stroke is begun and ended before the display, with no marks. What comes out is a single
// composite without a group, which carries the caller's opacity and blend mode itself. No outline
// is expected, although the cursor was asked for.
TEST(BrushSurfaceDisplay, OutsideAStrokeTheSurfaceAloneIsShown) {
    DisplayFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    setup.showCursor = true;
    brush->beginStroke(f.surfaceHandle, setup);
    f.end(*brush);
    EXPECT_EQ(f.display(*brush, 0.4f, BlendMode::multiply), (Lines{"composite surface multiply"}));
    const CompositeNode& a = f.queue.nodes[0].as<CompositeNode>();
    EXPECT_FLOAT_EQ(a.opacity, 0.4f);
    // The node has its own hold on the surface and gives it back once encoded; the capture count
    // after show depends on this.
    EXPECT_TRUE(a.releaseTextureAfterEncode);
    EXPECT_EQ(a.aaMode, AAMode::quadEdgeAA);
    EXPECT_EQ(a.textureFiltering, TextureFilteringMode::nearest);
    // The unit quad lands on the screen's clip square.
    EXPECT_EQ(a.mvp * Float2(0, 0), Float2(-1, 1));
    // The matrices apply in the order quad, surface, screen: (1, 1) goes to (32, 16), then (64,
    // 32), then (1, -1).
    EXPECT_EQ(a.mvp * Float2(1, 1), Float2(1, -1));
    (void)f.show();
    // The hold that remains is the fixture's own, taken when surface() made the texture. It has to
    // be counted after show, because the node's hold ends with the encoding.
    EXPECT_EQ(f.captures(f.surfaceHandle.id()), 1u) << "the composite gives its hold back";
}

// Each case compares the complete node list, so an extra node, a missing release or a changed
// order fails it.
TEST(BrushSurfaceDisplay, WhatEachStrokeAddsToTheDisplayGroup) {
    // The stamp of three predicted marks reads the grain and the atlas, so both releases come
    // after the draw.
    const Lines predictedStamp{"brush 3 on atlas", "release grain", "release atlas"};
    struct Case {
        const char* label;
        // Takes the fixture as an argument because each case builds its brush in a fresh one.
        std::function<std::shared_ptr<Brush>(DisplayFixture&)> make;
        std::function<void(Brush&)> during;  // after the stamps
        Lines expected;
        bool erase = false;
    };
    // The same stamp lines stand four spaces deep inside a pair's group, but two deep when they go
    // straight into the outer group.
    auto indented = [](const Lines& lines, const std::string& by) {
        Lines out;
        for (const std::string& l : lines) out.push_back(by + l);
        return out;
    };
    const Case cases[] = {
        {"a dry stroke: the surface, then the stroke texture",
         [](DisplayFixture& f) { return f.brush(plainSettings()); }, [](Brush&) {},
         {"group normal", "  composite surface normal", "  composite stroke normal"}},
        {"predicted marks over the stroke texture, in a group of the pair",
         [](DisplayFixture& f) { return f.brush(plainSettings()); },
         [](Brush& b) { predict(*b.primaryBrush(), 3, {20, 8}, {2, 0}); },
         [&] {
             // The predicted marks join the stroke texture in an inner group, so the two are
             // combined before the pair meets the surface.
             Lines l{"group normal", "  composite surface normal", "  group normal", "    composite stroke normal",
                     "    release stroke"};
             for (const std::string& s : indented(predictedStamp, "    ")) l.push_back(s);
             return l;
         }()},
        {"drawing behind shows the surface last",
         [](DisplayFixture& f) {
             BrushSettings s = plainSettings();
             // Order alone puts the stroke behind: both composites keep the normal blend mode.
             s.drawBehind = true;
             return f.brush(s);
         },
         [](Brush&) {}, {"group normal", "  composite stroke normal", "  composite surface normal"}},
        {"erasing with a draw-behind brush shows it first",
         [](DisplayFixture& f) {
             BrushSettings s = plainSettings();
             // Erasing takes away from what the group already holds, so the surface has to come
             // first even though the brush draws behind.
             s.drawBehind = true;
             return f.brush(s);
         },
         [](Brush&) {}, {"group normal", "  composite surface normal", "  composite stroke erase"}, true},
        {"a dual brush: the secondary normal, then the primary in the secondary's blend mode",
         [](DisplayFixture& f) {
             BrushSettings dual = plainSettings();
             dual.shapeTexture = OTHER_SHAPE_ID;
             dual.grainTexture = GUID(Brush::FALLBACK_GRAIN_TEXTURE);
             // With two different modes a swap would show: the primary's multiply goes on the
             // pair's group, and the secondary's screen on the primary's stroke inside it.
             dual.blendMode = BlendMode::screen;
             BrushSettings s = plainSettings();
             s.blendMode = BlendMode::multiply;
             return f.brush(s, dual);
         },
         [](Brush&) {},
         {"group normal", "  composite surface normal", "  group multiply", "    composite stroke2 normal",
          "    composite stroke screen"}},
        {"a wet stroke shows its predicted marks straight over the surface",
         [](DisplayFixture& f) {
             BrushSettings s = plainSettings();
             // In a wet stroke no composite of the stroke texture is expected, so there is nothing
             // to group the predicted marks with and they sit in the outer group.
             s.wetness = 0.5f;
             return f.brush(s);
         },
         [](Brush& b) { predict(*b.primaryBrush(), 3, {20, 8}, {2, 0}); },
         [&] {
             Lines l{"group normal", "  composite surface normal"};
             for (const std::string& s : indented(predictedStamp, "  ")) l.push_back(s);
             return l;
         }()},
        {"a wet stroke without predicted marks shows the surface alone",
         [](DisplayFixture& f) {
             BrushSettings s = plainSettings();
             // With neither a stroke texture nor predicted marks to add, the outer group
             // disappears too.
             s.wetness = 0.5f;
             return f.brush(s);
         },
         [](Brush&) {}, {"composite surface normal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DisplayFixture f;
        auto brush = c.make(f);
        BrushStrokeSetup setup;
        setup.erase = c.erase;
        brush->beginStroke(f.surfaceHandle, setup);
        // Marks at x = 4, 7 and 10, each 6 wide.
        placeMarks(*brush->primaryBrush(), 3, {4, 8}, {3, 0}, 6);
        // A wet pair would get marks in its primary alone. The one dual case here is dry, so its
        // secondary gets them too.
        if (brush->contexts().secondaryBrush() && !brush->primaryBrush()->stroke->wetMixed)
            placeMarks(*brush->contexts().secondaryBrush(), 3, {4, 8}, {3, 0}, 6);
        f.stamp(*brush);
        // Runs after the stamp, so the marks it predicts can reach the list only as predicted
        // ones.
        c.during(*brush);
        // The outer group reads "group normal" because display's default blend mode is passed on
        // to it.
        EXPECT_EQ(f.display(*brush), c.expected);
        (void)f.show();
        f.end(*brush);
    }
}

// Both cases use strength 0.5. The pixel brush must show each pair at 0.5, while the filling shape
// brush must ignore the strength and show at 1.
TEST(BrushSurfaceDisplay, PairOpacityAndSymmetryPairs) {
    struct Case {
        const char* label;
        BrushMode mode;
        bool autoFill;
        float opacity;
    };
    const Case cases[] = {
        {"strength between the relative opacities", BrushMode::pixel, false, 0.5f},
        {"a filling shape brush shows whole", BrushMode::vectorShape, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DisplayFixture f;
        auto brush = f.brush(relativeOpacitySettings(c.mode, c.autoFill));
        BrushStrokeSetup setup;
        setup.strength = 0.5f;
        setup.guideState = symmetryGuide(SymmetryDrawingGuideMode::quadrant, {32, 16});
        brush->beginStroke(f.surfaceHandle, setup);
        // This covers the symmetry copies as well, so every pair has marks at x = 4 and 7 to show.
        for (const auto& context : brush->contexts().brushes()) placeMarks(*context, 2, {4, 8}, {3, 0}, 6);
        f.stamp(*brush);
        (void)f.display(*brush);
        // Refers into the queue's nodes, so it is valid until show clears them; the checks on the
        // children have to come before that.
        const auto& display = f.queue.nodes[0].as<CompositeGroupNode>();
        ASSERT_EQ(display.children.size(), 5u) << "the surface, then the main pair and three copies in order";
        std::vector<GUID> shown;
        // Child 0 is the surface, so the pairs start at 1.
        for (size_t i = 1; i < display.children.size(); ++i) {
            const CompositeNode& composite = display.children[i].as<CompositeNode>();
            EXPECT_FLOAT_EQ(composite.opacity, c.opacity);
            EXPECT_EQ(composite.blendMode, BlendMode::normal);
            shown.push_back(composite.texture.textureHandle()->id());
        }
        EXPECT_EQ(shown[0], brush->primaryBrush()->strokeTexture->id());
        // The copies keep the order of symmetryBrushes, moved up by one place for the main pair.
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(shown[k + 1], brush->contexts().symmetryBrushes()[k].primary->strokeTexture->id());
        (void)f.show();
        f.end(*brush);
    }
}

// Marks are kept in surface pixels while the display draws on the screen. The marks' projection
// therefore goes from surface to clip space, and the grain and mask lookups go from the screen
// back to the surface.
TEST(BrushSurfaceDisplay, PerStrokeGrainAndThePredictedStampWorkInScreenSpace) {
    DisplayFixture f;
    BrushSettings s = plainSettings();
    // Grain of this kind is applied by the pair's group to the stroke as a whole, so the group
    // node has to carry the texture and its uniforms.
    s.grainRenderingMode = GrainRenderingMode::perStroke;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.maskTexture = f.surface({32, 16});
    brush->beginStroke(f.surfaceHandle, setup);
    placeMarks(*brush->primaryBrush(), 2, {4, 8}, {3, 0}, 6);
    f.stamp(*brush);
    predict(*brush->primaryBrush(), 2, {20, 8}, {2, 0});
    const Lines lines = f.display(*brush);
    // Two spaces deep: the release stands beside the pair's group inside the outer one, after the
    // group that reads the grain.
    EXPECT_EQ(lines.back(), "  release grain") << "the group's grain is held for it";
    // Index 0 is the outer display group, index 1 the pair's.
    const auto& pair = *brushNodesOf<CompositeGroupNode>(f.queue.nodes)[1];
    // These two stop the test before the dereferences below.
    ASSERT_TRUE(pair.grainTexture);
    ASSERT_TRUE(pair.grainUniforms);
    EXPECT_EQ(*pair.grainTexture, brush->primaryBrush()->grainTexture);
    const auto& predicted = *brushNodesOf<BrushNode>(f.queue.nodes)[0];
    // The first predicted mark, at (20, 8) on the surface, goes to (40, 16) on the screen and
    // (0.25, 0) in clip space.
    EXPECT_EQ(predicted.projection, f.projection * f.surfaceToScreen);
    // Screen pixels into surface pixels, for the grain and the mask.
    const AffineTransform half{0.5f, 0, 0, 0.5f, 0, 0};
    // The inverse of the doubling: screen pixel (40, 16) looks up the mask at (20, 8).
    EXPECT_EQ(predicted.maskTransform, half);
    const auto matrix = shaderMatrix(half);
    EXPECT_EQ(pair.grainUniforms->screenToSurface.columns[0].x, matrix.columns[0].x);
    EXPECT_EQ(pair.grainUniforms->screenToSurface.columns[1].y, matrix.columns[1].y);
    (void)f.show();

    // A view that squashes the surface flat has no inverse: it stands in for its own.
    f.surfaceToScreen = {0, 0, 0, 0, 3, 3};
    (void)f.display(*brush);
    const auto& squashed = *brushNodesOf<BrushNode>(f.queue.nodes)[0];
    // Every point goes to (3, 3), a determinant of 0.
    EXPECT_EQ(squashed.maskTransform, f.surfaceToScreen);
    (void)f.show();
    f.end(*brush);
}

TEST(BrushSurfaceDisplay, TheCursorOutlinesTheNewestMark) {
    DisplayFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    setup.showCursor = true;
    brush->beginStroke(f.surfaceHandle, setup);
    // Used through both strokes below, so the test counts on the brush keeping this context from
    // one stroke to the next.
    SingleBrushContext& primary = *brush->primaryBrush();

    // No mark yet: no outline, and the predicted area stays as it was.
    Lines lines = f.display(*brush);
    // Lines are compared whole, and a nested node would be indented, so this counts outlines at
    // the top level.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "outline shape"), 0);
    EXPECT_EQ(primary.lastPredictedStrokeArea, Rect::zero);
    (void)f.show();

    // A mark of 10 × 4 turned a quarter turn, with a square shape: the outline covers 10 × 4
    // turned about the mark's centre.
    placeMarks(primary, 1, {16, 8}, {0, 0});
    primary.stroke->marks.back().size = {10, 4};
    primary.stroke->marks.back().rotation = Brush::PI / 2;
    f.stamp(*brush);
    // With both matrices at identity, the outline's mvp gives surface pixels directly, which the
    // numbers below rely on.
    f.projection = AffineTransform::identity;
    f.surfaceToScreen = AffineTransform::identity;
    lines = f.display(*brush);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "outline shape");
    EXPECT_EQ(lines.back(), "release shape");
    const auto& outline = *brushNodesOf<BrushCursorOutlineNode>(f.queue.nodes)[0];
    EXPECT_EQ(outline.opacity, 1);
    const Float2 alongWidth = outline.mvp * Float2(0.5f, 0);   // half the width along the turned x axis
    const Float2 alongHeight = outline.mvp * Float2(0, 0.5f);  // half the height along the turned y axis
    // Half the width is 5. The quarter turn takes (5, 0) to (0, 5), and adding the centre (16, 8)
    // gives (16, 13).
    EXPECT_NEAR(alongWidth.x, 16, 1e-4);
    EXPECT_NEAR(alongWidth.y, 13, 1e-4);
    // Half the height is 2. The quarter turn takes (0, 2) to (-2, 0), which lands on (14, 8).
    EXPECT_NEAR(alongHeight.x, 14, 1e-4);
    EXPECT_NEAR(alongHeight.y, 8, 1e-4);
    // The area the cursor covers, 1.1 times the mark, is redrawn with the next input.
    EXPECT_EQ(primary.lastPredictedStrokeArea, Rect(Float2(16, 8) - Float2(10, 4) * 0.55f, Float2(10, 4) * 1.1f));

    // The newest predicted mark wins over the stroke's last one.
    predict(primary, 2, {24, 10}, {2, 0});
    (void)f.display(*brush);
    // The origin is the outline's centre, and the second predicted mark stands at 24 + 2 = 26.
    EXPECT_EQ(brushNodesOf<BrushCursorOutlineNode>(f.queue.nodes)[0]->mvp * Float2(0, 0), Float2(26, 10));
    (void)f.show();

    // Without showCursor, or for a vector stroke, no outline.
    f.end(*brush);
    setup.showCursor = false;
    brush->beginStroke(f.surfaceHandle, setup);
    placeMarks(primary, 1, {16, 8}, {0, 0});
    f.stamp(*brush);
    // There is a predicted mark to outline, so its absence below comes from showCursor alone.
    predict(primary, 2, {24, 10}, {2, 0});
    lines = f.display(*brush);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "outline shape"), 0);
    (void)f.show();
    f.end(*brush);
}

TEST(BrushSurfaceDisplay, ThePictureOnScreenAndInTheSurface) {
    struct Case {
        const char* label;
        bool drawBehind;
        Bgra8 onLineOverRed;  // where the stroke crosses the surface's red
    };
    const Case cases[] = {
        {"the stroke over the surface", false, OPAQUE_BLACK},
        {"the stroke behind it", true, OPAQUE_RED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DisplayFixture f;
        // Columns 0 to 7 are red and the rest empty, so the stroke from x = 4 to 16 crosses both
        // kinds of ground.
        fillTexture(*f.texture(f.surfaceHandle.id()), [](int64_t x, int64_t) { return x < 8 ? OPAQUE_RED : TRANSPARENT; });
        BrushSettings s = plainSettings();
        s.drawBehind = c.drawBehind;
        auto brush = f.brush(s);
        BrushStrokeSetup setup;
        brush->beginStroke(f.surfaceHandle, setup);
        placeMarks(*brush->primaryBrush(), 5, {4, 8}, {3, 0}, 6);  // x = 4 to 16
        f.stamp(*brush);
        predict(*brush->primaryBrush(), 3, {22, 8}, {2, 0});        // x = 22 to 26, never stamped
        (void)f.display(*brush);
        const Pixels screen = f.show();
        // Screen pixels are twice the surface's.
        for (size_t ch = 0; ch < 4; ++ch) {
            // Surface pixel (5, 8) is red and lies under the first mark, which spans x = 1 to 7,
            // so here the drawing order decides the colour.
            EXPECT_NEAR(screen.at(2 * 5, 2 * 8)[ch], c.onLineOverRed[ch], 2);
            // Surface pixel (13, 8) had nothing on it, so the stroke shows black in either order.
            EXPECT_NEAR(screen.at(2 * 13, 2 * 8)[ch], OPAQUE_BLACK[ch], 2);
            // Covered by predicted marks alone, which shows that they reach the screen.
            EXPECT_NEAR(screen.at(2 * 24, 2 * 8)[ch], OPAQUE_BLACK[ch], 2);
        }
        // Row 1 lies above the stroke, which spans y = 5 to 11, so the red must come through
        // exactly.
        EXPECT_EQ(screen.at(2 * 2, 2 * 1), OPAQUE_RED);
        EXPECT_EQ(screen.at(2 * 30, 2 * 14), TRANSPARENT);

        // The commit keeps the stroke and leaves the prediction out.
        f.end(*brush);
        const Pixels surface(*f.texture(f.surfaceHandle.id()));
        for (size_t ch = 0; ch < 4; ++ch) EXPECT_NEAR(surface.at(13, 8)[ch], OPAQUE_BLACK[ch], 2);
        // The predicted marks were on the screen at this spot, but ending the stroke must not
        // write them to the surface.
        EXPECT_EQ(surface.at(24, 8), TRANSPARENT);
    }
}

// The nodes with the groups' clip bounds taken out: every group drawn over the whole screen.
int64_t dropClipBounds(std::vector<AnyRenderNode>& nodes) {
    // Returns how many bounds were removed, nested groups included, so a caller can tell whether
    // there were any. The nodes are changed in place.
    int64_t dropped = 0;
    for (AnyRenderNode& node : nodes) {
        if (node.type() != RenderNodeType::compositeGroup) continue;
        CompositeGroupNode& group = node.mutableAs<CompositeGroupNode>();
        // Counted before the reset, which would make it 0.
        dropped += group.clipBounds.has_value();
        group.clipBounds.reset();
        dropped += dropClipBounds(group.children);
    }
    return dropped;
}

// Draws each state of a stroke twice, with the groups' bounds as recorded and with the bounds
// removed, and demands identical pixels. Bounds that cut off part of a stroke or its blending
// would show as a difference.
TEST(BrushSurfaceDisplay, StrokesDrawnOnlyWhereTheyAreShowTheSameAsDrawnOverTheWholeScreen) {
    struct Case {
        const char* label;
        // Adjusts the settings before the brush is made from them. Filling in the optional turns
        // the brush into a dual one.
        std::function<void(BrushSettings& primary, std::optional<BrushSettings>& dual, BrushStrokeSetup&)> set;
        AffineTransform surfaceToScreen;
        BlendMode displayBlend = BlendMode::normal;
    };
    // The surface lands past the screen's first 128 pixels, so bounds start at other tile edges.
    const AffineTransform twice{2, 0, 0, 2, 150, 0};
    // The rightmost matrix applies first: scale by 1.7, turn by 0.4 radians, then move. The
    // surface's corner (0, 0) lands on (170, -6), just above the top of the screen.
    const AffineTransform turned = AffineTransform(1, 0, 0, 1, 170, -6) * AffineTransform::forRotation(0.4f, {0, 0}) *
                                   AffineTransform(1.7f, 0, 0, 1.7f, 0, 0);
    const auto withDual = [](BlendMode mode) {
        // The mode is captured by value, because the returned function outlives the call that made
        // it.
        return [mode](BrushSettings&, std::optional<BrushSettings>& dual, BrushStrokeSetup&) {
            dual = plainSettings();
            dual->shapeTexture = OTHER_SHAPE_ID;
            dual->blendMode = mode;
            dual->scatter = 1;  // its marks stray from the primary's
        };
    };
    const Case cases[] = {
        {"a plain stroke", [](BrushSettings&, std::optional<BrushSettings>&, BrushStrokeSetup&) {}, twice},
        {"a dual brush, multiplied", withDual(BlendMode::multiply), twice},
        {"a dual brush under a turned and scaled view", withDual(BlendMode::screen), turned, BlendMode::multiply},
        {"four-way symmetry with a dual brush",
         [&](BrushSettings& p, std::optional<BrushSettings>& d, BrushStrokeSetup& b) {
             // Calls the dual's setter first and then adds the guide, so this case combines both.
             withDual(BlendMode::multiply)(p, d, b);
             b.guideState = symmetryGuide(SymmetryDrawingGuideMode::quadrant, {48, 32});
         },
         turned},
        {"octagonal symmetry, screen blend, half strength",
         [](BrushSettings& p, std::optional<BrushSettings>&, BrushStrokeSetup& b) {
             p.blendMode = BlendMode::screen;
             p.minRelativeOpacity = 0.2f;
             b.strength = 0.5f;
             b.guideState = symmetryGuide(SymmetryDrawingGuideMode::octagon, {48, 32});
         },
         twice},
        {"linear blending, per-stroke grain, a mask",
         [](BrushSettings& p, std::optional<BrushSettings>& d, BrushStrokeSetup&) {
             p.linearBlend = true;
             // The case's mask is not made here, since this function has no fixture to make
             // textures with; the loop below adds one when it sees this grain mode.
             p.grainRenderingMode = GrainRenderingMode::perStroke;
             d = plainSettings();
             d->blendMode = BlendMode::overlay;
         },
         twice},
        {"drawing behind", [](BrushSettings& p, std::optional<BrushSettings>&, BrushStrokeSetup&) { p.drawBehind = true; }, turned},
        {"erasing", [](BrushSettings&, std::optional<BrushSettings>&, BrushStrokeSetup& b) { b.erase = true; }, twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DisplayFixture f;
        f.surfaceHandle = f.surface({48, 32});
        f.screenHandle = f.surface({320, 64});
        f.quadToSurface = {48, 0, 0, 32, 0, 0};
        // The doubling view puts the 48 × 32 surface at x = 150 to 246 and y = 0 to 64, inside the
        // 320 × 64 screen.
        f.surfaceToScreen = c.surfaceToScreen;
        f.projection = {2.0f / 320, 0, 0, -2.0f / 64, -1, 1};
        // The fixed seed repeats the same values on every run. This one generator feeds the
        // surface, then the mask if there is one, then the pencil's path.
        std::mt19937 random(11);
        const auto seeded = [&random](int64_t, int64_t) {
            // Alpha is at least as large as the largest colour value, as premultiplied colour
            // requires: v = 200 with a second draw of 90 gives alpha 200 and the pixel {100, 200,
            // 66, 200}.
            const auto v = uint8_t(random() % 256), a = uint8_t(std::max<uint32_t>(v, random() % 256));
            return Bgra8{uint8_t(v / 2), v, uint8_t(v / 3), a};  // premultiplied
        };
        fillTexture(*f.texture(f.surfaceHandle.id()), seeded);
        BrushSettings primary = plainSettings();
        primary.antiAliasing = true;
        std::optional<BrushSettings> dual;
        BrushStrokeSetup setup;
        // Has to run before the brush is made, and after the defaults above so that a case can
        // override them.
        c.set(primary, dual, setup);
        auto brush = f.brush(primary, dual);
        setup.size = 5;
        setup.generateRealTimeRenderData = true;
        if (primary.grainRenderingMode == GrainRenderingMode::perStroke) setup.maskTexture = f.surface({48, 32});
        if (setup.maskTexture) fillTexture(*f.texture(setup.maskTexture->id()), seeded);

        brush->beginStroke(f.surfaceHandle, setup);
        std::uniform_real_distribution<float> step(-3, 3);
        Float2 at{8, 8};
        double t = 0;
        int64_t bounded = 0;
        for (int event = 0; event < 6; ++event) {
            std::vector<PencilInput> inputs;
            for (int i = 0; i < 4; ++i) {
                // Each sample moves x by -1.5 to 4.5, so the path drifts to the right. The clamps
                // keep it inside the surface's top left quarter.
                at = Float2(std::clamp(at.x + step(random) + 1.5f, 2.0f, 22.0f), std::clamp(at.y + step(random), 2.0f, 14.0f));
                // The force stays between 0.125 and 0.875, and the time keeps rising across
                // events.
                inputs.push_back(pencilAt(at, t += 1.0 / 240, 0.5f + step(random) / 8));
            }
            // The predicted samples are not clamped and do not advance t, so the next event's real
            // samples start again from the last real one.
            const std::vector<PencilInput> predicted{pencilAt(at + Float2(4, 1), t + 0.01), pencilAt(at + Float2(7, -2), t + 0.02)};
            (void)brush->addInputs(setOf(inputs, predicted));
            f.stamp(*brush);
            // Each picture over a seeded screen: bounded as recorded, and with every group unbounded.
            std::array<std::optional<Pixels>, 2> pictures;
            // The nodes are recorded afresh for each way, since running a frame gives back the
            // holds its nodes carry.
            for (size_t way = 0; way < 2; ++way) {
                f.queue.nodes.clear();
                brush->strokeDisplay().renderBrushSurfaceForDisplay(f.queue, f.surfaceHandle, f.quadToSurface, f.surfaceToScreen,
                                                    f.projection, 0.9f, c.displayBlend, TextureFilteringMode::linear);
                if (way == 1) bounded += dropClipBounds(f.queue.nodes);
                // Seeded anew for each way, so both pictures start from the same backdrop and a
                // difference can come only from the bounds.
                std::mt19937 screenRandom(5);
                fillTexture(*f.texture(f.screenHandle.id()), [&](int64_t, int64_t) {
                    const auto v = uint8_t(screenRandom() % 256);
                    return Bgra8{v, uint8_t(255 - v), uint8_t(v / 2), 255};
                });
                RenderQueue frame;
                frame.push(BeginDisplaySegmentNode(
                    std::make_shared<RenderTarget>(f.texture(f.screenHandle.id()), gpu::LoadAction::load)));
                frame.push(std::span<const AnyRenderNode>(f.queue.nodes));
                frame.push(EndDisplaySegmentNode());
                // Keeps these nodes out of the next event's stamp, which runs the same queue.
                f.queue.nodes.clear();
                f.run(frame, f.screenHandle);
                // Read out now, because the next way fills the same screen texture again.
                pictures[way].emplace(*f.texture(f.screenHandle.id()));
            }
            EXPECT_EQ(pictures[0]->differences(*pictures[1]), 0) << event;
        }
        // Without this the comparison would prove nothing for a stroke whose groups had no bounds
        // to remove.
        EXPECT_GT(bounded, 0) << "the groups were bounded";
        f.end(*brush);
    }
}

}  // namespace
}  // namespace pemlark::brush_test
