// Mark generation: controls, spacing, sizes, opacity and load, pixel-perfect strokes, and the
// properties that seeded strokes keep (replay, predictions, hover, symmetry).
#include "tests/testkit/BrushTestSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace pemlark::mark_generation_test {
namespace {

using namespace brush_test;

std::vector<BrushMark> marksOf(const Brush& brush) {
    return brush.primaryBrush()->stroke->marks;
}

// A pixel brush with every jitter on, so the random sequence shows in every mark.
BrushSettings jitteryBrush() {
    BrushSettings s = plainSettings();
    s.sizeJitter = 0.3f;
    s.opacityJitter = 0.4f;
    s.rotationJitter = 0.5f;
    s.scatter = 0.6f;
    // A stamp count above 1 shows only together with scatter; WithoutScatterEveryStepIsOneStamp
    // pins that rule, so the two settings belong together here.
    s.stampCount = 2;
    s.stampCountJitter = 0.2f;
    s.hueJitter = 0.1f;
    s.saturationJitter = 0.1f;
    s.brightnessJitter = 0.1f;
    s.primarySecondaryJitter = 0.5f;
    s.grainDepthJitter = 0.3f;
    s.randomBaseRotation = true;
    s.smoothing = 0.3f;
    return s;
}

// The values depend on the index alone, so two calls give equal inputs, which the replay and
// prediction tests rely on. Input 10 sits at x = 50, y stays between 55 and 105, and the third
// argument of pencilAt between 0.3 and 0.8.
std::vector<PencilInput> wavyStroke(int count) {
    std::vector<PencilInput> out;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i);
        PencilInput input = pencilAt({20 + 3 * t, 80 + 25 * std::sin(t * 0.15f)}, i / 240.0,
                                     0.3f + 0.5f * std::fabs(std::sin(t * 0.05f)));
        input.altitude = 0.6f + 0.01f * t;
        input.azimuth = 0.02f * t;
        out.push_back(input);
    }
    return out;
}

// The expected values fit one formula: value · (1 − W) + scale · the sum of |weight| · input, with
// W the sum of |weight|. The scale is the base if there is one, else the value, and a negative
// weight swaps the input for 1 − input.
TEST(BrushMarkGeneration, ApplyControls) {
    using C = Brush::Control;
    struct Case {
        const char* label;
        std::optional<float> base;
        std::vector<C> controls;
        float value, expected;
    };
    // Worked through: the negative weight gives 0.8 · 0 + 0.8 · 0.75 = 0.6, and the base of 2
    // gives 1 · 0.5 + 2 · 0.5 · 0.5 = 1. The two weights of 0.8 give 1 · (1 − 1.6) + 1.6 = 1,
    // where holding 1 − W at zero would give 1.6.
    const Case cases[] = {
        {"no controls", std::nullopt, {}, 0.7f, 0.7f},
        {"a zero weight is inert", std::nullopt, {{0.9f, 0}}, 0.7f, 0.7f},
        {"full pressure control", std::nullopt, {{0.25f, 1}}, 0.8f, 0.2f},
        {"half weight", std::nullopt, {{0.5f, 0.5f}}, 1.0f, 0.75f},
        {"a negative weight inverts the input", std::nullopt, {{0.25f, -1}}, 0.8f, 0.6f},
        {"a base replaces the value as the scale", 2.0f, {{0.5f, 0.5f}}, 1.0f, 1.0f},
        {"weights add up unclamped", std::nullopt, {{1, 0.8f}, {1, 0.8f}}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(BrushMarkGenerator::applyControls(c.base, c.controls, c.value), c.expected, 1e-6);
    }
}

TEST(BrushMarkGeneration, StraightStrokesSpaceMarksBySpacingTimesSize) {
    struct Case {
        int64_t size;
        float spacing;
    };
    // The steps are 2, 10 and 4 for the first three cases. The last two would be 0.5 and 0.15 and
    // are raised to the one-pixel minimum.
    for (const Case c : {Case{20, 0.1f}, Case{40, 0.25f}, Case{8, 0.5f}, Case{5, 0.1f}, Case{3, 0.05f}}) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << ", spacing " << c.spacing);
        BrushFixture f;
        BrushSettings s = plainSettings();
        s.spacing = c.spacing;
        auto brush = f.brush(s);
        BrushStrokeSetup setup;
        setup.size = c.size;
        (void)drawStroke(*brush, setup, f.surface(), straightLine({10, 40}, {190, 40}, 60), 3);
        const std::vector<BrushMark> marks = marksOf(*brush);
        const float expected = std::max(1.0f, c.spacing * static_cast<float>(c.size));
        ASSERT_GT(marks.size(), 10u);
        EXPECT_EQ(marks.front().position, Float2(10, 40));
        for (size_t i = 1; i < marks.size(); ++i) {
            EXPECT_NEAR(marks[i].position.x - marks[i - 1].position.x, expected, 2e-3) << i;
            EXPECT_FLOAT_EQ(marks[i].position.y, 40);
        }
        // The last mark lies within one step of the end; a remainder shorter than a step gets no
        // mark of its own.
        EXPECT_GT(marks.back().position.x, 190 - expected - 1e-3);
    }
}

