// A pixel layer's texture made to tile without seams, into a new pixel layer.
// The pixels are drawn by the seamless-texture pass when the canvas next renders; the step's
// record knows no old content (the layer is new) and gets the new pixels on its first undo.
#include "engine/editor/commands/Rasterize.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/ToolPassNodes.hpp"

#include <limits>

namespace pemlark {

// Works in two phases. This call captures the source texture, adds the layer, registers an empty
// target texture as its content and queues the drawing. The pixels themselves appear only when the
// canvas runs its queue, so until then the new layer's texture must not be read as finished.
void seamlessRepeatTexture(AnimationEditor& editor, const SeamlessRepeatTextureAction& action) {
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(SeamlessRepeatTextureAction::localizationKey);
    }
    // Closes the edit group opened above. Every exit after this point goes through it, since a
    // missed endEdits would leave the group open for later edits.
    const auto finish = [&] {
        if (history) history->endEdits();
    };
    flushWithoutRendering(*editor.editor());
    const auto source = layerAs<PixelLayer>(editor.currentClip()->layers[action.layer]);
    const auto resources = editor.projectResources();
    const std::optional<SharedTexture> shared = source && resources ? source->getTexture(*resources) : std::nullopt;
    if (!shared) return finish();
    ResourceManager& manager = *editor.engine()->resourceManager();
    // A capture is taken here and has to be given back exactly once: directly when no layer can be
    // added, otherwise by the release node queued after the drawing pass.
    const std::shared_ptr<Texture> sourceTexture =
        manager.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
    if (!sourceTexture) return finish();

    // The largest int64 as insertion index asks for the end of the top level, whatever number of
    // layers is already there.
    const std::optional<GUID> added = addLayer(editor, AddLayerInDrawingAction{
        LayerType::pixel, {}, std::nullopt, std::numeric_limits<int64_t>::max(), true});
    const auto layer = added ? layerAs<PixelLayer>(editor.currentClip()->layers[*added]) : nullptr;
    if (!layer) {
        manager.release(*sourceTexture);
        return finish();
    }

    // The target has the same size as the source, which is what lets the source's content area be
    // reused unchanged for the new layer further down.
    TextureDescriptor descriptor = TextureDescriptor::create(sourceTexture->size(), editor.project()->pixelFormat());
    descriptor.storageMode = TextureStorageMode::shared;
    descriptor.mipmapLevels = 1;
    descriptor.samples = 1;
    const std::shared_ptr<Texture> target = getAndCaptureTexture(manager, descriptor);
    target->setReleasePolicy(ResourceReleasePolicy::cache);
    // Handles are copied out so that the queued nodes, the shared owner and the releases name the
    // textures by value and do not depend on the local pointers.
    const TextureHandle targetHandle = target->handle();
    const TextureHandle sourceHandle = sourceTexture->handle();

    // The captures go by nodes queued after the pass, so both textures live until it has drawn.
    RenderQueue& queue = editor.canvas()->renderQueue();
    queue.pushAndRestoreRenderTarget([&] {
        // Order matters: the target is bound and cleared before the seamless pass draws into it,
        // and both releases come last. The enclosing call puts the previous render target back, so
        // canvas nodes queued later are unaffected.
        queue.push(SetRenderTargetNode(targetHandle, gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
        queue.push(SeamlessTextureNode(sourceHandle));
        queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(targetHandle)));
        queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(sourceHandle)));
    });

    const IntRect area = shared->contentArea;
    auto record = std::make_shared<PixelLayerTextureEditAction>("", *layer, area, IntRect{}, area, std::nullopt,
                                                                IntRect{});
    // The new layer's owner is registered for the target, which ties the texture to the layer
    // beyond the capture that the queued node releases.
    resources->addSharedOwner(SharedTexture{targetHandle, area}, std::nullopt, layer->owner());
    if (history) history->appendAction(record);

    layer->didModifySurface(Date::now(), editor.currentClip().get());
    (void)autoAdjustPivot(editor, AutoAdjustPivotAction{layer->id(), std::nullopt}, true);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    // Without this request nothing would prompt the canvas to run the queued nodes, and the layer
    // would stay blank until some other change caused a render.
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    finish();
}

}  // namespace pemlark
