#pragma once
// A layer list's drag and drop: what a long press lifts (a row with its listed descendants),
// which of two linked lists takes a drop, the intents over rows and beyond the list's ends, and
// the drop turned into the ordered moves the host's actions perform. Owned by its list, which
// outlives it; main thread only.
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"

#include <optional>
#include <unordered_set>
#include <vector>

namespace pemlark {

class LayersView;

class LayersDragAndDrop final : public CollectionViewProDragDelegate, public CollectionViewProDropDelegate {
public:
    explicit LayersDragAndDrop(LayersView& list) : mList(list) {}

    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& view, CollectionViewProCell& cell,
                                                           graphics::Point locationInCell) override;
    std::optional<std::unordered_set<GUID>> collectionViewProAssociatedCellIdsForDraggedCellWith(
        CollectionViewPro& view, const GUID& id) override;
    void collectionViewProWillBeginLiftWith(CollectionViewPro& view, CollectionDragSession& session) override;
    std::shared_ptr<CollectionViewPro> collectionViewProOtherDropDelegateForDragLocation(CollectionViewPro& view,
                                                                                       graphics::Point location,
                                                                                       ui::View& in) override;
    std::optional<CollectionViewDropProposalIntent> collectionViewProDropIntentForHoverAt(
        CollectionViewPro& view, graphics::Point location, CollectionDragSession& session) override;
    std::shared_ptr<CollectionViewDropProposal> collectionViewProDropProposalFor(CollectionViewPro& view,
                                                                                CollectionViewProCell& cell,
                                                                                CollectionDragSession& session) override;
    void collectionViewProPerformDropWith(CollectionViewPro& view, CollectionViewProDropCoordinator& coordinator) override;
    // The moves a drop makes, in the order the actions get them; the dragged rows are hidden
    // from the tree while the places are worked out.
    [[nodiscard]] std::vector<LayersViewMoveItem> moveItemsForDrop(
        const std::vector<std::shared_ptr<CollectionDragItem>>& items, const std::optional<GUID>& destination,
        CollectionViewDropIntent intent);

private:
    LayersView& mList;
};

// Rows that may take children: the top 15 % of the row drops above it, the bottom 15 % below,
// the rest into it.
class GroupDropProposal final : public CollectionViewDropProposal {
public:
    [[nodiscard]] CollectionViewDropProposalIntent intent(graphics::Point location) const override;
};

}  // namespace pemlark
