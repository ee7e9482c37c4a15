#pragma once
// The keyframe rows under a timeline row in keyframe mode: one row per property row the layer
// shows, each keyframe a diamond cell at its frame, a highlight band behind the selected rows. It
// keeps its own collection view's keyframe selection and the project's in step (by position, so a
// change of the layer's keyframe count drops it), selects rows and keyframes on taps and under the
// rubber band, and asks the timeline for the keyframe actions when a selected keyframe, or the
// current frame of a selected row, is tapped again. A supplementary view of the rows' collection
// view, placed by the timeline layout and reused for other layers. Main thread only.
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class AnimationEditor;
class LayerKeyframesView;
class TimelineViewController;

// A keyframe: a diamond, accent-filled with a border when selected.
class KeyframeCell final : public CollectionViewProCell, public ThemeRefreshing {
public:
    explicit KeyframeCell(graphics::Rect frame = {});
    // The press view, content and diamond (after make_shared).
    void setUp();

    [[nodiscard]] const std::shared_ptr<ui::View>& diamondView() const { return mDiamond; }
    [[nodiscard]] bool isSelected() const { return mSelected; }

    void refreshTheme() override;
    void setSelected(bool selected, bool secondary) override;
    void layoutSubviews() override;
    // Inside the cell, or inside the rotated diamond.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    std::shared_ptr<ui::View> mPress, mContent, mDiamond;
    bool mSelected = false;
    AutoremovedObservers mObservations;
};

// One row per property row, one cell per keyframe at its frame.
class KeyframesFlowLayout final : public CollectionLayout {
public:
    explicit KeyframesFlowLayout(std::weak_ptr<LayerKeyframesView> keyframesView)
        : keyframesView(std::move(keyframesView)) {}
    std::weak_ptr<LayerKeyframesView> keyframesView;
    void performLayout(Layout& layout) override;
};

// The band behind a selected property row.
class PropertyHighlightView final : public ui::View {
public:
    static std::shared_ptr<PropertyHighlightView> make();
    std::shared_ptr<ui::View> highlight;
    void layoutSubviews() override;
};

class LayerKeyframesView : public CollectionViewProSupplementaryCell,
                           public CollectionViewProDataSource,
                           public CollectionViewProDelegate,
                           public CollectionViewProDragDelegate,
                           public CollectionViewProDropDelegate {
public:
    using CollectionViewProSupplementaryCell::CollectionViewProSupplementaryCell;

    std::weak_ptr<TimelineViewController> timeline;
    GUID layerId{std::string()};
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollectionView; }
    [[nodiscard]] const std::vector<std::shared_ptr<PropertyHighlightView>>& selectedPropertyHighlights() const {
        return mSelectedHighlights;
    }
    [[nodiscard]] int64_t numberOfKeyframesDuringPreviousRefresh() const { return mPreviousKeyframeCount; }

    // Rows, highlights and the keyframe selection from the timeline's keyframe state.
    void refresh() override;
    void layoutSubviews() override;
    // Selects the keyframes inside the rectangle (in this view's coordinates) and the rows it spans.
    virtual void selectKeyframesIn(graphics::Rect rect);
    // The frame width and display the rows use.
    [[nodiscard]] double frameWidth() const;
    [[nodiscard]] bool continuous() const;

    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;

    // --- Data source and delegate of the inner collection view -------------------------------------
    int64_t numberOfSections(CollectionViewPro& collectionView) override;
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProDidSelect(CollectionViewPro& collectionView, CollectionViewProCell& cell, bool secondary) override;
    void collectionViewProDidDeselect(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    void collectionViewProDidTapScrollView(CollectionViewPro& collectionView, graphics::Point location) override;

    // --- Drags of keyframes: live moves along their rows, one step per drag ------------------------
    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& collectionView, CollectionViewProCell& cell,
                                                           graphics::Point locationInCell) override;
    void collectionViewProWillBeginDragWith(CollectionViewPro& collectionView, CollectionDragSession& session) override;
    std::optional<CollectionViewDropProposalIntent> collectionViewProDropIntentForHoverAt(
        CollectionViewPro& collectionView, graphics::Point location, CollectionDragSession& session) override;
    void collectionViewProDidCancelDragWith(CollectionViewPro& collectionView, CollectionDragSession* session) override;
    void collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                          CollectionViewProDropCoordinator& coordinator) override;

private:
    void endDrag(CollectionDragSession* session);
    [[nodiscard]] std::shared_ptr<AnimationEditor> editor() const;
    [[nodiscard]] const KeyframeUIState::KeyframesInLayer* rows() const;
    void makeCollectionView();
    void deselectAll();
    [[nodiscard]] std::vector<GUID> selectedIds() const;
    void selectRowAndFrame(graphics::Point p);
    struct TapMemory {
        std::vector<GUID> selected;
        int64_t currentFrame = 1;
        std::optional<GUID> selectedLayer;
        std::unordered_set<KeyframeTrack> selectedRows;
    };
    [[nodiscard]] TapMemory remember() const;
    void offerActionsAfterTap(const TapMemory& before, const std::shared_ptr<ui::View>& anchor,
                              std::optional<graphics::Rect> anchorRect, bool fromKeyframe);

    std::shared_ptr<CollectionViewPro> mCollectionView;
    std::vector<std::shared_ptr<PropertyHighlightView>> mHighlightPool;
    std::vector<std::shared_ptr<PropertyHighlightView>> mSelectedHighlights;
    int64_t mPreviousKeyframeCount = 0;
};

}  // namespace pemlark
