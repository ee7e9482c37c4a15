#pragma once
// The mask entries of a layer's actions popover (clipping, show or hide the mask, invert it),
// built once for the layers panel and the timeline, which differ only in how they find a layer
// by id. Each entry is one undo step; entries hold the editor weakly and find their layer again
// when pressed. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace pemlark {

class BaseLayer;
class Editor;
class FlattenedHierarchy;

// How a host finds a layer of the editor's clip by id; null when there is none.
using LayerLookup = std::function<std::shared_ptr<BaseLayer>(Editor& editor, const GUID& id)>;

struct LayerMaskActions {
    std::vector<ActionsPopover::Action> actions;
    // The layer's siblings in the tree, bottom first (the roots for a top-level layer).
    std::vector<GUID> siblings;
};

[[nodiscard]] LayerMaskActions makeLayerMaskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy,
                                                    Editor& editor, const LayerLookup& lookup);

// One undoable change of a Boolean of the layer, in a group named by key; an empty key nests the
// change in the group already open.
void editLayerBool(Editor& editor, BaseLayer& layer, std::string_view key, std::string_view property,
                   const std::function<bool(const BaseLayer&)>& get, const std::function<void(BaseLayer&, bool)>& set,
                   bool value);

}  // namespace pemlark
