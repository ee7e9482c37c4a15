#pragma once
// What an inspector row asks of the editor screen to open the action popover of one effect of a
// layer, anchored at a view. The editor screen implements it; the rows find it as the screen of
// their editor. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class View;
}
class BaseLayer;
class LayerCell;

class EffectActionsPresenter {
public:
    virtual ~EffectActionsPresenter() = default;
    // No effect: the actions of the layer's effects section. The name cell, when given, is the
    // effect's row: the popover then renames it there and copies the effect.
    virtual void presentEffectActionsPopover(const std::shared_ptr<BaseLayer>& effect, const GUID& layerId,
                                             const std::shared_ptr<ui::View>& from, LayerCell* nameCell) = 0;
};

}  // namespace pemlark
