#pragma once
// The easing the easing-curve popover edits, and the timeline's form of it: the easing of the
// selected keyframes of a fixed set of property rows (the keyframe at or before the playhead
// standing in for a row without a selection). set() writes every such keyframe as one
// "action.easing_curve" step, or, when a row's layer is locked or hidden, shows why not. Reads the selection, the keyframes and the playhead afresh at
// every call. Main thread only.
#include "engine/core/EasingCurve.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class AnimationEditor;
class TimelineViewController;

class EasingCurveValueWrapper {
public:
    virtual ~EasingCurveValueWrapper() = default;
    [[nodiscard]] virtual std::optional<EasingCurve> get() const = 0;
    virtual void set(const EasingCurve& easing) = 0;
};

class TimelineEasingCurveChannelWrapper final : public EasingCurveValueWrapper {
public:
    TimelineEasingCurveChannelWrapper(std::weak_ptr<AnimationEditor> editor, std::weak_ptr<const TimelineViewController> timeline,
                                      ProjectEditState::TrackSet tracks)
        : editor(std::move(editor)), timeline(std::move(timeline)), tracks(std::move(tracks)) {}

    std::weak_ptr<AnimationEditor> editor;
    // Whose keyframe display state maps a row's selected keyframes to frames; without it (or its
    // state) a row's selection reads as the channels' own indices.
    std::weak_ptr<const TimelineViewController> timeline;
    ProjectEditState::TrackSet tracks;

    [[nodiscard]] std::optional<EasingCurve> get() const override;
    void set(const EasingCurve& easing) override;
};

}  // namespace pemlark
