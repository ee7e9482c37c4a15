#pragma once
// The pipette tool in its least form: how it was entered, which is not saved. Its gizmo builds on
// this class. Main thread only.
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/Simd.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace pemlark {

class ColorPickerPanel;

// Whether the pipette was entered by a long press and where that press began (in canvas view
// points), so that it can return to the tool before it.
struct PipetteToolState {
    bool enteredViaLongPress = false;
    std::optional<Float2> initialScreenPosition;
    bool operator==(const PipetteToolState&) const = default;
};

class PipetteTool final : public BaseTool {
public:
    explicit PipetteTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::pipette; }
    [[nodiscard]] const PipetteToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(PipetteToolState state);
    // The open colour panel that entered the pipette; the sampled colour goes to it.
    std::weak_ptr<ColorPickerPanel> colorPicker;

private:
    PipetteToolState mState;
};

}  // namespace pemlark
