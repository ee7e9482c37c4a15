// The stroke engine of a brush: its contexts, resources, the stroke cycle, guide and ruler limits,
// predictions, paint load, shape assist and the hover preview, on a real resource manager.
#include "tests/testkit/BrushTestSupport.hpp"

#include "engine/brush/BrushStrokeDisplay.hpp"
#include "tests/testkit/BrushNodesTestSupport.hpp"

#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

namespace pemlark::brush_test {
namespace {

// A 200 by 200 canvas with assisted drawing on a grid. Together with a vector brush mode this
// makes the engine hold inputs back until it has picked a direction, which the two assisted stroke
// tests rely on.
GuidesAndRulerState assistedGrid() {
    GuidesAndRulerState state(Float2{200, 200});
    state.guidesEnabled = true;
    state.guideType = DrawingGuideType::grid;
    state.assistedDrawing = true;
    return state;
}

TEST(BrushStrokeEngine, ContextsFollowTheDualBrushAndTheSymmetryGuide) {
    BrushFixture f;
    BrushSettings dual = plainSettings();
    dual.shapeTexture = OTHER_SHAPE_ID;
    // Without dual settings a brush has one context, and secondaryBrush gives nothing.
    auto single = f.brush(plainSettings());
    EXPECT_EQ(single->contexts().brushes().size(), 1u);
    EXPECT_FALSE(single->contexts().secondaryBrush());

    auto paired = f.brush(plainSettings(), dual);
    BrushStrokeSetup pairedSetup;
    // Before any stroke a dual brush has just its own two contexts, primary first; the symmetry
    // copies come with beginStroke.
    ASSERT_EQ(paired->contexts().brushes().size(), 2u);
    EXPECT_EQ(paired->contexts().brushes()[1]->mode, SingleBrushContext::Mode::secondary);
    EXPECT_EQ(paired->contexts().brushes()[1]->shapeTexture.id(), OTHER_SHAPE_ID);

    pairedSetup.guideState = symmetryGuide(SymmetryDrawingGuideMode::quadrant);
    paired->beginStroke(f.surface(), pairedSetup);
    const auto& brushes = paired->contexts().brushes();
    // A quadrant guide gives four images of the stroke, and each needs a primary and a secondary
    // context: 4·2 = 8.
    ASSERT_EQ(brushes.size(), 8u);
    for (size_t i = 0; i < brushes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(brushes[i]->mode, i % 2 == 0 ? SingleBrushContext::Mode::primary : SingleBrushContext::Mode::secondary);
        // The first two contexts are the brush's own and carry no index. After them each pair
        // shares one: contexts 2 and 3 have index 0, 4 and 5 have 1, 6 and 7 have 2.
        if (i < 2)
            EXPECT_FALSE(brushes[i]->symmetryBrushIndex);
        else
            EXPECT_EQ(brushes[i]->symmetryBrushIndex, static_cast<int64_t>(i / 2 - 1));
        EXPECT_TRUE(brushes[i]->strokeTexture);  // a pixel stroke: every context has its own
    }
    EXPECT_EQ(paired->contexts().symmetryBrushes()[2].primary->stroke->symmetryTransform,
              determineSymmetryTransform(*pairedSetup.guideState, 2, AffineTransform::identity));
    // getPrimaryBrushStroke counts one higher than symmetryBrushes, so 3 names the pair at
    // position 2. Indices outside the range, here 4 and -1, give null.
    EXPECT_EQ(paired->contexts().getPrimaryBrushStroke(3), paired->contexts().symmetryBrushes()[2].primary->stroke);
    EXPECT_FALSE(paired->contexts().getPrimaryBrushStroke(4));
    EXPECT_FALSE(paired->contexts().getPrimaryBrushStroke(-1));
    RenderQueue queue;
    (void)paired->endStroke(queue);
}

TEST(BrushStrokeEngine, SymmetryPairsComeAndGoWithTheirTextureHolds) {
    BrushFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    const GUID shape = brush->primaryBrush()->shapeTexture.id();
    // This count already includes the hold of the new brush, which is why the test ends at alone -
    // 1.
    const uint32_t alone = f.captures(shape);
    const TextureHandle surface = f.surface();
    struct Step {
        std::optional<SymmetryDrawingGuideMode> mode;
        size_t pairs;
    };
    // The modes grow, shrink, drop and regrow the set of pairs on one brush, so contexts kept from
    // the stroke before have to be both removed and added. An octagon has eight images, one of
    // them the stroke itself, which leaves 7 pairs.
    for (const Step step : {Step{SymmetryDrawingGuideMode::octagon, 7}, Step{SymmetryDrawingGuideMode::mirror, 1},
                            Step{std::nullopt, 0}, Step{SymmetryDrawingGuideMode::quadrant, 3}}) {
        setup.guideState = step.mode ? std::optional(symmetryGuide(*step.mode)) : std::nullopt;
        brush->beginStroke(surface, setup);
        EXPECT_EQ(brush->contexts().symmetryBrushes().size(), step.pairs);
        // The brush is not dual, so each pair adds one context and with it one hold on the shape:
        // alone + 7 for the octagon, then alone + 1, alone and alone + 3.
        EXPECT_EQ(f.captures(shape), alone + step.pairs);
        RenderQueue queue;
        (void)brush->endStroke(queue);
        // The recorded nodes keep holds on the textures they use until they run, so leaving this
        // out would spoil the surface count checked after the loop.
        f.run(queue, surface);
    }
    // Between strokes, once the recorded nodes have run, only the surface's own hold is left,
    // and every stroke texture went back.
    EXPECT_EQ(f.captures(surface.id()), 1u);
    for (const auto& context : brush->contexts().brushes()) EXPECT_FALSE(context->strokeTexture);
    // The three quadrant pairs outlive their stroke. Destroying the brush has to return their
    // holds on the shape along with its own.
    brush.reset();
    EXPECT_EQ(f.captures(shape), alone - 1);
}

TEST(BrushStrokeEngine, WhichStrokesAreWetMixed) {
    struct Case {
        const char* label;
        bool erase, smudge;
        float wetness;
        BrushMode mode;
        bool wet;
    };
    // The rows fix an order of precedence. Erasing turns wet mixing off whatever else is set, then
    // smudging turns it on in pixel and vector modes alike, and wetness counts only for a pixel
    // brush that does neither.
    const Case cases[] = {
        {"dry pixel brush", false, false, 0, BrushMode::pixel, false},
        {"wet pixel brush", false, false, 0.4f, BrushMode::pixel, true},
        {"smudging", false, true, 0, BrushMode::pixel, true},
        {"erasing beats smudge and wetness", true, true, 0.4f, BrushMode::pixel, false},
        {"wet vector brush", false, false, 0.4f, BrushMode::vectorStroke, false},
        {"smudging a vector brush", false, true, 0, BrushMode::vectorShape, true},
    };
    BrushFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BrushSettings s = plainSettings();
        s.wetness = c.wetness;
        s.brushMode = c.mode;
        auto brush = f.brush(s);
        BrushStrokeSetup setup;
        setup.erase = c.erase;
        setup.smudge = c.smudge;
        brush->beginStroke(f.surface(), setup);
        EXPECT_EQ(brush->primaryBrush()->stroke->wetMixed, c.wet);
        // Wet strokes paint the surface straight away: no stroke texture.
        EXPECT_EQ(brush->primaryBrush()->strokeTexture.has_value(), !brush->isWetOrVectorStroke());
        RenderQueue queue;
        (void)brush->endStroke(queue);
    }
}

TEST(BrushStrokeEngine, AMissingShapeFallsBackAndRepairsTheDocumentOnce) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    // No texture with this id is loaded, so creating the brush has to fall back.
    s.shapeTexture = GUID("DELETED-SHAPE");
    auto document = f.document(s);
    const Date before = document->lastModifiedDate();
    auto first = f.brush(document);
    EXPECT_EQ(first->primaryBrush()->shapeTexture.id(), GUID(Brush::FALLBACK_SHAPE_TEXTURE));
    // The fallback is written into the document as well as used by the brush, and the grain, which
    // could be found, keeps its id.
    EXPECT_EQ(document->settingsValue().shapeTexture, GUID(Brush::FALLBACK_SHAPE_TEXTURE));
    EXPECT_EQ(document->settingsValue().grainTexture, GRAIN_ID);
    const Date repaired = document->lastModifiedDate();
    // Not a strict comparison, because the document may be created and repaired within one tick of
    // the clock.
    EXPECT_GE(repaired, before);
    // The brush holds the fallback and the repaired document now names the same texture. Without
    // the repair the two would differ, and the brush would count as out of date.
    EXPECT_FALSE(first->needsReload());

