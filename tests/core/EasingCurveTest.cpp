/*
 * Checks the easing curves from three sides: fixed values worked out by hand, rules that hold for
 * a whole group of kinds, and a sweep against glm's easing functions. Curves come from
 * createInstance, which supplies defaults, or from the factories, which take the mode and payload
 * directly; ease then maps a time to a progress value. The bounce chain is also called directly
 * through bounceEaseOut, and getEasedT is tested as the step that turns frame numbers into the
 * time given to ease. Tests that loop over cases use SCOPED_TRACE, so a failure names its curve.
 */
#include "engine/core/EasingCurve.hpp"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/easing.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using Kind = EasingCurve::Kind;
using Raw = EasingCurveRawType;

std::vector<Raw> allRawTypes() {
    std::vector<Raw> out;
    // The raw values run from 0 to 13 without a gap, and the unchecked dereference relies on it. A
    // new type needs a higher bound here, or the tests built on this list pass it by.
    for (int64_t r = 0; r <= 13; ++r) out.push_back(*easingCurveRawTypeFromRaw(r));
    return out;
}

TEST(EasingCurveEase, EndsOfEveryDefaultCurve) {
    for (Raw raw : allRawTypes()) {
        const EasingCurve c = createInstance(raw);
        SCOPED_TRACE(std::string(localizationKey(raw)));
        EXPECT_EQ(c.rawType(), raw);
        // A loop curve eases to 0 at each of these times, even at 1, so the end check below can't
        // apply to it.
        if (raw == Raw::loop) {
            for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) EXPECT_EQ(c.ease(t), 0.0f);
            continue;
        }
        for (EasingMode mode : {EasingMode::easeIn, EasingMode::easeOut, EasingMode::easeInOut}) {
            // A fresh copy per mode. Kinds without a mode ignore setMode, so for them the same
            // curve is simply checked three times.
            EasingCurve m = c;
            m.setMode(mode);
            SCOPED_TRACE(static_cast<int>(mode));
            EXPECT_NEAR(m.ease(0.0f), 0.0f, 2e-6f);
            EXPECT_NEAR(m.ease(1.0f), 1.0f, 2e-6f);
        }
    }
}

TEST(EasingCurveEase, DefaultsOfCreateInstance) {
    EXPECT_EQ(createInstance(Raw::bounce), EasingCurve::bounce(EasingMode::easeInOut, 0.7f, 0.2f));
    EXPECT_EQ(createInstance(Raw::loop), EasingCurve::loop(1));
    // With control points at one third and two thirds, both Bezier coordinates reduce to the
    // parameter itself, so the default custom curve is the straight line y = x.
    EXPECT_EQ(createInstance(Raw::custom), EasingCurve::custom({1.0f / 3, 1.0f / 3}, {2.0f / 3, 2.0f / 3}));
    EXPECT_EQ(createInstance(Raw::back), EasingCurve::withIntensity(Kind::back, EasingMode::easeInOut, 1));
    EXPECT_EQ(createInstance(Raw::sine), EasingCurve::withMode(Kind::sine, EasingMode::easeInOut));
    EXPECT_EQ(localizationKey(Raw::custom), "easing_curve.custom");
    EXPECT_NE(EasingCurve::linear(), EasingCurve::hold());
}

TEST(EasingCurveEase, SetModeKeepsPayloadAndIgnoresModelessKinds) {
    // 0.9 and 0.3 differ from the default 0.7 and 0.2, so a setMode that rebuilt the curve from
    // defaults would show.
    EasingCurve b = EasingCurve::bounce(EasingMode::easeOut, 0.9f, 0.3f);
    b.setMode(EasingMode::easeIn);
    EXPECT_EQ(b, EasingCurve::bounce(EasingMode::easeIn, 0.9f, 0.3f));
    EasingCurve q = EasingCurve::withIntensity(Kind::quartic, EasingMode::easeIn, 0.4f);
    q.setMode(EasingMode::easeOut);
    EXPECT_EQ(q, EasingCurve::withIntensity(Kind::quartic, EasingMode::easeOut, 0.4f));
    // The loop variable is a copy, which lets setMode run on it and be compared with the state
    // before.
    for (EasingCurve c : {EasingCurve::linear(), EasingCurve::hold(), EasingCurve::loop(2),
                          EasingCurve::custom({0.1f, 0.2f}, {0.3f, 0.4f})}) {
        const EasingCurve before = c;
        c.setMode(EasingMode::easeIn);
        EXPECT_EQ(c, before);
        EXPECT_FALSE(c.easingMode().has_value());
    }
}

