/*
 * Computes repeatable noise, accumulated spin angles and step directions from its arguments alone.
 * A frame's noise comes from passing the result of noiseSeed to propertyNoise, so frames can be
 * evaluated in any order. The spin angle is likewise rebuilt from the start on each call, and its
 * cost grows with the frames that must be summed singly.
 */
#include "engine/effects/MotionModifiers.hpp"

#include "engine/foundation/SeededRandom.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::effects {

// Unsigned addition makes the wrap well defined: frame -1 with seed 5 gives 4.
uint64_t noiseSeed(int64_t localFrame, uint64_t seed) { return static_cast<uint64_t>(localFrame) + seed; }

float propertyNoise(uint64_t seed, float lower, float upper) {
    float lo = std::min(lower, upper);
    float hi = std::max(lower, upper);
    // Finite bounds can still be too far apart: ±3e38 differ by more than a float holds. Clamped
    // to ±1.7e38, their difference is finite.
    if (!std::isfinite(hi - lo)) {
        // fmax and fmin take a NaN bound to the limit as well.
        lo = std::fmin(std::fmax(lo, -NOISE_BOUND_LIMIT), NOISE_BOUND_LIMIT);
        hi = std::fmin(std::fmax(hi, -NOISE_BOUND_LIMIT), NOISE_BOUND_LIMIT);
        if (hi < lo) std::swap(lo, hi);
    }
    // The generator lives for this draw only.
    SeededRandom rng(seed);
    constexpr uint64_t STEPS = (uint64_t{1} << 24) + 1;
    // Equals 2^32 mod STEPS. Redrawing when the low half of the product falls below it leaves
    // exactly 255 draws for each step, so none is favoured.
    constexpr uint64_t REJECT_BELOW = ((uint64_t{1} << 32) - STEPS) % STEPS;
    uint64_t m = 0;
    do {
        const uint64_t w = rng.next() & 0xFFFF'FFFFu;
        m = w * STEPS;
    } while ((m & 0xFFFF'FFFFu) < REJECT_BELOW);
    // The high half is the step, 0 to 2^24. A draw of 2^31 gives 2^23, half way: 5 between 0 and
    // 10.
    const uint64_t k = m >> 32;
    if (k == (uint64_t{1} << 24)) return hi;
    const float noise = lo + (hi - lo) * (static_cast<float>(k) * 0x1p-24f);
    // Rounding of hi − lo may carry a sum past hi.
    return std::min(noise, hi);
}

bool spinSegmentUsesExactMean(const EasingCurve& easing) {
    using K = EasingCurve::Kind;
    switch (easing.kind) {
        case K::quadratic:
        case K::cubic:
        case K::quartic:
        case K::quintic:
        case K::bounce:
        case K::elastic:
        case K::exponential:
        case K::sine:
        case K::circular:
        // An ease-in-out curve is symmetric about its middle, so its average is the mean of its
        // end values.
        case K::back: return easing.mode == EasingMode::easeInOut;
        default: return false;
    }
}

float spinRotationOffset(int64_t localFrame, float fps, bool clockwise, float speed,
                         const SpinSpeedKeyframes& keyframes, const SpinSpeedAt& speedAt) {
    const float dir = clockwise ? 1.0f : -1.0f;
    // The shortest span sets the count, so spans of unequal length are not read past their ends.
    const size_t n = std::min({keyframes.frames.size(), keyframes.values.size(), keyframes.easings.size()});
    if (n < 2) {
        const float v = n == 1 ? keyframes.values[0] : speed;
        const float t = static_cast<float>(static_cast<double>(localFrame) / static_cast<double>(fps));
        return v * t * dir * 2 * SPIN_PI;
    }
    const int64_t f = localFrame;
    const float c = 1 / fps;
    const auto& F = keyframes.frames;
    const auto& V = keyframes.values;
    const auto speedOf = [&](int64_t j) { return speedAt(j).value_or(speed); };
    const auto sumFrames = [&](float s, int64_t from, int64_t to) {
        // The end frame is excluded, so a keyframe shared by two segments is counted once. Frames
        // without a tweened value use the plain speed.
        for (int64_t j = from; j < to; ++j) s += dir * speedOf(j) * c * 2 * SPIN_PI;
        return s;
    };
    float s = 0;
    // Before the first keyframe its value holds, for at most f frames.
    if (F[0] >= 1) s = dir * V[0] * c * static_cast<float>(std::min(f, F[0])) * 2 * SPIN_PI;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (F[i] >= f) break;  // this and every later segment start at or after the frame
        if (F[i + 1] < f && spinSegmentUsesExactMean(keyframes.easings[i])) {
            // Speeds 1 and 3 over 30 frames at 30 fps add 2 turns. A segment ending exactly at f
            // is summed by frame instead.
            s += (V[i] + V[i + 1]) * 0.5f * dir * c * static_cast<float>(F[i + 1] - F[i]) * 2 * SPIN_PI;
        } else {
            s = sumFrames(s, F[i], std::min(F[i + 1], f));
        }
    }
    if (F[n - 1] < f) {
        // A loop keeps varying after the last keyframe and has to be sampled; other easings hold
        // the last value, so one product covers the rest.
        if (keyframes.easings[n - 1].kind == EasingCurve::Kind::loop) s = sumFrames(s, F[n - 1], f);
        else s += dir * V[n - 1] * c * static_cast<float>(f - F[n - 1]) * 2 * SPIN_PI;
    }
    return s;
}

// The y difference goes first, as atan2 expects: from (1, 1) to (1, 3) gives π/2.
float motionDirection(Float2 p0, Float2 p1) { return std::atan2(p1.y - p0.y, p1.x - p0.x); }

}  // namespace pemlark::effects
