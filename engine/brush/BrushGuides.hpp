#pragma once
// What a stroke reaches of the canvas's drawing guides and ruler: the limit a stroke follows,
// decided from its first inputs, and the transform of each symmetry copy. The brush asks these of
// the guides-and-ruler state it was given; the canvas implements them. none() is a stand-in
// without limits: no ruler or guide limit, the identity for every copy.
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/AffineTransform.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace pemlark {

struct GuidesAndRulerState;

// A line, ellipse or rectangle a stroke runs on (surface coordinates), or the free `none` limit.
class BrushGuideLimit {
public:
    virtual ~BrushGuideLimit() = default;
    [[nodiscard]] virtual bool isNone() const = 0;
    // The position moved onto the limit; `none` leaves it.
    [[nodiscard]] virtual Float2 remapPosition(Float2 position) const = 0;
    // Every input's position moved onto the limit; the other fields stay.
    void remapInputs(std::span<PencilInput> inputs) const {
        for (PencilInput& input : inputs) input.position = remapPosition(input.position);
    }
};

class BrushGuides {
public:
    virtual ~BrushGuides() = default;

    // The ruler limit from a stroke's newly arrived inputs: none while they cannot decide yet
    // (no inputs), a `none` limit when the stroke does not follow the ruler.
    [[nodiscard]] virtual std::optional<std::shared_ptr<const BrushGuideLimit>> rulerDirectionLimit(
        const GuidesAndRulerState& state, std::span<const PencilInput> inputs, const AffineTransform& worldToSurface,
        const AffineTransform& surfaceToScreen) const = 0;
    // The selected guide's limit for a stroke from its inputs so far (its first and last count).
    [[nodiscard]] virtual std::shared_ptr<const BrushGuideLimit> guideDirectionLimit(
        const GuidesAndRulerState& state, std::span<const PencilInput> inputs,
        const AffineTransform& worldToSurface) const = 0;
    // Surface to surface: the primary stroke onto its symmetry copy of that index (from 0).
    [[nodiscard]] virtual AffineTransform symmetryTransform(const GuidesAndRulerState& state, int64_t symmetryIndex,
                                                            const AffineTransform& worldToSurface) const = 0;

    static const std::shared_ptr<const BrushGuides>& none();
    // The free limit, shared.
    static const std::shared_ptr<const BrushGuideLimit>& noLimit();
};

}  // namespace pemlark
