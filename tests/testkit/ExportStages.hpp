#pragma once
// The drawings the export tests and benchmarks export, sized to the page: a frame-by-frame layer
// of a circle that moves a fraction of a pixel at a time, and one of a real drawing (a stroked
// and filled curved shape and a text under a drop shadow). Neither lies on whole pixels, so
// anti-aliased exports take every jitter step for them.
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {
class AnimationClip;
class StandardAnimationLayer;
}  // namespace pemlark

namespace pemlark::testing {

// A layer on top of the clip whose drawing k (from 0) shows over frame k + 1 alone, for frames
// 1 … frames: an orange circle of radius a quarter of the page's height, its centre travelling
// from a fifth of the width to four fifths, half-way down.
std::shared_ptr<StandardAnimationLayer> addMovingCircle(AnimationClip& clip, Int2 page, int64_t frames);

// A layer on top of the clip whose drawing k shows over frame k + 1 alone, for frames 1 … frames:
// a curved blob filled yellow and stroked dark blue, drifting to the right, and the word "Moth"
// in DejaVu Sans below it; the layer casts a drop shadow.
std::shared_ptr<StandardAnimationLayer> addStrokedDrawing(AnimationClip& clip, Int2 page, int64_t frames);

}  // namespace pemlark::testing
