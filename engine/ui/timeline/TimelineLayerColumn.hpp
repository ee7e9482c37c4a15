#pragma once
// The timeline's layer column: its rows (the animation layers with the edit state's selection and
// the keyframe rows), its cells (name, quick-look icons, the visibility or sound toggle), the mask
// entries of a layer's actions, and the host the list reads all of it through. Owned by its
// timeline, which outlives it; main thread only.
#include "engine/ui/layers/ClipLayerRowActions.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/layers/LayersView.hpp"

#include <memory>

namespace pemlark {

class BaseLayer;
class Editor;
class FlattenedHierarchy;
struct LayerMaskActions;
class TimelineViewController;

class TimelineLayerColumn final : public LayerCellConfigurationDelegate {
public:
    explicit TimelineLayerColumn(TimelineViewController& screen) : mScreen(screen) {}

    // The list's host: these rows, the clip's row actions, the add button's popover, the engine
    // and the editor; every entry holds the timeline weakly. The timeline adds the cells' and the
    // property rows' delegates.
    [[nodiscard]] LayersView::Host makeHost();
    [[nodiscard]] LayerRows layerRows() const;
    // The mask entries of a layer's actions popover, its layers found in the current clip.
    [[nodiscard]] LayerMaskActions maskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy, Editor& editor);
    void setLayerVisible(const GUID& id, bool visible);
    void setAudioLayerSoundOn(const GUID& id, bool on);

    // LayerCellConfigurationDelegate
    void configure(LayersView& list, LayerCell& cell, const GUID& layerId) override;

private:
    TimelineViewController& mScreen;
    std::shared_ptr<ClipLayerRowActions> mRowActions;
};

}  // namespace pemlark
