// AnimationEditor: the undo and redo of snapshot edits, which put the layers, drawings and clip
// data of a structural change back as they were before (or after) it.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

// Replays a snapshot edit on a clip in either direction. The undo functions take each item's old
// bytes and the redo functions its new bytes. Helpers parse and decode them, and SnapshotApplier
// puts the result into the clip together with its change marks and refresh flags. The new bytes
// are captured during the undo, just before the current state is replaced, so a redo depends on an
// undo that ran first. Both directions end in finishGenericEdit, and history reaches them through
// the callbacks registered at the end. Bytes that are missing or do not decode are fatal.
json::Value undoParse(const std::optional<std::vector<std::byte>>& bytes) {
    if (!bytes) fatalError("GenericEdit undo: a snapshot without its data");
    auto value = Serialization::parseJson(*bytes);
    if (!value) fatalError("GenericEdit undo: a snapshot does not parse: " + value.error().message);
    return std::move(*value);
}

std::shared_ptr<BaseLayer> undoDecodeLayer(const std::optional<std::vector<std::byte>>& bytes) {
    auto layer = AnyLayer::fromJson(undoParse(bytes));
    if (!layer) fatalError("GenericEdit undo: a layer snapshot does not decode: " + layer.error().message);
    return layer->layer();
}

std::shared_ptr<AnimationDrawing> undoDecodeDrawing(const std::optional<std::vector<std::byte>>& bytes) {
    auto drawing = AnimationDrawing::fromJson(undoParse(bytes));
    if (!drawing) fatalError("GenericEdit undo: a drawing snapshot does not decode: " + drawing.error().message);
    return std::move(*drawing);
}

std::vector<std::byte> undoEncode(const json::Value& value) {
    auto bytes = Serialization::toBytes(value);
    if (!bytes) fatalError("GenericEdit undo: a snapshot failed to encode: " + bytes.error().message);
    return std::move(*bytes);
}

// One direction of a snapshot edit: what comes back from which side of the snapshots.
struct SnapshotApplier {
    // Both references are borrowed for one undo or redo call, so an applier must not outlive the
    // clip or the sets it was built from.
    AnimationClip& clip;
    RenderDataSetManager& sets;

    // The entry stays in the sets, as with a deletion: a removed effect's entry makes their next
    // update evaluate everything.
    void removeLayer(const GUID& id) {
        // The marks are written only when a layer really left the clip, so removing an id that is
        // already gone records nothing.
        if (const auto layer = clip.layers.remove(id)) {
            clip.markLayerAsRemoved(id, layer->type());
            clip.refreshFlags.layersRemovedSinceLastRefresh.push_back({id, layer->type()});
        }
    }
    void putLayer(std::shared_ptr<BaseLayer> layer, bool added) {
        // The id is copied first because the layer is moved into the clip below and can no longer
        // be read when the marks are set.
        const GUID id = layer->id();
        // A group is not folded or unfolded by the undo of a change to it.
        if (auto* group = layerAs<GroupLayer>(layer.get()))
            if (const auto current = layerAs<GroupLayer>(clip.layers[id]))
                group->collapsed = current->collapsed;
        // Whatever the sets hold under this id belongs to the object about to be replaced, so it
        // goes before the decoded layer takes its place.
        sets.removeLayerEntryFromAllRenderDataSets(id);
        clip.layers.addOrReplace(std::move(layer));
        // The caller says whether the item is new to the clip. An id that comes back after a
        // removal counts as added, and one whose object is merely swapped counts as updated.
        if (added) clip.markLayerAsAdded(id);
        else clip.markLayerAsUpdated(id);
        clip.refreshFlags.layersUpdatedSinceLastRefresh.insert(id);
    }
    void removeDrawing(const GUID& id) {
        if (clip.drawings.remove(id)) clip.markDrawingAsRemoved(id);
    }
    void putDrawing(std::shared_ptr<AnimationDrawing> drawing, bool added) {
        // As in putLayer, the id has to be copied before the drawing is moved away.
        const GUID id = drawing->id();
        clip.drawings.addOrReplace(std::move(drawing));
        if (added) clip.markDrawingAsAdded(id);
        else clip.markDrawingAsUpdated(id);
        clip.refreshFlags.drawingsUpdatedSinceLastRefresh.insert(id);
    }
};

