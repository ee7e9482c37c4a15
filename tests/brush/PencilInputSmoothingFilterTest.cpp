// Input smoothing and the force filter of a brush context.
#include "engine/brush/BasicPencilForceFilter.hpp"
#include "engine/brush/PencilInputSmoothingFilter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pemlark::smoothing_filter_test {
namespace {

PencilInput sampleAt(float x, float y, float force = 0.5f, double timestamp = 0) {
    PencilInput input;
    input.position = {x, y};
    input.screenPosition = {x, y};
    input.force = force;
    input.altitude = 1.2f;
    input.azimuth = 0.3f;
    input.roll = 0.1f;
    input.type = ui::TouchType::pencil;
    input.timestamp = timestamp;
    return input;
}

// A straight line along x, one sample per unit.
std::vector<PencilInput> lineSamples(int from, int count, float step = 1) {
    std::vector<PencilInput> out;
    for (int i = from; i < from + count; ++i) out.push_back(sampleAt(i * step, 10, 0.5f, i * 0.004));
    return out;
}

TEST(PencilInputSmoothingFilter, WithoutSmoothingEverythingPassesUnchanged) {
    PencilInputSmoothingFilter filter;
    filter.reset(true, true, 0);
    const std::vector<PencilInput> inputs = lineSamples(0, 5);
    const std::vector<PencilInput> predicted = lineSamples(5, 2);
    const auto out = filter.add(inputs, predicted);
    EXPECT_EQ(out.inputs, inputs);
    ASSERT_TRUE(out.predictedInputs);
    EXPECT_EQ(*out.predictedInputs, predicted);
    EXPECT_EQ(filter.rawInputs().size(), 5u);
    EXPECT_TRUE(filter.finalize().empty());
    EXPECT_TRUE(filter.isFinalized());
}

TEST(PencilInputSmoothingFilter, StrengthAndWindowFollowTheSetting) {
    PencilInputSmoothingFilter filter;
    filter.reset(false, false, 0.5f);
    EXPECT_NEAR(filter.smoothing(), 0.28717f, 1e-5);  // 0.5^1.8
    EXPECT_FALSE(filter.catchUpOnFinalize());
    EXPECT_FALSE(filter.adjustWithSpeed());
    // The window is visible in how long the line takes to leave the first point: with 287
    // samples in the window, the 1000 leading copies still dominate after 100 inputs.
    (void)filter.add(lineSamples(0, 1), std::nullopt);
    EXPECT_EQ(filter.rawInputs().size(), 1000u);
    EXPECT_EQ(filter.realNumberOfInputs(), 1);
}

TEST(PencilInputSmoothingFilter, TheLineLeavesTheFirstPointGradually) {
    PencilInputSmoothingFilter filter;
    filter.reset(true, true, 0.5f);
    const auto first = filter.add(lineSamples(0, 1), std::nullopt);
    ASSERT_EQ(first.inputs.size(), 1u);
    EXPECT_EQ(first.inputs[0], lineSamples(0, 1)[0]);

    const auto second = filter.add(lineSamples(1, 1), std::nullopt);
    ASSERT_EQ(second.inputs.size(), 1u);
    EXPECT_GT(second.inputs[0].position.x, 0.0f);
    EXPECT_LT(second.inputs[0].position.x, 0.05f);
    EXPECT_NEAR(second.inputs[0].position.y, 10, 1e-4);
    // Everything but position and force is the raw sample's.
    EXPECT_EQ(second.inputs[0].timestamp, lineSamples(1, 1)[0].timestamp);
    EXPECT_EQ(second.inputs[0].azimuth, 0.3f);
    EXPECT_EQ(second.inputs[0].type, ui::TouchType::pencil);

    // Along a line the smoothed samples stay on it, behind the pen, and never run backwards.
    const auto rest = filter.add(lineSamples(2, 200), std::nullopt);
    float previous = second.inputs[0].position.x;
    for (size_t i = 0; i < rest.inputs.size(); ++i) {
        const PencilInput& s = rest.inputs[i];
        EXPECT_NEAR(s.position.y, 10, 1e-4);
        EXPECT_GE(s.position.x, previous - 1e-4);
        EXPECT_LE(s.position.x, static_cast<float>(i + 2));
        previous = s.position.x;
    }
    EXPECT_EQ(filter.lastSmoothedInputs().elements().size(), 10u);
}

TEST(PencilInputSmoothingFilter, SampleWeightsFollowTheSpeed) {
    struct Case {
        const char* label;
        bool adjustWithSpeed;
        float step;
        float weight;
    };
    const Case cases[] = {
        {"off: every weight after the first is 0.5", false, 3, 0.5f},
        {"on: a jump of 8 units or more", true, 8, 0.05f},
        {"on: a jump of 4 units", true, 4, 1 - 0.95f * 0.5f},
        {"on: no movement", true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PencilInputSmoothingFilter filter;
        filter.reset(true, c.adjustWithSpeed, 0.3f);
        (void)filter.add(lineSamples(0, 3, c.step), std::nullopt);
        const std::vector<float>& weights = filter.rawInputWeights();
        ASSERT_EQ(weights.size(), 1002u);
        for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(weights[i], 1.0f);
        EXPECT_FLOAT_EQ(weights[1000], c.weight);
        EXPECT_FLOAT_EQ(weights[1001], c.weight);
    }
}

TEST(PencilInputSmoothingFilter, PredictionIsAStraightSegmentEarlyThenACatchUpCurve) {
    PencilInputSmoothingFilter filter;
    filter.reset(true, true, 0.6f);  // window 398

    // No predicted inputs in the event: no prediction, even with smoothing on.
    EXPECT_FALSE(filter.add(lineSamples(0, 1), std::nullopt).predictedInputs);

    // Early (fewer than three smoothed samples): the last smoothed input, then the pen.
    const std::vector<PencilInput> pen = lineSamples(4, 1);
    const auto early = filter.add(lineSamples(1, 1), pen);
    ASSERT_TRUE(early.predictedInputs);
    ASSERT_EQ(early.predictedInputs->size(), 2u);
    EXPECT_EQ((*early.predictedInputs)[0], early.inputs.back());
    EXPECT_EQ((*early.predictedInputs)[1], pen[0]);

    // Enough inputs: the catch-up curve from the last smoothed input to the last predicted one,
    // max(2, 398 / 30) = 13 steps.
    (void)filter.add(lineSamples(2, 30), std::nullopt);
    const std::vector<PencilInput> ahead = {sampleAt(33, 10, 0.9f), sampleAt(34, 12, 0.9f)};
    const auto later = filter.add(lineSamples(32, 1), ahead);
    ASSERT_TRUE(later.predictedInputs);
    const std::vector<PencilInput>& curve = *later.predictedInputs;
    ASSERT_EQ(curve.size(), 14u);
    EXPECT_EQ(curve.front().position, later.inputs.back().position);
    EXPECT_FLOAT_EQ(curve.front().force, later.inputs.back().force);
    EXPECT_EQ(curve.back().position, ahead.back().position);
    EXPECT_FLOAT_EQ(curve.back().force, 0.9f);
    for (const PencilInput& s : curve) EXPECT_EQ(s.timestamp, ahead.back().timestamp);

    // An empty prediction aims at the pen itself.
    const auto empty = filter.add(lineSamples(33, 1), std::vector<PencilInput>{});
    ASSERT_TRUE(empty.predictedInputs);
    EXPECT_EQ(empty.predictedInputs->back().position, lineSamples(33, 1)[0].position);
}

TEST(PencilInputSmoothingFilter, FinalizeClosesTheGapToThePen) {
    PencilInputSmoothingFilter filter;
    filter.reset(true, true, 0.5f);
    (void)filter.add(lineSamples(0, 40), std::nullopt);
    const std::vector<PencilInput> end = filter.finalize();
    ASSERT_EQ(end.size(), 287u / 3 + 1);
    EXPECT_EQ(end.front().position, filter.lastSmoothedInput()->position);
    EXPECT_EQ(end.back().position, lineSamples(39, 1)[0].position);

    // Catch-up off: the stroke ends at its last smoothed input.
    filter.reset(false, true, 0.5f);
    (void)filter.add(lineSamples(0, 40), std::nullopt);
    EXPECT_TRUE(filter.finalize().empty());

    // Early in a stroke: the pen's last sample alone; an empty stroke gives nothing.
    filter.reset(true, true, 0.5f);
    (void)filter.add(lineSamples(0, 2), std::nullopt);
    const std::vector<PencilInput> early = filter.finalize();
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0], lineSamples(1, 1)[0]);
    filter.reset(true, true, 0.5f);
    EXPECT_TRUE(filter.finalize().empty());

