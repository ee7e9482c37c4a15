#pragma once
// The editor screen's side panel: a sliding panel holding two more, the layers container with
// the layer list and the properties container with the inspector. The screen toggles them; the
// panel slides away when both are closed and in when either opens. While both are open the list
// takes the height its rows need, at most half. A tap on the list while no layer is selected
// offers to paste copied layers. The screen's view holds the panel; the panel refers to its
// parts. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class ViewController;
}
class LayerPanelsHost;
class LayersView;
class Popover;
class PropertyInspectorView;
class TapGestureRecognizer;

class LayersPanelView final : public SlidingPanelView {
public:
    enum class Panel : uint8_t { layers = 0, properties = 1 };
    static constexpr double WIDTH = 300;                  // points, as the screen installs it
    static constexpr double GAP_FILL_WIDTH = 50;          // points beyond the panel's edge
    static constexpr double ROW_HEIGHT_ESTIMATE = 50;     // per listed layer, for the shared height
    static constexpr double MINIMUM_CONTAINER_HEIGHT = 100;

    // Heights of the two containers for a panel height, the listed rows and which are open.
    struct ContainerHeights {
        double layers = 0, properties = 0;
        bool operator==(const ContainerHeights&) const = default;
    };
    [[nodiscard]] static ContainerHeights containerHeights(double panelHeight, int64_t rows, bool layersOpen,
                                                           bool propertiesOpen, double currentLayers,
                                                           double currentProperties);

    // A panel installed in the parent, then built.
    static std::shared_ptr<LayersPanelView> add(const std::shared_ptr<ui::View>& parent, const Options& options);
    LayersPanelView();
    ~LayersPanelView() override;

    // The host and its editor's history, for drags as undo steps.
    void setEditorViewController(const std::shared_ptr<LayerPanelsHost>& host);
    // Makes the inspector, with the screen's controller as its parent.
    void setUp(const std::shared_ptr<ui::ViewController>& parent);
    void toggle(Panel panel);
    void refreshPanels();
    void collapse(Panel panel);
    void setLeadingInset(double inset);
    void setTrailingInset(double inset);
    // The strip sits left of the panel in left-handed mode, right of it otherwise.
    void positionTrailingGapFillView(bool leftHanded);
    void present(bool animated, Completion completion = {}) override;
    void applyContainerHeights(bool animated);

    std::function<void(Panel)> onPanelStateWillChange;
    std::optional<GUID> currentLayerId;  // written by the screen
    [[nodiscard]] std::shared_ptr<LayerPanelsHost> editorViewController() const { return mHost.lock(); }
    [[nodiscard]] std::shared_ptr<SlidingPanelView> layersContainer() const { return mLayersContainer.lock(); }
    [[nodiscard]] std::shared_ptr<SlidingPanelView> propertiesContainer() const { return mPropertiesContainer.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> trailingGapFillView() const { return mGapFill.lock(); }
    [[nodiscard]] std::shared_ptr<LayersView> layersView() const { return mLayersView.lock(); }
    [[nodiscard]] std::shared_ptr<PropertyInspectorView> inspector() const { return mInspector.lock(); }
    [[nodiscard]] std::shared_ptr<Popover> backgroundActionsPopover() const { return mPastePopover.lock(); }
    // The background tap at a point of the list.
    void showBackgroundActions(graphics::Point location);

private:
    void build();
    void collapsePanelIfEmpty();
    void presentIfNeeded();

    std::weak_ptr<LayerPanelsHost> mHost;
    std::weak_ptr<SlidingPanelView> mLayersContainer, mPropertiesContainer;
    std::weak_ptr<ui::View> mGapFill;
    std::weak_ptr<LayersView> mLayersView;
    std::weak_ptr<PropertyInspectorView> mInspector;
    std::shared_ptr<TapGestureRecognizer> mBackgroundTap;
    std::weak_ptr<Popover> mPastePopover;
};

}  // namespace pemlark
