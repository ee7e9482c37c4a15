#pragma once
// The row actions of a list of the open clip's layers (the layers panel and the timeline's layer
// column): selection in the edit state, rename in one undo step, and delete, duplicate, move and
// lock through the editor's commands; a group's fold outside undo. Main thread only.
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/layers/LayerRows.hpp"

#include <functional>
#include <memory>

namespace pemlark {

class Editor;

class ClipLayerRowActions final : public LayerRowActions {
public:
    using EditorSource = std::function<std::shared_ptr<Editor>()>;
    using Presenter = std::function<void(LayersView&, LayerCell&, const GUID&)>;

    // The drawing layers' list selects through the editor's selected layer, the animation
    // layers' list through the animation editor; presenter shows a row's actions.
    ClipLayerRowActions(EditorSource editor, ClipLayerList list, Presenter presenter);

    void select(const GUID& row, bool secondary) override;
    void deselect(const GUID& row) override;
    // One undo step "action.rename_layer".
    void rename(const GUID& row, const std::string& name) override;
    void duplicate(const GUID& row, const std::optional<GUID>& parent) override;
    void remove(const GUID& row, const std::optional<GUID>& parent) override;
    void move(const std::vector<LayersViewMoveItem>& items) override;
    void setLocked(const GUID& row, bool locked) override;
    void setCollapsed(const GUID& row, bool collapsed) override;
    void presentActions(LayersView& list, LayerCell& cell, const GUID& row) override;

private:
    EditorSource mEditor;
    ClipLayerList mList;
    Presenter mPresenter;
};

}  // namespace pemlark
