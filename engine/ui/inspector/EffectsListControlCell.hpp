#pragma once
// The effects of one layer as a list inside the inspector: the layers panel's reusable list fed
// the layer's effect ids (first effect on top), one 40-point row per effect with its name, the
// icon of its kind, a visibility switch and a lock marker. Rows select (primary and secondary),
// rename, delete, reorder by dragging and open the effect's action popover; every change goes
// through the editor as one named undo step or a selection change. The row reads everything
// through the editor at the time it is asked. Main thread only.
#include "engine/toolkit/inspector/InspectorControl.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"
#include "engine/ui/layers/LayersViewDelegate.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark {

class Editor;
class LayersView;

struct EffectsListControl {
    static constexpr std::string_view cellId = "effectsListControl";
    static constexpr double ROW_HEIGHT = 40;
    static constexpr double PADDING = 4;

    GUID id;
    GUID layerId;  // the layer whose effects are listed
    std::weak_ptr<Editor> editor;

    // 40 per effect and 4; 4 for a layer without an effect list; 0 when the editor is gone or
    // the layer does not resolve.
    [[nodiscard]] double cellHeight() const;
};

class EffectsListControlCell final : public InspectorControlCell,
                                     public LayersViewDelegate,
                                     public LayerCellConfigurationDelegate {
public:
    static constexpr double SIDE_INSET = 9;

    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] std::shared_ptr<LayersView> effectList() const { return mEffectList.lock(); }
    [[nodiscard]] const std::optional<EffectsListControl>& control() const { return mControl; }
    [[nodiscard]] const std::shared_ptr<FlattenedHierarchy>& hierarchy() const { return mHierarchy; }

    void build() override;
    void layoutSubviews() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;
    // Not while an effect is being dragged.
    [[nodiscard]] bool allowsScrolling() const override;

    // LayersViewDelegate
    std::shared_ptr<FlattenedHierarchy> getLayerHierarchy(LayersView& list) override;
    std::shared_ptr<BaseLayer> getLayer(LayersView& list, const GUID& id) override;
    bool canLayerBeParent(LayersView& list, const GUID& id) override;
    std::optional<GUID> getSelectedLayerId(LayersView& list) override;
    std::optional<std::unordered_set<GUID>> getSecondarySelection(LayersView& list) override;
    std::shared_ptr<ActionsPopover> getNewLayerActionsPopover(LayersView& list) override;
    std::shared_ptr<ui::ViewController> getPresentingViewController() override;
    std::shared_ptr<ScreensEngine> getEngine(LayersView& list) override;
    std::shared_ptr<AnimationEditor> getAnimationEditor(LayersView& list) override;
    bool canLockLayers() override { return false; }
    bool canDuplicateLayers() override { return false; }
    bool allowsSwipeActions() override { return true; }
    bool allowsEmptySelection() override { return true; }
    void layersViewSelectLayer(LayersView& list, const GUID& id, bool secondary) override;
    void layersViewDeselectLayer(LayersView& list, const GUID& id) override;
    // One undo step "action.rename_effect"; renames of one effect merge.
    void layersViewRename(LayersView& list, const GUID& id, const std::string& name) override;
    void layersViewDelete(LayersView& list, const GUID& id, const std::optional<GUID>& parent) override;
    // One undo step "action.change_effect_order".
    void layersViewMove(LayersView& list, const std::vector<LayersViewMoveItem>& items) override;
    void presentLayerActions(LayersView& list, LayerCell& cell, const GUID& id) override;

    // LayerCellConfigurationDelegate
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override;

private:
    void rebuildHierarchy();
    [[nodiscard]] std::shared_ptr<Editor> controlEditor() const;

    std::optional<EffectsListControl> mControl;
    std::weak_ptr<LayersView> mEffectList;
    std::shared_ptr<FlattenedHierarchy> mHierarchy;
};

// The new effect order after a drop: the moves applied, in order, to the reversed list (each
// id taken out where it was, then put at its index, clamped to the list), reversed back.
[[nodiscard]] std::vector<GUID> reorderedEffects(const std::vector<GUID>& effects,
                                                 const std::vector<LayersViewMoveItem>& items);

}  // namespace pemlark
