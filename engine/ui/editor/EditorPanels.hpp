#pragma once
// The editor screen's floating panels: the side panel with the layer list and the inspector,
// shown and hidden by the right toolbar's toggles and kept to what the selection allows; the
// tree the list shows; the inspector's filling (deferred while it is hidden); and the colour
// picker's popover. It owns the layer list's rows and cells (EditorLayerList) and the action
// popovers of the list and the inspector (EditorPopovers). Owned by its screen, which outlives
// it; main thread only. The screen's layout and toolbars call the panels, never the other way:
// what the panels need of them comes through the Neighbours the screen gives.
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/ui/editor/EditorLayerList.hpp"
#include "engine/ui/editor/EditorPopovers.hpp"

#include <functional>
#include <memory>

namespace pemlark {

class ColorPickerViewController;
class EditorViewController;
class FlattenedHierarchy;
class LayerPropertiesHost;
class LayersPanelView;
class PropertyInspectorDelegate;

namespace ui {
class View;
}

class EditorPanels final {
public:
    // What the panels ask of the screen's layout and toolbars: the canvas laid out again once the
    // side panel moved, the right toolbar refreshed, the view the colour picker's popover points
    // at. Each may be unset.
    struct Neighbours {
        std::function<void(bool animated)> panelsMoved;
        std::function<void()> refreshRightToolbar;
        std::function<std::shared_ptr<ui::View>()> colorPickerSource;
    };

    EditorPanels(EditorViewController& screen, Neighbours neighbours);

    // At load, below every toolbar: collapsed, the panel hides under the right one (the left one
    // when left-handed).
    void build(bool leftHanded);
    [[nodiscard]] EditorLayerList& layerList() const { return *mLayerList; }
    [[nodiscard]] EditorPopovers& popovers() const { return *mPopovers; }

    // The side panel.
    void togglePanels(bool layers, bool properties, bool animated);
    // The layer list hidden and the properties shown, then the right toolbar refreshed.
    void showToolInspector();
    [[nodiscard]] bool canShowLayersContainer() const;
    [[nodiscard]] bool canShowPropertiesContainer() const;
    [[nodiscard]] SlidingState layersContainerSlidingState() const;
    [[nodiscard]] SlidingState propertiesContainerSlidingState() const;
    [[nodiscard]] bool layersContainerExpanded() const { return layersContainerSlidingState() == SlidingState::expanded; }
    [[nodiscard]] bool propertiesContainerExpanded() const {
        return propertiesContainerSlidingState() == SlidingState::expanded;
    }
    [[nodiscard]] std::shared_ptr<LayersPanelView> layersPanel() const { return mLayersPanel.lock(); }
    // Whether the inspector shows its first tab (or has no second one).
    [[nodiscard]] bool effectsTargetDrawingLayers() const;
    // The panel kept to what the selection allows, its tree and rows refreshed while open.
    void refreshLayersPanel(RefreshFlags flags);
    // Fills the inspector for the selection; unless forced, only marks it while it is hidden.
    void refreshInspector(bool force);
    [[nodiscard]] bool didDeferInspectorRefresh() const { return mDidDeferInspectorRefresh; }
    [[nodiscard]] const std::shared_ptr<FlattenedHierarchy>& layerHierarchy() const { return mLayerHierarchy; }
    void rebuildLayerHierarchy();
    void scrollToSelectedLayer(bool animated);

    // The colour picker: whether it is among the screen's children; opened in a popover on the
    // colour button, or closed when open.
    [[nodiscard]] bool isColorPickerShown() const;
    void toggleColorPicker();
    [[nodiscard]] std::shared_ptr<ColorPickerViewController> colorPicker() const { return mColorPicker.lock(); }
    // A popover's picker follows every refresh, a floating one the changes that can touch its
    // colour.
    void refreshColorPicker(RefreshFlags flags);

private:
    EditorViewController& mScreen;
    Neighbours mNeighbours;
    std::weak_ptr<ColorPickerViewController> mColorPicker;
    std::weak_ptr<LayersPanelView> mLayersPanel;
    std::shared_ptr<PropertyInspectorDelegate> mInspectorDelegate;
    // What the layer properties' controls ask for the editor.
    std::shared_ptr<LayerPropertiesHost> mPropertiesHost;
    std::shared_ptr<FlattenedHierarchy> mLayerHierarchy;
    std::shared_ptr<EditorLayerList> mLayerList;
    std::shared_ptr<EditorPopovers> mPopovers;
    bool mDidDeferInspectorRefresh = false;
};

}  // namespace pemlark
