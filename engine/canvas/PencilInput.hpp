#pragma once
// Stylus and finger samples as drawing tools receive them: pressure, the stylus angles, the
// position in the space the tool draws in, the position on screen, the kind of touch and the
// time; and the samples of one touch event with the platform's predictions.
#include "engine/foundation/Simd.hpp"
#include "platform/ui/core/Touch.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

struct PencilInput {
    float force = 0;     // normally 0 to 1
    float altitude = 0;  // radians, as the platform reports it
    float azimuth = 0;   // radians, in the space of position
    float roll = 0;      // radians; 0 where the platform reports none
    Float2 position;       // world space, or the drawing surface's
    Float2 screenPosition;  // points of the canvas view, untransformed
    ui::TouchType type = ui::TouchType::direct;
    double timestamp = 0;  // seconds, as the platform gives it

    // Floats compare by value: a sample holding a NaN equals nothing.
    bool operator==(const PencilInput&) const = default;

    // "PencilInput(force: …, altitude: …, azimuth: …, position: Float2(x, y), screenPosition:
    // Float2(x, y), type: .pencil, timestamp: …)"; roll is not printed.
    [[nodiscard]] std::string debugDescription() const;
};

struct PencilInputSet {
    std::vector<PencilInput> inputs;  // oldest first
    // None when no prediction was asked for or the platform gave none.
    std::optional<std::vector<PencilInput>> predictedInputs;

    bool operator==(const PencilInputSet&) const = default;

    // "PencilInputSet(inputs: [...], predictedInputs: [...])", the second part only when present.
    [[nodiscard]] std::string debugDescription() const;
};

// ".direct", ".indirect", ".pencil", "indirectPointer"; nothing for another raw value.
[[nodiscard]] std::string_view debugDescription(ui::TouchType type);

}  // namespace pemlark
