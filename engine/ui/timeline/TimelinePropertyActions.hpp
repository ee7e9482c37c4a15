#pragma once
// The property rows of the layer column: their selection and hiding, and the actions popover of a
// second tap on a selected row (hide the row, show the layer's hidden rows, split or join the
// position, collapse or expand a channel group, migrate a path layer's whole-path keyframes, and
// copy, paste or delete the keyframes of the selected rows). The popover is built anew at every
// opening from the keyframe state of that moment; its entries hold the timeline (or the editor)
// weakly and do nothing once it is gone. Owned by its timeline, which outlives it; main thread
// only.
#include "engine/ui/layers/LayerRowActions.hpp"

#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class View;
}  // namespace ui
class ActionsPopover;
class TimelineViewController;

class TimelinePropertyActions final : public LayerPropertyRowActions {
public:
    explicit TimelinePropertyActions(TimelineViewController& screen) : mScreen(screen) {}

    // None without a keyframe state.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makePropertyActions(const KeyframeTrack& track, const GUID& rowLayer);
    void showPropertyActions(const KeyframeTrack& track, const GUID& rowLayer, const std::shared_ptr<ui::View>& sourceView);

    // LayerPropertyRowActions
    void selectProperty(LayersView& list, const GUID& layerId, const std::optional<KeyframeTrack>& track,
                        bool deselectOthers) override;
    void deselectProperty(const GUID& layerId, const std::optional<KeyframeTrack>& track) override;
    // The row hidden and out of the selection.
    void hideProperty(const GUID& layerId, const KeyframeTrack& track) override;

private:
    TimelineViewController& mScreen;
};

}  // namespace pemlark
