/*
 * Switches the editor between its own tool, the gradient tool and the pipette for the panel, and
 * sets the hosting popover's touch handling to match. The functions keep no state: they look up
 * the editor through the panel, and the way back relies on the editor's previouslySelectedTool. A
 * tool is linked to the panel before it is selected.
 */
#include "engine/ui/color/ColorPickerTools.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/gradient/GradientToolForPanels.hpp"
#include "engine/tools/pipette/PipetteToolForPanels.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "platform/ui/controls/MetalView.hpp"

#include <optional>
#include <vector>

namespace pemlark::colorpickertools {

namespace {

// What the tools keep of the panel: the part they reach, owned with the panel.
std::shared_ptr<ColorPickerPanel> toolsLink(ColorPickerViewController& panel) {
    // The aliasing constructor yields a pointer to the panel's ColorPickerPanel part that shares
    // the controller's reference count.
    return std::shared_ptr<ColorPickerPanel>(panel.shared_from_this(), &panel);
}

}  // namespace

bool selectedToolIs(const ColorPickerViewController& panel, ToolType type) {
    const auto e = panel.editor.lock();
    return e && e->selectedTool() == type;
}

void activateGradientTool(ColorPickerViewController& panel) {
    const auto e = panel.editor.lock();
    if (!e) return;
    if (const auto tool = gradientToolOf(*e)) tool->setColorPicker(toolsLink(panel));
    e->setSelectedTool(ToolType::gradient);
}

void deactivateGradientTool(ColorPickerViewController& panel) {
    // Done ahead of the editor check, so the pass-through list is dropped even when no editor is
    // left.
    if (const auto popover = panel.hostingPopover()) popover->options.hittestPassthroughViews.reset();
    const auto e = panel.editor.lock();
    // Any other tool means the selection has already moved on, and it is left as it is.
    if (e && e->selectedTool() == ToolType::gradient) e->setSelectedTool(e->previouslySelectedTool());
}

bool activatePipette(ColorPickerViewController& panel) {
    const auto e = panel.editor.lock();
    if (!e) return false;
    if (e->selectedTool() == ToolType::gradient) deactivateGradientTool(panel);
    if (const auto popover = panel.hostingPopover()) popover->options.consumesTapForDismiss = false;
    if (const auto pipette = pipetteToolOf(*e)) pipette->setColorPicker(toolsLink(panel));
    e->setSelectedTool(ToolType::pipette);
    return true;
}

void updatePopoverPassthroughViews(ColorPickerViewController& panel) {
    const auto popover = panel.hostingPopover();
    if (!popover) return;
    const auto e = panel.editor.lock();
    std::optional<std::vector<PopoverHittestPassthroughView>> views;
    // Touches on the canvas reach the gradient's handles or the pipette while the popover stays.
    if (e && e->selectedTool() == ToolType::gradient) {
        if (const auto tool = gradientToolOf(*e)) views = std::vector<PopoverHittestPassthroughView>{{tool->gizmoView(), true}};
    } else if (e && e->canvas() && e->selectedTool() == ToolType::pipette) {
        views = std::vector<PopoverHittestPassthroughView>{{e->canvas()->view(), false}};
    }
    // With neither tool selected, views is still empty, and assigning it removes a list left from
    // earlier.
    popover->options.hittestPassthroughViews = std::move(views);
}

void restorePreviousTool(ColorPickerViewController& panel) {
    const auto e = panel.editor.lock();
    if (!e) return;
    // A pipette that was not entered through the picker stays selected when the panel closes.
    if (e->selectedTool() == ToolType::gradient ||
        (e->selectedTool() == ToolType::pipette && panel.pipetteWasEnteredViaColorPicker()))
        e->setSelectedTool(e->previouslySelectedTool());
}

}  // namespace pemlark::colorpickertools
