#pragma once
// What the pipette and gradient tools reach of the open colour panel (the screen implements it):
// the working colour the pipette samples into, the stop the gradient tool edits, and the panel's
// ways of sending a colour to its client and showing it again. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/foundation/Color.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

// The colour being edited: the pickers draw from hsv, kept as they report it, so a grey colour
// keeps its hue; rgba is what is sent.
struct ColorEditData {
    HSVColor hsv;
    RGBAColor rgba;
    bool operator==(const ColorEditData&) const = default;
};

class ColorPickerPanel {
public:
    virtual ~ColorPickerPanel() = default;
    [[nodiscard]] virtual std::optional<ColorEditData>& currentColorEditData() = 0;
    [[nodiscard]] virtual int64_t selectedGradientColorIndex() const = 0;
    virtual void setSelectedGradientColorIndex(int64_t index) = 0;
    // The client's colour in the selected slot.
    [[nodiscard]] virtual ColorInfo getCurrentColorInfo() = 0;
    // Sends the working colour for the selected slot (into the selected stop of a gradient).
    virtual void applyEditColor(ContinuousInputState state) = 0;
    // Hands the value to the client for the selected slot, then refreshes.
    virtual void sendColor(const ContinuousValue<ColorInfo>& value) = 0;
    // Re-reads the client's colour into every control; with palettes, the palette strips too.
    virtual void refreshViews(bool palettes) = 0;
};

}  // namespace pemlark
