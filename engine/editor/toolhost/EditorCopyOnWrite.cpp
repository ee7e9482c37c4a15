// Copy-on-write of shared pixel textures: a pixel layer about to be written gets a texture of its
// own when other owners (duplicated layers, the clipboard, the history) share its texture.
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/CopyOnWriteAction.hpp"
#include "engine/editor/toolhost/Editor+Textures+Private.hpp"
#include "engine/editor/toolhost/PixelLayerEditDelegate.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {

namespace editor_textures {

// Gives a layer its own texture by queueing a copy on the canvas's render queue and then moving
// the layer's ownership entry to that copy. copyOnWriteIfShared is the entry point before a write,
// and performCopyOnWrite does the work and serves as redo. undoCopyOnWrite joins the layer again
// to the texture of the owner noted in the action. registerTextureUndoHandlers ties these to the
// history. The helpers in editor_textures capture textures, and each capture is paired with a
// release node in the queue.
std::shared_ptr<Texture> makeTexture(ResourceManager& manager, const TextureDescriptor& descriptor) {
    return getAndCaptureTexture(manager, descriptor);
}

std::shared_ptr<Texture> makeTexture(ResourceManager& manager, Int2 size, TexturePixelFormat pixelFormat) {
    return getAndCaptureTexture(manager, TextureDescriptor::create(size, pixelFormat));
}

// Failure is logged and returned as null, not fatal, so callers have to handle a missing source.
std::shared_ptr<Texture> captureOrLog(ResourceManager& manager, const TextureHandle& texture, std::string_view purpose) {
    std::shared_ptr<Texture> captured = manager.tryGetAndCapture(std::make_shared<TextureHandle>(texture), false);
    if (!captured)
        Logger::shared().error("Editor: texture " + texture.id().text() + " cannot be loaded for " +
                               std::string(purpose) + "; its pixels are taken as cleared");
    return captured;
}

// Queued rather than done at once, so the release comes after the nodes pushed before it that use
// the texture.
ReleaseResourceNode releaseNode(const TextureHandle& texture) {
    return ReleaseResourceNode(std::make_shared<TextureHandle>(texture));
}

std::shared_ptr<PixelLayer> resolvePixelLayer(const LayerResolver& resolver, const GUID& id, std::string_view operation) {
    auto layer = layerAs<PixelLayer>(resolver.getLayer(id));
    if (!layer) fatalError(std::string(operation) + ": layer " + id.text() + " is not a pixel layer");
    return layer;
}

}  // namespace editor_textures

using namespace editor_textures;

namespace {

// The owner to share with again on undo: another pixel layer first, else any other owner.
std::optional<SharedTexture::Owner> previousOwnerOf(const std::vector<SharedTexture::Owner>& owners, const GUID& layer) {
    // Two passes, so the order of owners does not matter: with a clipboard entry listed before
    // another layer, the layer is still chosen. The second pass accepts any type but skips entries
    // carrying this layer's own id.
    for (const SharedTexture::Owner& o : owners)
        if (o.type == SharedTexture::Owner::OwnerType::layer && o.layer != layer) return o;
    for (const SharedTexture::Owner& o : owners)
        if (o.layer != layer) return o;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<PixelLayerEditDelegate> pixelLayerEditDelegate(const Editor& editor) {
    return internalsOf(editor).pixelLayerEditDelegate.lock();
}

void setPixelLayerEditDelegate(Editor& editor, std::weak_ptr<PixelLayerEditDelegate> delegate) {
    internalsOf(editor).pixelLayerEditDelegate = std::move(delegate);
}

bool copyOnWriteIfShared(Editor& editor, const std::shared_ptr<CopyOnWriteAction>& action, bool registerUndo) {
    const auto layer = resolvePixelLayer(*editor.layerResolver(), action->layer, "Editor.copyOnWriteIfShared");
    const std::optional<SharedTexture> texture = layer->getTexture(*editor.projectResources());
    // False tells the caller that nothing was copied, either because the layer has no texture or
    // because it is the sole owner.
    if (!texture || editor.projectResources()->isUniquelyOwned(*texture)) return false;
    const auto history = registerUndo ? editor.history() : nullptr;
    if (!history) {
        pemlark::performCopyOnWrite(editor, action);
        return true;
    }
    history->beginEdits();
    // The copy runs before the action is appended because it fills in previousSharedOwner, which
    // undo depends on.
    pemlark::performCopyOnWrite(editor, action);
    history->appendAction(action);
    history->endEdits();
    return true;
}

std::shared_ptr<CopyOnWriteAction> performCopyOnWrite(Editor& editor, const std::shared_ptr<CopyOnWriteAction>& action) {
    const auto layer = resolvePixelLayer(*editor.layerResolver(), action->layer, "Editor.performCopyOnWrite");
    const std::optional<SharedTexture> shared = layer->getTexture(*editor.projectResources());
    if (!shared || editor.projectResources()->isUniquelyOwned(*shared)) return action;

    // Read before the ownership changes below, while the layer and its co-owners are still listed
    // under the same texture.
    const auto owners = editor.projectResources()->sharedTextureOwners.find(shared->id());
    action->previousSharedOwner = owners == editor.projectResources()->sharedTextureOwners.end()
                                      ? std::nullopt
                                      : previousOwnerOf(owners->second, action->layer);

    ResourceManager& manager = *editor.engine()->resourceManager();
    const std::shared_ptr<Texture> source = captureOrLog(manager, shared->texture, "a copy on write");
    // The handle's size and format are enough when the source cannot be loaded; a loaded source
    // also supplies storage mode, mipmap levels and samples, so that the copy matches it.
    TextureDescriptor descriptor = TextureDescriptor::create(shared->texture.size(), shared->texture.pixelFormat());
    if (source) {
        const TextureDescriptor& d = source->descriptor();
        descriptor.size = d.size;
        descriptor.pixelFormat = d.pixelFormat;
        descriptor.storageMode = d.storageMode;
        descriptor.mipmapLevels = d.mipmapLevels;
        descriptor.samples = d.samples;
    }
    const std::shared_ptr<Texture> copy = makeTexture(manager, descriptor);
    copy->setReleasePolicy(ResourceReleasePolicy::cache);
    const TextureHandle copyHandle = copy->handle();

    RenderQueue& queue = editor.canvas()->renderQueue();
    // The earlier render target is restored afterwards, so nodes pushed later do not draw into the
    // copy.
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(copyHandle, gpu::LoadAction::clear, std::nullopt));
        if (source) {
            queue.push(BlitNode(shared->texture));
            // Pushed only on this branch, since a source that failed to load was never captured.
            queue.push(releaseNode(shared->texture));
        } else {
            queue.push(ClearNode());
        }
        queue.push(releaseNode(copyHandle));
    });

    // The old entry goes first, so the layer is not listed as owner of both textures. The content
    // area carries over because the pixels are the same.
    editor.projectResources()->removeSharedOwner(layer->owner());
    editor.projectResources()->addSharedOwner(SharedTexture{copyHandle, shared->contentArea}, std::nullopt, layer->owner());
    return action;
}

