#pragma once
// How the colour panel keeps its editor's gradient tool and pipette in step with it: the gradient
// tool linked and selected while a gradient is edited, the pipette linked and selected by the pick
// tab, the hosting popover letting touches through to the gradient's handles or the canvas
// meanwhile, and the editor's own tool back when the panel closes. Without an editor each does
// nothing. Main thread only.
#include <cstdint>

namespace pemlark {

class ColorPickerViewController;
enum class ToolType : int64_t;

namespace colorpickertools {

[[nodiscard]] bool selectedToolIs(const ColorPickerViewController& panel, ToolType type);
void activateGradientTool(ColorPickerViewController& panel);
// The tool before the gradient tool back (when it is selected) and no touches let through.
void deactivateGradientTool(ColorPickerViewController& panel);
// Off the gradient tool, the popover kept open by a tap outside, the pipette linked (first: it
// applies the colour under its start point as it starts) and selected; false without an editor.
[[nodiscard]] bool activatePipette(ColorPickerViewController& panel);
void updatePopoverPassthroughViews(ColorPickerViewController& panel);
// On closing: the tool before the gradient tool, or before a pipette the pick tab selected.
void restorePreviousTool(ColorPickerViewController& panel);

}  // namespace colorpickertools
}  // namespace pemlark