    auto second = f.brush(document);
    EXPECT_EQ(second->primaryBrush()->shapeTexture.id(), GUID(Brush::FALLBACK_SHAPE_TEXTURE));
    // The second brush finds the repaired id, has nothing to fix and must leave the modification
    // date alone.
    EXPECT_EQ(document->lastModifiedDate(), repaired);
}

TEST(BrushStrokeEngine, NeedsReloadWhenTexturesOrTheDualBrushChange) {
    BrushFixture f;
    auto document = f.document(plainSettings());
    auto brush = f.brush(document);
    BrushStrokeSetup setup;
    EXPECT_FALSE(brush->needsReload());

    BrushSettings changed = plainSettings();
    // Other settings may change under a loaded brush without a reload; a different shape id may
    // not.
    changed.spacing = 0.5f;  // not a texture
    document->setSettings(changed);
    EXPECT_FALSE(brush->needsReload());
    changed.shapeTexture = OTHER_SHAPE_ID;
    document->setSettings(changed);
    EXPECT_TRUE(brush->needsReload());
    // Restoring the original textures first leaves the added dual brush as the one difference that
    // can ask for the reload.
    document->setSettings(plainSettings());
    document->setDualBrushSettings(plainSettings());
    EXPECT_TRUE(brush->needsReload());
    // A brush made from the document as it now stands is up to date, so taking the dual brush away
    // is again a single change, this time in the other direction.
    auto paired = f.brush(document);
    BrushStrokeSetup pairedSetup;
    EXPECT_FALSE(paired->needsReload());
    document->setDualBrushSettings(std::nullopt);
    EXPECT_TRUE(paired->needsReload());
}

