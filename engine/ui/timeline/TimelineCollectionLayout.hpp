#pragma once
// The layout of the timeline's rows: one section per row of the timeline's hierarchy, one item
// per drawing of a frame-by-frame row and one exposure bar per group, camera, transform,
// background and video row, and a keyframe band under each row that shows property rows. It reads
// the clip afresh at every pass (timeline geometry does the arithmetic) and keeps nothing between
// passes. Owned by the rows' collection view; holds the timeline weakly. Main thread only.
#include "engine/toolkit/collection/CollectionLayout.hpp"
#include "engine/ui/timeline/TimelineGeometry.hpp"

#include <memory>

namespace pemlark {

class AnimationClip;
class BaseLayer;
class TimelineViewController;

class TimelineCollectionLayout final : public CollectionLayout {
public:
    struct KeyframesViewAttributes final : SupplementaryItemLayoutAttributes {
        GUID layerId{std::string()};
    };

    explicit TimelineCollectionLayout(std::weak_ptr<TimelineViewController> timeline) : mTimeline(std::move(timeline)) {}

    void registerSupplementaryCells() override;
    [[nodiscard]] std::shared_ptr<CollectionViewProSupplementaryCell> supplementaryCell(
        const SupplementaryAttributesPtr& attributes) override;
    void performLayout(Layout& layout) override;

    [[nodiscard]] double contentWidth(int64_t lastFrame) const;
    // The item's first and last column; the program stops for a kind without items.
    [[nodiscard]] static std::pair<int64_t, int64_t> frameRange(int64_t item, const BaseLayer& layer,
                                                                const AnimationClip& clip, int64_t lastVisibleFrame);
    // The pass's input as plain values (the tests compare it with the clip).
    [[nodiscard]] timeline::TimelineLayoutInput makeInput() const;

private:
    std::weak_ptr<TimelineViewController> mTimeline;
};

}  // namespace pemlark
