#pragma once
// What the recognition and the editing of AutoShape share: the runs of parameter values and the
// curve and ellipse samplers.
#include "engine/tools/brush/AutoShape.hpp"

#include <cmath>
#include <cstdint>

namespace pemlark::autoshape {

// Calls f with a + j·s (one fused multiply-add each) while below b, then with b itself when some
// value came out exactly equal to it. Nothing for a step that is not positive or a bound that is
// not finite.
template <class F>
void runThrough(float a, float b, float s, F&& f) {
    if (!(s > 0) || !std::isfinite(a) || !std::isfinite(b)) return;
    for (int64_t j = 0;; ++j) {
        const float v = std::fma(float(j), s, a);
        if (v < b) {
            f(v);
            continue;
        }
        if (v == b) f(v);
        return;
    }
}

// The values below b only.
template <class F>
void runTo(float a, float b, float s, F&& f) {
    if (!(s > 0) || !std::isfinite(a) || !std::isfinite(b)) return;
    for (int64_t j = 0;; ++j) {
        const float v = std::fma(float(j), s, a);
        if (!(v < b)) return;
        f(v);
    }
}

float angleOf(Float2 v);
Float2 rotated(Float2 v, float angle);

// 1000 samples along curve1 (t below 1) driven by the first half of the profile, then 1001
// along curve2 by the second half; angles and type of last, timestamps from first to last.
PencilInputSet curveSamples(const CubicBezier& curve1, const CubicBezier& curve2, std::span<const float> forces,
                            float fallbackForce, const PencilInput& first, const PencilInput& last,
                            const AffineTransform& toScreen);
// One sample per angular step of the ellipse's sweep.
PencilInputSet ellipseSamples(const AutoShape::Ellipse& ellipse, std::span<const float> forces,
                              const PencilInput& first, const PencilInput& last, const AffineTransform& toScreen);

}  // namespace pemlark::autoshape