std::shared_ptr<CopyOnWriteAction> undoCopyOnWrite(Editor& editor, const std::shared_ptr<CopyOnWriteAction>& action) {
    // No other owner was noted, so there is no texture to return to and the layer keeps its own.
    if (!action->previousSharedOwner) return action;
    const SharedTexture::Owner previous = *action->previousSharedOwner;
    const SharedTexture::Owner owner{SharedTexture::Owner::OwnerType::layer, action->layer};

    // The brush sub-tool holding either layer ends its editing around the switch.
    const bool wasActive = editor.active();
    if (const auto delegate = pemlark::pixelLayerEditDelegate(editor);
        delegate && wasActive && (delegate->isEditing(action->layer) || delegate->isEditing(previous.layer)))
        editor.setActive(false);

    // Looks up what the previous owner holds now, not a handle stored at copy time. If that owner
    // has gone, the ownership is left untouched, but the active state below is still restored.
    const std::optional<SharedTexture> texture =
        editor.projectResources()->sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
            const auto it = map.find(previous);
            return it == map.end() ? std::nullopt : std::optional(it->second);
        });
    if (texture) {
        editor.projectResources()->removeSharedOwner(owner);
        editor.projectResources()->addSharedOwner(*texture, previous, owner);
    }

    editor.setActive(wasActive);
    return action;
}

void registerTextureUndoHandlers(Editor& editor) {
    const auto history = editor.history();
    if (!history) return;
    // A record that comes back after its Editor went passes through unchanged.
    const std::weak_ptr<Editor> weakSelf = editor.weak_from_this();
    // Generic over the action type, so one wrapper serves both texture edits and copies. It holds
    // the Editor weakly, so handlers kept by the history do not keep the Editor alive.
    const auto undoer = [weakSelf](auto step) {
        return [weakSelf, step](const auto& action) {
            const auto self = weakSelf.lock();
            return self ? step(*self, action) : action;
        };
    };
    using TextureEdit = PixelLayerTextureEditAction;
    constexpr auto textureEdit = int64_t(EditorActionType::pixelLayerTextureEdit);
    constexpr auto copyOnWrite = int64_t(EditorActionType::copyOnWrite);
    history->register_(textureEdit, HistoryManager::wrapU<TextureEdit>(undoer(&undoPixelLayerTextureEdit)));
    history->register_(textureEdit, HistoryManager::wrapR<TextureEdit>(undoer(&redoPixelLayerTextureEdit)));
    history->register_(copyOnWrite, HistoryManager::wrapU<CopyOnWriteAction>(undoer(&undoCopyOnWrite)));
    // Redo makes a fresh copy and notes the previous owner again, so a later undo works from the
    // owners at that time.
    history->register_(copyOnWrite, HistoryManager::wrapR<CopyOnWriteAction>(undoer(&performCopyOnWrite)));
}

}  // namespace pemlark