TEST(EasingCurveEase, FormulaValues) {
    struct Case {
        const char* name;
        EasingCurve curve;
        float t;
        float expected;
        // Largest accepted distance from expected; 0 asks for the exact float.
        float tolerance;
    };
    // Intensity blends between the line and the full curve, t + k * (f(t) - t). For the quadratic
    // with k = 2 at t = 0.5 that is 0.5 + 2 * (0.25 - 0.5) = 0, and at 0.25 it is 0.25 + 2 *
    // (0.0625 - 0.25) = -0.125, so values above 1 push the curve below 0. Back is t³ less a sine
    // term scaled by the intensity, hence the plain cubic 0.125 at intensity 0.
    const Case cases[] = {
        {"hold below 1", EasingCurve::hold(), 0.999f, 0, 0},
        {"hold at 1", EasingCurve::hold(), 1, 1, 0},
        {"hold above 1", EasingCurve::hold(), 3, 1, 0},
        {"linear extrapolates", EasingCurve::linear(), 1.5f, 1.5f, 0},
        {"intensity 0 is linear", EasingCurve::withIntensity(Kind::quintic, EasingMode::easeIn, 0), 0.3f, 0.3f, 1e-7f},
        {"quadratic exaggerated", EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeIn, 2), 0.5f, 0, 1e-7f},
        {"quadratic exaggerated below", EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeIn, 2), 0.25f,
         -0.125f, 1e-7f},
        {"quadratic in-out second half", EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeInOut, 1), 0.75f,
         0.875f, 1e-7f},
        {"exponential in negative t", EasingCurve::withMode(Kind::exponential, EasingMode::easeIn), -0.5f, -0.5f, 0},
        {"exponential in-out below", EasingCurve::withMode(Kind::exponential, EasingMode::easeInOut), -0.1f, 0, 0},
        {"exponential in-out above", EasingCurve::withMode(Kind::exponential, EasingMode::easeInOut), 1.1f, 1, 0},
        {"exponential out beyond", EasingCurve::withMode(Kind::exponential, EasingMode::easeOut), 2, 1, 0},
        {"exponential in-out middle", EasingCurve::withMode(Kind::exponential, EasingMode::easeInOut), 0.5f, 0.5f, 0},
        {"back in dips below 0", EasingCurve::withIntensity(Kind::back, EasingMode::easeIn, 1), 0.5f, 0.125f - 0.5f,
         1e-6f},
        {"back intensity 0 is cubic", EasingCurve::withIntensity(Kind::back, EasingMode::easeIn, 0), 0.5f, 0.125f,
         1e-7f},
        {"bounce out at 0.1", EasingCurve::bounce(EasingMode::easeOut, 0.7f, 0.2f), 0.1f, 0.25f, 1e-6f},
        {"bounce out at 0.2", EasingCurve::bounce(EasingMode::easeOut, 0.7f, 0.2f), 0.2f, 1, 1e-6f},
        {"bounce first dip", EasingCurve::bounce(EasingMode::easeOut, 0.7f, 0.2f), 0.326f, 0.37f, 1e-5f},
        {"bounce in mirrors out", EasingCurve::bounce(EasingMode::easeIn, 0.7f, 0.2f), 0.9f, 0.75f, 1e-6f},
        {"custom identity", createInstance(Raw::custom), 0.37f, 0.37f, 1e-4f},
        {"custom x outside the square", EasingCurve::custom({-2, 0}, {5, 1}), 0.5f,
         static_cast<float>(EasingCurve::sampleUnitBezier({0, 0}, {1, 1}, 0.5, 0.0001)), 0},
    };
    // The bounce rows follow one shape: the first arc rises as (t / 0.2)², giving 0.25 at 0.1 and
    // 1 at 0.2. The next arc is 0.252 wide, so its middle lies at 0.326, where it dips by 0.63 to
    // 0.37. Ease-in is 1 - out(1 - t), so 0.9 gives 1 - 0.25 = 0.75. The last custom row expects
    // control x values of -2 and 5 to act as 0 and 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.curve.ease(c.t), c.expected, c.tolerance);
    }
}

