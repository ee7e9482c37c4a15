#pragma once
// What the shape preset grid asks of the editor it inserts into (the Editor adopts it).
#include <cstdint>

namespace pemlark {

// The editor that receives the chosen shape.
class ShapePresetPopoverDelegate {
public:
    virtual ~ShapePresetPopoverDelegate() = default;
    // Inserts the preset of shape kind number index (in declaration order) into the open drawing
    // as one undo step, when a drawing is open; false when there is no preset of that number.
    virtual bool shapePresetPopoverInsertPreset(int64_t index) = 0;
    virtual void shapePresetPopoverSelectTransformTool() = 0;
};

}  // namespace pemlark
