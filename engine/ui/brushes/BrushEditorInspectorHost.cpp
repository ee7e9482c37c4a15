/*
 * Gives the brush inspector its access to the editor screen by forwarding each call, with no state
 * of its own beyond the screen it refers to. Brush, selection and refresh calls go to the screen
 * itself, while strokes, tool state and the editor go to its pad area. Sharing and the navigation
 * bar callbacks add small checks of their own.
 */
#include "engine/ui/brushes/BrushEditorInspectorHost.hpp"

#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/brushes/BrushEditorPadArea.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/brushes/BrushSharing.hpp"

namespace pemlark {

std::shared_ptr<BrushSettingsContainer> BrushEditorInspectorHost::editedBrush() const { return mScreen.settings(); }

SelectedDualBrush BrushEditorInspectorHost::selectedDualBrush() const { return mScreen.selectedDualBrush(); }

void BrushEditorInspectorHost::setSelectedDualBrush(SelectedDualBrush brush) { mScreen.setSelectedDualBrush(brush); }

BrushSettings BrushEditorInspectorHost::currentSettings() const { return mScreen.currentSettings(); }

void BrushEditorInspectorHost::brushDidChange() { mScreen.brushDidChange(); }

void BrushEditorInspectorHost::rebuildTabs() { mScreen.rebuildTabs(); }

void BrushEditorInspectorHost::refresh() { mScreen.refresh(); }

// Goes to the pad area, which handles the strokes drawn on the pad, and not to the screen.
void BrushEditorInspectorHost::cancelPadStroke() { mScreen.padArea().cancelStroke(); }

void BrushEditorInspectorHost::padToolStateChanged() { mScreen.padArea().toolStateChanged(); }

void BrushEditorInspectorHost::reverseSketchPathLayers() { mScreen.padArea().reverseSketchPathLayers(); }

std::shared_ptr<ScreensEngine> BrushEditorInspectorHost::rowEngine() const { return mScreen.engine(); }

void BrushEditorInspectorHost::shareEditedBrush() {
    const std::optional<BrushSettingsHandle>& handle = mScreen.settingsHandle();
    // Sharing finds the brush by its handle's id, so without a handle or an engine the call does
    // nothing.
    if (!handle || !mScreen.engine()) return;
    brushes::shareBrush(mScreen.engine(), handle->id(), mScreen.self());
}

std::shared_ptr<Editor> BrushEditorInspectorHost::getEditor() { return mScreen.padArea().editor(); }

std::shared_ptr<ScreensEngine> BrushEditorInspectorHost::getEngine() { return mScreen.engine(); }

// The toolbar and the inspector's navigation bar take turns: hiding the bar brings the toolbar
// back, and showing it hides the toolbar. Without a toolbar neither call does anything.
void BrushEditorInspectorHost::inspectorWillHideNavigationBar() {
    if (const std::shared_ptr<Toolbar>& toolbar = mScreen.toolbar()) toolbar->view()->setHidden(false);
}

void BrushEditorInspectorHost::inspectorWillShowNavigationBar() {
    if (const std::shared_ptr<Toolbar>& toolbar = mScreen.toolbar()) toolbar->view()->setHidden(true);
}

}  // namespace pemlark
