#pragma once
// A moving average of stylus forces over the last 1000 · smoothing samples; the first few
// samples of a stroke pass through unfiltered and are not recorded. A plain value.
#include "engine/foundation/RingBuffer.hpp"

#include <cstdint>

namespace pemlark {

struct BasicPencilForceFilter {
    RingBuffer<float> rawForceValues{10};
    float smoothing = 0;
    int64_t firstInputCountToIgnore = 8;
    int64_t inputCount = 0;

    // Empties the ring and sizes it to max(1, integer part of 1000 · smoothing).
    void reset(float newSmoothing);
    // The mean of the recorded forces once smoothing is on and more than firstInputCountToIgnore
    // samples came before this one; otherwise rawForce itself, not recorded.
    float add(float rawForce);
};

}  // namespace pemlark