TEST(BrushStrokeEngine, CallsOutOfTurnChangeNothing) {
    BrushFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    RenderQueue queue;
    // Before beginStroke the input and end calls return an empty rectangle, keep no marks and
    // record no nodes, so a caller with a late or early event has nothing to undo.
    EXPECT_EQ(brush->addInputs(setOf(straightLine({0, 0}, {50, 0}, 5))), Rect::zero);
    EXPECT_EQ(brush->addInputsAndRender(setOf(straightLine({0, 0}, {50, 0}, 5)), std::nullopt, {}), Rect::zero);
    EXPECT_EQ(brush->endStroke(queue), Rect::zero);
    EXPECT_TRUE(brush->primaryBrush()->stroke->marks.empty());
    EXPECT_TRUE(queue.nodes.empty());

    brush->beginStroke(f.surface(), setup);
    // The hover preview has the opposite rule: it belongs between strokes, so during one its input
    // is ignored and drawing it records nothing.
    EXPECT_EQ(brush->setHoverStrokeInput(pencilAt({5, 5}, 0), setup), Rect::zero);
    brush->strokeDisplay().drawHoverPreview(queue, 1, {}, {});
    EXPECT_TRUE(queue.nodes.empty());
    (void)brush->endStroke(queue);
}

TEST(BrushStrokeEngine, APixelStrokeIsCommittedOverItsAreaInsideTheSurface) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 20;
    const TextureHandle surface = f.surface({100, 80});
    // The line starts 10.25 from the left edge and ends 50 beyond the right edge of a surface 100
    // wide, so the reported area and the committed region have to differ.
    const std::vector<PencilInput> inputs = straightLine({10.25f, 30}, {150, 30}, 30);
    brush->beginStroke(surface, setup);
    // One hold is the surface's own and the other belongs to the running stroke.
    EXPECT_EQ(f.captures(surface.id()), 2u);
    // The handle is copied here because endStroke empties the context's strokeTexture, while the
    // checks below still need its id.
    const TextureHandle strokeTexture = *brush->primaryBrush()->strokeTexture;
    EXPECT_EQ(strokeTexture.size(), surface.size());
    // beginStroke is given no queue, so it can only flag the clear for whoever records the first
    // nodes.
    EXPECT_TRUE(brush->primaryBrush()->strokeTextureNeedsClear);
    (void)brush->addInputs(setOf(inputs));
    RenderQueue queue;
    const Rect area = brush->endStroke(queue);

    // Squares of √2 · 20 around the first and last marks.
    const float half = 1.4142135f * 20 / 2;
    EXPECT_NEAR(area.minX(), 10.25f - half, 1e-3);
    EXPECT_GT(area.maxX(), 148 + half);  // the last mark falls within one step of the pen
    EXPECT_LE(area.maxX(), 150 + half + 1e-3f);
    // The rest of the marks are stamped, then the commit composites the stroke texture into the
    // surface inside a display segment over the region, between a save and a restore of the
    // render target.
    ASSERT_EQ(brushNodesOf<BrushNode>(queue.nodes).size(), 1u);
    const auto segments = brushNodesOf<BeginDisplaySegmentNode>(queue.nodes);
    ASSERT_EQ(segments.size(), 1u);
    const auto* target = dynamic_cast<const RenderTarget*>(segments[0]->target.get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->texture->id(), surface.id());
    // The region is rounded outwards to whole pixels and clipped to the surface. In y, 15.86 to
    // 44.14 becomes 15 to 45, a height of 30; in x the whole width from 0 to 100 remains.
    EXPECT_EQ(target->scissorRect, IntRect(0, static_cast<int64_t>(std::floor(30 - half)), 100,
                                           static_cast<int64_t>(std::ceil(30 + half)) -
                                               static_cast<int64_t>(std::floor(30 - half))));
    const auto composites = brushNodesOf<CompositeNode>(queue.nodes);
    ASSERT_EQ(composites.size(), 1u);
    EXPECT_EQ(composites[0]->texture.textureHandle()->id(), strokeTexture.id());
    EXPECT_EQ(composites[0]->blendMode, BlendMode::normal);
    const auto begin = std::find_if(queue.nodes.begin(), queue.nodes.end(), [](const AnyRenderNode& n) {
        return n.type() == RenderNodeType::beginDisplaySegment;
    });
    // The iterator is read one step back below, so it must not be the first node. That it was
    // found at all follows from the single segment asserted above.
    ASSERT_NE(begin, queue.nodes.begin());
    EXPECT_EQ((begin - 1)->type(), RenderNodeType::getRenderTarget);
    EXPECT_EQ(queue.nodes[queue.nodes.size() - 2].type(), RenderNodeType::endDisplaySegment);
    // Restoring the render target comes last, after the segment has closed, so nodes recorded
    // later draw where the caller was drawing before the commit.
    EXPECT_EQ(queue.nodes.back().type(), RenderNodeType::setRenderTarget);
    EXPECT_FALSE(brush->primaryBrush()->strokeTexture);
    // The brush has let go of the stroke although the nodes have not run yet; from here on the
    // queue alone keeps the textures in use.
    EXPECT_FALSE(brush->duringStroke());
    EXPECT_FALSE(brush->surfaceTexture());
    // The holds on the surface and the stroke texture go when the nodes have run.
    f.run(queue, surface);
    EXPECT_EQ(f.captures(surface.id()), 1u);
    EXPECT_EQ(f.captures(strokeTexture.id()), 0u);
}

