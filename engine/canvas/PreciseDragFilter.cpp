/*
 * Keeps recent drag positions in a ring, each with the time gap before it, and reads them back
 * from the newest to choose where the drag ended.
 */
#include "engine/canvas/PreciseDragFilter.hpp"

#include "platform/dispatch/Clock.hpp"

#include <chrono>

namespace pemlark {

namespace {

double nowSeconds() { return std::chrono::duration<double>(dispatch::now()).count(); }

}  // namespace

void PreciseDragFilter::addInput(Float2 pos) {
    // The first sample is measured against itself, giving a zero delta and a gap near zero, so it
    // cannot pass for a pause.
    if (!initialized) {
        lastDragPos = pos;
        lastDragTime = firstDragTime = nowSeconds();
        initialized = true;
    }
    const Float2 previous = lastDragPos;
    lastDragPos = pos;
    const double now = nowSeconds();
    lastDragData.add({now - lastDragTime, pos - previous, pos});
    lastDragTime = now;
}

std::optional<Float2> PreciseDragFilter::getLastDesiredValue() const {
    if (lastDragData.elements().empty()) return std::nullopt;
    if (lastDragTime - firstDragTime <= MIN_DRAG_DURATION) return lastDragData.element(0).pos;
    // Visit eight samples from the newest (wrapping round a shorter ring); the sample before the
    // first pause found is where the pointer rested.
    bool pauseBefore = false;
    // With gaps of 10, 50 and 12 ms, newest first, the second sample sets the flag and the third
    // sample's position is returned.
    for (int64_t step = 0; step < CAPACITY; ++step) {
        const DragData& sample = lastDragData.element(-step);
        if (pauseBefore) return sample.pos;
        pauseBefore = sample.timeSinceLastDrag > PAUSE;
    }
    // A pause found only on the eighth visit has no further visit to supply a position, so the
    // newest one is used.
    return pauseBefore ? lastDragPos : lastDragData.element(0).pos;
}

void PreciseDragFilter::reset() {
    lastDragData.removeAll();
    firstDragTime = 0;
    lastDragPos = {};
    lastDragTime = 0;
    initialized = false;
}

}  // namespace pemlark
