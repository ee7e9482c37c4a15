// Evaluation of easing curves, all in single precision except the custom timing curve.
#include "engine/core/EasingCurve.hpp"

#include "engine/support/UnitBezier.hpp"

#include <cmath>

namespace pemlark {
namespace {

using Kind = EasingCurve::Kind;

// Pi rounded toward zero to single precision, and the multiples the formulas use.
constexpr float PI = 3.1415925f;
constexpr float HALF_PI = PI * 0.5f;
// Six and a half half-turns: the sine is 1 at t = 1, so the ease-in form ends at 1, and the
// negated sine is -1 at the start of the ease-out form, where the added 1 brings it to 0.
constexpr float ELASTIC_OMEGA = PI * 6.5f;
// 2^-10: the exponential kind is normalised so that its ends are exact.
constexpr float EXP_K = 0.0009765625f;
constexpr float EXP_DIVISOR = 1.0f - EXP_K;

// Single-precision power of two; the trailing underscore keeps the name apart from the C library's
// exp2f.
float exp2f_(float x) { return std::pow(2.0f, x); }

// The pure power curve f(t) of a power kind.
float powerCurve(Kind kind, EasingMode mode, float t) {
    // The in-out forms are two scaled halves that meet at 0.5 and mirror each other: quadratic
    // gives 0.125 at t = 0.25 and 0.875 at t = 0.75.
    switch (kind) {
        case Kind::quadratic:
            if (mode == EasingMode::easeIn) return t * t;
            if (mode == EasingMode::easeOut) return t * (2 - t);
            if (t < 0.5f) return 2 * t * t;
            return 4 * t - 2 * t * t - 1;
        case Kind::cubic: {
            if (mode == EasingMode::easeIn) return t * t * t;
            if (mode == EasingMode::easeOut) {
                const float u = t - 1;
                return u * u * u + 1;
            }
            if (t < 0.5f) return 4 * t * t * t;
            const float u = 2 * t - 2;
            return 0.5f * u * u * u + 1;
        }
        case Kind::quartic: {
            if (mode == EasingMode::easeIn) return t * t * t * t;
            // u is negative before the end, but its even power is positive, so it is subtracted
            // from 1 here where the cubic and quintic forms add their odd power.
            const float u = t - 1;
            if (mode == EasingMode::easeOut) return 1 - u * u * u * u;
            if (t < 0.5f) return 8 * t * t * t * t;
            return 1 - 8 * u * u * u * u;
        }
        case Kind::quintic: {
            if (mode == EasingMode::easeIn) return t * t * t * t * t;
            if (mode == EasingMode::easeOut) {
                const float u = t - 1;
                return u * u * u * u * u + 1;
            }
            if (t < 0.5f) return 16 * t * t * t * t * t;
            const float u = 2 * t - 2;
            return 0.5f * u * u * u * u * u + 1;
        }
        default:
            return t;
    }
}

float sine(EasingMode mode, float t) {
    if (mode == EasingMode::easeIn) return std::sin((t - 1) * HALF_PI) + 1;
    if (mode == EasingMode::easeOut) return std::sin(t * HALF_PI);
    return 0.5f * (1 - std::cos(PI * t));
}

// The roots are real only for t in [-1, 1] with easeIn, [0, 2] with easeOut and [-0.5, 1.5] with
// easeInOut; beyond that the result is NaN.
float circular(EasingMode mode, float t) {
    if (mode == EasingMode::easeIn) return 1 - std::sqrt(1 - t * t);
    if (mode == EasingMode::easeOut) return std::sqrt((2 - t) * t);
    if (t < 0.5f) return 0.5f * (1 - std::sqrt(1 - 4 * t * t));
    return 0.5f * (std::sqrt(-(2 * t - 3) * (2 * t - 1)) + 1);
}

float exponential(EasingMode mode, float t) {
    // At or below 0 this mode returns t itself, so -0.5 stays -0.5, while the in-out mode holds 0
    // there.
    if (mode == EasingMode::easeIn) return t <= 0 ? t : (exp2f_(10 * (t - 1)) - EXP_K) / EXP_DIVISOR;
    if (mode == EasingMode::easeOut) return t >= 1 ? 1 : (1 - exp2f_(-10 * t)) / EXP_DIVISOR;
    if (t < 0) return 0;
    if (t > 1) return 1;
    // Normalised like the two other modes, so that the ends are exact here too (the plain
    // halves would start at 2^-11 and end 2^-11 short of 1); the middle stays at 0.5.
    if (t < 0.5f) return 0.5f * (exp2f_(20 * t - 10) - EXP_K) / EXP_DIVISOR;
    return 1 - 0.5f * (exp2f_(10 - 20 * t) - EXP_K) / EXP_DIVISOR;
}

float back(EasingMode mode, float intensity, float t) {
    // A cubic with a sine dip taken off. At u = 0.5 and intensity 1 it gives 0.125 - 0.5 = -0.375,
    // so ease-in first runs below 0 and ease-out, its mirror, reaches 1.375. Intensity 0 leaves
    // the plain cubic.
    auto g = [intensity](float u) { return u * u * u - intensity * u * std::sin(PI * u); };
    if (mode == EasingMode::easeIn) return g(t);
    if (mode == EasingMode::easeOut) return 1 - g(1 - t);
    if (t < 0.5f) return 0.5f * g(2 * t);
    return 0.5f * (1 - g(2 - 2 * t)) + 0.5f;
}

float elastic(EasingMode mode, float intensity, float t) {
    // The fourth power of the intensity scales the swings, and its exponent falls to 0 at the end
    // where the swing must have full size, so the end values hold for any intensity. With
    // intensity 2, q is 16 and the ease-in swing at t = 0.5 is four times as large.
    const float q = std::pow(intensity, 4.0f);
    if (mode == EasingMode::easeIn) return std::sin(ELASTIC_OMEGA * t) * exp2f_(10 * (t - 1)) * std::pow(q, 1 - t);
    if (mode == EasingMode::easeOut)
        return std::sin(-ELASTIC_OMEGA * (t + 1)) * exp2f_(-10 * t) * std::pow(q, t) + 1;
    if (t < 0.5f) return 0.5f * std::sin(ELASTIC_OMEGA * 2 * t) * exp2f_(10 * (2 * t - 1)) * std::pow(q, 1 - 2 * t);
    const float u = 2 * t - 1;
    return 0.5f * (std::sin(-ELASTIC_OMEGA * (u + 1)) * exp2f_(-10 * u) * std::pow(q, u) + 2);
}

float bounceCurve(EasingMode mode, float b, float r, float t) {
    if (mode == EasingMode::easeOut) return EasingCurve::bounceEaseOut(t, b, r);
    if (mode == EasingMode::easeIn) return EasingCurve::bounceEaseIn(t, b, r);
    // The first half is the ease-in bounce at 2t, halved; the second is the ease-out bounce at 2t
    // - 1, halved and raised by 0.5.
    if (t < 0.5f) return 0.5f * (1 - EasingCurve::bounceEaseOut(1 - 2 * t, b, r));
    return 0.5f * EasingCurve::bounceEaseOut(2 * t - 1, b, r) + 0.5f;
}

// NaN fails the comparison and so becomes 0. Control x values within [0, 1] keep the curve's x
// from running backwards, which gives each x a single y.
double clampControlX(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }

}  // namespace

float EasingCurve::bounceEaseOut(float x, float bounciness, float firstBounceRatio) {
    const float h = 0.9f * bounciness;
    // Starting one half-width before 0 centres the first arc on x = 0, so only its rising half is
    // seen and the curve starts at 0.
    float end = -firstBounceRatio;
    for (int k = 0; k < 20; ++k) {
        // Each arc is h times as wide and as deep as the one before. With the defaults h is 0.63:
        // the first arc ends at 0.2, the second at 0.452 with its low point at 0.37, and the ninth
        // would be narrower than 0.01, so from about 0.854 on the result is 1.
        const float e = std::pow(h, static_cast<float>(k));
        const float w = 2 * firstBounceRatio * e;
        // Also ends a chain whose widths are NaN.
        if (!(w >= 0.01f)) return 1;
        end += w;
        if (x <= end) {
            const float c = end - w / 2;
            const float d = (x - c) / (w / 2);
            return (1 - e) + e * d * d;
        }
    }
    return 1;
}

float EasingCurve::bounceEaseIn(float t, float bounciness, float firstBounceRatio) {
    return 1 - bounceEaseOut(1 - t, bounciness, firstBounceRatio);
}

double EasingCurve::sampleUnitBezier(Double2 p1, Double2 p2, double x, double epsilon) {
    // Only the x values are clamped; y may leave [0, 1], which lets a custom curve overshoot.
    return pemlark::sampleUnitBezier(clampControlX(p1.x), p1.y, clampControlX(p2.x), p2.y, x, epsilon);
}

float EasingCurve::ease(float t) const {
    switch (kind) {
        case Kind::linear: return t;
        case Kind::hold: return t >= 1 ? 1.0f : 0.0f;
        case Kind::loop: return 0;
        case Kind::quadratic:
        case Kind::cubic:
        case Kind::quartic:
        case Kind::quintic:
            // Intensity mixes the straight line with the pure curve: 0 is linear, 1 the pure
            // curve, and above 1 it exaggerates. Quadratic ease-in at t = 0.5 with intensity 0.5
            // gives 0.25 + 0.125 = 0.375.
            return (1 - intensity) * t + intensity * powerCurve(kind, mode, t);
        case Kind::sine: return sine(mode, t);
        case Kind::circular: return circular(mode, t);
        case Kind::exponential: return exponential(mode, t);
        case Kind::back: return back(mode, intensity, t);
        case Kind::elastic: return elastic(mode, intensity, t);
        case Kind::bounce: return bounceCurve(mode, bounciness, firstBounceRatio, t);
        case Kind::custom: {
            const Double2 p1{static_cast<double>(outControl.x), static_cast<double>(outControl.y)};
            const Double2 p2{static_cast<double>(inControl.x), static_cast<double>(inControl.y)};
            return static_cast<float>(sampleUnitBezier(p1, p2, static_cast<double>(t), 0.0001));
        }
    }
    return t;
}

float getEasedT(int64_t startFrame, int64_t endFrame, int64_t currentFrame, const EasingCurve& easing) {
    // Differences in double so that frames far apart cannot overflow.
    const double span = static_cast<double>(endFrame) - static_cast<double>(startFrame);
    // An empty or reversed segment takes this path, which also keeps the division below from a
    // zero span.
    if (!(span >= 1)) return easing.ease(0.0f);
    const double offset = static_cast<double>(currentFrame) - static_cast<double>(startFrame);
    // From frame 10 to 20, frame 15 gives 0.5 and frame 25 gives 1.5; the curve itself decides
    // what happens past the end.
    return easing.ease(static_cast<float>(offset) / static_cast<float>(span));
}

}  // namespace pemlark