// The commit picks its blend mode in order: erasing first, then drawing behind, then the brush's
// own mode. A brush with multiply that also erases therefore commits with erase, and vector shapes
// commit with normal whatever the settings say.
TEST(BrushStrokeEngine, CommitBlendModes) {
    struct Case {
        const char* label;
        BrushMode mode;
        bool drawBehind, erase;
        BlendMode settingsBlend, expected;
    };
    const Case cases[] = {
        {"the settings' blend mode", BrushMode::pixel, false, false, BlendMode::multiply, BlendMode::multiply},
        {"erasing", BrushMode::pixel, false, true, BlendMode::multiply, BlendMode::erase},
        {"drawing behind", BrushMode::pixel, true, false, BlendMode::multiply, BlendMode::invertedNormal},
        {"erasing with a draw-behind brush", BrushMode::pixel, true, true, BlendMode::normal, BlendMode::erase},
        {"vector shapes", BrushMode::vectorShape, false, false, BlendMode::multiply, BlendMode::normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BrushFixture f;
        BrushSettings s = plainSettings();
        s.brushMode = c.mode;
        s.autoFill = c.mode == BrushMode::vectorShape;  // a shape brush that fills is stamped like a pixel brush
        s.drawBehind = c.drawBehind;
        s.blendMode = c.settingsBlend;
        auto brush = f.brush(s);
        BrushStrokeSetup setup;
        setup.erase = c.erase;
        // drawStroke passes on the nodes of endStroke through ended, so the composite counted
        // below is the one of the commit.
        RenderQueue ended;
        (void)drawStroke(*brush, setup, f.surface(), straightLine({10, 10}, {60, 10}, 12), 4, false, &ended);
        const auto composites = brushNodesOf<CompositeNode>(ended.nodes);
        ASSERT_EQ(composites.size(), 1u);
        EXPECT_EQ(composites[0]->blendMode, c.expected);
    }
}

TEST(BrushStrokeEngine, StrokeOpacityFollowsStrengthBetweenTheRelativeOpacities) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.minRelativeOpacity = 0.2f;
    s.maxRelativeOpacity = 0.8f;
    // The opacity of a stroke begun with the strength.
    const auto opacityAt = [&f](Brush& brush, float strength) {
        BrushStrokeSetup setup;
        setup.strength = strength;
        brush.beginStroke(f.surface(), setup);
        // The opacity belongs to the running stroke, so it is read before endStroke.
        const float opacity = brush.strokeOpacity();
        RenderQueue queue;
        (void)brush.endStroke(queue);
        return opacity;
    };
    auto brush = f.brush(s);
    // The strength moves linearly between the two limits: 0.2 + (0.8 - 0.2)·0.5 = 0.5, and full
    // strength gives the upper limit, 0.8.
    EXPECT_FLOAT_EQ(opacityAt(*brush, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(opacityAt(*brush, 1), 0.8f);
    s.minRelativeOpacity = 0.9f;  // above the maximum: the maximum
    s.maxRelativeOpacity = 1.4f;  // clamped to 1
    auto other = f.brush(s);
    // Strength 0 leaves just the lower limit.
    EXPECT_FLOAT_EQ(opacityAt(*other, 0), 0.9f);
}

TEST(BrushStrokeEngine, AVectorStrokeKeepsItsCentreLineAndCommitsNothing) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.brushMode = BrushMode::vectorStroke;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 10;
    setup.guideState = symmetryGuide(SymmetryDrawingGuideMode::mirror);
    const std::vector<PencilInput> inputs = straightLine({20, 50}, {60, 50}, 21);
    RenderQueue ended;
    // The stroke is begun without a surface. A vector stroke has no texture to commit into, so its
    // end records no nodes and its result is the path kept by the mark generator.
    const Rect area = drawStroke(*brush, setup, std::nullopt, inputs, 4, false, &ended);
    EXPECT_TRUE(ended.nodes.empty());
    ASSERT_TRUE(brush->markGenerator().vectorStroke());
    // The brush's own line comes first and the mirrored one second.
    ASSERT_EQ(brush->markGenerator().vectorStroke()->subpaths.size(), 2u);
    const auto& primary = brush->markGenerator().vectorStroke()->subpaths[0].controlPoints;
    const auto& mirrored = brush->markGenerator().vectorStroke()->subpaths[1].controlPoints;
    // The centre line takes one control point from each mark, which is what lets the loop below
    // compare them index by index.
    ASSERT_EQ(primary.size(), brush->primaryBrush()->stroke->marks.size());
    ASSERT_EQ(mirrored.size(), primary.size());
    for (size_t i = 0; i < primary.size(); ++i) {
        EXPECT_EQ(primary[i].position, brush->primaryBrush()->stroke->marks[i].position);
        // The guide's canvas is 200 wide, so mirroring across its middle sends x to 200 - x; a
        // mark at 20 has its image at 180.
        EXPECT_NEAR(mirrored[i].position.x, 200 - primary[i].position.x, 1e-3);
    }
    // The area covers the stroke and its mirror image across x = 100.
    EXPECT_LT(area.minX(), 20);
    EXPECT_GT(area.maxX(), 180);
}

TEST(BrushStrokeEngine, AssistedStrokesWaitForAHundredPointsThenStampAlongTheGuide) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.brushMode = BrushMode::vectorStroke;  // assistance serves the vector modes
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 4;
    setup.guideState = assistedGrid();
    brush->beginStroke(std::nullopt, setup);
    SingleBrushContext& context = *brush->primaryBrush();
    ASSERT_TRUE(context.predictedStroke);

    // 60 points of wobbly travel: held back, shown only as prediction, on the grid line through
    // the first input.
    std::vector<PencilInput> first;
    // A step goes 10 across and 6 up or down. Six steps make 60 across or about 70 along the path,
    // and the eleven steps after the second event make 110 or about 128, so the 100 point
    // threshold lies between the events by either measure.
    for (int i = 0; i < 7; ++i) first.push_back(pencilAt({10.0f + 10 * i, 40.0f + (i % 2) * 6}, i / 240.0));
    (void)brush->addInputs(setOf(first, std::vector<PencilInput>{}));
    EXPECT_TRUE(context.stroke->marks.empty());
    EXPECT_FALSE(context.guideDirectionLimit);
    EXPECT_EQ(context.stashedInputs.size(), 7u);
    // The event's list of predicted inputs is empty, so these marks can only come from the stashed
    // inputs. They let the user see a stroke whose direction is still open.
    ASSERT_FALSE(context.predictedStroke->marks.empty());
    // The inputs swing between y = 40 and y = 46, but the marks stay on the line through the first
    // one.
    for (const BrushMark& m : context.predictedStroke->marks) EXPECT_FLOAT_EQ(m.position.y, 40);

    // Past 100 points the limit is fixed and every held input is stamped on the line.
    std::vector<PencilInput> second;
    // Index and time carry on from the first event, so both events form one unbroken movement.
    for (int i = 7; i < 12; ++i) second.push_back(pencilAt({10.0f + 10 * i, 40.0f + (i % 2) * 6}, i / 240.0));
    (void)brush->addInputs(setOf(second));
    ASSERT_TRUE(context.guideDirectionLimit);
    ASSERT_FALSE(context.stroke->marks.empty());
    // Stamping starts at the very first held input, x = 10, and not at the input that passed the
    // threshold.
    EXPECT_FLOAT_EQ(context.stroke->marks.front().position.x, 10);
    for (const BrushMark& m : context.stroke->marks) EXPECT_FLOAT_EQ(m.position.y, 40);
    RenderQueue queue;
    (void)brush->endStroke(queue);
}

