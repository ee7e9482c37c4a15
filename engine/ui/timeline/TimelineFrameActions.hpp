#pragma once
// The actions popovers of a second tap on the selected frame: the frame actions (a drawing, or an
// empty spot of a row), a transform row's, a timeline group bar's and the keyframe rows'. Each
// entry runs one editor command; the entries hold the timeline and the editor weakly. Owned by its
// timeline, which outlives it; main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {

namespace ui {
class View;
}  // namespace ui
class AnimationDrawing;
class TimelineViewController;

// What a tap opens after its delay: "frameActions" (of the drawing, or of an empty spot without
// one), "transformLayerActions" or "layerFrameActions" (of the group), at the rectangle.
struct TimelinePopoverRequest {
    std::string kind;
    std::optional<GUID> id;
    graphics::Rect sourceRect;
};

class TimelineFrameActions final {
public:
    // The actions on the keyframes of the rows over the frames, anchored at the view (and rect).
    struct KeyframeActionsRequest {
        std::vector<KeyframeTrack> tracks;
        bool onKeyframe = false;
        std::pair<int64_t, int64_t> absoluteFrames;
        bool useCurrentFrame = false;
        std::weak_ptr<ui::View> sourceView;
        std::optional<graphics::Rect> sourceRect;
    };

    explicit TimelineFrameActions(TimelineViewController& screen) : mScreen(screen) {}

    // For a drawing, or an empty spot of a row (no drawing); a transform row; a timeline group's
    // bar (nothing for another id). Empty groups are left out; an empty menu is not shown.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeFrameActions(const std::shared_ptr<AnimationDrawing>& drawing);
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeTransformLayerActions();
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeLayerFrameActions(const GUID& groupId);
    void showFrameActions(const std::shared_ptr<AnimationDrawing>& drawing, const std::shared_ptr<ui::View>& sourceView,
                          graphics::Rect sourceRect);
    void showTransformLayerActions(const std::shared_ptr<ui::View>& sourceView, graphics::Rect sourceRect);
    void showLayerFrameActions(const GUID& groupId, const std::shared_ptr<ui::View>& sourceView, graphics::Rect sourceRect);
    // The popover a tap asked for, from the view its rectangle is in.
    void showRequestedPopover(const TimelinePopoverRequest& request, const std::shared_ptr<ui::View>& source);
    // Loop of the selected drawings and timeline groups, when there are two or more.
    [[nodiscard]] std::optional<ActionsPopover::Action> loopDrawingsAction();

    // Copy and delete on a keyframe, paste while keyframes can be pasted, multi-selection, and loop
    // with two or more selected keyframes of the tracks; useCurrentFrame: copy whole tracks, delete
    // at the current frame.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeKeyframeActions(const std::vector<KeyframeTrack>& tracks,
                                                                      bool onKeyframe,
                                                                      std::pair<int64_t, int64_t> absoluteFrames,
                                                                      bool useCurrentFrame);
    void showKeyframeActions(const std::vector<KeyframeTrack>& tracks, bool onKeyframe,
                             std::pair<int64_t, int64_t> absoluteFrames, bool useCurrentFrame,
                             const std::shared_ptr<ui::View>& sourceView, std::optional<graphics::Rect> sourceRect);
    // The last keyframe actions asked for, kept for inspection.
    [[nodiscard]] const std::optional<KeyframeActionsRequest>& lastKeyframeActionsRequest() const {
        return mLastKeyframeActionsRequest;
    }
    void clearLastKeyframeActionsRequest() { mLastKeyframeActionsRequest.reset(); }

private:
    void presentActions(const std::shared_ptr<ActionsPopover>& menu, const std::shared_ptr<ui::View>& sourceView,
                        graphics::Rect sourceRect);

    TimelineViewController& mScreen;
    std::optional<KeyframeActionsRequest> mLastKeyframeActionsRequest;
};

}  // namespace pemlark
