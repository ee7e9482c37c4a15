#pragma once
// The side panel's layer list as the editor screen fills it: its rows (a value of the tree and
// the selection), the layer of a row, where a drop may go, the cells' names, thumbnails, quick
// actions and icons, and the requests of its rows (ClipLayerRowActions). Owned by the screen's
// panels; the screen outlives it; main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/ui/layers/ClipLayerRowActions.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/layers/LayerRows.hpp"

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace pemlark {

class BaseLayer;
class EditorViewController;
class GroupLayer;
class LayerCell;
class LayersView;

namespace ui {
class Image;
}

class EditorLayerList final : public LayerCellConfigurationDelegate,
                              public std::enable_shared_from_this<EditorLayerList> {
public:
    static constexpr size_t GROUP_LAYER_IS_VECTOR_GROUP_CACHE_CAPACITY = 1000;

    explicit EditorLayerList(EditorViewController& screen);

    // Hands the list its rows, this object's cells and row requests, the popovers and the engine.
    void install(LayersView& list);
    // The rows, the layer of a row (from the editor's resolver), and whether a drop may go into
    // the row (a group, not a collapsed vector group).
    [[nodiscard]] LayerRows layerRows();
    [[nodiscard]] std::shared_ptr<BaseLayer> listedLayer(const GUID& id) const;
    [[nodiscard]] bool canLayerBeParent(const GUID& id);
    // LayerCellConfigurationDelegate
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override;

    // A group whose children in the clip are all path layers or placeholders (cached by id).
    [[nodiscard]] bool groupLayerIsVectorGroupForUI(const GroupLayer& group);
    [[nodiscard]] size_t groupLayerIsVectorGroupCacheSize() const { return mVectorGroupCache.size(); }
    void resetCachesAfterEdit();
    [[nodiscard]] std::shared_ptr<const ui::Image> layerKindIcon(const BaseLayer& layer);

private:
    EditorViewController& mScreen;
    std::shared_ptr<ClipLayerRowActions> mLayerRowActions;
    // Most recently used first; the map points into the list.
    std::list<std::pair<GUID, bool>> mVectorGroupCacheOrder;
    std::unordered_map<GUID, std::list<std::pair<GUID, bool>>::iterator> mVectorGroupCache;
};

}  // namespace pemlark
