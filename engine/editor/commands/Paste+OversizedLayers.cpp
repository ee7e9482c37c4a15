// What a copied clipboard element refers to, and pasted pixel layers too large
// for the clip moved into clips of their own behind symbol layers.
#include "engine/editor/commands/Paste.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/commands/Stash.hpp"
#include "engine/editor/commands/StashRecords.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// Wraps a copy of a concrete handle as a shared pointer to the common base, so that textures,
// audio clips and video clips fit in one list.
template <class Handle>
AnyProjectResourceHandle oversizedResourceHandle(Handle handle) {
    return AnyProjectResourceHandle{std::shared_ptr<const ResourceHandle>(std::make_shared<Handle>(std::move(handle)))};
}

// Clears the transform channels and keeps the other keyframes. A layer without keyframes is left
// as it is.
void removeTransformChannels(std::optional<KeyframeData>& keyframes) {
    if (!keyframes) return;
    for (const std::string_view channel : TransformChannels::KEYFRAMED_CHANNELS)
        keyframes->set(KeyframeChannel::channel(std::string(channel)), std::nullopt);
}

// The index of id in list; a missing id ends the program.
std::ptrdiff_t oversizedIndexOf(const std::vector<GUID>& list, const GUID& id) {
    // The callers write through the index straight away, so a missing id must not come back as a
    // position past the end.
    const auto at = std::find(list.begin(), list.end(), id);
    if (at == list.end())
        fatalError("wrapOversizedPixelLayersInSymbols: a pixel layer is missing from its group or drawing");
    return at - list.begin();
}

}  // namespace

// Appends to both lists without clearing them, so a caller can gather several duplicates into the
// same pair. Textures come from the project's table and the other resources from the handles held
// by the layers.
void collectStashResources(const DuplicationResult& result, const ProjectResources& resources,
                           std::vector<AnyProjectResourceHandle>& handles,
                           std::vector<CopiedSharedTexture>& textures) {
    resources.sharedTextures.read([&](const auto& table) {
        for (const DuplicationResult::DuplicatedSharedTexture& entry : result.textures) {
            // While on the clipboard, a texture is listed under the clipboard owner type with the
            // duplicate's new owner id. An entry with no such owner is left out of both lists.
            const auto found = table.find(SharedTexture::Owner{SharedTexture::Owner::OwnerType::clipboard, entry.newOwnerId});
            if (found == table.end()) continue;
            handles.push_back(oversizedResourceHandle(found->second.texture));
            textures.push_back(CopiedSharedTexture{found->second, entry});
        }
    });
    for (const auto& [_, layer] : result.layers) {
        switch (layer->type()) {
        case LayerType::audioClip:
            if (const auto* audio = layerAs<AudioClipLayer>(layer.get())) {
                // An audio layer can hold either handle, both or none, and each one present is
                // collected.
                if (audio->audioClip) handles.push_back(oversizedResourceHandle(*audio->audioClip));
                if (audio->videoClip) handles.push_back(oversizedResourceHandle(*audio->videoClip));
            }
            break;
        case LayerType::video:
            if (const auto* video = layerAs<VideoLayer>(layer.get()))
                handles.push_back(oversizedResourceHandle(video->clip));
            break;
        case LayerType::symbol:
            if (const auto* symbol = layerAs<SymbolLayer>(layer.get()))
                handles.push_back(AnyProjectResourceHandle{symbol->clip});
            break;
        default:
            break;
        }
    }
}

void moveLayerIntoNewClipBody(StandardAnimationLayer& sequence, AnimationClip& clip,
                              GenericEdit& edit, const std::shared_ptr<PixelLayer>& layer) {
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), sequence.id(), 1, 1);
    // Recorded before the drawing's id is added to the layer's list, so the edit gets the layer in
    // its earlier state.
    edit.recordModifiedLayer(clip.layers[sequence.id()], clip);
    sequence.drawings.push_back(drawing->id());
    drawing->add(*layer);
    // The symbol layer takes over the transform, so the pixel layer has to go back to identity.
    // Kept in both places it would apply twice: a scale of 0.5 would show as 0.25. The transform
    // keyframes are removed for the same reason.
    layer->transform.position = Float2{0, 0};
    layer->transform.rotation = 0;
    layer->transform.scale = Float2{1, 1};
    layer->transform.pivot = Float2{0, 0};
    layer->transform.autoUpdatePivot = true;
    removeTransformChannels(layer->keyframes);
    clip.layers.add(layer);
    // The last argument marks a transfer, the counterpart of the removal that
    // wrapOversizedPixelLayersInSymbols records in the old clip.
    edit.recordAddedLayer(layer, clip, true);
    clip.drawings.add(drawing);
    edit.recordAddedDrawing(*drawing, clip);
}

