// Stroke rendering: the node groups each call records per context (atlas, clear, auto fill,
// wet-mix passes and stamps, in chunks for wet strokes), the values they carry, and where a
// call stops. Marks are placed straight into the strokes where a case needs exact counts.
#include "tests/testkit/BrushTestSupport.hpp"

#include "engine/brush/BrushStrokeRenderer.hpp"
#include "tests/testkit/BrushNodesTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::brush_test {
namespace {

using Lines = std::vector<std::string>;

// The lines of a group recorded between a save and a restore of the render target.
Lines restored(std::initializer_list<std::string> inner) {
    // The closing line restores the saved target with load, so what that target held before the
    // group is kept. Helpers below therefore pass in just the inner lines.
    Lines out{"get"};
    out.insert(out.end(), inner.begin(), inner.end());
    out.push_back("set saved load");
    return out;
}

// A part may also be a bare list such as {"release paint0"}, which stands for a line recorded
// outside a save and restore pair.
Lines joined(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The 128 by 96 surface size is relied on further down: the projection corners and the uv division
// in the wet test use these two numbers directly.
struct RenderingFixture : BrushFixture {
    TextureHandle surfaceHandle = surface({128, 96});

    // Names are read from the handles the contexts hold at this moment, so the map has to be built
    // after the call that creates or swaps textures. Built earlier, it would miss a new atlas or
    // name the paint pair in its old order. Symmetry copies are not named here.
    TextureNames names(const Brush& brush) const {
        TextureNames n;
        n.name(surfaceHandle, "surface");
        auto nameContext = [&](const SingleBrushContext& c, const std::string& suffix) {
            n.name(c.shapeTexture, "shape" + suffix);
            n.name(c.grainTexture, "grain" + suffix);
            n.name(c.shapeAtlasHandle, "atlas" + suffix);
            n.name(c.strokeTexture, "stroke" + suffix);
            // The paint names follow the position in the pair, not a fixed texture. After an odd
            // number of swaps, paint0 is the texture that was second before, and a test that needs
            // stable names has to set them again.
            if (c.colorTextures)
                for (size_t i = 0; i < c.colorTextures->size(); ++i) n.name((*c.colorTextures)[i], "paint" + std::to_string(i));
        };
        nameContext(*brush.primaryBrush(), "");
        if (brush.contexts().secondaryBrush()) nameContext(*brush.contexts().secondaryBrush(), "2");
        return n;
    }
    // Nodes left from an earlier call are dropped first, so the result describes one call alone.
    // Cases that compare stamps from several calls use the renderer directly and let the queue
    // grow.
    Lines render(Brush& brush, RenderQueue& queue) {
        queue.nodes.clear();
        brush.strokeRenderer().renderBrushStroke(queue);
        return describeBrushNodes(queue.nodes, names(brush));
    }
};

// A wetness above zero is what makes the stroke wet mixed; the first wet test asserts that flag
// before it relies on it.
BrushSettings wetSettings() {
    BrushSettings s = plainSettings();
    s.wetness = 0.5f;
    return s;
}

BrushSettings dualSettings() {
    BrushSettings s = plainSettings();
    s.shapeTexture = OTHER_SHAPE_ID;
    s.grainTexture = GUID(Brush::FALLBACK_GRAIN_TEXTURE);
    return s;
}

// Drawing the shape into a cleared atlas is expected in the first call that needs an atlas. Later
// calls and later strokes with the same look go without this group.
const Lines ATLAS_GROUP = restored({"set atlas clear", "atlas shape", "release shape", "release atlas"});

TEST(BrushStrokeRendering, ADryStrokeClearsItsTextureOnceAndStampsOnlyNewMarks) {
    RenderingFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    RenderQueue queue;

    brush->beginStroke(f.surfaceHandle, setup);
    EXPECT_EQ(f.render(*brush, queue), joined({ATLAS_GROUP, restored({"set stroke clear", "clear"})}))
        << "no marks yet: the fresh stroke texture is cleared by a group of its own";
    // The first call spent the pending clear, and there are neither marks to stamp nor an atlas to
    // lay out.
    EXPECT_TRUE(f.render(*brush, queue).empty()) << "then nothing is left to do";

    // From here the target is loaded, not cleared. A second clear would wipe the marks that
    // earlier calls of the same stroke had stamped.
    placeMarks(*brush->primaryBrush(), 3);
    EXPECT_EQ(f.render(*brush, queue), restored({"set stroke load", "brush 3 on atlas", "release stroke",
                                                  "release grain", "release atlas"}));
    placeMarks(*brush->primaryBrush(), 2);
    EXPECT_EQ(f.render(*brush, queue), restored({"set stroke load", "brush 2 on atlas", "release stroke",
                                                  "release grain", "release atlas"}));
    // This is the index of the last stamped mark, not a count: 3 marks and then 2 more end at
    // index 4. The next call would start at 5.
    EXPECT_EQ(brush->primaryBrush()->lastPathData.lastRenderedMarkIndex, 4);
    // The second stamp starts at mark 3, the first one not yet drawn. Dry stamps share no mark
    // with the stamp before them, unlike the wet chunks tested below.
    EXPECT_EQ(brushNodesOf<BrushNode>(queue.nodes)[0]->marks[0].position, Float2(26, 40));
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);

    // A new stroke with marks at its first call: the stamp itself clears the new texture.
    brush->beginStroke(f.surfaceHandle, setup);
    // No atlas group is expected either, because the atlas laid out for the previous stroke still
    // fits these unchanged settings.
    placeMarks(*brush->primaryBrush(), 4);
    EXPECT_EQ(f.render(*brush, queue), restored({"set stroke clear", "brush 4 on atlas", "release stroke",
                                                  "release grain", "release atlas"}));
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);
}

