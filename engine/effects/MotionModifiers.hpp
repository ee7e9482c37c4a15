#pragma once
// The arithmetic of the motion modifiers on plain values: the seeded noise draw, the spin angle
// accumulated over keyframed speeds, and the angle of a step along a motion path. Pure functions;
// every call keeps its own generator state, so updates on several threads may run at once.
#include "engine/core/EasingCurve.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace pemlark::effects {

// The single-precision π of spins and wrapped angles (the float just below π).
inline constexpr float SPIN_PI = 3.1415925f;

// Bounds whose difference is not finite are first clamped to ±NOISE_BOUND_LIMIT.
inline constexpr float NOISE_BOUND_LIMIT = 3.4e38f / 2;

// The seed of a frame: frame + seed, wrapping modulo 2^64 (negative frames included).
[[nodiscard]] uint64_t noiseSeed(int64_t localFrame, uint64_t seed);

// The noise value of a seed within [min(lower, upper), max(lower, upper)]: the first draw of a
// generator seeded with seed, mapped onto 2^24 + 1 evenly spaced steps between the bounds.
[[nodiscard]] float propertyNoise(uint64_t seed, float lower, float upper);

// The keyframes of a spin's speed channel: ascending frames, their values and the easing of the
// segment each starts.
struct SpinSpeedKeyframes {
    std::span<const int64_t> frames;
    std::span<const float> values;
    std::span<const EasingCurve> easings;
};

// The tweened speed at a frame; none when the tween yields no value.
using SpinSpeedAt = std::function<std::optional<float>(int64_t frame)>;

// The angle in radians a spin has turned by at a frame, at fps frames per second and speed
// turns per second, positive clockwise. Without keyframes (or with fewer than two) the speed is
// the one keyframe's value or `speed`; with two or more the speeds are summed frame by frame,
// except over whole past segments of the listed ease-in-out curves, which add their exact mean.
[[nodiscard]] float spinRotationOffset(int64_t localFrame, float fps, bool clockwise, float speed,
                                       const SpinSpeedKeyframes& keyframes, const SpinSpeedAt& speedAt);

// Whether a past segment of this easing adds its exact mean instead of a frame-by-frame sum.
[[nodiscard]] bool spinSegmentUsesExactMean(const EasingCurve& easing);

// The direction of the step from p0 to p1 in radians (−π … π), 0 when they are equal.
[[nodiscard]] float motionDirection(Float2 p0, Float2 p1);

}  // namespace pemlark::effects
