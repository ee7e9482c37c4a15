// AnimationEditor: the undo and redo of snapshot edits, which put the layers, drawings and clip
// data of a structural change back as they were before (or after) it.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/GenericEdit.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/editor/Tool.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/AnimationClip+Coding.hpp"
#include "engine/model/AnimationClipManager.hpp"
#include "engine/model/AnimationDrawing.hpp"
#include "engine/model/BaseLayer.hpp"
#include "engine/model/Project.hpp"
#include "engine/model/RenderDataSetManager.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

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
    AnimationClip& clip;
    RenderDataSetManager& sets;

    void removeLayer(const GUID& id) {
        if (const auto layer = clip.layers.remove(id)) {
            clip.markLayerAsRemoved(id, layer->type());
            clip.refreshFlags.layersRemovedSinceLastRefresh.push_back({id, layer->type()});
        }
        sets.removeLayerEntryFromAllRenderDataSets(id);
    }
    void putLayer(std::shared_ptr<BaseLayer> layer, bool added) {
        const GUID id = layer->id();
        sets.removeLayerEntryFromAllRenderDataSets(id);
        clip.layers.addOrReplace(std::move(layer));
        if (added) clip.markLayerAsAdded(id);
        else clip.markLayerAsUpdated(id);
        clip.refreshFlags.layersUpdatedSinceLastRefresh.insert(id);
    }
    void removeDrawing(const GUID& id) {
        if (clip.drawings.remove(id)) clip.markDrawingAsRemoved(id);
    }
    void putDrawing(std::shared_ptr<AnimationDrawing> drawing, bool added) {
        const GUID id = drawing->id();
        clip.drawings.addOrReplace(std::move(drawing));
        if (added) clip.markDrawingAsAdded(id);
        else clip.markDrawingAsUpdated(id);
        clip.refreshFlags.drawingsUpdatedSinceLastRefresh.insert(id);
    }
};

}  // namespace