void wrapOversizedPixelLayersInSymbols(AnimationEditor& editor, const LayerStorage& layers) {
    const auto history = editor.history();
    const auto resources = editor.projectResources();
    if (!resources) return;
    // The history is optional here. When there is one, beginEdits is matched by endEdits after the
    // loop, so the loop skips a layer with continue and must not return.
    if (history) {
        history->beginEdits();
        history->resetMergeData();
    }
    AnimationClip& clip = *editor.currentClip();
    const Resolution size = clip.resolution;
    const float fps = clip.data.fps;
    const bool replaying = history && history->duringUndoRedo();

    for (const auto& [_, candidate] : layers) {
        if (candidate->type() != LayerType::pixel) continue;
        // The given storage serves as a list of ids. The layer that is changed is the one in the
        // current clip, and an id that is not there is skipped.
        const auto pixel = layerAs<PixelLayer>(clip.layers[candidate->id()]);
        if (!pixel) continue;
        const std::optional<SharedTexture> texture = pixel->getTexture(*resources);
        if (!texture) continue;
        const IntRect area = texture->contentArea;
        // The far edges of the content, measured from the clip's origin. Content at 100, 50 of
        // size 2000 by 900 reaches 2100 by 950, so in a 1920 by 1080 clip it is wrapped. Content
        // that ends exactly on the edge stays where it is.
        const int64_t right = area.origin.x + area.size.x, bottom = area.origin.y + area.size.y;
        if (size.width >= right && size.height >= bottom) continue;
        if (!pixel->drawingId) continue;
        const auto drawing = clip.getDrawing(*pixel->drawingId);
        if (!drawing) continue;

        // Copied now because moveLayerIntoNewClipBody resets the transform and strips the
        // keyframes on this same layer object before the symbol is built.
        const Transform transform = pixel->transform;
        const std::optional<KeyframeData> keyframes = pixel->keyframes;
        const std::string name = pixel->name;

        ProjectConfig config;
        config.name = name;
        // The size runs from the origin to the far edges, not just over the content, so the
        // content keeps its offset in the new clip. The example above gives a clip of 2100 by 950.
        config.resolution = Resolution{right, bottom};
        config.fps = fps;
        config.workflow = SmartSetupWorkflow::traditional;
        config.pixelFormat = TexturePixelFormat::bgra8;
        const auto added = addClip(editor, std::make_shared<AddAnimationClipAction>(config, std::nullopt));
        if (!added->newClipHandle)
            fatalError("wrapOversizedPixelLayersInSymbols: adding the symbol's clip gave no clip handle");
        const AnimationClipHandle newHandle = *added->newClipHandle;
        const auto newClip = editor.engine()->animationClips()->get(newHandle, editor.project()->id());
        if (!newClip) fatalError("wrapOversizedPixelLayersInSymbols: the symbol's new clip is not in the clip cache");
        std::shared_ptr<StandardAnimationLayer> sequence;
        // Takes the first frame-by-frame layer in the clip's order. The assignment sits inside the
        // condition, so the pointer is null if no layer matches.
        for (const GUID& id : newClip->data.animationLayerOrder)
            if ((sequence = layerAs<StandardAnimationLayer>(newClip->layers[id]))) break;
        if (!sequence) fatalError("wrapOversizedPixelLayersInSymbols: the symbol's new clip has no animation layer");

        // The layer moves with its id, so its texture ownership goes along: a transfer.
        if (history && !replaying) {
            history->ensureGenericEdit();
            history->currentEditContext()->genericEdit->recordRemovedLayer(pixel, clip, true);
        }
        // Taken out of this clip before the edit below adds it to the new one. Its id stays in the
        // group's or drawing's list for now, because that is how the symbol finds its place
        // further down.
        clip.layers.remove(pixel->id());
        // The callback holds shared pointers by value, which keeps the removed pixel layer alive
        // until the new clip has it.
        editClip(editor, std::make_shared<EditClipAction>(
            std::string("action.paste_layer"), newHandle,
            [sequence, pixel](AnimationClip& target, GenericEdit& edit) {
                moveLayerIntoNewClipBody(*sequence, target, edit, pixel);
            }));

        auto symbol = std::make_shared<SymbolLayer>(newHandle);
        // The symbol belongs to the same drawing as the layer it replaces and takes the transform
        // and transform keyframes saved earlier.
        symbol->drawingId = drawing->id();
        symbol->transform = transform;
        TransformChannels::copyTransformKeyframes(keyframes, symbol->keyframes);
        symbol->name = newClip->name();

        const auto group = pixel->parentGroupId ? layerAs<GroupLayer>(clip.layers[*pixel->parentGroupId])
                                                : nullptr;
        // The pixel layer's id is overwritten in the list that holds it, so the symbol keeps the
        // same place in the stacking order and the neighbours do not shift. A layer in a group is
        // looked up among the group's children, any other in the drawing.
        if (group) {
            const int64_t index = oversizedIndexOf(group->children, pixel->id());
            editArray(*editor.editor(), std::string_view{}, *group, groupLayerProperties().children,
                                       EditArrayOperation<GUID>::edit(index, symbol->id()));
            symbol->parentGroupId = group->id();
        } else {
            // Registered before the id is replaced, so the history gets the drawing with the old
            // list. The group's case goes through editArray instead.
            if (history && !replaying) history->registerModifiedDrawing(*drawing, clip);
            drawing->layers[size_t(oversizedIndexOf(drawing->layers, pixel->id()))] = symbol->id();
        }
        clip.layers.add(symbol);
        if (history) history->registerAddedLayer(symbol, clip, false);
    }
    if (history) history->endEdits();
}

}  // namespace pemlark
