#pragma once
// The timeline rows' data source and delegate: a section per row of the flattened layer tree, an
// item per drawing of a frame-by-frame row and one for a group, background, video, camera or
// transform row, and their cells; scrolls and reloads bracket the thumbnails on screen, taps and
// selections go to the timeline's taps. Owned by its timeline, which outlives it; main thread
// only.
#include "engine/toolkit/collection/CollectionViewPro.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class TimelineViewController;

class TimelineDataSource final : public CollectionViewProDataSource, public CollectionViewProDelegate {
public:
    explicit TimelineDataSource(TimelineViewController& screen) : mScreen(screen) {}

    // CollectionViewProDataSource
    int64_t numberOfSections(CollectionViewPro& collectionView) override;
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    // CollectionViewProDelegate
    void collectionViewProWillScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView) override;
    void collectionViewProDidScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView) override;
    void collectionViewProWillReloadData(CollectionViewPro& collectionView) override;
    void collectionViewProDidReloadData(CollectionViewPro& collectionView) override;
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    void collectionViewProDidTapScrollView(CollectionViewPro& collectionView, graphics::Point location) override;
    void collectionViewProDidSelect(CollectionViewPro& collectionView, CollectionViewProCell& cell,
                                    bool secondary) override;
    void collectionViewProDidDeselect(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;

private:
    void beginThumbnailDefinition() const;
    void endThumbnailDefinition() const;

    TimelineViewController& mScreen;
};

}  // namespace pemlark
