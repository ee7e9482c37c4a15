#pragma once
// What can be done with one layer or one effect of the editor screen's layer list and
// inspector, and the add button's popover, presented from the screen. Every entry re-reads the
// editor when pressed and holds it weakly. Owned by the screen's panels; the screen outlives
// it; main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/layers/LayerMaskActions.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class BaseLayer;
class Editor;
class EditorViewController;
class FlattenedHierarchy;
class LayerCell;
class LayersView;
enum class LayerType : int64_t;

namespace ui {
class View;
}

class EditorPopovers final {
public:
    explicit EditorPopovers(EditorViewController& screen) : mScreen(screen) {}

    [[nodiscard]] std::shared_ptr<ActionsPopover> makeNewLayerActionsPopover();
    // None when no entry applies.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeLayerActionsPopover(LayersView& list, LayerCell& cell,
                                                                          const BaseLayer& layer);
    void presentLayerActionsPopover(LayersView& list, LayerCell& cell, const BaseLayer& layer);
    // The effect (none: the effects section) of the layer, from the view; the name cell, when
    // given, may be renamed.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeEffectActionsPopover(const std::shared_ptr<BaseLayer>& effect,
                                                                           const GUID& layerId, LayerCell* nameCell);
    void presentEffectActions(const std::shared_ptr<BaseLayer>& effect, const GUID& layerId,
                              const std::shared_ptr<ui::View>& from, LayerCell* nameCell = nullptr);
    // The mask entries of a layer's popover and the layer's siblings in the tree, bottom first;
    // layers found through the Editor's resolver.
    using MaskActions = LayerMaskActions;
    [[nodiscard]] static MaskActions maskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy,
                                                 Editor& editor);
    // The new-layer popover's entry: a layer of the kind above the selected one or in its group.
    void addLayerFromPanel(LayerType kind);

private:
    [[nodiscard]] bool canMergeAllVisible() const;
    void presentActions(const std::shared_ptr<ActionsPopover>& menu, const std::shared_ptr<ui::View>& from);

    EditorViewController& mScreen;
};

}  // namespace pemlark