// Undo of a snapshot edit: items come back before items leave, so that the layer of every
// nested property edit is there when that edit is undone.
void undoSnapshotEdit(GenericEdit& edit, AnimationClip& clip, RenderDataSetManager& sets) {
    SnapshotApplier apply{clip, sets};
    if (edit.removedDrawings)
        for (auto& [id, data] : *edit.removedDrawings) apply.putDrawing(undoDecodeDrawing(data->oldData), true);
    if (edit.removedLayers)
        for (auto& [id, data] : *edit.removedLayers) apply.putLayer(undoDecodeLayer(data->oldData), true);
    if (edit.modifiedDrawings)
        for (auto& [id, data] : *edit.modifiedDrawings) {
            // The present state becomes the redo data, so it must be encoded before putDrawing
            // swaps the object. If the drawing is not in the clip, newData keeps what it had.
            if (const auto drawing = clip.getDrawing(id)) data->newData = undoEncode(drawing->toJson());
            auto old = undoDecodeDrawing(data->oldData);
            // The snapshot carries the date it was taken with. Going back is itself a change, so
            // the restored drawing gets the present time.
            old->lastModifiedDate = Date::now();
            apply.putDrawing(std::move(old), false);
        }
    if (edit.modifiedLayers)
        for (auto& [id, data] : *edit.modifiedLayers) {
            // This is encoded before the nested edits below are undone, so the redo data of a
            // modified layer is its state at the moment the undo began.
            if (const auto layer = clip.layers[id]) data->newData = undoEncode(AnyLayer(layer).toJson());
            auto old = undoDecodeLayer(data->oldData);
            old->lastModifiedDate = Date::now();
            apply.putLayer(std::move(old), false);
        }
    // Nested edits are undone last to first. If one set a value from 1 to 2 and the next from 2 to
    // 3, going backwards writes 2 and then 1, while going forwards would end on 2. An edit whose
    // layer is not in the clip is skipped.
    for (auto it = edit.layerEdits.rbegin(); it != edit.layerEdits.rend(); ++it)
        if (const auto layer = clip.layers[(*it)->layerId()]) {
            (*it)->undo(*layer);
            clip.markLayerAsUpdated(layer->id());
        }
    // Added items leave, keeping their state for the redo.
    if (edit.addedLayers)
        for (auto& [id, data] : *edit.addedLayers) {
            // By now the nested edits have been undone, so an added layer is stored without them.
            // The redo puts that state back and then runs the edits on it again.
            if (const auto layer = clip.layers[id]) data->newData = undoEncode(AnyLayer(layer).toJson());
            apply.removeLayer(id);
        }
    if (edit.addedDrawings)
        for (auto& [id, data] : *edit.addedDrawings) {
            if (const auto drawing = clip.getDrawing(id)) data->newData = undoEncode(drawing->toJson());
            apply.removeDrawing(id);
        }
    if (edit.modifiedClipData) {
        // The current clip data is encoded before it is overwritten, since the redo has no other
        // source for it.
        edit.modifiedClipData->newData = undoEncode(AnimationClipCoding::encodeData(clip.data));
        auto data = AnimationClipCoding::decodeData(undoParse(edit.modifiedClipData->oldData));
        if (!data) fatalError("GenericEdit undo: clip data does not decode: " + data.error().message);
        clip.data = std::move(*data);
    }
    edit.isUndone = true;
}

void redoSnapshotEdit(GenericEdit& edit, AnimationClip& clip, RenderDataSetManager& sets) {
    SnapshotApplier apply{clip, sets};
    // The added layers come back first, so that nested edits made on them find their layer. Their
    // newData was written by the undo; without it undoParse is fatal.
    if (edit.addedLayers)
        for (const auto& [id, data] : *edit.addedLayers) apply.putLayer(undoDecodeLayer(data->newData), true);
    if (edit.addedDrawings)
        for (const auto& [id, data] : *edit.addedDrawings) {
            auto drawing = undoDecodeDrawing(data->newData);
            drawing->lastModifiedDate = Date::now();
            apply.putDrawing(std::move(drawing), true);
        }
    if (edit.modifiedDrawings)
        for (const auto& [id, data] : *edit.modifiedDrawings)
            if (data->newData) apply.putDrawing(undoDecodeDrawing(data->newData), false);
    if (edit.modifiedLayers)
        for (const auto& [id, data] : *edit.modifiedLayers)
            if (data->newData) {
                auto layer = undoDecodeLayer(data->newData);
                layer->lastModifiedDate = Date::now();
                apply.putLayer(std::move(layer), false);
            }
    // Forward order here, the reverse of the undo, so each edit meets the value that the one
    // before it left.
    for (const auto& layerEdit : edit.layerEdits)
        if (const auto layer = clip.layers[layerEdit->layerId()]) {
            layerEdit->redo(*layer);
            clip.markLayerAsUpdated(layer->id());
        }
    // Nothing is captured for items that leave again: the next undo restores them from the oldData
    // they already have.
    if (edit.removedDrawings)
        for (const auto& [id, data] : *edit.removedDrawings) apply.removeDrawing(id);
    if (edit.removedLayers)
        for (const auto& [id, data] : *edit.removedLayers) apply.removeLayer(id);
    // Clip data that was never captured by an undo is left as it is, instead of being fatal as it
    // is for added items.
    if (edit.modifiedClipData && edit.modifiedClipData->newData) {
        auto data = AnimationClipCoding::decodeData(undoParse(edit.modifiedClipData->newData));
        if (!data) fatalError("GenericEdit redo: clip data does not decode: " + data.error().message);
        clip.data = std::move(*data);
    }
    edit.isUndone = false;
}

}  // namespace

