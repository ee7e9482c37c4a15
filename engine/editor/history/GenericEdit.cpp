/*
 * Collects what one edit added, changed and removed, as encoded snapshots keyed by id, and marks
 * the touched layers and drawings on the clip. Removed and modified items, and the clip's data,
 * store their old bytes; added items store their new bytes. A table is created on first use, so an
 * absent one means nothing of that kind was recorded. The added and removed layer tables, read
 * according to isUndone, later tell which pixel layers only this edit still holds, for listing
 * them and for giving up their texture ownership on dispose.
 */
#include "engine/editor/history/GenericEdit.hpp"

#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

std::vector<std::byte> genericEditBytes(const json::Value& value) {
    auto bytes = Serialization::toBytes(value);
    if (!bytes) fatalError("GenericEdit.EditData: a snapshot failed to encode: " + bytes.error().message);
    return std::move(*bytes);
}

GenericEdit::Snapshots::value_type& genericEditTable(GenericEdit::Snapshots& table) {
    if (!table) table.emplace();
    return *table;
}

// The pixel layers of the table that this edit alone still holds, decoded from their snapshots.
template <class F>
void forEachDeletedPixelLayer(const GenericEdit& edit, F&& body) {
    // Once undone, the layers this edit added are the deleted ones; otherwise the ones it removed
    // are. isUndone must therefore be up to date when this runs.
    const GenericEdit::Snapshots& table = edit.isUndone ? edit.addedLayers : edit.removedLayers;
    if (!table) return;
    const std::unordered_set<GUID>& heldElsewhere = edit.isUndone ? edit.layersRemovedEarlier : edit.layersAddedAgainLater;
    for (const auto& [id, data] : *table) {
        // Transfers and layers listed as held elsewhere are skipped, so dispose leaves their
        // ownership in place.
        if (data->isTransfer || heldElsewhere.contains(id)) continue;
        // Matches what the recording methods fill: added layers carry only newData, removed ones
        // only oldData.
        const auto& bytes = edit.isUndone ? data->newData : data->oldData;
        if (!bytes) fatalError("GenericEdit: a layer snapshot without its data");
        auto value = Serialization::parseJson(*bytes);
        if (!value) fatalError("GenericEdit: a layer snapshot does not parse: " + value.error().message);
        auto layer = AnyLayer::fromJson(*value);
        if (!layer) fatalError("GenericEdit: a layer snapshot does not decode: " + layer.error().message);
        if (layer->layer()->type() == LayerType::pixel) body(layer->id());
    }
}

}  // namespace

std::shared_ptr<GenericEdit::EditData> GenericEdit::EditData::encoding(const json::Value& value) {
    auto data = std::make_shared<EditData>();
    data->oldData = genericEditBytes(value);
    return data;
}

std::shared_ptr<GenericEdit::EditData> GenericEdit::EditData::encodeSnapshot(const json::Value& value) {
    auto data = std::make_shared<EditData>();
    data->newData = genericEditBytes(value);
    return data;
}

GenericEdit::GenericEdit(std::string localizationKey, MergeId mergeId, std::optional<GUID> clipId)
    : clipId(std::move(clipId)), mLocalizationKey(std::move(localizationKey)), mMergeId(mergeId) {}

void GenericEdit::recordAddedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip, bool isTransfer) {
    clip.markLayerAsAdded(layer->id());
    auto data = EditData::encodeSnapshot(AnyLayer(layer).toJson());
    data->isTransfer = isTransfer;
    // A second call for the same id replaces the snapshot, so the latest content counts, unlike
    // for modified layers.
    genericEditTable(addedLayers).insert_or_assign(layer->id(), std::move(data));
}

void GenericEdit::recordAddedDrawing(const AnimationDrawing& drawing, AnimationClip& clip) {
    clip.markDrawingAsAdded(drawing.id());
    genericEditTable(addedDrawings).insert_or_assign(drawing.id(), EditData::encodeSnapshot(drawing.toJson()));
}

void GenericEdit::recordModifiedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip) {
    clip.markLayerAsUpdated(layer->id());
    auto& table = genericEditTable(modifiedLayers);
    // Only the first call takes a snapshot, so this must run before the layer changes. If a value
    // goes from 1 to 2 to 3 with a call before each change, the snapshot keeps 1.
    if (table.contains(layer->id())) return;
    table.emplace(layer->id(), EditData::encoding(AnyLayer(layer).toJson()));
    // Stamped after encoding, so the snapshot keeps the earlier date; repeat calls leave the date
    // alone.
    layer->lastModifiedDate = Date::now();
}

void GenericEdit::recordModifiedDrawing(const AnimationDrawing& drawing, AnimationClip& clip) {
    clip.markDrawingAsUpdated(drawing.id());
    auto& table = genericEditTable(modifiedDrawings);
    if (!table.contains(drawing.id())) table.emplace(drawing.id(), EditData::encoding(drawing.toJson()));
}

void GenericEdit::recordRemovedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip, bool isTransfer) {
    clip.markLayerAsRemoved(layer->id(), layer->type());
    auto data = EditData::encoding(AnyLayer(layer).toJson());
    data->isTransfer = isTransfer;
    genericEditTable(removedLayers).insert_or_assign(layer->id(), std::move(data));
}

void GenericEdit::recordRemovedDrawing(const AnimationDrawing& drawing, AnimationClip& clip) {
    clip.markDrawingAsRemoved(drawing.id());
    genericEditTable(removedDrawings).insert_or_assign(drawing.id(), EditData::encoding(drawing.toJson()));
}

void GenericEdit::recordClipDataChange(const AnimationClip::Data& data) {
    // The first data given wins, so it has to be the state before the edit's first change.
    if (!modifiedClipData) modifiedClipData = EditData::encoding(AnimationClipCoding::encodeData(data));
}

void GenericEdit::getDeletedPixelLayerIds(std::unordered_set<GUID>& ids) const {
    forEachDeletedPixelLayer(*this, [&ids](const GUID& id) { ids.insert(id); });
}

void GenericEdit::dispose(const UndoDisposeContext& context) {
    forEachDeletedPixelLayer(*this, [&context](const GUID& id) {
        // Checked per layer, so an edit with no deleted pixel layers can be disposed of without
        // resources.
        if (!context.resources) fatalError("GenericEdit.dispose: no project resources");
        context.resources->removeSharedOwner({SharedTexture::Owner::OwnerType::layer, id});
    });
}

}  // namespace pemlark
