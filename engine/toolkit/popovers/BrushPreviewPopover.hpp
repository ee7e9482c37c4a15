#pragma once
// The live preview of a brush next to its size or strength slider: one dab of the brush as large
// as it draws on the canvas (size) or at its strength (strength), with its value written under
// it, which can be typed over when the owner takes typed values. Main thread only.
#include "platform/ui/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace pemlark {

class Brush;
class CanvasEngine;

class BrushPreviewPopover final : public ui::ViewController {
public:
    enum class PreviewMode : uint8_t { size = 0, strength = 1 };

    BrushPreviewPopover();

    std::weak_ptr<CanvasEngine> engine;
    std::weak_ptr<Brush> brush;
    // The editor canvas's world-to-canvas scale, so sizes show as they draw.
    float worldToCanvasScale = 1;
    PreviewMode previewMode = PreviewMode::size;
    // Receives a typed value; none: the value cannot be typed.
    std::function<void(float)> onValueChanged;

    // Lets the value be typed exactly when onValueChanged is set.
    void updateTapRecognizer();
    [[nodiscard]] bool acceptsTypedValue() const { return mAcceptsTypedValue; }
    // The typed value, as the value field's end of editing hands it on.
    void onInputValueChanged(float value) const;

private:
    bool mAcceptsTypedValue = false;
};

}  // namespace pemlark