TEST(EasingCurveEase, BounceChainWithDefaults) {
    // Eight arcs: the ninth width falls below 0.01, so the curve is 1 past the eighth arc's end.
    float end = -0.2f;
    // The first arc is 0.4 wide but starts at -0.2, so only its second half is visible. Each later
    // arc is 0.63 times as wide: the eighth is about 0.0158, the ninth would be about 0.0099.
    for (int k = 0; k < 8; ++k) end += 0.4f * std::pow(0.63f, static_cast<float>(k));
    EXPECT_NEAR(end, 0.8543f, 1e-4f);
    EXPECT_LT(EasingCurve::bounceEaseOut(end - 0.001f, 0.7f, 0.2f), 1.0f);
    for (float x : {end + 1e-4f, 0.9f, 1.0f, 7.0f}) EXPECT_EQ(EasingCurve::bounceEaseOut(x, 0.7f, 0.2f), 1.0f);
    // Arcs reaching past 1: the curve ends where the arc is at that point.
    EXPECT_NEAR(EasingCurve::bounceEaseOut(1, 1, 0.2f), 0.301f, 1e-3f);
    // A NaN ratio ends the chain at once.
    EXPECT_EQ(EasingCurve::bounceEaseOut(0.5f, 0.7f, std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(EasingCurveEase, EasedTOverFrames) {
    const EasingCurve q = EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeIn, 1);
    // Frame 15 lies halfway through 10 to 20, and 0.5² is 0.25. Frame 30 gives a time of 2 and so
    // 4.
    EXPECT_FLOAT_EQ(getEasedT(10, 20, 15, q), 0.25f);
    EXPECT_FLOAT_EQ(getEasedT(10, 20, 30, q), 4.0f);  // not clamped
    // An empty range has no length to divide by; the result is 0.
    EXPECT_EQ(getEasedT(10, 10, 15, q), 0.0f);
    // A reversed range also gives 0. Plain division would yield (15 - 20) / (10 - 20) = 0.5, which
    // this curve eases to about 0.97, so the row tells the two apart.
    EXPECT_EQ(getEasedT(20, 10, 15, EasingCurve::withMode(Kind::exponential, EasingMode::easeOut)), 0.0f);
    EXPECT_EQ(getEasedT(0, 4, 2, EasingCurve::hold()), 0.0f);
}

// The classic curves agree with an independent implementation at intensity 1.
TEST(EasingCurveEase, AgreesWithGlm) {
    using Fn = std::function<float(float)>;
    struct Case {
        Kind kind;
        EasingMode mode;
        Fn reference;
        float tolerance;
    };
    // glm's functions are templates, so each is wrapped in a lambda that fixes the type to float.
    // Elastic gets the wider tolerance.
    const Case cases[] = {
        {Kind::quadratic, EasingMode::easeIn, [](float t) { return glm::quadraticEaseIn(t); }, 1e-6f},
        {Kind::quadratic, EasingMode::easeOut, [](float t) { return glm::quadraticEaseOut(t); }, 1e-6f},
        {Kind::quadratic, EasingMode::easeInOut, [](float t) { return glm::quadraticEaseInOut(t); }, 1e-6f},
        {Kind::cubic, EasingMode::easeIn, [](float t) { return glm::cubicEaseIn(t); }, 1e-6f},
        {Kind::cubic, EasingMode::easeOut, [](float t) { return glm::cubicEaseOut(t); }, 1e-6f},
        {Kind::cubic, EasingMode::easeInOut, [](float t) { return glm::cubicEaseInOut(t); }, 1e-6f},
        {Kind::quartic, EasingMode::easeIn, [](float t) { return glm::quarticEaseIn(t); }, 1e-6f},
        {Kind::quartic, EasingMode::easeOut, [](float t) { return glm::quarticEaseOut(t); }, 1e-6f},
        {Kind::quartic, EasingMode::easeInOut, [](float t) { return glm::quarticEaseInOut(t); }, 1e-6f},
        {Kind::quintic, EasingMode::easeIn, [](float t) { return glm::quinticEaseIn(t); }, 1e-6f},
        {Kind::quintic, EasingMode::easeOut, [](float t) { return glm::quinticEaseOut(t); }, 1e-6f},
        {Kind::quintic, EasingMode::easeInOut, [](float t) { return glm::quinticEaseInOut(t); }, 1e-6f},
        {Kind::sine, EasingMode::easeIn, [](float t) { return glm::sineEaseIn(t); }, 1e-6f},
        {Kind::sine, EasingMode::easeOut, [](float t) { return glm::sineEaseOut(t); }, 1e-6f},
        {Kind::sine, EasingMode::easeInOut, [](float t) { return glm::sineEaseInOut(t); }, 1e-6f},
        {Kind::circular, EasingMode::easeIn, [](float t) { return glm::circularEaseIn(t); }, 1e-6f},
        {Kind::circular, EasingMode::easeOut, [](float t) { return glm::circularEaseOut(t); }, 1e-6f},
        {Kind::circular, EasingMode::easeInOut, [](float t) { return glm::circularEaseInOut(t); }, 1e-6f},
        {Kind::elastic, EasingMode::easeIn, [](float t) { return glm::elasticEaseIn(t); }, 1e-5f},
        {Kind::elastic, EasingMode::easeOut, [](float t) { return glm::elasticEaseOut(t); }, 1e-5f},
        {Kind::elastic, EasingMode::easeInOut, [](float t) { return glm::elasticEaseInOut(t); }, 1e-5f},
    };
    for (const Case& c : cases) {
        // Sine and circular carry a mode alone. The others also take an intensity, and only at 1
        // is the curve the pure formula that glm computes.
        const EasingCurve curve = c.kind == Kind::sine || c.kind == Kind::circular
                                      ? EasingCurve::withMode(c.kind, c.mode)
                                      : EasingCurve::withIntensity(c.kind, c.mode, 1);
        SCOPED_TRACE(std::string(localizationKey(curve.rawType())) + " mode " + std::to_string(int(c.mode)));
        // 201 samples, both ends included. The ASSERT leaves the whole test at the first mismatch,
        // so the cases after it don't run.
        for (int i = 0; i <= 200; ++i) {
            const float t = static_cast<float>(i) / 200.0f;
            ASSERT_NEAR(curve.ease(t), c.reference(t), c.tolerance) << "t = " << t;
        }
    }
}

}  // namespace
}  // namespace pemlark
