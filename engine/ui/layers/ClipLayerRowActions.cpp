/*
 * Carries out what the user does to a layer row, for either the animation layers or the drawing
 * layers, as fixed by mList at construction. The editor is fetched anew from mEditor for each edit
 * or selection, and when it or a needed part of it is absent the action does nothing. Duplicating,
 * deleting, moving and locking are packed into action values for the editor's layer commands,
 * whereas selection, renaming and collapsing are worked out here. Where this code changes the
 * state itself, it also raises the refresh flags that the change calls for, except in rename.
 */
#include "engine/ui/layers/ClipLayerRowActions.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/foundation/Date.hpp"

namespace pemlark {

ClipLayerRowActions::ClipLayerRowActions(EditorSource editor, ClipLayerList list, Presenter presenter)
    : mEditor(std::move(editor)), mList(list), mPresenter(std::move(presenter)) {}

// A plain selection replaces the current one and a secondary selection adds the row to it, with a
// separate secondary list for each kind of layer.
void ClipLayerRowActions::select(const GUID& row, bool secondary) {
    const auto editor = mEditor ? mEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return;
    if (mList == ClipLayerList::animationLayers) {
        if (!secondary) {
            // This case returns early, so the flags at the end are raised here only for the other
            // three combinations of list and selection kind.
            selectLayer(*animationEditor, row, true);
            return;
        }
        addToSecondarySelection(*animationEditor, SecondarySelectionList::animationLayers, row);
    } else if (secondary) {
        addToSecondarySelection(*animationEditor, SecondarySelectionList::drawingLayers, row);
    } else {
        editor->setSelectedLayer(row);
        // Emptied so that a plain selection leaves no rows from an earlier multiple selection.
        setSecondarySelection(*animationEditor, SecondarySelectionList::drawingLayers, {});
    }
    editor->setNeedsRefresh(RefreshFlags::changeSelection);
    editor->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
}

void ClipLayerRowActions::deselect(const GUID& row) {
    const auto editor = mEditor ? mEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return;
    const SecondarySelectionList list = mList == ClipLayerList::animationLayers ? SecondarySelectionList::animationLayers
                                                                                 : SecondarySelectionList::drawingLayers;
    // If nothing was removed, no refresh is asked for. The primary selected layer is not touched
    // by this method.
    if (!removeFromSecondarySelection(*animationEditor, list, row)) return;
    editor->setNeedsRefresh(RefreshFlags::changeSelection);
    editor->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
}

void ClipLayerRowActions::rename(const GUID& row, const std::string& name) {
    const auto editor = mEditor ? mEditor() : nullptr;
    if (!editor) return;
    std::shared_ptr<BaseLayer> layer;
    // The two lists find their layers in different places: animation layers in the current clip,
    // drawing layers through the editor's resolver.
    if (mList == ClipLayerList::animationLayers) {
        const auto animationEditor = editor->animationEditor();
        if (animationEditor && animationEditor->currentClip()) layer = animationEditor->currentClip()->layers[row];
    } else if (editor->layerResolver()) {
        layer = editor->layerResolver()->getLayer(row);
    }
    // Checked before beginEdits, so that an unknown row cannot leave an edit group open or add an
    // empty one.
    if (!layer) return;
    const auto history = editor->history();
    // The name belongs to the group opened here, so it is set after beginEdits and before
    // endEdits. Without a history the layer is still renamed.
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.rename_layer");
    }
    (void)edit(*editor, "", *layer, baseLayerProperties().name, name);
    // The result of edit is ignored, so the group is closed whether or not the name changed.
    if (history) history->endEdits();
}

void ClipLayerRowActions::duplicate(const GUID& row, const std::optional<GUID>&) {
    const auto editor = mEditor ? mEditor() : nullptr;
    // The action takes a list of layers; a row passes just itself, and the second argument is not
    // used.
    if (const auto animationEditor = editor ? editor->animationEditor() : nullptr)
        duplicateLayer(*animationEditor, DuplicateLayerAction{{row}});
}

void ClipLayerRowActions::remove(const GUID& row, const std::optional<GUID>&) {
    const auto editor = mEditor ? mEditor() : nullptr;
    if (const auto animationEditor = editor ? editor->animationEditor() : nullptr)
        deleteLayer(*animationEditor, DeleteLayerAction{{row}});
}

void ClipLayerRowActions::move(const std::vector<LayersViewMoveItem>& items) {
    const auto editor = mEditor ? mEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return;
    MoveLayerAction action;
    // The items are gathered in their given order into one action, so a drag of several rows
    // reaches moveLayer as a single call.
    for (const LayersViewMoveItem& item : items)
        action.items.push_back({item.layer, item.fromParent, item.intoParent, item.toIndex});
    moveLayer(*animationEditor, action);
}

void ClipLayerRowActions::setLocked(const GUID& row, bool locked) {
    const auto editor = mEditor ? mEditor() : nullptr;
    if (const auto animationEditor = editor ? editor->animationEditor() : nullptr)
        changeLayerLock(*animationEditor, ChangeLayerLockAction{{row}, locked});
}

void ClipLayerRowActions::setCollapsed(const GUID& row, bool collapsed) {
    const auto editor = mEditor ? mEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    const auto& clip = animationEditor ? animationEditor->currentClip() : nullptr;
    // The row must be a group in the current clip; without a clip, or for another kind of layer,
    // nothing happens.
    const auto group = clip ? layerAs<GroupLayer>(clip->layers[row]) : nullptr;
    if (!group) return;
    // Outside undo: how a group shows is no edit of the drawing.
    group->collapsed = collapsed;
    // The flag was written directly, not through an edit command, so the clip has to be told here
    // that the layer changed and when.
    clip->markLayerAsUpdated(row);
    clip->setLastModifiedDate(Date::now());
    editor->setNeedsRefresh(RefreshFlags::changeUILayout);
    // Animation layers also have rows in the timeline, so folding a group there changes that
    // layout too; drawing layers skip this.
    if (mList == ClipLayerList::animationLayers) editor->setNeedsRefresh(RefreshFlags::changeTimelineLayout);
    editor->setNeedsRefresh(RefreshFlags::groupCollapseChanged);
}

void ClipLayerRowActions::presentActions(LayersView& list, LayerCell& cell, const GUID& row) {
    // The presenter is optional; without one the request for a menu is ignored.
    if (mPresenter) mPresenter(list, cell, row);
}

}  // namespace pemlark