TEST(BrushStrokeRendering, TheStampCarriesTheBrushAndContextValues) {
    RenderingFixture f;
    BrushSettings s = plainSettings();
    s.antiAliasing = true;
    s.shapeInverted = true;
    s.grainInverted = true;
    s.grainRenderingMode = GrainRenderingMode::perStroke;
    s.grainBlendMode = BlendMode::overlay;
    s.grainScale = 2;
    s.grainContrast = 0.3f;
    s.grainDepth = 0.6f;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.strength = 0.4f;
    setup.alphaLock = true;
    setup.maskTexture = f.surface({128, 96});
    // Settings and setup are both complete before the stroke begins. The node checked below mixes
    // values from the two: shape and grain come from the settings; strength, alpha lock and mask
    // come from the setup.
    brush->beginStroke(f.surfaceHandle, setup);
    placeMarks(*brush->primaryBrush(), 2);
    RenderQueue queue;
    brush->strokeRenderer().renderBrushStroke(queue);
    const auto stamps = brushNodesOf<BrushNode>(queue.nodes);
    ASSERT_EQ(stamps.size(), 1u);
    const BrushNode& node = *stamps[0];
    EXPECT_TRUE(node.antialiased);
    EXPECT_TRUE(node.alphaLock);
    EXPECT_TRUE(node.invertShape);
    EXPECT_FALSE(node.wetMix);
    EXPECT_FLOAT_EQ(node.strength, 0.4f);
    EXPECT_EQ(node.grainRenderinMode, GrainRenderingMode::perStroke);
    EXPECT_EQ(node.grainBlendMode, BlendMode::overlay);
    // Inside the grain uniforms the inversion is a number, 0 or 1, while the shape's inversion is
    // a plain bool on the node.
    EXPECT_EQ(node.grainUniforms.invertGrain, 1);
    EXPECT_EQ(node.grainUniforms.grainScale, 2);
    EXPECT_FLOAT_EQ(node.grainUniforms.grainContrast, 0.3f);
    EXPECT_FLOAT_EQ(node.grainUniforms.depth, 0.6f);
    EXPECT_EQ(node.grainUniforms.grainSize.x, 32);  // the grain texture's side
    // The stamp takes two things from the atlas: its layout here, and its texture on the next
    // line. The node's shapeTexture is thus the atlas texture, not the brush's own shape texture
    // that was drawn into it.
    EXPECT_EQ(node.atlas, *brush->primaryBrush()->shapeAtlas);
    EXPECT_EQ(node.shapeTexture, *brush->primaryBrush()->shapeAtlasHandle);
    ASSERT_TRUE(node.maskTexture);
    EXPECT_EQ(node.maskTexture->textureHandle()->id(), setup.maskTexture->id());
    // The setup gives a mask but no transform for it, so the node's field stays empty. A dry
    // stroke has no picked-up paint, which leaves the colour texture empty too.
    EXPECT_FALSE(node.maskTransform);
    EXPECT_FALSE(node.colorTexture);
    // Surface pixels into clip space: the surface's corners land on the clip square's.
    EXPECT_EQ(node.projection * Float2(0, 0), Float2(-1, 1));
    // The y axis turns over on the way: pixel row 0 is at the top, at clip y 1, and row 96 lands
    // at 1 − 2 · 96 / 96 = −1.
    EXPECT_EQ(node.projection * Float2(128, 96), Float2(1, -1));
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);
}

