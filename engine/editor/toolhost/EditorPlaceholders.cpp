// Editor: a placeholder layer replaced by the real layer made under its id, and its undo.
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

// The bytes are independent of the live layer, so later changes to it do not reach the record. A
// value that cannot be encoded is fatal, since the record could be neither undone nor redone
// without it.
std::vector<std::byte> placeholderSnapshot(const json::Value& value) {
    auto bytes = Serialization::toBytes(value);
    if (!bytes) fatalError("ReplacePlaceholderAction: a snapshot failed to encode: " + bytes.error().message);
    return std::move(*bytes);
}

json::Value placeholderSnapshotJson(const std::vector<std::byte>& bytes) {
    auto value = Serialization::parseJson(bytes);
    if (!value) fatalError("ReplacePlaceholderAction: a snapshot does not parse: " + value.error().message);
    return std::move(*value);
}

}  // namespace

// The two snapshots differ in form: the layer is encoded through AnyLayer, the placeholder by its
// own toJson. Each decode function below relies on the form chosen here.
ReplacePlaceholderAction::ReplacePlaceholderAction(const PlaceholderLayer& placeholder,
                                                   const std::shared_ptr<BaseLayer>& layer)
    : mId(layer->id()), mLayerData(placeholderSnapshot(AnyLayer(layer).toJson())),
      mPlaceholderLayerData(placeholderSnapshot(placeholder.toJson())) {}

// Each call decodes the snapshot again, so the caller may change the result without altering the
// record.
std::shared_ptr<BaseLayer> ReplacePlaceholderAction::decodeLayer() const {
    auto layer = AnyLayer::fromJson(placeholderSnapshotJson(mLayerData));
    if (!layer) fatalError("ReplacePlaceholderAction: the layer does not decode: " + layer.error().message);
    return layer->layer();
}

// Decodes with the placeholder's layer class directly, matching the snapshot written without
// AnyLayer. A result of any other kind is fatal.
std::shared_ptr<PlaceholderLayer> ReplacePlaceholderAction::decodePlaceholder() const {
    auto layer = getLayerClass(LayerType::placeholder).decode(placeholderSnapshotJson(mPlaceholderLayerData));
    if (!layer) fatalError("ReplacePlaceholderAction: the placeholder does not decode: " + layer.error().message);
    auto placeholder = layerAs<PlaceholderLayer>(*layer);
    if (!placeholder) fatalError("ReplacePlaceholderAction: the placeholder snapshot is of another kind");
    return placeholder;
}

namespace {

// The refresh after a layer took another's place; a pixel layer's texture is shown at once.
void placeholderRefresh(Editor& editor, const BaseLayer& layer) {
    editor.setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.setNeedsRefresh(RefreshFlags::replaceLayer);
    if (layer.type() == LayerType::pixel) {
        editor.setNeedsRefresh(RefreshFlags::undoOrRedo);
        editor.refresh();
    }
}

}  // namespace

std::shared_ptr<ReplacePlaceholderAction> replacePlaceholder(Editor& editor,
    const std::shared_ptr<ReplacePlaceholderAction>& action) {
    const auto animationEditor = editor.animationEditor();
    // The permission check comes before any change, so a refusal leaves the layers and the history
    // as they were. It is skipped without an animation editor or when the override allows all
    // edits.
    if (!internalsOf(editor).allowAllEditsRegardlessOfLayerLockedStateOrVisibility && animationEditor) {
        const auto& animationLayer = animationEditor->editState().selectedAnimationLayer;
        if (const auto refusal = disallowedEditInfo(*animationEditor, animationLayer, action->id(), true)) {
            showDisallowedLayerEditAlert(*animationEditor, *refusal);
            return action;
        }
    }
    const auto history = editor.history();
    // Opened only after the refusal above has had its chance to return, so that beginEdits is
    // paired with the endEdits below.
    if (history) history->beginEdits();
    const std::shared_ptr<BaseLayer> layer = action->decodeLayer();
    const std::shared_ptr<PlaceholderLayer> placeholder = action->decodePlaceholder();
    // Render data is kept by layer id, and the new layer takes over the placeholder's id, so the
    // entries made for the placeholder have to go.
    editor.engine()->renderDataSets()->removeLayerEntryFromAllRenderDataSets(layer->id());
    if (animationEditor) {
        AnimationClip& clip = *animationEditor->currentClip();
        clip.layers.addOrReplace(layer);
        clip.markLayerAsUpdated(layer->id());
    }
    // The decoded layer takes its mask, drawing, group and name from the placeholder's snapshot,
    // so it appears in the same place. These are the values from when the record was made, on a
    // redo too.
    layer->maskingData = placeholder->maskingData;
    layer->drawingId = placeholder->drawingId;
    layer->parentGroupId = placeholder->parentGroupId;
    layer->name = placeholder->name;
    placeholderRefresh(editor, *layer);
    if (history) {
        // Clears the merge state first, so that the replacement stays a step of its own and is not
        // joined with the edit before it.
        history->resetMergeData();
        history->appendAction(action);
        history->endEdits();
    }
    return action;
}

// Neither checks permissions nor records anything. The layer is decoded only for its id and type;
// the placeholder is what goes into the clip.
void undoReplacePlaceholder(Editor& editor, const ReplacePlaceholderAction& action) {
    const std::shared_ptr<BaseLayer> layer = action.decodeLayer();
    const std::shared_ptr<PlaceholderLayer> placeholder = action.decodePlaceholder();
    // A pixel layer is registered as an owner of its texture under its id. That entry is removed,
    // as the placeholder taking over the id draws no texture of its own.
    if (layer->type() == LayerType::pixel && editor.projectResources())
        editor.projectResources()->removeSharedOwner({SharedTexture::Owner::OwnerType::layer, layer->id()});
    editor.engine()->renderDataSets()->removeLayerEntryFromAllRenderDataSets(layer->id());
    if (const auto animationEditor = editor.animationEditor()) {
        AnimationClip& clip = *animationEditor->currentClip();
        clip.layers.addOrReplace(placeholder);
        clip.markLayerAsUpdated(placeholder->id());
    }
    // Passes the layer that was taken out rather than the placeholder, because its type decides
    // whether the refresh runs at once.
    placeholderRefresh(editor, *layer);
}

}  // namespace pemlark