// The distance is measured from the last mark, not the last input: 11.5 is 1.5 past the mark at
// 10, under the step of 2, while 13 is 3 past it and yields a mark at 12. Counting from 11.5 would
// again give 1.5 and no mark.
TEST(BrushMarkGeneration, AMoveShorterThanAStepAddsNothingAndTheNextCountsFromTheLastMark) {
    BrushFixture f;
    auto brush = f.brush(plainSettings());
    BrushStrokeSetup setup;
    setup.size = 20;  // steps of 2
    brush->beginStroke(f.surface(), setup);
    (void)brush->addInputs(setOf({pencilAt({10, 10}, 0)}));
    const Rect none = brush->addInputs(setOf({pencilAt({11.5f, 10}, 0.004)}));
    EXPECT_EQ(none, Rect::zero);
    EXPECT_EQ(marksOf(*brush).size(), 1u);
    // The stroke's inputs keep only those that made marks.
    EXPECT_EQ(brush->primaryBrush()->stroke->inputs.size(), 1u);
    (void)brush->addInputs(setOf({pencilAt({13, 10}, 0.008)}));
    ASSERT_EQ(marksOf(*brush).size(), 2u);
    EXPECT_FLOAT_EQ(marksOf(*brush)[1].position.x, 12);
    RenderQueue queue;
    (void)brush->endStroke(queue);
}

TEST(BrushMarkGeneration, MarksGrowingFastOnAShortMoveAreStillStamped) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.sizePressureControl = 1;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 40;
    brush->beginStroke(f.surface(), setup);
    (void)brush->addInputs(setOf({pencilAt({50, 50}, 0, 0.1f)}));
    (void)brush->addInputs(setOf({pencilAt({51, 50}, 0.004, 1.0f)}));
    // A move of 1 with steps of 2 or more, yet the mark grew from 4 to past 14: stamped.
    ASSERT_GE(marksOf(*brush).size(), 2u);
    EXPECT_GT(marksOf(*brush).back().size.x, 14);
    RenderQueue queue;
    (void)brush->endStroke(queue);
}

// The upper limit has the last word: size 10 is raised to 50, then lowered to 30. Taking the
// limits in the other order would give 50, and std::clamp cannot stand in, as its behaviour is
// undefined when the lower bound is above the upper.
TEST(BrushMarkGeneration, MinimumSizeAboveTheMaximumGivesTheMaximum) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.minSize = 50;
    s.maxSize = 30;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 10;
    (void)drawStroke(*brush, setup, f.surface(), straightLine({10, 10}, {80, 10}, 10));
    for (const BrushMark& m : marksOf(*brush)) EXPECT_EQ(m.size, Float2(30, 30));
}

