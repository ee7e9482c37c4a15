/*
 * Smooths stylus force with the mean of a ring of recent samples, which reset sizes and add feeds
 * once the first samples have passed.
 */
#include "engine/brush/BasicPencilForceFilter.hpp"

#include <algorithm>

namespace pemlark {

void BasicPencilForceFilter::reset(float newSmoothing) {
    smoothing = newSmoothing;
    rawForceValues = RingBuffer<float>(std::max<int64_t>(1, static_cast<int64_t>(1000.0f * newSmoothing)));
    inputCount = 0;
}

float BasicPencilForceFilter::add(float rawForce) {
    // Tested before the count grows: with 8 to ignore, samples one to nine pass raw and the tenth
    // is the first recorded.
    const bool filtered = smoothing > 0 && inputCount > firstInputCountToIgnore;
    ++inputCount;
    if (!filtered) return rawForce;
    rawForceValues.add(rawForce);
    float sum = 0;
    for (float f : rawForceValues.elements()) sum += f;
    return sum / static_cast<float>(rawForceValues.elements().size());
}

}  // namespace pemlark