TEST(BrushStrokeEngine, AShortAssistedStrokeIsDecidedAndStampedWhenItEnds) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.brushMode = BrushMode::vectorStroke;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.guideState = assistedGrid();
    brush->beginStroke(std::nullopt, setup);
    (void)brush->addInputs(setOf(straightLine({10, 44}, {40, 47}, 4)));
    EXPECT_TRUE(brush->primaryBrush()->stroke->marks.empty());
    RenderQueue queue;
    (void)brush->endStroke(queue);
    // The marks stay with the brush after endStroke, which here is also the call that makes them.
    // They follow the horizontal line through the first input, y = 44, although the pen drifted to
    // 47.
    const auto& marks = brush->primaryBrush()->stroke->marks;
    ASSERT_FALSE(marks.empty());
    for (const BrushMark& m : marks) EXPECT_FLOAT_EQ(m.position.y, 44);
}

TEST(BrushStrokeEngine, TheRulerDecidesOnceFromTheFirstInputs) {
    BrushFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    GuidesAndRulerState state(Float2{200, 200});
    state.rulerEnabled = true;
    // A straight edge 20 wide along y = 30: strokes starting within 20 points of it follow its
    // nearer edge, y = 40.
    state.rulerOrigin = {100, 30};
    state.rulerLineWidth = 20;
    setup.guideState = state;

    brush->beginStroke(f.surface(), setup);
    (void)brush->addInputs(setOf({}));  // nothing to decide from: asked again next time
    // An event without inputs must leave the check open, or the ruler would be ruled out before
    // the pen position is known.
    EXPECT_TRUE(brush->primaryBrush()->checkForRulerLimit);
    (void)brush->addInputs(setOf(straightLine({10, 55}, {40, 58}, 4)));
    EXPECT_FALSE(brush->primaryBrush()->checkForRulerLimit);
    ASSERT_TRUE(brush->primaryBrush()->guideDirectionLimit);
    (void)brush->addInputs(setOf(straightLine({45, 70}, {80, 90}, 4, 0.1)));
    ASSERT_FALSE(brush->primaryBrush()->stroke->marks.empty());
    for (const BrushMark& m : brush->primaryBrush()->stroke->marks) EXPECT_FLOAT_EQ(m.position.y, 40);
    RenderQueue queue;
    (void)brush->endStroke(queue);

    // Starting away from the ruler: `none`, decided, and never asked again in the stroke, even
    // when the stroke comes near the ruler later.
    brush->beginStroke(f.surface(), setup);
    (void)brush->addInputs(setOf(straightLine({10, 90}, {40, 95}, 4)));
    EXPECT_FALSE(brush->primaryBrush()->checkForRulerLimit);
    EXPECT_FALSE(brush->primaryBrush()->guideDirectionLimit);
    (void)brush->addInputs(setOf(straightLine({45, 45}, {80, 46}, 4, 0.1)));
    EXPECT_FALSE(brush->primaryBrush()->guideDirectionLimit);
    (void)brush->endStroke(queue);
}

