#pragma once
// Drag and drop in the brush library screen: a collection dragged within the collections pane
// reorders the library, a brush dragged within the brushes pane reorders the selected
// collection, and a brush dragged onto a collection moves it there (last). The panes' drag
// controllers record no undo steps; drops are not reloaded here. A drag of an unavailable item
// never starts; a drag of several items changes nothing. Owned by the screen, which it holds
// weakly. Main thread only.
#include "engine/toolkit/collection/CollectionDragSession.hpp"

#include <memory>

namespace pemlark {

class BrushLibraryViewController;

class BrushLibraryDragAndDrop final : public CollectionViewProDragDelegate, public CollectionViewProDropDelegate {
public:
    explicit BrushLibraryDragAndDrop(std::weak_ptr<BrushLibraryViewController> screen) : mScreen(std::move(screen)) {}

    // CollectionViewProDragDelegate: the dragged collection's or brush's handle as the payload.
    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& collectionView, CollectionViewProCell& cell,
                                                           graphics::Point locationInCell) override;
    // CollectionViewProDropDelegate
    std::shared_ptr<CollectionViewPro> collectionViewProOtherDropDelegateForDragLocation(CollectionViewPro& collectionView,
                                                                                         graphics::Point location,
                                                                                         ui::View& view) override;
    std::shared_ptr<CollectionViewDropProposal> collectionViewProDropProposalFor(CollectionViewPro& collectionView,
                                                                                 CollectionViewProCell& cell,
                                                                                 CollectionDragSession& session) override;
    void collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                          CollectionViewProDropCoordinator& coordinator) override;

    // The library change of a drop (the coordinator's animation aside); whether it moved anything.
    bool applyDrop(CollectionViewPro& collectionView, const CollectionDragSession& session,
                   const std::optional<GUID>& destination, CollectionViewDropIntent intent);

private:
    [[nodiscard]] bool isCollectionsPane(const CollectionViewPro& collectionView) const;

    std::weak_ptr<BrushLibraryViewController> mScreen;
};

}  // namespace pemlark
