#pragma once
// The brush library screen's two panes as their data source and delegate: the collections of the
// library and the selected collection's brushes, each cell filled from its item (an unavailable
// one as an unnamed cell without thumbnail), taps handed to the screen, and the brush-thumbnail
// definition opened around every layout, scroll and reload pass. A pane that is not the
// collections pane is the brushes pane. Owned by the screen, which it holds weakly. Main thread only.
#include "engine/toolkit/collection/CollectionViewPro.hpp"

#include <memory>

namespace pemlark {

class BrushLibraryViewController;

class BrushLibraryPanes final : public CollectionViewProDataSource, public CollectionViewProDelegate {
public:
    explicit BrushLibraryPanes(std::weak_ptr<BrushLibraryViewController> screen) : mScreen(std::move(screen)) {}

    // CollectionViewProDataSource
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProRefreshCell(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    // CollectionViewProDelegate
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    void collectionViewProWillScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView) override;
    void collectionViewProDidScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView) override;
    void collectionViewProWillReloadData(CollectionViewPro& collectionView) override;
    void collectionViewProDidReloadData(CollectionViewPro& collectionView) override;

private:
    [[nodiscard]] bool isCollectionsPane(const CollectionViewPro& collectionView) const;

    std::weak_ptr<BrushLibraryViewController> mScreen;
};

}  // namespace pemlark
