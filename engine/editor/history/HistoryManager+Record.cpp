// Recording into the open group: tool-internal actions, layer edits, plain and mergeable records,
// the merge rule, and the snapshots of structural changes in the group's generic edit.
#include "engine/editor/history/HistoryManager.hpp"

#include "engine/editor/history/GenericEdit.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

namespace pemlark {

// Puts records into the open edit group, either straight into its list or nested in its generic
// edit, which sits in that list as one record. The recording calls return at once while undo or
// redo runs, so changes made by the callbacks are not recorded a second time. Mergeable records
// are offered to tryMerge first; structural changes go through ensuredGenericEdit, which finds the
// group's snapshot record or makes one.
void HistoryManager::addAction(const std::shared_ptr<UndoableAction>& action) {
    if (mDuringUndoRedo) return;
    const auto delegate = requireDelegate("addAction");
    // Set even when the action is null or merges away: the tag belongs to the whole group, not to
    // one record.
    if (mCurrentEditContext) mCurrentEditContext->tag = HistoryActionTag::toolInternal;
    // The null test must come first, since tryMerge dereferences the action. A merged action is
    // not appended, because an earlier record has taken its change over.
    if (action && !tryMerge(action) && mCurrentEditContext) mCurrentEditContext->edits.push_back(action);
    delegate->didAddToolInternalAction();
}

void HistoryManager::addLayerEdit(const std::shared_ptr<AnyLayerEditAction>& edit) {
    if (mDuringUndoRedo || tryMerge(edit)) return;
    if (!mCurrentEditContext) return;
    // While a clip is being edited the layer edit has to be nested, so the generic edit is made
    // here if needed. One that already exists is used even without such a clip; only when there is
    // none does the edit stand in the list by itself.
    if (mCurrentEditContext->clipBeingEdited) ensureGenericEdit();
    if (mCurrentEditContext->genericEdit)
        mCurrentEditContext->genericEdit->layerEdits.push_back(edit);
    else
        mCurrentEditContext->edits.push_back(edit);
}

void HistoryManager::appendAction(const std::shared_ptr<UndoableAction>& action) {
    // Takes no part in merging: the record neither folds into an earlier one nor becomes a
    // candidate for later ones.
    if (mDuringUndoRedo || !mCurrentEditContext) return;
    mCurrentEditContext->edits.push_back(action);
}

void HistoryManager::addMergeableAction(const std::shared_ptr<UndoableAction>& action) {
    if (mDuringUndoRedo || tryMerge(action) || !mCurrentEditContext) return;
    mCurrentEditContext->edits.push_back(action);
}

bool HistoryManager::tryMerge(const std::shared_ptr<UndoableAction>& action) {
    const MergeId key = action->mergeId();
    if (key.kind == MergeId::Kind::none || !mCurrentEditContext) return false;
    auto& candidates = mCurrentEditContext->mergeData.edits;
    const auto found = candidates.find(key);
    // An equal key is not enough: the types must match too, and the earlier record may still
    // refuse. On true the caller has to drop the new action, or its change would be held twice.
    if (found != candidates.end() && found->second->type() == action->type() && found->second->merge(*action))
        return true;
    // The newest record becomes the candidate for its key, also after a refusal. If A refuses B, a
    // following C with the same key is offered to B, not to A.
    candidates.insert_or_assign(key, action);
    return false;
}

void HistoryManager::ensureGenericEdit() { (void)ensuredGenericEdit(); }

std::shared_ptr<GenericEdit> HistoryManager::ensuredGenericEdit() {
    if (mCurrentEditContext && mCurrentEditContext->genericEdit) return mCurrentEditContext->genericEdit;
    auto edit = std::make_shared<GenericEdit>(
        "", MergeId::none(), mCurrentEditContext ? mCurrentEditContext->clipBeingEdited : std::nullopt);
    if (mCurrentEditContext) {
        // The pointer lets later snapshots find this edit, while the list entry fixes its place in
        // the undo order. Resetting the pointer alone therefore leaves the record in the group and
        // makes the next snapshot start a new one.
        mCurrentEditContext->genericEdit = edit;
        mCurrentEditContext->edits.push_back(edit);
    }
    return edit;
}

void HistoryManager::registerClipDataChange(const AnimationClip::Data& data) {
    if (mDuringUndoRedo) return;
    const auto edit = ensuredGenericEdit();
    if (mCurrentEditContext) edit->recordClipDataChange(data);
}

// With no group open the snapshot goes into an edit nobody keeps: the clip is still marked.
void HistoryManager::registerAddedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip,
                                        bool isTransfer) {
    if (mDuringUndoRedo) return;
    // A layer removed and added again in one group needs two snapshot records. Neither holds the
    // layer's only copy: the layer is there after the group and before it.
    std::shared_ptr<GenericEdit> removing;
    if (mCurrentEditContext) {
        const auto& edit = mCurrentEditContext->genericEdit;
        // Example: removing layer L and then adding it leaves two generic edits in the list, the
        // first with the removal, the second with the addition. Undo visits them newest first, so
        // it reverses the addition before the removal.
        if (edit && edit->removedLayers && edit->removedLayers->contains(layer->id())) {
            removing = edit;
            mCurrentEditContext->genericEdit.reset();
        }
    }
    const std::shared_ptr<GenericEdit> adding = ensuredGenericEdit();
    if (removing) {
        removing->layersAddedAgainLater.insert(layer->id());
        adding->layersRemovedEarlier.insert(layer->id());
    }
    adding->recordAddedLayer(layer, clip, isTransfer);
}

