#pragma once
// The library grid's data source, layout delegate and delegate: the cells of the screen's entries,
// their sizes and spacings for the mode and width, and taps (open a folder, select, pick) and
// scrolls (the active thumbnails). Owned by its screen, which outlives it; main thread only.
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/ui/library/AssetLibrary.hpp"

#include <cstdint>

namespace pemlark {

class LibraryViewController;

class LibraryDataSource final : public CollectionViewProDataSource,
                                public CollectionViewProDelegate,
                                public CollectionFlowLayoutDelegate {
public:
    // Nominal grid widths of a project and a clip, and the cells' height, in points.
    static constexpr double PROJECT_CELL_WIDTH = 308, CLIP_CELL_WIDTH = 220, GRID_CELL_HEIGHT = 253;
    static constexpr double MIN_ITEM_SPACING = 20;

    explicit LibraryDataSource(LibraryViewController& screen) : mScreen(screen) {}

    // The grid's metrics for an available width (the view's less the grid's side insets) and a
    // view width, as the flow layout reads them.
    [[nodiscard]] static double gridItemWidth(LibraryMode mode, double available, double viewWidth);
    [[nodiscard]] static double gridItemSpacing(double itemWidth, double available);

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
    // CollectionFlowLayoutDelegate
    double contentWidth(CollectionFlowLayout& layout) override;
    graphics::Size sizeForItem(PMIndexPath indexPath) override;
    double rowSpacing(CollectionFlowLayout& layout) override;
    double rowSpacingBefore(PMIndexPath indexPath, CollectionFlowLayout& layout) override;
    double itemSpacing(CollectionFlowLayout& layout) override;

private:
    [[nodiscard]] double availableGridWidth() const;
    void beginThumbnailDefinition();
    void endThumbnailDefinition();

    LibraryViewController& mScreen;
};

}  // namespace pemlark