TEST(BrushStrokeRendering, OptionalDataGoesOnlyWhenThereIsOnePerMark) {
    RenderingFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    brush->beginStroke(f.surfaceHandle, setup);
    BrushStroke& stroke = *brush->primaryBrush()->stroke;
    RenderQueue queue;
    placeMarks(*brush->primaryBrush(), 3);
    // Three entries for three marks: the counts match, so the stamp carries them all.
    stroke.optionalData.assign(3, BrushMarkOptionalData{0.5f, 1, 2});
    brush->strokeRenderer().renderBrushStroke(queue);
    placeMarks(*brush->primaryBrush(), 2);
    // The stroke now has 5 marks and 4 entries. The new stamp covers marks 3 and 4, and although
    // an entry for mark 3 exists, the data is left out for the whole stamp and not sent in part.
    stroke.optionalData.resize(4);  // one short
    brush->strokeRenderer().renderBrushStroke(queue);
    const auto stamps = brushNodesOf<BrushNode>(queue.nodes);
    ASSERT_EQ(stamps.size(), 2u);
    ASSERT_TRUE(stamps[0]->markOptionalData);
    EXPECT_EQ(stamps[0]->markOptionalData->size(), 3u);
    EXPECT_FALSE(stamps[1]->markOptionalData);
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);
}

TEST(BrushStrokeRendering, AVectorStrokeRecordsNothing) {
    RenderingFixture f;
    BrushSettings s = plainSettings();
    s.brushMode = BrushMode::vectorStroke;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    // The stroke gets no surface, and real inputs follow so that the call has a stroke to look at.
    // The result must be wholly empty, without even the atlas group that a dry stroke records
    // before its first mark.
    brush->beginStroke(std::nullopt, setup);
    (void)brush->addInputs(setOf(straightLine({10, 10}, {60, 10}, 12)));
    RenderQueue queue;
    EXPECT_TRUE(f.render(*brush, queue).empty());
}

