#pragma once
// Where a careful drag really ended. A finger or stylus drifts a little as it lifts, so the owner
// feeds every drag position (first and last included) and, on the final event, asks for the
// position the pointer last rested at: within the newest eight samples of a drag that lasted more
// than a second, the start of the most recent pause longer than 33 ms; else the newest position.
// Times come from the dispatch clock. A value, copied with its owner; main thread only.
#include "engine/foundation/RingBuffer.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

struct PreciseDragFilter {
    static constexpr int64_t CAPACITY = 8;
    static constexpr double MIN_DRAG_DURATION = 1.0;  // seconds; shorter drags end where they end
    static constexpr double PAUSE = 0.033;            // seconds between samples that count as a rest

    struct DragData {
        double timeSinceLastDrag = 0;  // seconds since the previous sample
        Float2 dragDelta;              // position minus the previous position (kept, not read)
        Float2 pos;
    };

    RingBuffer<DragData> lastDragData{CAPACITY};
    double firstDragTime = 0;  // seconds of the dispatch clock
    Float2 lastDragPos;
    double lastDragTime = 0;
    bool initialized = false;

    void addInput(Float2 pos);
    // None before the first sample.
    [[nodiscard]] std::optional<Float2> getLastDesiredValue() const;
    // Back to no samples, keeping the ring's room.
    void reset();
};

}  // namespace pemlark
