#pragma once
// The keyframed property rows under a layer row: a non-scrolling list of one row per track, with
// group headings, that owns no data. Its owner (the layer cell) says which tracks show, how high
// a row is, which are selected and what a row is called, and hears the requests: a tap selects a
// row (a heading its whole layer), a right swipe toggles a row in or out of a multiple selection,
// a row's hide button hides its property. A row's id is the layer id's text, "//" and the
// channel's string form, as the timeline finds it. Main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

class LayerPropertyListView;

class LayerPropertyListViewDelegate {
public:
    virtual ~LayerPropertyListViewDelegate() = default;
    virtual std::vector<KeyframeTrack> getVisiblePropertyIds(LayerPropertyListView& list) = 0;
    virtual double getPropertyCellHeight(LayerPropertyListView& list) = 0;
    virtual std::unordered_set<KeyframeTrack> getSelectedProperties(LayerPropertyListView& list) = 0;
    virtual std::optional<std::string> getNameForProperty(LayerPropertyListView& list, const KeyframeTrack& property) = 0;
    virtual void hideProperty(const KeyframeTrack& property, LayerPropertyListView& list) = 0;
    virtual void selectProperty(const KeyframeTrack& property, bool deselectOthers, LayerPropertyListView& list) = 0;
    virtual void deselectProperty(const KeyframeTrack& property, LayerPropertyListView& list) = 0;
};

class LayerPropertyListView final : public ui::View,
                                    public CollectionViewProDataSource,
                                    public CollectionViewProDelegate,
                                    public CollectionFlowLayoutDelegate {
public:
    static constexpr double DEFAULT_ROW_HEIGHT = theme::PROPERTY_ROW_HEIGHT;  // points, without an owner
    // The id of a track's row.
    [[nodiscard]] static GUID rowId(const KeyframeTrack& track);
    // A heading row: the plain channel "property_group".
    [[nodiscard]] static bool isHeading(const KeyframeTrack& track);

    // Made with its collection view; use through make.
    static std::shared_ptr<LayerPropertyListView> make(graphics::Rect frame = {});
    explicit LayerPropertyListView(graphics::Rect frame = {});

    std::weak_ptr<LayerPropertyListViewDelegate> delegate;
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollectionView; }
    [[nodiscard]] const std::vector<KeyframeTrack>& cachedVisibleKeyframeTracks() const { return mTracks; }

    // Re-reads the tracks and their selection from the owner.
    void refresh(bool animated);

    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& view, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& view, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& view,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProRefreshCell(CollectionViewPro& view, CollectionViewProCell& cell) override;
    void collectionViewProDidTap(CollectionViewPro& view, CollectionViewProCell& cell) override;
    std::shared_ptr<SwipeActionsConfiguration> collectionViewProSwipeActionsFor(CollectionViewPro& view,
                                                                                SwipeDirection direction,
                                                                                PMIndexPath indexPath) override;
    graphics::Size sizeForItem(PMIndexPath indexPath) override;
    void layoutSubviews() override;

private:
    void setUp();
    [[nodiscard]] std::optional<KeyframeTrack> track(int64_t index) const;
    [[nodiscard]] std::string title(const KeyframeTrack& track);

    std::shared_ptr<CollectionViewPro> mCollectionView;
    std::vector<KeyframeTrack> mTracks;
};

}  // namespace pemlark