TEST(BrushStrokeRendering, AWetStrokePicksUpPaintBeforeEachChunk) {
    RenderingFixture f;
    auto brush = f.brush(wetSettings());
    BrushStrokeSetup setup;
    setup.primaryColor = RGBColor(0.2f, 0.4f, 0.6f);
    brush->beginStroke(f.surfaceHandle, setup);
    SingleBrushContext& context = *brush->primaryBrush();
    ASSERT_TRUE(context.stroke->wetMixed);
    ASSERT_FALSE(context.stroke->realTimeRender);
    RenderQueue queue;

    // Ten marks in a stroke of ten: one chunk. The first pass of the stroke clears the paint,
    // picks up with wetness 0 and full smearing, and copies its paint into the second texture.
    placeMarks(context, 10);
    // The render helper is not used here, since the name map has to be corrected for the swapped
    // pair before the nodes are described.
    queue.nodes.clear();
    brush->strokeRenderer().renderBrushStroke(queue);
    ASSERT_TRUE(context.colorTextures);
    TextureNames names = f.names(*brush);
    // The pair swapped after the chunk: the first written is now the second.
    names.name((*context.colorTextures)[1], "paint0");
    names.name((*context.colorTextures)[0], "paint1");
    // The order matters. The pass writes paint0 while reading the surface and paint1; the blit
    // then fills paint1, whose old content may be discarded since it is overwritten; the stamp
    // comes last and goes straight onto the surface, not into a stroke texture.
    EXPECT_EQ(describeBrushNodes(queue.nodes, names),
              joined({ATLAS_GROUP, restored({"set paint0 clear", "wet mix surface paint1"}),
                      restored({"set paint1 dontCare", "blit paint0", "release paint1"}), {"release paint0"},
                      restored({"set surface load", "brush 10 on atlas", "release surface", "release grain",
                                "release atlas"})}));
    const auto firstMix = brushNodesOf<WetMixNode>(queue.nodes);
    ASSERT_EQ(firstMix.size(), 1u);
    // The settings ask for a wetness of 0.5, but the stroke's first pass ignores it, as there is
    // no earlier paint to mix with. The reservoir starts from the stroke's primary colour.
    EXPECT_EQ(firstMix[0]->wetness, 0);
    EXPECT_EQ(firstMix[0]->smearing, 1);
    EXPECT_EQ(firstMix[0]->reservoirColor, setup.primaryColor);
    EXPECT_EQ((*context.colorTextures)[0].size(), Int2(256, 256));

    // Ten more in a stroke of twenty: two chunks of marks 0…5 and 5…9, each after the pass for
    // its last mark, the pair swapping after each.
    placeMarks(context, 10);
    queue.nodes.clear();
    // Slot 0 is the texture the next pass writes, and slot 1 holds the paint before it. Keeping
    // this handle lets the checks follow one texture through both swaps.
    const TextureHandle before = (*context.colorTextures)[0];
    brush->strokeRenderer().renderBrushStroke(queue);
    names = f.names(*brush);
    names.name(before, "paintA");
    // The names A and B are tied to the textures themselves, so they stay right whichever slot
    // each one ends up in.
    names.name((*context.colorTextures)[1] == before ? (*context.colorTextures)[0] : (*context.colorTextures)[1],
               "paintB");
    auto chunk = [](const char* marks) {
        return restored({"set surface load", std::string("brush ") + marks + " on atlas", "release surface",
                         "release grain", "release atlas"});
    };
    // Ten new marks give stamps of 6 and 5 because both chunks include the mark where they meet:
    // 10 to 15, then 15 to 19. Both passes load their paint, as the clear and the copy belong to
    // the stroke's first pass.
    EXPECT_EQ(describeBrushNodes(queue.nodes, names),
              joined({restored({"set paintA load", "wet mix surface paintB"}), {"release paintA"}, chunk("6"),
                      restored({"set paintB load", "wet mix surface paintA"}), {"release paintB"}, chunk("5")}));
    EXPECT_EQ((*context.colorTextures)[0], before) << "two swaps";
    const auto stamps = brushNodesOf<BrushNode>(queue.nodes);
    ASSERT_EQ(stamps.size(), 2u);
    // The call starts at mark 10, the first one not yet stamped. The shared mark appears between
    // the chunks of one call, not between this call and the one before.
    EXPECT_EQ(stamps[0]->marks.front().position, context.stroke->marks[10].position);
    EXPECT_EQ(stamps[0]->marks.back().position, context.stroke->marks[15].position);
    EXPECT_EQ(stamps[1]->marks.front().position, context.stroke->marks[15].position);
    // Each stamp reads the paint just picked up and the paint before it.
    EXPECT_EQ(stamps[0]->nextColorTexture, before);
    // Texture A is written by the first pass, so it is the next colour of the first stamp. After
    // the swap it becomes the earlier colour of the second stamp.
    EXPECT_EQ(stamps[1]->colorTexture, before);
    const auto mixes = brushNodesOf<WetMixNode>(queue.nodes);
    ASSERT_EQ(mixes.size(), 2u);
    EXPECT_FLOAT_EQ(mixes[0]->wetness, 0.7f);
    EXPECT_EQ(mixes[0]->smearing, 0);
    // attack = t²(3 − 2t)·attack⁴ with t = clamp(load / 0.2): a full load keeps attack⁴.
    EXPECT_FLOAT_EQ(mixes[0]->attack, std::pow(0.6f, 4.0f));
    // The pass takes the surface under its mark (15, then 19) onto the colour texture's square.
    const auto uvOf = [](Float2 p) { return Float2(p.x / 128, p.y / 96); };
    for (const auto& [mix, mark] : {std::pair{mixes[0], 15}, std::pair{mixes[1], 19}}) {
        // The matrix takes surface uv, not pixels, so positions are divided by the surface size
        // first. The mark's own position must come out at the middle of the clip square.
        const Float2 centre = mix->mvp * uvOf(context.stroke->marks[size_t(mark)].position);
        EXPECT_NEAR(centre.x, 0, 1e-4);
        EXPECT_NEAR(centre.y, 0, 1e-4);
        // Five pixels up and left of the mark is the clip square's top left corner, so the pass
        // picks up a 10 by 10 pixel area centred on the mark.
        const Float2 corner = mix->mvp * uvOf(context.stroke->marks[size_t(mark)].position - Float2(5, 5));
        EXPECT_NEAR(corner.x, -1, 1e-4);
        EXPECT_NEAR(corner.y, 1, 1e-4);
    }
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);
}

