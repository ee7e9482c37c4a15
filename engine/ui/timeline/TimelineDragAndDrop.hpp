#pragma once
// The timeline rows' drag and drop: drawings of frame-by-frame rows and the bars of groups are
// lifted, hovered frame by frame and dropped as one "action.move_drawings" step; the rows show
// their frame-by-frame mode during the drag and go back to the mode after it. Also the frames a
// drag snaps to, and whether a drawing's retiming handles are being dragged (drags, the rubber
// band and pinches wait for its end). Owned by its timeline, which outlives it; main thread only.
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class TimelineViewController;

class TimelineDragAndDrop final : public CollectionViewProDragDelegate, public CollectionViewProDropDelegate {
public:
    explicit TimelineDragAndDrop(TimelineViewController& screen) : mScreen(screen) {}

    [[nodiscard]] bool isRetiming() const { return mIsRetiming; }
    void setRetiming(bool retiming) { mIsRetiming = retiming; }
    // The starts (plus startOffset) and ends (plus endOffset) of the drawings and group bars of the
    // rows but the excluded one; only those whose cells show when onlyVisible.
    [[nodiscard]] std::vector<int64_t> snapFrames(const std::optional<GUID>& excludingDrawing, int64_t startOffset,
                                                  int64_t endOffset, bool onlyVisible) const;
    void restoreTimelineModeAfterDrag();

    // CollectionViewProDragDelegate
    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& collectionView,
                                                           CollectionViewProCell& cell,
                                                           graphics::Point locationInCell) override;
    void collectionViewProWillBeginLiftWith(CollectionViewPro& collectionView, CollectionDragSession& session) override;
    void collectionViewProDidCancelDragWith(CollectionViewPro& collectionView, CollectionDragSession* session) override;
    void collectionViewProDidFinishDragSession(CollectionViewPro& collectionView) override;
    // CollectionViewProDropDelegate
    std::optional<CollectionViewDropProposalIntent> collectionViewProDropIntentForHoverAt(
        CollectionViewPro& collectionView, graphics::Point location, CollectionDragSession& session) override;
    void collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                          CollectionViewProDropCoordinator& coordinator) override;

private:
    TimelineViewController& mScreen;
    bool mIsRetiming = false;
    std::optional<TimelineMode> mTimelineModeBeforeDrag;
};

}  // namespace pemlark
