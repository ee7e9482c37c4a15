/*
 * Feeds hand-made touches through the conversion to PencilInput and checks force, positions,
 * angles and the pressure curve, then equality and debug text on plain values. The fixture
 * attaches a recogniser to a view at content scale 2, but the tests call makeInput directly
 * instead of sending events through the window. makeInput is not stateless: it remembers the last
 * azimuth and roll pair, so the order of calls within a test matters until beginStroke clears that
 * pair. The transforms and the custom curve are plain settings on the recogniser and stay in force
 * for later calls.
 */
#include "engine/canvas/PencilInput.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace pemlark {
namespace {

using ui::TouchType;

constexpr float PENCIL_PI = std::numbers::pi_v<float>;

class PencilConversion : public ::testing::Test {
protected:
    void SetUp() override {
        // Content scale 2 makes points and pixels differ, so a conversion that forgets the scale
        // shows up in the expected positions.
        std::tie(window, view) = ui::test::viewInWindow({200, 100}, 2);
        rec = std::make_shared<PencilInputGestureRecognizer>();
        view->addGestureRecognizer(rec);
    }
    std::shared_ptr<ui::Touch> touch(graphics::Point p, TouchType type = TouchType::pencil, double force = 0.5,
                                     double azimuth = 0, double roll = 0) const {
        ui::TouchSample s;
        s.timestamp = 3.25;
        s.preciseLocation = p;
        s.type = type;
        s.force = force;
        // With a maximum of 1 a stylus force passes through the division unchanged. The 0 for
        // other kinds stands for a touch without force sensing, which a finger turns into full
        // force.
        s.maximumPossibleForce = type == TouchType::pencil ? 1 : 0;
        s.azimuthAngle = azimuth;
        s.rollAngle = roll;
        return std::make_shared<ui::Touch>(7, ui::TouchPhase::moved, s, view, window, window->screenScale());
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
    std::shared_ptr<PencilInputGestureRecognizer> rec;
};

TEST_F(PencilConversion, NormalisedForceByTouchKind) {
    struct Case {
        TouchType type;
        double force, maximum, altitude, expected;
    };
    // The stylus rows follow force / maximum / sin(altitude), clamped to 0..1. In the third row
    // 0.5 / 4 = 0.125, and dividing by sin 30° = 0.5 gives 0.25. A finger row stops after the
    // first division, so 6 / 4 stays 1.5.
    const Case cases[] = {
        {TouchType::pencil, 0.25, 1, PENCIL_PI / 2, 0.25},
        {TouchType::pencil, 0.25, 0.5, PENCIL_PI / 6, 1},      // 0.5 / sin 30°
        {TouchType::pencil, 0.5, 4, PENCIL_PI / 6, 0.25},
        {TouchType::pencil, 0.5, 1, 0, 1},              // flat: never divided by less than 0.00001, clamped
        {TouchType::pencil, -1, 1, PENCIL_PI / 2, 0},
        {TouchType::pencil, std::nan(""), 1, PENCIL_PI / 2, 0},  // a damaged sample gives no pressure
        {TouchType::direct, 0, 0, PENCIL_PI / 2, 1},           // a finger without force sensing
        {TouchType::direct, 2, 4, PENCIL_PI / 2, 0.5},
        {TouchType::direct, 6, 4, PENCIL_PI / 2, 1.5},         // fingers are not clamped
        {TouchType::indirect, 0, 0, PENCIL_PI / 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.force);
        ui::TouchSample s;
        s.type = c.type;
        s.force = c.force;
        s.maximumPossibleForce = c.maximum;
        s.altitudeAngle = c.altitude;
        // The touch has no view or window, so normalizedForce has to work from the sample alone.
        const ui::Touch t(1, ui::TouchPhase::moved, s, {}, {}, 1);
        // A NaN result would fail here too, because no comparison with NaN holds, so the damaged
        // sample must give a real 0.
        EXPECT_NEAR(normalizedForce(t), c.expected, 1e-6);
    }
}

TEST_F(PencilConversion, PositionsGoThroughInputToWorldAndTheSurface) {
    // The transform halves and then adds (10, 20): the point (30, 40) is pixel (60, 80), which
    // becomes (30 + 10, 40 + 20) = (40, 60).
    rec->inputToWorld = AffineTransform{0.5, 0, 0, 0.5, 10, 20};
    // The roll stays at its default 0, which switches off the continuity correction. Otherwise the
    // quarter-turn jumps of the azimuth below could be held back.
    const auto t = touch({30, 40}, TouchType::pencil, 0.5, 0);
    PencilInput in = rec->makeInput(*t, false);
    EXPECT_EQ(in.position, (Float2{40, 60})) << "pixels (60, 80) into world";
    // The screen position stays in view points and takes neither the content scale nor the
    // transforms.
    EXPECT_EQ(in.screenPosition, (Float2{30, 40}));
    EXPECT_FLOAT_EQ(in.force, 0.5f);
    EXPECT_EQ(in.type, TouchType::pencil);
    EXPECT_EQ(in.timestamp, 3.25);

    // A surface turned by 90°: a stylus along the view's x axis points along y.
    rec->worldToSurface = AffineTransform{0, -1, 1, 0, 0, 0};
    in = rec->makeInput(*t, false);
    // This transform maps (x, y) to (-y, x), so world (40, 60) lands on (-60, 40), and the
    // direction (1, 0) becomes (0, 1), an azimuth of π/2.
    EXPECT_EQ(in.position, (Float2{-60, 40}));
    EXPECT_NEAR(in.azimuth, PENCIL_PI / 2, 1e-6);
    // The right-hand factor applies first. In the other order pixel (60, 80) would go to (-80, 60)
    // and then to (-30, 50).
    EXPECT_EQ(rec->inputToSurface(), *rec->worldToSurface * rec->inputToWorld);

    // Both transforms are still set at this point, so the flag alone has to bypass them for the
    // position, the azimuth and inputToSurface.
    rec->shouldTransformInputPoints = false;
    in = rec->makeInput(*t, false);
    EXPECT_EQ(in.position, (Float2{60, 80})) << "the precise location times the content scale";
    EXPECT_EQ(in.azimuth, 0);
    EXPECT_EQ(rec->inputToSurface(), AffineTransform::identity);
}

TEST_F(PencilConversion, RollContinuityKeepsThePreviousPairAcrossJumps) {
    struct Step {
        float azimuth, roll;
        bool predicted;
        float expectedAzimuth, expectedRoll;
    };
    // The rows build on each other through d = azimuth − roll. The fourth row sets the reference
    // to 1.9, so the fifth with d = 2.0 is a small change; against the 0.6 of the third row it
    // would be a jump of 1.4 and be held back.
    const Step steps[] = {
        {1.0f, 0.5f, false, 1.0f, 0.5f},  // no previous pair
        {2.0f, 0.4f, false, 1.0f, 0.5f},  // d jumps by 1.1: the previous pair
        {1.2f, 0.6f, false, 1.2f, 0.6f},  // compared with the kept pair: small
        {2.5f, 0.6f, true, 2.5f, 0.6f},   // predicted samples take the measured pair, and become the reference
        {2.6f, 0.6f, false, 2.6f, 0.6f},
        {-2.6f, 0.0f, false, -2.6f, 0.0f},  // a roll of exactly 0 is never corrected
    };
    rec->shouldTransformInputPoints = false;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.azimuth);
        const PencilInput in = rec->makeInput(*touch({10, 10}, TouchType::pencil, 0.5, s.azimuth, s.roll), s.predicted);
        EXPECT_NEAR(in.azimuth, s.expectedAzimuth, 1e-6);
        EXPECT_FLOAT_EQ(in.roll, s.expectedRoll);
    }