TEST(BrushStrokeRendering, WetChunksFollowTheStrokeLengthUnlessRealTime) {
    struct Case {
        const char* label;
        bool realTime;
        // The chunk count follows the marks of the whole stroke, before plus added, not the new
        // ones alone: 30 + 10 gives four chunks for ten new marks, and 19 stays just under the
        // limit for two.
        size_t before, added;
        // The distance in x between neighbouring marks. At 200 most marks lie far outside the
        // surface, which does not change the count.
        float step;
        size_t stamps;
    };
    const Case cases[] = {
        {"a short stroke is one chunk", false, 0, 19, 2, 1},
        {"twenty marks make two", false, 10, 10, 2, 2},
        {"forty make four", false, 30, 10, 2, 4},
        {"wide steps count their spacing", false, 0, 16, 200, 3},  // C = 2 · spacing · 16
        {"real-time strokes stamp at once", true, 30, 10, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderingFixture f;
        auto brush = f.brush(wetSettings());
        BrushStrokeSetup setup;
        setup.generateRealTimeRenderData = c.realTime;
        brush->beginStroke(f.surfaceHandle, setup);
        SingleBrushContext& context = *brush->primaryBrush();
        RenderQueue queue;
        placeMarks(context, c.before, {0, 40}, {c.step, 0});
        brush->strokeRenderer().renderBrushStroke(queue);
        placeMarks(context, c.added, {0, 40}, {c.step, 0});
        // What the first call recorded is dropped, so the counts below belong to the second batch
        // of marks.
        queue.nodes.clear();
        brush->strokeRenderer().renderBrushStroke(queue);
        EXPECT_EQ(brushNodesOf<BrushNode>(queue.nodes).size(), c.stamps);
        // Each stamp has a pickup pass of its own, in real time as well.
        EXPECT_EQ(brushNodesOf<WetMixNode>(queue.nodes).size(), c.stamps);
        (void)brush->endStroke(queue);
        f.run(queue, f.surfaceHandle);
    }
}

TEST(BrushStrokeRendering, AWetPrimaryLeavesTheDualBrushOut) {
    RenderingFixture f;
    auto brush = f.brush(wetSettings(), dualSettings());
    BrushStrokeSetup setup;
    setup.generateRealTimeRenderData = true;
    brush->beginStroke(f.surfaceHandle, setup);
    (void)brush->addInputs(setOf(straightLine({10, 30}, {80, 30}, 12)));
    ASSERT_FALSE(brush->primaryBrush()->stroke->marks.empty());
    // The second brush's context exists, but inputs leave its stroke without marks while the
    // primary is wet. The checks below show that its atlas is not laid out either, so the one
    // stamp is the primary's.
    EXPECT_TRUE(brush->contexts().secondaryBrush()->stroke->marks.empty());
    RenderQueue queue;
    const Lines lines = f.render(*brush, queue);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "atlas shape2"), 0);
    EXPECT_EQ(brushNodesOf<BrushNode>(queue.nodes).size(), 1u);
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);
}

