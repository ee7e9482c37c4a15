// The stroke commit: the nodes that composite each pair's stroke textures into the surface, the
// opacity and blend they carry, and the surface's pixels after the commit has run on the software
// GPU (opacity, erasing, drawing behind, the dual brush, auto fill and the per-stroke grain).
#include "tests/testkit/BrushTestSupport.hpp"

#include "engine/brush/BrushStrokeCommit.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "tests/testkit/BrushNodesTestSupport.hpp"
#include "tests/brush/BrushPixelsTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::brush_test {
namespace {

using Lines = std::vector<std::string>;

// A 64 × 32 surface and strokes whose marks are placed in the contexts by hand.
struct CommitFixture : BrushFixture {
    // The base class is constructed before its derived members, so its surface function can be
    // used in this initialiser.
    TextureHandle surfaceHandle = surface({64, 32});
    RenderQueue queue;

    [[nodiscard]] std::shared_ptr<Texture> surfaceTexture() const { return texture(surfaceHandle.id()); }

    // Begins the stroke, lets place put marks in, stamps them and runs the stamps.
    void stamp(Brush& brush, const std::function<void()>& place, const BrushStrokeSetup& setup = {}) {
        // The order matters: the marks go into the strokes that beginStroke has started, and they
        // must be there before renderBrushStroke turns them into nodes. The queue is then run at
        // once, so the commit later finds finished stroke textures.
        brush.beginStroke(surfaceHandle, setup);
        place();
        brush.strokeRenderer().renderBrushStroke(queue);
        run(queue, surfaceHandle);
    }
    // The commit alone, over the whole surface, as endStroke records it (with its hold on the
    // surface); what it records.
    Lines commit(Brush& brush, BlendMode blendMode) {
        // Drops the nodes of the stamping so that the description covers the commit alone.
        queue.nodes.clear();
        // The commit ends by releasing the surface, and this is the hold that the release gives
        // up.
        manager->capture(surfaceHandle);
        brush.strokeCommit().commitStroke(queue, surfaceTexture(), IntRect(0, 0, 64, 32), surfaceHandle, blendMode);
        // Replaces the texture handles with readable names, so that expected node lists can be
        // written as text. The secondary brush's textures get the suffix 2.
        TextureNames n;
        n.name(surfaceHandle, "surface");
        for (const auto& [context, suffix] :
             {std::pair{brush.primaryBrush(), ""}, std::pair{brush.contexts().secondaryBrush(), "2"}}) {
            // A brush without a dual has no secondary context.
            if (!context) continue;
            n.name(context->grainTexture, std::string("grain") + suffix);
            // After the commit the context no longer has its stroke texture, so the handle comes
            // from the map filled beforehand. A test that skipped rememberStrokeTextures gets no
            // name for it here.
            if (const auto found = strokeTextures.find(context.get()); found != strokeTextures.end())
                n.name(found->second, std::string("stroke") + suffix);
        }
        return describeBrushNodes(queue.nodes, n);
    }
    // Runs what the commit recorded and ends the stroke.
    void finish(Brush& brush) {
        // The commit's nodes run first, since they read the stroke textures, and only then are the
        // nodes that endStroke records added and run.
        run(queue, surfaceHandle);
        (void)brush.endStroke(queue);
        run(queue, surfaceHandle);
    }
    // To be called after stamp, when the textures exist, and before commit, which gives them back.
    void rememberStrokeTextures(const Brush& brush) {
        for (const auto& c : brush.contexts().brushes())
            if (c->strokeTexture) strokeTextures.insert_or_assign(c.get(), *c->strokeTexture);
    }
    // The pointer serves only as a key for finding the texture again and does not keep the context
    // alive.
    std::unordered_map<const SingleBrushContext*, TextureHandle> strokeTextures;
};

// The surface is loaded, not cleared, at the start, because a commit composites over what is
// already painted.
const Lines SEGMENT_START{"begin segment", "set surface load"};
const Lines SEGMENT_END{"release surface", "end segment"};

// Wraps the expected inner nodes, so that segment({"release stroke"}) gives five lines: the two
// that open the segment, the inner one and the two that close it.
Lines segment(const Lines& inner) {
    Lines out = SEGMENT_START;
    out.insert(out.end(), inner.begin(), inner.end());
    out.insert(out.end(), SEGMENT_END.begin(), SEGMENT_END.end());
    return out;
}

// Multiply differs from the primary's normal blend, which makes it visible in the node list where
// the dual brush's blend mode ends up: on the composite of the primary stroke, over the secondary
// drawn as normal.
BrushSettings commitDualSettings() {
    BrushSettings s = plainSettings();
    s.shapeTexture = OTHER_SHAPE_ID;
    s.grainTexture = GUID(Brush::FALLBACK_GRAIN_TEXTURE);
    s.blendMode = BlendMode::multiply;
    return s;
}

TEST(BrushStrokeCommit, NodesPerPair) {
    struct Case {
        const char* label;
        // Receives the setup by reference because a case may have to add to it before the stroke
        // begins, as the auto fill case does with its mask.
        std::function<std::shared_ptr<Brush>(CommitFixture&, BrushStrokeSetup&)> make;
        Lines expected;
    };
    const Case cases[] = {
        {"one brush", [](CommitFixture& f, BrushStrokeSetup&) { return f.brush(plainSettings()); },
         segment({"composite stroke normal", "release stroke"})},
        {"per-stroke grain holds the grain for the commit",
         [](CommitFixture& f, BrushStrokeSetup&) {
             // With the grain applied per stroke, the commit itself reads the grain texture, so
             // its release follows the stroke's in the expected nodes.
             BrushSettings s = plainSettings();
             s.grainRenderingMode = GrainRenderingMode::perStroke;
             return f.brush(s);
         },
         segment({"composite stroke normal", "release stroke", "release grain"})},
        {"a dual brush: the secondary, then the primary kept where it covers",
         [](CommitFixture& f, BrushStrokeSetup&) { return f.brush(plainSettings(), commitDualSettings()); },
         segment({"group normal", "  composite stroke2 normal", "  release stroke2", "  composite stroke multiply",
                  "  release stroke"})},
        {"a dual brush whose primary stroke is wet commits like one brush",
         [](CommitFixture& f, BrushStrokeSetup&) { return f.brush(plainSettings(), commitDualSettings()); },
         segment({"composite stroke normal", "release stroke"})},
        {"auto fill: the polygon under the stroke, masked by the brush's mask",
         [](CommitFixture& f, BrushStrokeSetup& setup) {
             // Here the release of the stroke stands after the group, while a dual brush releases
             // both of its strokes inside the group.
             BrushSettings s = plainSettings();
             s.autoFill = true;
             setup.maskTexture = f.surface({64, 32});
             return f.brush(s);
         },
         segment({"group normal", "  shape", "  composite stroke normal", "  alpha mask", "release stroke"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CommitFixture f;
        BrushStrokeSetup setup;
        auto brush = c.make(f, setup);
        // Each context gets four marks, at x = 10, 16, 22 and 28, so a secondary brush has a
        // stroke texture to commit as well.
        f.stamp(
            *brush, [&] { for (const auto& context : brush->contexts().brushes()) placeMarks(*context, 4, {10, 16}, {6, 0}); },
            setup);
        // Has to come before the commit, which clears the contexts' stroke textures.
        f.rememberStrokeTextures(*brush);
        // The case is picked by the word wet in its label, so rewording that label changes what is
        // tested. The flag is set after stamping, so only the commit sees it.
        if (std::string(c.label).find("wet") != std::string::npos) brush->primaryBrush()->stroke->wetMixed = true;
        EXPECT_EQ(f.commit(*brush, BlendMode::normal), c.expected);
        EXPECT_FALSE(brush->primaryBrush()->strokeTexture) << "the commit gives the stroke texture back";
        f.finish(*brush);
        // No hold may remain on a stroke texture, including the secondary's in the wet case, where
        // the commit composites the primary alone.
        for (const auto& [context, texture] : f.strokeTextures) EXPECT_EQ(f.captures(texture.id()), 0u);
    }
}

// Strength runs between the two relative opacities: 0.5 gives 0.2 + 0.5 × (0.8 − 0.2) = 0.5, and 1
// gives 0.8. A filling shape brush ignores this: at strength 0.1 it still commits at 1, not at
// 0.26.
TEST(BrushStrokeCommit, OpacityOfEachPair) {
    struct Case {
        const char* label;
        BrushMode mode;
        bool autoFill;
        float strength;
        float primaryOpacity, copyOpacity;
    };
    // minRelativeOpacity 0.2, maxRelativeOpacity 0.8, one mirror copy.
    const Case cases[] = {
        {"strength between the relative opacities", BrushMode::pixel, false, 0.5f, 0.5f, 0.5f},
        {"full strength reaches the maximum", BrushMode::pixel, false, 1, 0.8f, 0.8f},
        {"a filling shape brush commits whole whatever its strength", BrushMode::vectorShape, true, 0.1f, 1, 1},
        {"a shape brush's copies without fill commit nothing", BrushMode::vectorShape, false, 0.5f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CommitFixture f;
        auto brush = f.brush(relativeOpacitySettings(c.mode, c.autoFill));
        BrushStrokeSetup setup;
        setup.strength = c.strength;
        setup.guideState = symmetryGuide(SymmetryDrawingGuideMode::mirror, {64, 32});
        f.stamp(
            *brush, [&] { for (const auto& context : brush->contexts().brushes()) placeMarks(*context, 2, {10, 16}, {6, 0}); },
            setup);
        // The expected pair of opacities assumes exactly one copy, so the test stops here if the
        // mirror guide made another number.
        ASSERT_EQ(brush->contexts().symmetryBrushes().size(), 1u);
        (void)f.commit(*brush, BlendMode::normal);
        std::vector<float> opacities;
        // A pair is committed either as a plain composite or as a group, and both carry an
        // opacity, so both kinds are collected. The order of the nodes puts the primary first and
        // its copy second.
        for (const AnyRenderNode& node : f.queue.nodes) {
            if (const auto* composite = node.tryAs<CompositeNode>()) opacities.push_back(composite->opacity);
            if (const auto* group = node.tryAs<CompositeGroupNode>()) opacities.push_back(group->opacity);
        }
        ASSERT_EQ(opacities.size(), 2u);
        EXPECT_FLOAT_EQ(opacities[0], c.primaryOpacity);
        EXPECT_FLOAT_EQ(opacities[1], c.copyOpacity);
        f.finish(*brush);
    }
}

// A black stroke along y = 16 from x = 10 to 46, marks of side 10.
void blackLine(SingleBrushContext& context) { placeMarks(context, 13, {10, 16}, {3, 0}); }

TEST(BrushStrokeCommit, PixelsOfTheCommittedStroke) {
    struct Case {
        const char* label;
        std::function<void(BrushSettings&, BrushStrokeSetup&)> set;
        Bgra8 surfaceLeft, surfaceRight;  // the surface before, left and right of x = 32
        BlendMode commitBlend;
        Bgra8 onLineLeft, onLineRight;    // at (20, 16) and (40, 16) afterwards
    };
    // At half strength the alpha is 255 × 0.5, rounded to 128. Erasing takes both the setup's flag
    // and the erase blend. The last case has red on the left and nothing on the right, so one
    // stroke shows that drawing behind leaves painted pixels alone and fills empty ones.
    const Case cases[] = {
        {"a stroke at full opacity", [](BrushSettings&, BrushStrokeSetup&) {}, TRANSPARENT, TRANSPARENT, BlendMode::normal,
         OPAQUE_BLACK, OPAQUE_BLACK},
        {"half strength between 0 and 1 paints at half",
         [](BrushSettings& s, BrushStrokeSetup& b) {
             // With the minimum at 0, the strength of 0.5 leads directly to half opacity.
             s.minRelativeOpacity = 0;
             b.strength = 0.5f;
         },
         TRANSPARENT, TRANSPARENT, BlendMode::normal, Bgra8{0, 0, 0, 128}, Bgra8{0, 0, 0, 128}},
        {"erasing takes the surface away", [](BrushSettings&, BrushStrokeSetup& b) { b.erase = true; }, OPAQUE_RED, OPAQUE_RED,
         BlendMode::erase, TRANSPARENT, TRANSPARENT},
        {"drawing behind keeps what the surface holds", [](BrushSettings&, BrushStrokeSetup&) {}, OPAQUE_RED, TRANSPARENT,
         BlendMode::invertedNormal, OPAQUE_RED, OPAQUE_BLACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CommitFixture f;
        // The line runs from x = 10 to 46 and so crosses the boundary at 32, with one sample on
        // each half.
        fillTexture(*f.surfaceTexture(), [&](int64_t x, int64_t) { return x < 32 ? c.surfaceLeft : c.surfaceRight; });
        BrushSettings s = plainSettings();
        auto brush = f.brush(s);
        BrushStrokeSetup setup;
        c.set(s, setup);
        // The brush was made from the plain settings before the case changed them, so the case's
        // changes reach the stroke through this override.
        setup.settingsOverride = s;
        f.stamp(*brush, [&] { blackLine(*brush->primaryBrush()); }, setup);
        (void)f.commit(*brush, c.commitBlend);
        f.finish(*brush);
        const Pixels after(*f.surfaceTexture());
        for (const auto& [x, expected] : {std::pair{20, c.onLineLeft}, std::pair{40, c.onLineRight}}) {
            SCOPED_TRACE(x);
            // The tolerance of 2 in each channel allows for rounding in the stamping and
            // compositing.
            for (size_t ch = 0; ch < 4; ++ch) EXPECT_NEAR(after.at(x, 16)[ch], expected[ch], 2);
        }
        // Away from the line the surface is as it was.
        EXPECT_EQ(after.at(20, 2), c.surfaceLeft);
        EXPECT_EQ(after.at(40, 30), c.surfaceRight);
        // This point is on the line's own row but past its end: the last mark is centred at x = 46
        // and reaches 5 further, to 51.
        EXPECT_EQ(after.at(62, 16), c.surfaceRight);
    }
}

TEST(BrushStrokeCommit, TheDualBrushKeepsThePrimaryWhereTheSecondaryPainted) {
    CommitFixture f;
    auto brush = f.brush(plainSettings(), commitDualSettings());
    f.stamp(*brush, [&] {
        blackLine(*brush->primaryBrush());
        placeMarks(*brush->contexts().secondaryBrush(), 3, {12, 16}, {3, 0});  // x = 12 to 18 only
    });
    (void)f.commit(*brush, BlendMode::normal);
    f.finish(*brush);
    const Pixels after(*f.surfaceTexture());
    // The secondary's marks, 10 wide and centred from x = 12 to 18, cover about 7 to 23. So 14 is
    // under both brushes, and 40 is under the primary alone.
    EXPECT_GT(after.alpha(14, 16), 200);
    EXPECT_EQ(after.alpha(40, 16), 0) << "the primary alone leaves nothing";
}

TEST(BrushStrokeCommit, AutoFillPaintsThePolygonThroughTheMarks) {
    CommitFixture f;
    BrushSettings s = plainSettings();
    s.autoFill = true;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    // The stroke colour and the marks below are the same red, so the polygon and the marks cannot
    // be told apart by colour, only by position.
    setup.primaryColor = RGBColor(1, 0, 0);
    // A triangle (8, 4), (56, 4), (32, 28) traced by three small marks.
    f.stamp(*brush, [&] {
        for (const Float2 p : {Float2(8, 4), Float2(56, 4), Float2(32, 28)}) {
            BrushMark mark;
            mark.position = p;
            mark.size = {2, 2};
            mark.color = {1, 0, 0, 1};
            // The marks are added directly because placeMarks spaces them evenly along one
            // direction, which cannot trace a triangle.
            brush->primaryBrush()->stroke->marks.push_back(mark);
        }
    }, setup);
    (void)f.commit(*brush, BlendMode::normal);
    f.finish(*brush);
    const Pixels after(*f.surfaceTexture());
    // At y = 12 the triangle spans x = 16 to 48. The marks are only 2 wide and sit at the corners,
    // so the paint at (32, 12) can have come from the fill alone.
    EXPECT_EQ(after.at(32, 12), OPAQUE_RED) << "inside the triangle";
    EXPECT_EQ(after.at(4, 28), TRANSPARENT) << "outside it";
}

// The per-stroke grain of a commit, by pixels: grain columns black for x < 32 of every 64 and
// white beyond, at full depth. Contrast 0 leaves the grain as it is and the grain blend mode lays
// it over the paint as the stamps do.
TEST(BrushStrokeCommit, PerStrokeGrainByPixels) {
    struct Case {
        const char* label;
        float contrast;
        BlendMode grainBlend;
        uint8_t underBlack, underWhite;  // the stroke's alpha where the grain is black and white
    };
    // Under full paint, multiply and normal both give the grain value, so black leaves alpha 0 and
    // white 255. Difference gives 1 − 0 = 1 over black and 1 − 1 = 0 over white. At contrast −1
    // black and white both become mid grey, which leaves 128 on either side.
    const Case cases[] = {
        {"neutral contrast keeps the grain", 0, BlendMode::multiply, 0, 255},
        {"a normal grain blend is the grain itself", 0, BlendMode::normal, 0, 255},
        {"a difference blend turns it over", 0, BlendMode::difference, 255, 0},
        {"the lowest contrast flattens it to grey", -1, BlendMode::multiply, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CommitFixture f;
        // The left half of the 32-pixel grain is black. At scale 2 the surface column 20 reads
        // grain column 10, which is black, and column 40 reads column 20, which is white.
        fillTexture(*f.texture(GRAIN_ID), [](int64_t x, int64_t) { return x < 16 ? OPAQUE_BLACK : Bgra8{255, 255, 255, 255}; });
        BrushSettings s = plainSettings();
        s.grainRenderingMode = GrainRenderingMode::perStroke;
        s.grainBlendMode = c.grainBlend;
        s.grainContrast = c.contrast;
        s.grainScale = 2;  // the 32-pixel grain covers 64 surface pixels
        auto brush = f.brush(s);
        f.stamp(*brush, [&] { blackLine(*brush->primaryBrush()); });
        (void)f.commit(*brush, BlendMode::normal);
        f.finish(*brush);
        const Pixels after(*f.surfaceTexture());
        // The two samples lie on the line, one on each side of the grain's edge at x = 32, so a
        // difference between them comes from the grain and not from the marks.
        EXPECT_NEAR(after.alpha(20, 16), c.underBlack, 2);
        EXPECT_NEAR(after.alpha(40, 16), c.underWhite, 2);
    }
}

}  // namespace
}  // namespace pemlark::brush_test