    // Across the wrap of the circle: azimuth − roll from 6.2 (just below 2π) to 0.05 is a small change.
    rec->beginStroke();
    EXPECT_FALSE(rec->previousAzimuth().has_value()) << "a stroke starts without a previous pair";
    (void)rec->makeInput(*touch({10, 10}, TouchType::pencil, 0.5, 3.1f, -3.1f), false);
    const PencilInput wrapped = rec->makeInput(*touch({10, 10}, TouchType::pencil, 0.5, 3.1f, 3.05f), false);
    EXPECT_NEAR(wrapped.azimuth, 3.1f, 1e-6);
    // The roll is what tells the outcomes apart, as both samples have azimuth 3.1. A plain
    // difference of 6.15 would keep the old roll of -3.1, while round the circle the change is
    // only about 0.13.
    EXPECT_FLOAT_EQ(wrapped.roll, 3.05f);
    rec->endStroke(false);
}

TEST_F(PencilConversion, PressureCurveResultsAreClampedToZeroToOne) {
    // NaN has its own row because an ordinary clamp built on comparisons lets it through.
    const std::pair<float, float> cases[] = {
        {1.3f, 1}, {-0.2f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {0.7f, 0.7f}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        PencilInputGestureRecognizer::PressureCurve curve;
        curve.curve.controlPoints = {Float2{0, value}};  // a constant curve
        curve.evaluationData.ks.assign(3, 0);
        curve.curve.makeEvaluationData(curve.evaluationData);
        // The evaluation data must be built before this assignment, since the recogniser takes the
        // finished curve as a value.
        rec->customPressureCurve = curve;
        EXPECT_FLOAT_EQ(rec->makeInput(*touch({1, 1}), false).force, expected);
    }
    // Without the reset the constant 0.7 curve of the last row would still be set for the finger.
    rec->customPressureCurve.reset();
    EXPECT_EQ(rec->makeInput(*touch({1, 1}, TouchType::direct, 0), false).force, 1) << "finger without force";
}

TEST(PencilInput, EqualityAndDebugDescriptions) {
    // These fractions are exact in binary, so the printed text below carries no rounding digits.
    PencilInput a{0.5f, 1.25f, 0.25f, 0, {1.5f, 2}, {3, 4.5f}, TouchType::pencil, 2.5};
    EXPECT_EQ(a, a);
    PencilInput nan = a;
    nan.force = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(nan, nan) << "a NaN equals nothing";
    PencilInput rolled = a;
    rolled.roll = 1;
    // Equality looks at the roll although the text omits it, so two inputs that print alike can
    // still differ.
    EXPECT_NE(rolled, a);
    EXPECT_EQ(rolled.debugDescription(), a.debugDescription()) << "roll is not printed";
    EXPECT_EQ(a.debugDescription(), "PencilInput(force: 0.5, altitude: 1.25, azimuth: 0.25, position: Float2(1.5, 2.0), "
                                    "screenPosition: Float2(3.0, 4.5), type: .pencil, timestamp: 2.5)");

    PencilInputSet set{{a}, std::nullopt};
    const std::string plain = set.debugDescription();
    EXPECT_EQ(plain.find("predictedInputs"), std::string::npos);
    EXPECT_EQ(plain, "PencilInputSet(inputs: [" + a.debugDescription() + "])");
    // An empty list of predictions is not the same as none: the first is printed as [], the second
    // leaves the label out.
    set.predictedInputs.emplace();
    EXPECT_EQ(set.debugDescription(), "PencilInputSet(inputs: [" + a.debugDescription() + "], predictedInputs: [])");

    EXPECT_EQ(debugDescription(TouchType::direct), ".direct");
    EXPECT_EQ(debugDescription(TouchType::indirect), ".indirect");
    EXPECT_EQ(debugDescription(TouchType::pencil), ".pencil");
    EXPECT_EQ(debugDescription(TouchType::indirectPointer), "indirectPointer");
    EXPECT_EQ(debugDescription(TouchType(9)), "");
}

}  // namespace
}  // namespace pemlark
