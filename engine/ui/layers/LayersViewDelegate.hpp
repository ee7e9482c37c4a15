#pragma once
// What a layer list asks of its host: the tree to show, the selection, what rows may do, the
// property rows under a row, and the requests the rows make (select, rename, lock, duplicate,
// delete, collapse, move, property rows). The list owns no model; the host performs every change
// through the editor's commands and reloads the list. Both interfaces are held weakly by the list.
// Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace ui {
class ViewController;
}
class ActionsPopover;
class AnimationEditor;
class BaseLayer;
class FlattenedHierarchy;
class LayerCell;
class LayersView;
class ScreensEngine;

// One requested move of a drop: the row, its parent when the drag began, the parent to move into
// (none: the top level) and its place among that parent's children in the tree's own order.
struct LayersViewMoveItem {
    GUID layer;
    std::optional<GUID> fromParent;
    std::optional<GUID> intoParent;
    int64_t toIndex = 0;
    bool operator==(const LayersViewMoveItem&) const = default;
    [[nodiscard]] std::string description() const;
};

class LayersViewDelegate {
public:
    virtual ~LayersViewDelegate() = default;
    // Asked on every reload, count, row id, height, refresh and drop; the list may hide ids in
    // it during a drop.
    virtual std::shared_ptr<FlattenedHierarchy> getLayerHierarchy(LayersView& list) = 0;
    virtual std::shared_ptr<BaseLayer> getLayer(LayersView& list, const GUID& id);
    virtual bool canLayerBeParent(LayersView& list, const GUID& id);
    virtual std::optional<GUID> getSelectedLayerId(LayersView& list);
    // None: no row is secondary-selected.
    virtual std::optional<std::unordered_set<GUID>> getSecondarySelection(LayersView& list);
    virtual std::shared_ptr<ActionsPopover> getNewLayerActionsPopover(LayersView& list);
    virtual std::shared_ptr<ui::ViewController> getPresentingViewController() = 0;
    virtual std::shared_ptr<ScreensEngine> getEngine(LayersView& list);
    virtual std::shared_ptr<AnimationEditor> getAnimationEditor(LayersView& list);
    virtual bool canLockLayers() = 0;
    virtual bool canDuplicateLayers() = 0;
    virtual bool allowsSwipeActions() = 0;
    virtual bool allowsEmptySelection() = 0;
    virtual std::vector<KeyframeTrack> getVisiblePropertyIds(const GUID& id, LayersView& list);
    virtual std::unordered_set<KeyframeTrack> getSelectedProperties(const GUID& id, LayersView& list);
    virtual std::optional<std::string> getNameForProperty(const GUID& id, const KeyframeTrack& property,
                                                          LayersView& list);
    // The requests; each default does nothing.
    virtual void layersViewSelectLayer(LayersView& list, const GUID& id, bool secondary);
    virtual void layersViewDeselectLayer(LayersView& list, const GUID& id);
    virtual void layersViewRename(LayersView& list, const GUID& id, const std::string& name);
    virtual void layersViewDuplicate(LayersView& list, const GUID& id, const std::optional<GUID>& parent);
    virtual void layersViewDelete(LayersView& list, const GUID& id, const std::optional<GUID>& parent);
    virtual void layersViewMove(LayersView& list, const std::vector<LayersViewMoveItem>& items);
    virtual void layersViewUpdateLayerLocked(LayersView& list, const GUID& id, bool locked);
    virtual void layersViewUpdateLayerCollapsed(LayersView& list, const GUID& id, bool collapsed);
    virtual void layersViewHide(LayersView& list, const KeyframeTrack& property, const GUID& id);
    // A nil track when a layer row is tapped.
    virtual void layersViewSelect(LayersView& list, const std::optional<KeyframeTrack>& property, const GUID& id,
                                  bool deselectOthers);
    virtual void layersViewDeselect(LayersView& list, const std::optional<KeyframeTrack>& property, const GUID& id);
    // The primary row was tapped again.
    virtual void presentLayerActions(LayersView& list, LayerCell& cell, const GUID& id);
};

// Fills one row: name, thumbnails, arrows, quick-look icons and quick action.
class LayerCellConfigurationDelegate {
public:
    virtual ~LayerCellConfigurationDelegate() = default;
    virtual void configure(LayersView& list, LayerCell& cell, const GUID& id) = 0;
};

}  // namespace pemlark