void undoGenericEditBody(AnimationEditor& editor, GenericEdit& edit, AnimationClip& clip) {
    undoSnapshotEdit(edit, clip, *editor.engine()->renderDataSets());
    finishGenericEdit(editor, clip);
}

void redoGenericEditBody(AnimationEditor& editor, GenericEdit& edit, AnimationClip& clip) {
    redoSnapshotEdit(edit, clip, *editor.engine()->renderDataSets());
    finishGenericEdit(editor, clip);
}

void finishGenericEdit(AnimationEditor& editor, AnimationClip& clip) {
    // The cached data was derived from the state before this step, so it is dropped before
    // anything is drawn or refreshed.
    clip.cachedData.reset();
    clip.setLastModifiedDate(Date::now());
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

std::shared_ptr<AnimationClip> clipOfGenericEdit(AnimationEditor& editor, const GenericEdit& edit) {
    // An edit without a clip id belongs to the clip being edited. Comparing ids first avoids
    // asking the clip manager for the clip already open.
    if (!edit.clipId || *edit.clipId == editor.currentClip()->id()) return editor.currentClip();
    // The result can be null, which undoGenericEdit and redoGenericEdit check before they use it.
    return editor.engine()->animationClips()->get({*edit.clipId}, editor.project()->id());
}

// Undo and redo load the clips a step names before they run it (Editor::loadClipsOfNextStep), so
// a clip missing here is an invariant break.
void undoGenericEdit(AnimationEditor& editor, GenericEdit& edit) {
    const auto clip = clipOfGenericEdit(editor, edit);
    if (!clip) fatalError("Clip for undo could not be loaded!. " + edit.localizationKey());
    // Temporary tool edits are flushed before the snapshots are applied, because the undo encodes
    // the clip's current state for the redo and then replaces the objects.
    if (edit.requiresEditorFlush)
        if (const auto& tool = editor.editor()->activeTool()) tool->flushTemporaryEdits();
    undoGenericEditBody(editor, edit, *clip);
}

void redoGenericEdit(AnimationEditor& editor, GenericEdit& edit) {
    const auto clip = clipOfGenericEdit(editor, edit);
    if (!clip) fatalError("Clip for redo could not be loaded!. " + edit.localizationKey());
    if (edit.requiresEditorFlush)
        if (const auto& tool = editor.editor()->activeTool()) tool->flushTemporaryEdits();
    redoGenericEditBody(editor, edit, *clip);
}

void markClipModified(AnimationEditor&, AnimationClip& clip) { clip.setLastModifiedDate(Date::now()); }

void registerUndoRedoCallbacks(AnimationEditor& editor) {
    const auto history = editor.history();
    if (!history) return;
    // The history keeps these callbacks, so they hold the editor weakly and do not prolong its
    // life.
    std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    history->register_(int64_t(EditorActionType::genericEdit),
                       HistoryManager::wrapU<GenericEdit>([weakSelf](const std::shared_ptr<GenericEdit>& edit) {
                           if (const auto self = weakSelf.lock()) undoGenericEdit(*self, *edit);
                           // The same edit object is handed back as the redoable action, with the
                           // newData that the undo just stored in it. It is returned even when the
                           // editor is gone.
                           return std::static_pointer_cast<RedoableAction>(edit);
                       }));
    history->register_(int64_t(EditorActionType::genericEdit),
                       HistoryManager::wrapR<GenericEdit>([weakSelf](const std::shared_ptr<GenericEdit>& edit) {
                           if (const auto self = weakSelf.lock()) redoGenericEdit(*self, *edit);
                           return std::static_pointer_cast<UndoableAction>(edit);
                       }));
    registerCommandHandlers(editor);
}

}  // namespace pemlark
