#pragma once
// What the layers panel and the bone, binding and transform panels reach of the editor screen
// and its timeline: the Editor, the screen's flattened layer tree, the state of the side panel's
// properties, and the row configurations of the layers panel and of the timeline's layer column.
// The editor screen implements it; the panels find it through the Editor's screen. Main thread
// only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"

#include <memory>

namespace pemlark {

class Editor;
class FlattenedHierarchy;
class LayerCell;
class LayersView;

class LayerPanelsHost {
public:
    virtual ~LayerPanelsHost() = default;
    [[nodiscard]] virtual std::shared_ptr<Editor> layerPanelsEditor() const = 0;
    // The visible layers of the clip as the screen flattened them last.
    [[nodiscard]] virtual std::shared_ptr<FlattenedHierarchy> layerHierarchy() const = 0;
    // Collapsed when the layers panel is not loaded.
    [[nodiscard]] virtual SlidingState propertiesContainerSlidingState() const = 0;
    // The layers panel's row of the layer: name, thumbnails, arrows, quick actions.
    virtual void configureLayersPanelRow(LayersView& list, LayerCell& cell, const GUID& id) = 0;
    // The timeline's layer column row of the layer.
    virtual void configureTimelineRow(LayersView& list, LayerCell& cell, const GUID& id) = 0;
};

// The host of the editor's screen, when it is one.
[[nodiscard]] LayerPanelsHost* layerPanelsHost(Editor& editor);

}  // namespace pemlark