TEST(BrushStrokeEngine, PredictedMarksAreRedrawnAndTheirAreaErased) {
    BrushFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    setup.size = 6;
    setup.generateRealTimeRenderData = true;  // pixel strokes predict only in real-time mode
    brush->beginStroke(f.surface(), setup);
    SingleBrushContext& context = *brush->primaryBrush();
    ASSERT_TRUE(context.predictedStroke);

    const std::vector<PencilInput> predicted = straightLine({30, 10}, {60, 10}, 4, 0.05);
    const Rect first = brush->addInputs(setOf(straightLine({0, 10}, {30, 10}, 8), predicted));
    EXPECT_GT(context.predictedStroke->marks.size(), 1u);
    // This is copied before the next event, which replaces the context's prediction and its area.
    const Rect predictedArea = context.lastPredictedStrokeArea;
    EXPECT_GT(predictedArea.maxX(), 60);
    // A union that equals its first operand means that the second lies inside it. So the returned
    // rectangle already covers the prediction as well as the new marks.
    EXPECT_EQ(first.unionWith(predictedArea), first);

    // An event with no new mark still re-renders where the old prediction was.
    const Rect second = brush->addInputs(setOf({}, std::vector<PencilInput>{}));
    // If this rectangle left the old prediction out, its marks would stay on screen after the
    // prediction is gone.
    EXPECT_EQ(second.unionWith(predictedArea), second);
    EXPECT_TRUE(context.predictedStroke->marks.empty());

    // A prediction of a single mark shows nothing.
    (void)brush->addInputs(setOf({}, std::vector<PencilInput>{pencilAt({31, 10}, 0.06)}));
    EXPECT_TRUE(context.predictedStroke->marks.empty());
    // The area goes back to empty with the marks, so the following event has no old prediction to
    // erase.
    EXPECT_EQ(context.lastPredictedStrokeArea, Rect::zero);
    RenderQueue queue;
    (void)brush->endStroke(queue);
}