TEST(BrushMarkGeneration, WithoutScatterEveryStepIsOneStamp) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.stampCount = 5;
    auto single = f.brush(s);
    BrushStrokeSetup singleSetup;
    singleSetup.size = 10;
    (void)drawStroke(*single, singleSetup, f.surface(), straightLine({10, 10}, {110, 10}, 20));
    // Extra stamps without scatter would fall on the same spot, so as many distinct x values as
    // marks means one stamp per step.
    std::set<float> xs;
    for (const BrushMark& m : marksOf(*single)) xs.insert(m.position.x);
    EXPECT_EQ(xs.size(), marksOf(*single).size());

    s.scatter = 0.5f;
    auto scattered = f.brush(s);
    BrushStrokeSetup scatteredSetup;
    scatteredSetup.size = 10;
    (void)drawStroke(*scattered, scatteredSetup, f.surface(), straightLine({10, 10}, {110, 10}, 20));
    // The first mark stays single and each later step makes five: 100 steps after the first mark
    // give 101 marks without scatter and 1 + 100 · 5 = 501 with it.
    EXPECT_EQ(marksOf(*scattered).size(), 1 + (marksOf(*single).size() - 1) * 5);
}

TEST(BrushMarkGeneration, PaintLoadDecaysByOpacityWithFallOff) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.flow = 0.5f;
    auto full = f.brush(s);
    BrushStrokeSetup fullSetup;
    fullSetup.size = 10;
    (void)drawStroke(*full, fullSetup, f.surface(), straightLine({10, 10}, {110, 10}, 20));
    EXPECT_EQ(full->primaryBrush()->lastPathData.load, 1.0f);
    for (const BrushMark& m : marksOf(*full)) EXPECT_FLOAT_EQ(m.pressure, 0.5f);

    s.fallOff = 1;
    auto fading = f.brush(s);
    BrushStrokeSetup fadingSetup;
    fadingSetup.size = 10;
    (void)drawStroke(*fading, fadingSetup, f.surface(), straightLine({10, 10}, {110, 10}, 20));
    const std::vector<BrushMark> marks = marksOf(*fading);
    ASSERT_GT(marks.size(), 10u);
    // The first mark holds the raw force; each later one is stamped with the load before its own
    // decay of 0.9 % of its opacity.
    EXPECT_FLOAT_EQ(marks[0].pressure, 0.5f);
    // Replays the decay by hand. At a mark opacity of 0.5 each step multiplies the load by 1 −
    // 0.0045 = 0.9955, so marks 1 and 2 hold 0.5 and 0.49775. Checking before multiplying matters:
    // the other order would expect mark 1 to be decayed already.
    float load = 1;
    for (size_t i = 1; i < marks.size(); ++i) {
        EXPECT_NEAR(marks[i].pressure, 0.5f * load, 1e-5) << i;
        load *= 1 - 0.009f * marks[i].color.w;
    }
    // This load includes the last mark's own decay, so it is one decay further than that mark's
    // pressure shows.
    EXPECT_NEAR(fading->primaryBrush()->lastPathData.load, load, 1e-5);
}

TEST(BrushMarkGeneration, TheFirstMarkHasNoLoadFactorAndNoThinLineBoost) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.antiAliasing = true;
    s.load = 0.1f;  // a smoothstep of 0.5 after the first mark
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 2;
    (void)drawStroke(*brush, setup, f.surface(), straightLine({10, 10}, {30, 10}, 8));
    const std::vector<BrushMark> marks = marksOf(*brush);
    ASSERT_GT(marks.size(), 3u);
    EXPECT_FLOAT_EQ(marks[0].color.w, 1);
    EXPECT_FLOAT_EQ(marks[0].pressure, 0.5f);
    // Later marks: flow 1 times the load factor 0.5, boosted for a 2-pixel line by 6·(2/3)² + 1.
    EXPECT_NEAR(marks[1].color.w, 0.5f * (6 * 4.0f / 9 + 1), 1e-5);
    // The boost is 6 · 4/9 + 1 = 3.67, which takes the opacity checked above to 1.83: it is not
    // capped at 1 at this stage.
    EXPECT_NEAR(marks[1].opacityControl, 6 * 4.0f / 9 + 1, 1e-5);
}