    // A window below 3 samples: the single sample at the last smoothed input.
    filter.reset(true, true, 0.02f);  // 0.02^1.8 · 1000 ≈ 0.87: a window of 1
    (void)filter.add(lineSamples(0, 10), std::nullopt);
    const std::vector<PencilInput> tiny = filter.finalize();
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_EQ(tiny[0].position, filter.lastSmoothedInput()->position);
}

TEST(PencilInputSmoothingFilter, ResetStartsAFreshStroke) {
    PencilInputSmoothingFilter filter;
    filter.reset(true, true, 0.4f);
    (void)filter.add(lineSamples(0, 20), std::nullopt);
    (void)filter.finalize();
    filter.reset(true, true, 0.4f);
    EXPECT_TRUE(filter.rawInputs().empty());
    EXPECT_TRUE(filter.rawInputWeights().empty());
    EXPECT_EQ(filter.realNumberOfInputs(), 0);
    EXPECT_FALSE(filter.lastSmoothedInput());
    EXPECT_TRUE(filter.lastSmoothedInputs().elements().empty());
    EXPECT_EQ(filter.lastSmoothedInputs().nextReplaceIndex(), 0);
    EXPECT_FALSE(filter.isFinalized());
    // The first input of the new stroke comes back unchanged again.
    const auto out = filter.add(lineSamples(50, 1), std::nullopt);
    EXPECT_EQ(out.inputs[0], lineSamples(50, 1)[0]);
}

TEST(BasicPencilForceFilter, FirstNineForcesPassThenTheMeanOfTheWindow) {
    BasicPencilForceFilter filter;
    EXPECT_EQ(filter.rawForceValues.capacity(), 10);
    filter.reset(0.003f);  // a window of 3
    EXPECT_EQ(filter.rawForceValues.capacity(), 3);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(filter.add(0.1f * static_cast<float>(i)), 0.1f * static_cast<float>(i));
    EXPECT_TRUE(filter.rawForceValues.elements().empty());
    EXPECT_FLOAT_EQ(filter.add(0.9f), 0.9f);
    EXPECT_FLOAT_EQ(filter.add(0.3f), 0.6f);
    EXPECT_FLOAT_EQ(filter.add(0.6f), 0.6f);
    EXPECT_FLOAT_EQ(filter.add(0.0f), 0.3f);  // the window has moved past 0.9
    EXPECT_EQ(filter.inputCount, 13);

    filter.reset(0);
    EXPECT_EQ(filter.inputCount, 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(filter.add(0.25f * static_cast<float>(i % 4)), 0.25f * static_cast<float>(i % 4));
}

}  // namespace
}  // namespace pemlark::smoothing_filter_test