TEST(BrushStrokeRendering, AContextWithoutItsTargetEndsTheCall) {
    RenderingFixture f;
    auto brush = f.brush(plainSettings(), dualSettings());
    BrushStrokeSetup setup;
    brush->beginStroke(f.surfaceHandle, setup);
    SingleBrushContext& primary = *brush->primaryBrush();
    SingleBrushContext& secondary = *brush->contexts().secondaryBrush();
    placeMarks(primary, 3);
    placeMarks(secondary, 3);
    // The texture goes back to the manager before the handle is dropped, since resetting the
    // handle would lose the means to release it.
    f.manager->release(*primary.strokeTexture);
    primary.strokeTexture.reset();
    RenderQueue queue;
    EXPECT_EQ(f.render(*brush, queue), ATLAS_GROUP) << "the secondary is not visited";
    // The primary's clear flag is spent although there was no texture to clear. The secondary's
    // flag is still set, which shows that the loop ended before reaching it.
    EXPECT_FALSE(primary.strokeTextureNeedsClear);
    EXPECT_TRUE(secondary.strokeTextureNeedsClear);
    // The value −1 means that no mark has been stamped yet. Because the index does not move when
    // the target is missing, a later call would still see all three marks as new.
    EXPECT_EQ(primary.lastPathData.lastRenderedMarkIndex, -1) << "the marks wait";

    // A wet stroke without a surface waits the same way.
    auto wet = f.brush(wetSettings());
    // A wet stroke stamps onto the surface itself, so beginning without one leaves it with no
    // target.
    wet->beginStroke(std::nullopt, {});
    placeMarks(*wet->primaryBrush(), 3);
    f.run(queue, f.surfaceHandle);
    wet->strokeRenderer().renderBrushStroke(queue);
    EXPECT_TRUE(brushNodesOf<BrushNode>(queue.nodes).empty());
    EXPECT_EQ(wet->primaryBrush()->lastPathData.lastRenderedMarkIndex, -1);
    f.run(queue, f.surfaceHandle);
    (void)brush->endStroke(queue);
    (void)wet->endStroke(queue);
    f.run(queue, f.surfaceHandle);
}

TEST(BrushStrokeRendering, ShapeAssistFillsTheStrokeOfThreeOrMoreMarks) {
    struct Case {
        const char* label;
        bool autoFill;
        size_t marks;
        bool filled;
    };
    const Case cases[] = {
        {"three marks", true, 3, true},
        {"two marks", true, 2, false},
        {"no auto fill", false, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderingFixture f;
        BrushSettings s = plainSettings();
        s.autoFill = c.autoFill;
        auto brush = f.brush(s);
        BrushStrokeSetup setup;
        brush->beginStroke(f.surfaceHandle, setup);
        RenderQueue queue;
        // This call uses up the clear of the fresh stroke texture, so a clear expected later in
        // the test has to come from shape assist.
        brush->strokeRenderer().renderBrushStroke(queue);
        (void)brush->addInputsAndRender(setOf(straightLine({10, 10}, {60, 40}, 6)), std::nullopt, setup);
        ASSERT_TRUE(brush->duringShapeAssist());
        BrushStroke& stroke = *brush->primaryBrush()->stroke;
        // The marks that shape assist made are replaced to get an exact count. The stamp is then
        // expected to cover all of them, not just those after an earlier index.
        stroke.marks.clear();
        placeMarks(*brush->primaryBrush(), c.marks);
        // In shape assist the stroke is drawn again from nothing, so the first group to touch the
        // texture clears it. With a fill, that is the fill's group, and the stamp must load, or it
        // would erase the fill beneath it.
        const Lines stamp = restored({std::string("set stroke ") + (c.filled ? "load" : "clear"),
                                      "brush " + std::to_string(c.marks) + " on atlas", "release stroke",
                                      "release grain", "release atlas"});
        const Lines expected = c.filled ? joined({restored({"set stroke clear", "shape", "release stroke"}), stamp})
                                        : stamp;
        EXPECT_EQ(f.render(*brush, queue), expected);
        if (c.filled) {
            const VectorShapeNode& fill = *brushNodesOf<VectorShapeNode>(queue.nodes)[0];
            ASSERT_EQ(fill.shapes.size(), 1u);
            // Three marks give five commands. Two marks enclose no area, which is why that case
            // expects no fill.
            EXPECT_EQ(fill.shapes[0].path.commands.size(), c.marks + 2);  // move, a line per mark, close
            EXPECT_EQ(fill.fillRule, VectorShapeNode::FillRule::nonZero);
            // The fill takes the primary colour at full alpha, and the path has no outline of its
            // own.
            EXPECT_EQ(fill.shapes[0].fill, Fill::color(RGBAColor(setup.primaryColor, 1)));
            EXPECT_FALSE(fill.shapes[0].stroke);
        }
        (void)brush->endStroke(queue);
        f.run(queue, f.surfaceHandle);
    }
}

TEST(BrushStrokeRendering, SymmetryCopiesStampWithTheirSourcesAtlas) {
    RenderingFixture f;
    auto brush = f.brush(plainSettings(), dualSettings());
    BrushStrokeSetup setup;
    setup.guideState = symmetryGuide(SymmetryDrawingGuideMode::mirror);
    brush->beginStroke(f.surfaceHandle, setup);
    (void)brush->addInputs(setOf(straightLine({10, 30}, {50, 30}, 10)));
    RenderQueue queue;
    brush->strokeRenderer().renderBrushStroke(queue);
    const SingleBrushContext& copy = *brush->contexts().symmetryBrushes()[0].primary;
    const SingleBrushContext& copySecondary = *brush->contexts().symmetryBrushes()[0].secondary;
    // A copy borrows the handle of its source: the primary's copy from the primary, the
    // secondary's copy from the secondary. It lays out nothing itself.
    EXPECT_EQ(copy.shapeAtlasHandle, brush->primaryBrush()->shapeAtlasHandle);
    EXPECT_EQ(copySecondary.shapeAtlasHandle, brush->contexts().secondaryBrush()->shapeAtlasHandle);
    EXPECT_EQ(brushNodesOf<BrushAtlasCompositeNode>(queue.nodes).size(), 2u) << "one per source, none for copies";
    const auto stamps = brushNodesOf<BrushNode>(queue.nodes);
    // Two brushes, each with a source and one copy, make four stamps. The sources come first, so
    // index 2 is the copy of the primary.
    ASSERT_EQ(stamps.size(), 4u);
    EXPECT_EQ(stamps[2]->shapeTexture, *brush->primaryBrush()->shapeAtlasHandle);
    // The copy's stamps go through its symmetry transform (the mirror across x = 100).
    const Float2 p = copy.stroke->marks[0].position;
    // The copy's marks keep unmirrored positions, and the mirroring is part of the node's
    // projection. A mark at x = 10 is drawn where the source's projection would put x = 190.
    const Float2 mirrored = stamps[2]->projection * p;
    const Float2 expected = stamps[0]->projection * (copy.stroke->symmetryTransform * p);
    EXPECT_NEAR(mirrored.x, expected.x, 1e-5);
    EXPECT_NEAR(mirrored.y, expected.y, 1e-5);
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);
    // The source's atlas texture is held by the source and by the copy that borrowed it.
    EXPECT_EQ(f.captures(brush->primaryBrush()->shapeAtlasHandle->id()), 2u);
}

