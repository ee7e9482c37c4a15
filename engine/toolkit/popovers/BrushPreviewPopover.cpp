#include "engine/toolkit/popovers/BrushPreviewPopover.hpp"

namespace pemlark {

BrushPreviewPopover::BrushPreviewPopover() { setPreferredContentSize({200, 200}); }

void BrushPreviewPopover::updateTapRecognizer() { mAcceptsTypedValue = static_cast<bool>(onValueChanged); }

void BrushPreviewPopover::onInputValueChanged(float value) const {
    if (onValueChanged) onValueChanged(value);
}

}  // namespace pemlark
