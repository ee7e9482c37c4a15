// One touch into one sample: force and pressure curve, position and azimuth in world or surface
// space, and the continuity rule that keeps azimuth and roll from jumping.
#include "engine/canvas/PencilInputGestureRecognizer.hpp"

#include "platform/ui/core/View.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark {

double normalizedForce(const ui::Touch& touch) {
    const double maximum = touch.maximumPossibleForce() > 0 ? touch.maximumPossibleForce() : 1;
    double force = touch.force() / maximum;
    switch (touch.type()) {
    case ui::TouchType::direct:
        if (touch.force() == 0) force = 1;
        break;
    case ui::TouchType::pencil:
        // At an altitude of 30 degrees the sine is 0.5, so a force of 1 out of 4 becomes 0.25 /
        // 0.5 = 0.5. The lower bound keeps a stylus lying flat from dividing by zero.
        force /= std::max(std::sin(touch.altitudeAngle()), 0.00001);
        force = force > 0 ? std::min(force, 1.0) : 0;  // not-a-number too
        break;
    default: break;
    }
    return force;
}

AffineTransform PencilInputGestureRecognizer::inputToSurface() const {
    if (!shouldTransformInputPoints) return AffineTransform::identity;
    // The right factor applies first, matching the two steps makeInput takes.
    return worldToSurface ? *worldToSurface * inputToWorld : inputToWorld;
}

PencilInput PencilInputGestureRecognizer::makeInput(const ui::Touch& touch, bool isPredicted) {
    constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;
    PencilInput input;
    input.force = static_cast<float>(normalizedForce(touch));
    if (std::isnan(input.force)) input.force = 1;

    // Window to view, once: the location and the measured azimuth both go through it.
    const auto view = this->view();
    graphics::AffineTransform toView = graphics::AffineTransform::identity;
    float scale = 1;
    if (view) {
        toView = ui::inverted(view->transformToRoot());
        scale = static_cast<float>(view->contentScaleFactor());
    }
    const ui::TouchSample& sample = touch.sample();
    const graphics::Point location = toView.apply(sample.preciseLocation);
    const Float2 pixel = Float2(location) * scale;

    float azimuth = static_cast<float>(sample.azimuthAngle);
    // Moving the origin leaves angles alone, so only the linear part is tested. With a = 0, b = 1,
    // c = -1, d = 0 an azimuth of 0 becomes atan2(1, 0), a quarter turn.
    if (toView.a != 1 || toView.b != 0 || toView.c != 0 || toView.d != 1) {
        const double x = std::cos(sample.azimuthAngle), y = std::sin(sample.azimuthAngle);
        azimuth = static_cast<float>(std::atan2(toView.b * x + toView.d * y, toView.a * x + toView.c * y));
    }
    float roll = static_cast<float>(touch.rollAngle());
    input.altitude = static_cast<float>(touch.altitudeAngle());
    if (!isPredicted && roll != 0 && mPreviousAzimuth && mPreviousRoll) {
        // Azimuth minus roll is compared, so turning both by the same amount is no jump. Going
        // from azimuth 1.0 and roll 0.2 to 1.0 and 0.9 takes the difference from 0.8 to 0.1:
        // forward is about 5.58, backward 0.7, and 0.7 exceeds 0.5, so the previous pair stays.
        // The added full turn keeps a step across the wrap small: 3.1 to -3.1 counts as about
        // 0.08.
        const float d0 = *mPreviousAzimuth - *mPreviousRoll;
        const float d = azimuth - roll;
        const float forward = (d >= d0 ? d : d + TWO_PI) - d0;
        const float backward = (d0 >= d ? d0 : d0 + TWO_PI) - d;
        const float change = std::min(std::abs(forward), std::abs(backward));
        if (change > 0.5f) {
            azimuth = *mPreviousAzimuth;
            roll = *mPreviousRoll;
        }
    }
    // Stored before the world transforms, so the next sample is compared in view space too.
    mPreviousAzimuth = azimuth;
    mPreviousRoll = roll;
    input.roll = roll;
    input.type = touch.type();
    input.timestamp = touch.timestamp();

    if (shouldTransformInputPoints) {
        input.position = inputToWorld * pixel;
        // The direction goes through as a vector, so translation cannot bend the angle.
        Float2 direction = inputToWorld.transformVector({std::cos(azimuth), std::sin(azimuth)});
        if (worldToSurface) {
            input.position = *worldToSurface * input.position;
            direction = worldToSurface->transformVector(direction);
        }
        input.azimuth = std::atan2(direction.y, direction.x);
    } else {
        input.position = pixel;
        input.azimuth = azimuth;
    }

    if (customPressureCurve) {
        const float v = customPressureCurve->curve.evaluate(customPressureCurve->evaluationData, input.force);
        // The curve's result is clamped again; not-a-number fails the comparison and becomes 0.
        input.force = v > 0 ? std::min(v, 1.0f) : 0;
    }
    input.screenPosition = Float2(location);
    return input;
}

}  // namespace pemlark