TEST(BrushStrokeRendering, TheAtlasIsLaidOutAgainOnlyWhenItsLookChanges) {
    RenderingFixture f;
    BrushSettings s = plainSettings();
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    RenderQueue queue;
    brush->beginStroke(f.surfaceHandle, setup);
    brush->strokeRenderer().renderBrushStroke(queue);
    // The handle is copied, since the context's own will point to another texture once the atlas
    // is replaced.
    const TextureHandle first = *brush->primaryBrush()->shapeAtlasHandle;
    EXPECT_EQ(brush->primaryBrush()->shapeAtlas->size.x, 256);  // a 32-pixel shape
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);

    // Mark size is not part of the atlas's look, so a larger size goes on using the same texture.
    setup.size = 300;
    brush->beginStroke(f.surfaceHandle, setup);
    brush->strokeRenderer().renderBrushStroke(queue);
    EXPECT_TRUE(brushNodesOf<BrushAtlasCompositeNode>(queue.nodes).empty()) << "a new size keeps the atlas";
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);

    s.antiAliasing = true;
    // The override changes the look for this stroke without building a new brush. Antialiasing is
    // recorded in the atlas metadata, so the old atlas no longer matches and one new layout is
    // expected.
    setup.settingsOverride = s;
    brush->beginStroke(f.surfaceHandle, setup);
    brush->strokeRenderer().renderBrushStroke(queue);
    EXPECT_EQ(brushNodesOf<BrushAtlasCompositeNode>(queue.nodes).size(), 1u);
    EXPECT_TRUE(brush->primaryBrush()->shapeAtlas->metadata.antialiased);
    // The new layout goes into a different texture instead of being drawn over the old one, which
    // is why the old one has to be released, as the last check confirms.
    EXPECT_NE(*brush->primaryBrush()->shapeAtlasHandle, first);
    (void)brush->endStroke(queue);
    f.run(queue, f.surfaceHandle);
    EXPECT_EQ(f.captures(first.id()), 0u) << "the replaced atlas is given back";
}

}  // namespace
}  // namespace pemlark::brush_test
