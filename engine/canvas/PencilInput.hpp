#pragma once
// One stylus or finger sample as the drawing tools receive it, and the samples of one touch
// event. Plain values.
#include "engine/foundation/Simd.hpp"
#include "platform/ui/TouchType.hpp"

#include <optional>
#include <vector>

namespace pemlark {

struct PencilInput {
    float force = 0;     // normally 0 to 1
    float altitude = 0;  // radians; π/2 is upright
    float azimuth = 0;   // radians, in the space of position
    float roll = 0;      // barrel roll, radians; 0 where the device reports none
    Float2 position;     // world or surface space
    Float2 screenPosition;  // points of the canvas view
    ui::TouchType type = ui::TouchType::direct;
    double timestamp = 0;  // seconds

    // Field by field; a NaN makes a sample equal to nothing.
    bool operator==(const PencilInput&) const = default;
};

struct PencilInputSet {
    std::vector<PencilInput> inputs;  // oldest first
    // Absent when no prediction was asked for or given; empty when the platform predicted none.
    std::optional<std::vector<PencilInput>> predictedInputs;
};

}  // namespace pemlark