void AnimationEditor::registerUndoRedoCallbacks() {
    const auto history = this->history();
    if (!history) return;
    registerPlacementHandlers();
    std::weak_ptr<AnimationEditor> weakSelf = weak_from_this();
    const auto clipOf = [weakSelf](const GenericEdit& edit) -> std::shared_ptr<AnimationClip> {
        const auto self = weakSelf.lock();
        if (!self) return nullptr;
        if (!edit.clipId || *edit.clipId == self->mCurrentClip->id()) return self->mCurrentClip;
        return self->mEngine->animationClips()->get({*edit.clipId}, self->mProject->id());
    };
    const auto flushToolIfNeeded = [weakSelf](const GenericEdit& edit) {
        const auto self = weakSelf.lock();
        if (self && edit.requiresEditorFlush)
            if (const auto& tool = self->mEditor->activeTool()) tool->flushTemporaryEdits();
    };

    history->register_(int64_t(EditorActionType::genericEdit),
                       HistoryManager::wrapU<GenericEdit>([weakSelf, clipOf, flushToolIfNeeded](
                                                              const std::shared_ptr<GenericEdit>& edit) {
                           const auto self = weakSelf.lock();
                           const auto clip = clipOf(*edit);
                           if (!self || !clip) return std::static_pointer_cast<RedoableAction>(edit);
                           flushToolIfNeeded(*edit);
                           SnapshotApplier apply{*clip, *self->mEngine->renderDataSets()};
                           // The property edits of the group first, newest first, so that the
                           // states kept for the redo are those from before them.
                           for (auto it = edit->layerEdits.rbegin(); it != edit->layerEdits.rend(); ++it)
                               if (const auto layer = clip->layers[(*it)->layerId()]) {
                                   (*it)->undo(*layer);
                                   clip->markLayerAsUpdated(layer->id());
                               }
                           // Added items leave, keeping their state for the redo.
                           if (edit->addedLayers)
                               for (auto& [id, data] : *edit->addedLayers) {
                                   if (const auto layer = clip->layers[id]) data->newData = undoEncode(AnyLayer(layer).toJson());
                                   apply.removeLayer(id);
                               }
                           if (edit->addedDrawings)
                               for (auto& [id, data] : *edit->addedDrawings) {
                                   if (const auto drawing = clip->getDrawing(id)) data->newData = undoEncode(drawing->toJson());
                                   apply.removeDrawing(id);
                               }
                           if (edit->modifiedLayers)
                               for (auto& [id, data] : *edit->modifiedLayers) {
                                   if (const auto layer = clip->layers[id]) data->newData = undoEncode(AnyLayer(layer).toJson());
                                   apply.putLayer(undoDecodeLayer(data->oldData), false);
                               }
                           if (edit->modifiedDrawings)
                               for (auto& [id, data] : *edit->modifiedDrawings) {
                                   if (const auto drawing = clip->getDrawing(id)) data->newData = undoEncode(drawing->toJson());
                                   apply.putDrawing(undoDecodeDrawing(data->oldData), false);
                               }
                           if (edit->removedLayers)
                               for (auto& [id, data] : *edit->removedLayers) apply.putLayer(undoDecodeLayer(data->oldData), true);
                           if (edit->removedDrawings)
                               for (auto& [id, data] : *edit->removedDrawings)
                                   apply.putDrawing(undoDecodeDrawing(data->oldData), true);
                           if (edit->modifiedClipData) {
                               edit->modifiedClipData->newData = undoEncode(AnimationClipCoding::encodeData(clip->data));
                               auto data = AnimationClipCoding::decodeData(undoParse(edit->modifiedClipData->oldData));
                               if (!data) fatalError("GenericEdit undo: clip data does not decode: " + data.error().message);
                               clip->data = std::move(*data);
                           }
                           edit->isUndone = true;
                           clip->cachedData.reset();
                           clip->setLastModifiedDate(Date::now());
                           return std::static_pointer_cast<RedoableAction>(edit);
                       }));
    history->register_(int64_t(EditorActionType::genericEdit),
                       HistoryManager::wrapR<GenericEdit>([weakSelf, clipOf, flushToolIfNeeded](
                                                              const std::shared_ptr<GenericEdit>& edit) {
                           const auto self = weakSelf.lock();
                           const auto clip = clipOf(*edit);
                           if (!self || !clip) return std::static_pointer_cast<UndoableAction>(edit);
                           flushToolIfNeeded(*edit);
                           SnapshotApplier apply{*clip, *self->mEngine->renderDataSets()};
                           if (edit->removedLayers)
                               for (const auto& [id, data] : *edit->removedLayers) apply.removeLayer(id);
                           if (edit->removedDrawings)
                               for (const auto& [id, data] : *edit->removedDrawings) apply.removeDrawing(id);
                           if (edit->modifiedLayers)
                               for (const auto& [id, data] : *edit->modifiedLayers)
                                   if (data->newData) apply.putLayer(undoDecodeLayer(data->newData), false);
                           if (edit->modifiedDrawings)
                               for (const auto& [id, data] : *edit->modifiedDrawings)
                                   if (data->newData) apply.putDrawing(undoDecodeDrawing(data->newData), false);
                           if (edit->addedLayers)
                               for (const auto& [id, data] : *edit->addedLayers) apply.putLayer(undoDecodeLayer(data->newData), true);
                           if (edit->addedDrawings)
                               for (const auto& [id, data] : *edit->addedDrawings)
                                   apply.putDrawing(undoDecodeDrawing(data->newData), true);
                           if (edit->modifiedClipData && edit->modifiedClipData->newData) {
                               auto data = AnimationClipCoding::decodeData(undoParse(edit->modifiedClipData->newData));
                               if (!data) fatalError("GenericEdit redo: clip data does not decode: " + data.error().message);
                               clip->data = std::move(*data);
                           }
                           // Then the property edits again, in their order.
                           for (const auto& layerEdit : edit->layerEdits)
                               if (const auto layer = clip->layers[layerEdit->layerId()]) {
                                   layerEdit->redo(*layer);
                                   clip->markLayerAsUpdated(layer->id());
                               }
                           edit->isUndone = false;
                           clip->cachedData.reset();
                           clip->setLastModifiedDate(Date::now());
                           return std::static_pointer_cast<UndoableAction>(edit);
                       }));
}

}  // namespace pemlark
