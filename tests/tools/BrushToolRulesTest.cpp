// The brush tool's rules as tables: the tool kinds' names, taps and holds, sizes and their
// clamps, slider widths, hover opacity and the surface's display filtering.
#include "engine/core/ToolType.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace pemlark {
namespace {

TEST(ToolKinds, NamesShowTheirKeysTextAndTheToolboxItsOwn) {
    struct Case {
        ToolType type;
        const char* key;
        const char* shown;
    };
    const Case cases[] = {
        {ToolType::brush, "tool.brush", "Brush"},       {ToolType::eraser, "tool.eraser", "Eraser"},
        {ToolType::selection, "tool.selection", "Selection"}, {ToolType::transform, "tool.transform", "Transform"},
        {ToolType::fill, "tool.fill", "Fill"},          {ToolType::pipette, "tool.pipette", "Pipette"},
        {ToolType::text, "tool.text", "Text"},          {ToolType::path, "tool.path", "Path"},
        {ToolType::gradient, "", ""},                   {ToolType::smudge, "tool.smudge", "Smudge"},
        {ToolType::crop, "", ""},                       {ToolType::bone, "tool.bone", "Bone"},
        {ToolType::mesh, "tool.mesh", "Mesh"},          {ToolType::toolbox, "", "Toolbox"},
    };
    // Rows are matched to toolTypeAllCases first by count and then by index, and the index is also
    // read as the raw value. A kind added or moved in the enum therefore fails here until its row
    // stands at the same position.
    ASSERT_EQ(std::size(cases), toolTypeAllCases.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(int64_t(c.type));
        EXPECT_EQ(toolTypeAllCases[i], c.type) << "the kinds in raw-value order";
        EXPECT_EQ(toolTypeFromRaw(int64_t(i)), c.type);
        EXPECT_EQ(localizationKey(c.type), c.key);
        EXPECT_EQ(description(c.type), c.shown);
    }
    // Fourteen kinds counted from 0 end at 13, so 14 and -1 are the nearest numbers outside the
    // range. They must give no kind at all, because a plain cast would let an unknown raw value
    // through as an enum.
    EXPECT_EQ(toolTypeFromRaw(13), ToolType::toolbox);
    EXPECT_FALSE(toolTypeFromRaw(14));
    EXPECT_FALSE(toolTypeFromRaw(-1));
}

// Both positions get the same point, so the distance rules tested below come out the same
// whichever of the two they read.
PencilInput at(Float2 p, double t) {
    PencilInput input;
    input.position = p;
    input.screenPosition = p;
    input.timestamp = t;
    return input;
}

TEST(BrushToolRules, ATapIsShorterThanBothLimits) {
    struct Case {
        double duration;
        float distance;
        bool tap;
    };
    // Both limits exclude their end: 0.079 s and 3.9 points make a tap, while exactly 0.08 s or
    // exactly 4 points do not. The last two rows break one limit each, so keeping within the other
    // is not enough.
    for (const Case& c : {Case{0, 0, true}, Case{0.079, 3.9f, true}, Case{0.08, 0, false}, Case{0, 4, false},
                          Case{0.2, 1, false}, Case{0.01, 10, false}}) {
        SCOPED_TRACE(c.duration);
        // The pair starts at time 1 and x = 5 rather than at zero, so duration and distance have
        // to be taken as differences between the samples.
        const std::vector<PencilInput> inputs{at({5, 5}, 1), at({5 + c.distance, 5}, 1 + c.duration)};
        EXPECT_EQ(BrushToolStrokes::isTap(inputs), c.tap);
    }
    EXPECT_FALSE(BrushToolStrokes::isTap({})) << "no samples, no tap";
    EXPECT_TRUE(BrushToolStrokes::isTap(std::vector<PencilInput>{at({1, 1}, 3)})) << "one sample is a tap";
}

TEST(BrushToolRules, AHoldNeedsStillnessForTheDurationAfterAtLeastThreeSamples) {
    const double hold = 0.6;
    // Stillness is measured up to this moment. A first still sample at 9 gives 1 s, more than the
    // hold of 0.6 s, while one at 9.4 gives just the hold itself and is not enough.
    const double now = 10;
    // Samples at x with timestamps; the last ones sit still.
    const auto path = [](std::vector<std::pair<float, double>> xs) {
        std::vector<PencilInput> out;
        for (const auto& [x, t] : xs) out.push_back(at({x, 0}, t));
        return out;
    };
    struct Case {
        const char* label;
        std::vector<PencilInput> inputs;
        bool held;
    };
    // Two things decide a row: the last sample more than 2 points from the final one must be at
    // least the third of the stroke, and the sample after it must be old enough. In the row ending
    // 28, 30 that far sample is x = 20, the third, and stillness runs from 28 at time 9.
    const Case cases[] = {
        {"fewer than two samples", path({{0, 9}}), false},
        {"two samples, both still", path({{0, 9}, {1, 9}}), false},
        {"every sample within 2 points of the last", path({{0, 1}, {1, 2}, {2, 9}, {1.5f, 9.9}}), false},
        {"the third sample is the first far one", path({{0, 1}, {10, 2}, {20, 3}, {30, 9}, {30, 9.9}}), true},
        {"the second sample is the first far one: three still samples", path({{0, 1}, {10, 2}, {20, 9}, {20, 9.9}}),
         false},
        {"three samples in all", path({{0, 1}, {10, 9}, {10, 9.9}}), false},
        {"still, but not for long enough", path({{0, 1}, {10, 2}, {20, 9.5}, {30, 9.6}, {30, 9.9}}), false},
        {"held exactly as long as the duration", path({{0, 1}, {10, 2}, {20, 3}, {30, 9.4}, {30, 9.9}}), false},
        {"within 2 points counts as still", path({{0, 1}, {10, 2}, {20, 3}, {28, 9}, {30, 9.9}}), true},
        {"moving on after the hold", path({{0, 1}, {10, 2}, {20, 3}, {30, 9}, {40, 9.9}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BrushToolShapeEditing::isHeldStill(c.inputs, now, hold), c.held);
    }
}

// The bounds are put in order before clamping because std::clamp is undefined when the low bound
// lies above the high one. For size 300 with bounds 200 and 5 the range becomes 5 to 200 and the
// result is 200.
TEST(BrushToolRules, SizesClampToTheirRangeTakenInOrder) {
    EXPECT_EQ(BrushToolControls::clampSize(0, 1, 512), 1);
    EXPECT_EQ(BrushToolControls::clampSize(600, 1, 512), 512);
    EXPECT_EQ(BrushToolControls::clampSize(3, 5, 200), 5);
    EXPECT_EQ(BrushToolControls::clampSize(300, 5, 200), 200);
    EXPECT_EQ(BrushToolControls::clampSize(70, 5, 200), 70);
    // A damaged or imported brush whose minimum lies above its maximum.
    EXPECT_EQ(BrushToolControls::clampSize(3, 200, 5), 5);
    EXPECT_EQ(BrushToolControls::clampSize(300, 200, 5), 200);
    EXPECT_EQ(BrushToolControls::clampSize(70, 200, 5), 70);
}

TEST(BrushToolRules, DefaultSizesFollowTheShapeTexture) {
    // The texture caps the upper bound before the relative size picks a point in the range:
    // min(500, 64) = 64, then 10 + 0.5 * (64 - 10) = 37. With a texture of 1024 the cap changes
    // nothing.
    EXPECT_EQ(BrushToolControls::defaultBrushSize(10, 500, 0.5f, 64), 37) << "lo 10, hi 64, w 37";
    EXPECT_EQ(BrushToolControls::defaultBrushSize(10, 500, 0.5f, 1024), 100) << "w 255 > 100: max(10, 100)";
    // Here 150 + 0.5 * 350 = 325 is above 100, but falling back to 100 would leave the brush's own
    // range, so its minimum of 150 wins.
    EXPECT_EQ(BrushToolControls::defaultBrushSize(150, 500, 0.5f, 1024), 150) << "w > 100: max(lo, 100)";
    EXPECT_EQ(BrushToolControls::defaultBrushSize(10, 500, 0.0f, 64), 10);
    EXPECT_EQ(BrushToolControls::defaultBrushSize(10, 500, 1.0f, 64), 64);
    EXPECT_EQ(BrushToolControls::defaultBrushSize(10, 500, 0.5f, std::nullopt), 20) << "no texture";
    EXPECT_EQ(BrushToolControls::defaultBrushSize(500, 10, 0.5f, 64), 37) << "a reversed range read in order";
}

TEST(BrushToolRules, SliderWidthsFollowTheScreenAndTheShapeButton) {
    struct Case {
        double width;
        bool shape;
        double expected;
    };
    // With the shape button the width does not simply grow with the screen: it is 206 from 586 to
    // 744, drops to 130 between 744 and 792, and is 206 again from 792 on. Without the button the
    // rows show one step, at 586.
    for (const Case& c : {Case{320, false, 130}, Case{585.9, false, 130}, Case{586, false, 206}, Case{760, false, 206},
                          Case{760, true, 130}, Case{585, true, 130}, Case{586, true, 206}, Case{744, true, 206},
                          Case{744.5, true, 130}, Case{791.5, true, 130}, Case{792, true, 206}, Case{1024, true, 206}}) {
        SCOPED_TRACE(::testing::Message() << c.width << (c.shape ? " with" : " without") << " the shape button");
        EXPECT_EQ(BrushToolControls::sliderItemWidth(c.width, c.shape), c.expected);
    }
}

TEST(BrushToolRules, TheHoverMarkFadesOnlyNearTheFarthestHeight) {
    EXPECT_FLOAT_EQ(BrushToolHover::hoverOpacity(1), 0) << "at the farthest height nothing shows";
    EXPECT_FLOAT_EQ(BrushToolHover::hoverOpacity(0.5f), 1);
    EXPECT_FLOAT_EQ(BrushToolHover::hoverOpacity(0), 1) << "touching: full";
    // This value and the next fit a straight fall of 9 per unit of height: (1 - 0.95) * 9 = 0.45
    // and (1 - 0.9) * 9 = 0.9. Beyond those the result stays within 0 and 1, also for a height of
    // 2.
    EXPECT_NEAR(BrushToolHover::hoverOpacity(0.95f), 0.45f, 1e-5f);
    EXPECT_FLOAT_EQ(BrushToolHover::hoverOpacity(0.9f), 0.9f);
    EXPECT_FLOAT_EQ(BrushToolHover::hoverOpacity(2), 0);
}

TEST(BrushToolRules, ZoomingInPastTwoScreenPixelsASurfacePixelShowsItNearest) {
    const auto scaled = [](float s, float angle = 0) {
        return AffineTransform(s * std::cos(angle), -s * std::sin(angle), s * std::sin(angle), s * std::cos(angle), 7, 9);
    };
    struct Case {
        float scale;
        float angle;
        TextureFilteringMode mode;
    };
    // A scale of 1.001 still counts as 1, and 2 itself still counts as not past 2. The turned rows
    // need the scale of the whole matrix: 1.5 turned by 60 degrees has a diagonal of 0.75, which
    // read alone would look like zooming out.
    for (const Case& c : {Case{0.25f, 0, TextureFilteringMode::linearMinNearestMag},
                          Case{1, 0, TextureFilteringMode::linearMinNearestMag},
                          Case{1.001f, 0, TextureFilteringMode::linearMinNearestMag},
                          Case{1.01f, 0, TextureFilteringMode::linear}, Case{2, 0, TextureFilteringMode::linear},
                          Case{2.01f, 0, TextureFilteringMode::nearest}, Case{8, 0, TextureFilteringMode::nearest},
                          Case{3, std::numbers::pi_v<float> / 4, TextureFilteringMode::nearest},
                          Case{1.5f, std::numbers::pi_v<float> / 3, TextureFilteringMode::linear},
                          Case{-3, 0, TextureFilteringMode::nearest}}) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " angle " << c.angle);
        EXPECT_EQ(PixelLayerBrushSubTool::displayFiltering(scaled(c.scale, c.angle)), c.mode);
    }
}

}  // namespace
}  // namespace pemlark