// A pixel is known to be a corner once both its neighbours in the stroke are known: (11, 10) and
// (12, 11) already touch diagonally, so (12, 10) between them is dropped. That decision needs the
// following pixel, which is why the newest one is held back.
TEST(BrushMarkGeneration, PixelPerfectStrokesNeverPlaceTheCornerOfAnL) {
    BrushFixture f;
    BrushSettings s = plainSettings();
    s.pixelPerfect = true;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = 1;
    // Right along row 10 to column 12, then down column 12: (12, 10) is the corner.
    const std::vector<PencilInput> inputs = {pencilAt({10.5f, 10.5f}, 0), pencilAt({12.5f, 10.5f}, 0.004),
                                             pencilAt({12.5f, 12.5f}, 0.008), pencilAt({12.5f, 15.5f}, 0.012)};
    (void)drawStroke(*brush, setup, f.surface(), inputs, 1);
    std::vector<std::pair<int, int>> pixels;
    for (const BrushMark& m : marksOf(*brush)) {
        pixels.emplace_back(static_cast<int>(std::floor(m.position.x)), static_cast<int>(std::floor(m.position.y)));
        EXPECT_EQ(m.position.x - std::floor(m.position.x), 0.5f);  // at pixel centres
    }
    const std::vector<std::pair<int, int>> expected = {{10, 10}, {11, 10}, {12, 11}, {12, 12},
                                                       {12, 13}, {12, 14}, {12, 15}};
    // The last pixel, still held back when the pen lifts, is placed as the stroke ends.
    EXPECT_EQ(pixels, expected);
}

TEST(BrushMarkGeneration, EqualInputsAndSeedGiveEqualMarks) {
    BrushFixture f;
    // Each run needs a brush and a random source of its own; a shared source would continue its
    // sequence and the second run would differ.
    auto run = [&](uint64_t seed) {
        auto brush = f.brush(jitteryBrush());
        BrushStrokeSetup setup;
        setup.size = 24;
        setup.rng = std::make_shared<SeededRandom>(seed);
        (void)drawStroke(*brush, setup, f.surface(), wavyStroke(120));
        return marksOf(*brush);
    };
    const std::vector<BrushMark> first = run(7);
    ASSERT_GT(first.size(), 50u);
    EXPECT_EQ(run(7), first);
    // Shows that the marks do depend on the seed; a generator that ignored it would pass the
    // equality above.
    EXPECT_NE(run(8), first);
}

// With jitter on, a random number used up by a prediction would shift the real marks after it, so
// equal lists mean that the random sequence is restored along with the marks.
TEST(BrushMarkGeneration, PredictionsNeverChangeTheFinalMarks) {
    BrushFixture f;
    for (const bool realTime : {false, true}) {
        SCOPED_TRACE(realTime ? "with predicted strokes" : "without predicted strokes");
        auto run = [&](bool predict) {
            auto brush = f.brush(jitteryBrush());
            BrushStrokeSetup setup;
            setup.size = 24;
            setup.generateRealTimeRenderData = realTime;
            setup.rng = std::make_shared<SeededRandom>(11);
            (void)drawStroke(*brush, setup, f.surface(), wavyStroke(120), 4, predict);
            return marksOf(*brush);
        };
        EXPECT_EQ(run(true), run(false));
    }
}