void HistoryManager::registerAddedDrawing(const AnimationDrawing& drawing, AnimationClip& clip) {
    if (mDuringUndoRedo) return;
    if (mCurrentEditContext) {
        const auto& edit = mCurrentEditContext->genericEdit;
        // The same split as for layers, but no ids are noted on the two edits, as the question of
        // who holds the only copy is asked for pixel layers.
        if (edit && edit->removedDrawings && edit->removedDrawings->contains(drawing.id()))
            mCurrentEditContext->genericEdit.reset();
    }
    ensuredGenericEdit()->recordAddedDrawing(drawing, clip);
}

void HistoryManager::registerModifiedDrawing(const AnimationDrawing& drawing, AnimationClip& clip) {
    if (mDuringUndoRedo) return;
    const auto edit = ensuredGenericEdit();
    if (mCurrentEditContext) edit->recordModifiedDrawing(drawing, clip);
}

void HistoryManager::registerModifiedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip) {
    if (mDuringUndoRedo) return;
    const auto edit = ensuredGenericEdit();
    if (mCurrentEditContext) edit->recordModifiedLayer(layer, clip);
}

void HistoryManager::markRequiresEditorFlush() {
    if (mDuringUndoRedo) return;
    // When an existing generic edit is about to gain the flag, the merge candidates go first, so
    // that later records do not fold into ones made before it. If the flag is already set, merging
    // carries on.
    if (mCurrentEditContext && mCurrentEditContext->genericEdit &&
        !mCurrentEditContext->genericEdit->requiresEditorFlush)
        forgetMergeData();
    const auto edit = ensuredGenericEdit();
    if (mCurrentEditContext) edit->requiresEditorFlush = true;
}

void HistoryManager::setClipBeingEdited(const GUID& clipId) {
    if (mDuringUndoRedo) return;
    forgetMergeData();
    // Affects only generic edits made from here on: one that already exists keeps the clip id it
    // was constructed with.
    if (mCurrentEditContext) mCurrentEditContext->clipBeingEdited = clipId;
}

void HistoryManager::clearClipBeingEdited() {
    if (mDuringUndoRedo) return;
    forgetMergeData();
    if (mCurrentEditContext) mCurrentEditContext->clipBeingEdited.reset();
}

void HistoryManager::resetMergeData() { forgetMergeData(); }

}  // namespace pemlark
