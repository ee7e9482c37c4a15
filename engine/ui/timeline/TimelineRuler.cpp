/*
 * Passes the ruler's selections and loop edits on to the timeline's taps and its editor, and fits
 * the ruler's height to the clip's markers.
 */
#include "engine/ui/timeline/TimelineRuler.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/TimelineState.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/ui/timeline/TimelineGeometry.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {

void TimelineRuler::refreshMarkerArea() {
    const auto e = mScreen.editor();
    // The flag is updated even when the height constraint is gone; without an editor it turns
    // false.
    mIsShowingFrameMarkers = e && !e->currentClip()->data.markers.empty();
    if (const auto c = mScreen.views().rulerHeight.lock())
        c->setConstant(mIsShowingFrameMarkers ? TimelineMetrics::NUMBERS_VIEW_HEIGHT + TimelineMetrics::MARKER_AREA_HEIGHT
                                              : TimelineMetrics::NUMBERS_VIEW_HEIGHT);
}

std::shared_ptr<AnimationEditor> TimelineRuler::rulerEditor() const { return mScreen.editor(); }

void TimelineRuler::select(const GUID& layerId, int64_t frame) { mScreen.taps().select(layerId, frame); }

void TimelineRuler::setLoopStart(std::optional<int64_t> frame) {
    // The pemlark:: qualifier reaches the free function; unqualified, the name would find this
    // member, which takes one argument.
    if (const auto e = mScreen.editor()) pemlark::setLoopStart(*e, frame);
}

void TimelineRuler::setLoopEnd(std::optional<int64_t> frame) {
    if (const auto e = mScreen.editor()) pemlark::setLoopEnd(*e, frame);
}

}  // namespace pemlark