TEST(BrushStrokeEngine, PaintLoadCarriesOverUnlessReloaded) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.wetness = 0.5f;
    // With loadAfterStroke off and a fall-off set, paint is used up along the stroke and is not
    // refilled at its end, so the load left over can be observed.
    s.load = 0.9f;
    s.fallOff = 1;
    s.loadAfterStroke = false;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 8;
    // A new brush is loaded before its first stroke.
    EXPECT_FLOAT_EQ(brush->primaryBrush()->lastPathData.load, 0.9f);
    (void)drawStroke(*brush, setup, f.surface(), straightLine({0, 0}, {80, 0}, 40));
    const float left = brush->primaryBrush()->lastPathData.load;
    EXPECT_LT(left, 0.9f);

    brush->beginStroke(f.surface(), setup);
    // Beginning again with the same setup keeps the load left by the first stroke; resetting it to
    // 0.9 here would refill the brush at each touch.
    EXPECT_FLOAT_EQ(brush->primaryBrush()->lastPathData.load, left);
    RenderQueue queue;
    (void)brush->endStroke(queue);

    setup.forceReload = true;
    brush->beginStroke(f.surface(), setup);
    EXPECT_FLOAT_EQ(brush->primaryBrush()->lastPathData.load, 0.9f);
    // The request is used up by beginStroke in the brush's own copy of the setup, so it counts for
    // one stroke. The local setup still has it set.
    EXPECT_FALSE(brush->setup().forceReload);
    (void)brush->endStroke(queue);

    setup.smudge = true;
    setup.forceReload = true;
    brush->beginStroke(f.surface(), setup);
    // A smudging brush carries no paint of its own, so even a forced reload leaves its load at 0.
    EXPECT_FLOAT_EQ(brush->primaryBrush()->lastPathData.load, 0);
    (void)brush->endStroke(queue);
}

