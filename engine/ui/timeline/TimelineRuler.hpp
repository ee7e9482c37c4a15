#pragma once
// The timeline's side of the frame-number ruler: its editor, the taps that select a frame, the
// clip's loop range, and the marker area under the numbers while the clip has markers. Owned by
// its timeline, which outlives it; main thread only.
#include "engine/ui/timeline/FrameNumbersViewDelegate.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class TimelineViewController;

class TimelineRuler final : public FrameNumbersViewDelegate {
public:
    explicit TimelineRuler(TimelineViewController& screen) : mScreen(screen) {}

    // Whether the ruler shows the marker area: the clip had markers at the last height refresh.
    [[nodiscard]] bool isShowingFrameMarkers() const { return mIsShowingFrameMarkers; }
    // The marker area follows the clip's markers; the ruler's height follows it.
    void refreshMarkerArea();

    // FrameNumbersViewDelegate
    [[nodiscard]] std::shared_ptr<AnimationEditor> rulerEditor() const override;
    void select(const GUID& layerId, int64_t frame) override;
    // The clip's loop turned on with its start (end) at the frame, at least 1, the other end moved
    // so the range stays ordered; none clears it. Outside the undo history.
    void setLoopStart(std::optional<int64_t> frame) override;
    void setLoopEnd(std::optional<int64_t> frame) override;

private:
    TimelineViewController& mScreen;
    bool mIsShowingFrameMarkers = false;
};

}  // namespace pemlark
