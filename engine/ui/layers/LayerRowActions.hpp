#pragma once
// What the rows of a layer list ask of their host, and how a row is filled. The list owns no
// model: the host performs every change through the editor's commands and reloads the list.
// Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class LayerCell;
class LayersView;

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

// The requests of a layer row; each default does nothing.
class LayerRowActions {
public:
    virtual ~LayerRowActions() = default;
    // Primary: the row becomes the one selected row; secondary: it joins the selection.
    virtual void select(const GUID& row, bool secondary);
    virtual void deselect(const GUID& row);
    virtual void rename(const GUID& row, const std::string& name);
    virtual void duplicate(const GUID& row, const std::optional<GUID>& parent);
    virtual void remove(const GUID& row, const std::optional<GUID>& parent);
    virtual void move(const std::vector<LayersViewMoveItem>& items);
    virtual void setLocked(const GUID& row, bool locked);
    virtual void setCollapsed(const GUID& row, bool collapsed);
    // The primary row was tapped again.
    virtual void presentActions(LayersView& list, LayerCell& cell, const GUID& row);
};

// The requests of the property rows under a layer row; each default does nothing.
class LayerPropertyRowActions {
public:
    virtual ~LayerPropertyRowActions() = default;
    // A nil track when the layer row itself is tapped.
    virtual void selectProperty(LayersView& list, const GUID& row, const std::optional<KeyframeTrack>& track,
                                bool deselectOthers);
    virtual void deselectProperty(const GUID& row, const std::optional<KeyframeTrack>& track);
    virtual void hideProperty(const GUID& row, const KeyframeTrack& track);
};

// Fills one row: name, thumbnails, arrows, quick-look icons and quick action.
class LayerCellConfigurationDelegate {
public:
    virtual ~LayerCellConfigurationDelegate() = default;
    virtual void configure(LayersView& list, LayerCell& cell, const GUID& id) = 0;
};

}  // namespace pemlark