TEST(BrushMarkGeneration, TheFirstMarkOfAStrokeIsTheLastHoverMark) {
    BrushFixture f;
    BrushSettings s = jitteryBrush();
    s.smoothing = 0;
    // The unseeded case is the harder one: system random values cannot be drawn again at will, so
    // a match means the numbers used for hovering were kept and replayed.
    for (const bool seeded : {true, false}) {
        SCOPED_TRACE(seeded ? "seeded" : "system random");
        auto brush = f.brush(s);
        BrushStrokeSetup setup;
        setup.size = 24;
        if (seeded) setup.rng = std::make_shared<SeededRandom>(3);
        const PencilInput at = pencilAt({60, 60}, 0, 0.7f);
        (void)brush->setHoverStrokeInput(at, setup);
        // Taken by value, since the next hover call may rebuild the stroke the mark lives in.
        const BrushMark hovered = brush->dummyHoverStroke()->marks.at(0);
        (void)brush->setHoverStrokeInput(at, setup);
        EXPECT_EQ(brush->dummyHoverStroke()->marks.at(0), hovered);  // hovering again redraws the same mark

        brush->beginStroke(f.surface(), setup);
        (void)brush->addInputs(setOf({at}));
        EXPECT_EQ(marksOf(*brush).at(0), hovered);
        // The replay is spent on that first mark.
        EXPECT_TRUE(brush->markGenerator().randomFloatBuffer().empty());
        RenderQueue queue;
        (void)brush->endStroke(queue);
    }
}

// Quadrant symmetry adds three copies to the primary. Their marks keep the primary's own
// coordinates, and the mirrored place comes from symmetryTransform alone, so transforming the
// marks too would apply it twice.
TEST(BrushMarkGeneration, SymmetryCopiesAreThePrimaryMarksTransformed) {
    BrushFixture f;
    const GuidesAndRulerState state = symmetryGuide(SymmetryDrawingGuideMode::quadrant);
    auto brush = f.brush(jitteryBrush());
    BrushStrokeSetup setup;
    setup.size = 16;
    setup.rng = std::make_shared<SeededRandom>(5);
    setup.guideState = state;
    const Rect area = drawStroke(*brush, setup, f.surface(), wavyStroke(60));
    const std::vector<BrushMark> primary = marksOf(*brush);
    ASSERT_EQ(brush->contexts().symmetryBrushes().size(), 3u);
    Rect expected;
    // 1.4142135 is √2, the widest a square mark gets when rotated: at 45 degrees a mark of 16
    // spans about 22.6. The box has to hold for every rotation, as the jittered brush turns its
    // marks.
    for (const BrushMark& m : primary) expected = expected.unionWith(Rect::fromCenter(m.position, m.size * 1.4142135f));
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const BrushStroke& copy = *brush->contexts().symmetryBrushes()[k].primary->stroke;
        EXPECT_EQ(copy.marks, primary);
        EXPECT_EQ(copy.symmetryTransform, determineSymmetryTransform(state, static_cast<int64_t>(k), AffineTransform::identity));
        for (const BrushMark& m : copy.marks)
            expected = expected.unionWith(
                Rect::fromCenter(m.position, m.size * 1.4142135f).aabbAfterTransform(copy.symmetryTransform));
    }
    EXPECT_EQ(area, expected);
}

TEST(BrushMarkGeneration, TheDualBrushFollowsAtItsRelativeSize) {
    BrushFixture f;
    BrushSettings dual = plainSettings();
    dual.relativeDualBrushSize = 0.5f;
    auto brush = f.brush(plainSettings(), dual);
    BrushStrokeSetup setup;
    setup.size = 20;
    (void)drawStroke(*brush, setup, f.surface(), straightLine({10, 10}, {100, 10}, 20));
    const auto& secondary = brush->contexts().secondaryBrush()->stroke->marks;
    ASSERT_FALSE(secondary.empty());
    for (const BrushMark& m : secondary) EXPECT_EQ(m.size, Float2(10, 10));
    // Half the size, half the step.
    EXPECT_NEAR(static_cast<float>(secondary.size()), 2.0f * static_cast<float>(marksOf(*brush).size()), 3);
}

}  // namespace
}  // namespace pemlark::mark_generation_test