TEST(BrushStrokeEngine, ShapeAssistReplacesTheStrokeWithTheShape) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.brushMode = BrushMode::vectorStroke;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 4;
    setup.guideState = symmetryGuide(SymmetryDrawingGuideMode::mirror);
    brush->beginStroke(std::nullopt, setup);
    // The rectangle of the freehand marks is kept, because the shape has to repaint that area when
    // it takes their place.
    const Rect scribble = brush->addInputs(setOf(straightLine({10, 10}, {50, 80}, 20)));

    Path::Subpath fit;
    fit.closed = true;
    // A control point lists its position and its two handles, the last being outControl. The
    // handles are offsets from the position and not points on the canvas.
    fit.controlPoints = {{{20, 20}, {0, -5}, {0, 5}}, {{40, 20}, {}, {}}, {{30, 40}, {}, {}}};
    const std::vector<PencilInput> shape = straightLine({20, 20}, {40, 20}, 10);
    // The samples give the marks while fit gives the exact outline, which becomes the vector path
    // in place of one control point per mark.
    const Rect dirty = brush->addInputsAndRender(setOf(shape), fit, setup);
    EXPECT_TRUE(brush->duringShapeAssist());
    // The old marks are erased and the shape drawn.
    EXPECT_EQ(dirty.unionWith(scribble), dirty);
    // The scribble ran from y = 10 to y = 80, so one leftover freehand mark away from y = 20 would
    // show up here.
    for (const BrushMark& m : brush->primaryBrush()->stroke->marks) EXPECT_FLOAT_EQ(m.position.y, 20);
    ASSERT_TRUE(brush->markGenerator().vectorStroke());
    EXPECT_EQ(brush->markGenerator().vectorStroke()->subpaths[0], fit);
    const Path::Subpath& mirrored = brush->markGenerator().vectorStroke()->subpaths[1];
    EXPECT_TRUE(mirrored.closed);
    // The mirror image of x = 20 on the 200 wide canvas is 200 - 20 = 180.
    EXPECT_FLOAT_EQ(mirrored.controlPoints[0].position.x, 180);
    EXPECT_FLOAT_EQ(mirrored.controlPoints[0].outControl.y, 5);  // handles turn with the linear part only
    // Moved by the full transform, a handle with x = 0 would land at 200.
    EXPECT_NEAR(mirrored.controlPoints[0].outControl.x, 0, 1e-5);
    RenderQueue queue;
    (void)brush->endStroke(queue);
    // The end of the stroke also ends the assist, so the next stroke starts freehand.
    EXPECT_FALSE(brush->duringShapeAssist());
}

TEST(BrushStrokeEngine, TheHoverPreviewDrawsItsMarkBetweenStrokes) {
    BrushFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    setup.size = 2;
    // The returned rectangle is what the caller has to redraw. It is √2 times the preview size,
    // about 8.49 for 6, which leaves room for a mark turned to any angle.
    const Rect area = brush->setHoverStrokeInput(pencilAt({40, 40}, 0), setup);
    ASSERT_EQ(brush->dummyHoverStroke()->marks.size(), 1u);
    // Tiny brushes preview at the smallest hover size.
    EXPECT_EQ(brush->dummyHoverStroke()->marks[0].size, Float2(6, 6));
    EXPECT_FLOAT_EQ(area.width(), 1.4142135f * 6);
    RenderQueue queue;
    brush->strokeDisplay().drawHoverPreview(queue, 0.5f, {}, {});
    const auto outlines = brushNodesOf<BrushCursorOutlineNode>(queue.nodes);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0]->opacity, 0.5f);
    // The two transforms passed to drawHoverPreview are left at their defaults, so mvp shows the
    // placement of the mark alone.
    EXPECT_EQ(outlines[0]->mvp * Float2(0, 0), Float2(40, 40));  // the outline's centre on the mark
}

}  // namespace
}  // namespace pemlark::brush_test
