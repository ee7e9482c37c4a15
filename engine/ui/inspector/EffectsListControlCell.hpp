#pragma once
// The effects of one layer as a list inside the inspector: the layers panel's reusable list fed
// the layer's effect ids (first effect on top), one 40-point row per effect with its name, the
// icon of its kind, a visibility switch and a lock marker. Rows select (primary and secondary),
// rename, delete, reorder by dragging and open the effect's action popover; every change goes
// through the editor as one named undo step or a selection change. The row reads everything
// through the editor at the time it is asked. Main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/inspector/InspectorControl.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/layers/LayerRows.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark {

class Editor;
class LayersView;

struct EffectsListControl {
    static constexpr std::string_view cellId = "effectsListControl";
    static constexpr double ROW_HEIGHT = theme::LIST_ROW_HEIGHT;
    static constexpr double PADDING = 4;

    GUID id;
    GUID layerId;  // the layer whose effects are listed
    std::weak_ptr<Editor> editor;

    // 40 per effect and 4; 4 for a layer without an effect list; 0 when the editor is gone or
    // the layer does not resolve.
    [[nodiscard]] double cellHeight() const;
};

class EffectsListControlCell final : public InspectorControlCell,
                                     public LayerRowActions,
                                     public LayerCellConfigurationDelegate {
public:
    static constexpr double SIDE_INSET = 9;

    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] std::shared_ptr<LayersView> effectList() const { return mEffectList.lock(); }
    [[nodiscard]] const std::optional<EffectsListControl>& control() const { return mControl; }
    [[nodiscard]] const std::shared_ptr<FlattenedHierarchy>& hierarchy() const { return mHierarchy; }

    void build() override;
    void layoutSubviews() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;
    // Not while an effect is being dragged.
    [[nodiscard]] bool allowsScrolling() const override;

    // The effects as rows: no groups, no lock or duplicate, the selected effect primary.
    [[nodiscard]] LayerRows rows() const;

    // LayerRowActions
    void select(const GUID& row, bool secondary) override;
    void deselect(const GUID& row) override;
    // One undo step "action.rename_effect"; renames of one effect merge.
    void rename(const GUID& row, const std::string& name) override;
    void remove(const GUID& row, const std::optional<GUID>& parent) override;
    // One undo step "action.change_effect_order".
    void move(const std::vector<LayersViewMoveItem>& items) override;
    void presentActions(LayersView& list, LayerCell& cell, const GUID& row) override;

    // LayerCellConfigurationDelegate
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override;

private:
    void rebuildHierarchy();
    [[nodiscard]] std::shared_ptr<Editor> controlEditor() const;

    std::optional<EffectsListControl> mControl;
    std::weak_ptr<LayersView> mEffectList;
    std::shared_ptr<FlattenedHierarchy> mHierarchy;
};

// The new effect order after a drop: the moves applied, in order, to the reversed list (each
// id taken out where it was, then put at its index, clamped to the list), reversed back.
[[nodiscard]] std::vector<GUID> reorderedEffects(const std::vector<GUID>& effects,
                                                 const std::vector<LayersViewMoveItem>& items);

}  // namespace pemlark
