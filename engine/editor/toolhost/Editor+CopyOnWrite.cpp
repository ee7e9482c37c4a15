// Copy-on-write of shared pixel textures: a pixel layer about to be written gets a texture of its
// own when other owners (duplicated layers, the clipboard, the history) share its texture.
#include "engine/editor/toolhost/Editor.hpp"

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

// The texture comes back captured, so whoever asks for it must release it; performCopyOnWrite does
// so with a queued releaseNode.
std::shared_ptr<Texture> makeTexture(ResourceManager& manager, const TextureDescriptor& descriptor) {
    return getAndCaptureTexture(manager, descriptor);
}

std::shared_ptr<Texture> makeTexture(ResourceManager& manager, Int2 size, TexturePixelFormat pixelFormat) {
    return getAndCaptureTexture(manager, TextureDescriptor::create(size, pixelFormat));
}

// A texture that cannot be loaded gives null and a log entry, not a fatal error. The caller must
// then treat the pixels as cleared and must not queue a release, since nothing was captured.
std::shared_ptr<Texture> captureOrLog(ResourceManager& manager, const TextureHandle& texture, std::string_view purpose) {
    std::shared_ptr<Texture> captured = manager.tryGetAndCapture(std::make_shared<TextureHandle>(texture), false);
    if (!captured)
        Logger::shared().error("Editor: texture " + texture.id().text() + " cannot be loaded for " +
                               std::string(purpose) + "; its pixels are taken as cleared");
    return captured;
}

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
    // Two passes make the preference independent of list order. For layer A with the owners
    // clipboard, A, B, the first pass skips the clipboard by its type and A by its id and returns
    // B. Without B, the second pass accepts an owner of another type, provided its layer id
    // differs from A.
    for (const SharedTexture::Owner& o : owners)
        if (o.type == SharedTexture::Owner::OwnerType::layer && o.layer != layer) return o;
    for (const SharedTexture::Owner& o : owners)
        if (o.layer != layer) return o;
    // With no other owner the record stores nothing, and undoCopyOnWrite then leaves the layer on
    // its copy.
    return std::nullopt;
}

}  // namespace

// Call this before writing to the layer's pixels, or the write also shows in every other owner of
// the texture. It returns true when a copy was made, and false when the layer has no texture or
// already owns its texture alone.
bool Editor::copyOnWriteIfShared(const std::shared_ptr<CopyOnWriteAction>& action, bool registerUndo) {
    const auto layer = resolvePixelLayer(*mLayerResolver, action->layer, "Editor.copyOnWriteIfShared");
    const std::optional<SharedTexture> texture = layer->getTexture(*mProjectResources);
    if (!texture || mProjectResources->isUniquelyOwned(*texture)) return false;
    // A null history, whether unwanted or absent, still leads to the copy; it only goes
    // unrecorded.
    const auto history = registerUndo ? this->history() : nullptr;
    if (!history) {
        performCopyOnWrite(action);
        return true;
    }
    history->beginEdits();
    // Performing the copy fills in previousSharedOwner, which undo depends on, so it comes before
    // the record is appended.
    performCopyOnWrite(action);
    history->appendAction(action);
    history->endEdits();
    return true;
}

// Also serves as the redo step, which arrives without passing copyOnWriteIfShared, so the sharing
// test is repeated here. If the layer owns its texture alone by then, the record is returned
// untouched.
std::shared_ptr<CopyOnWriteAction> Editor::performCopyOnWrite(const std::shared_ptr<CopyOnWriteAction>& action) {
    const auto layer = resolvePixelLayer(*mLayerResolver, action->layer, "Editor.performCopyOnWrite");
    const std::optional<SharedTexture> shared = layer->getTexture(*mProjectResources);
    if (!shared || mProjectResources->isUniquelyOwned(*shared)) return action;

    // Read before the ownership changes below, while the list still shows who shares the texture.
    // Redo overwrites the stored owner, so a later undo follows the sharing found at the latest
    // copy.
    const auto owners = mProjectResources->sharedTextureOwners.find(shared->id());
    action->previousSharedOwner = owners == mProjectResources->sharedTextureOwners.end()
                                      ? std::nullopt
                                      : previousOwnerOf(owners->second, action->layer);

    ResourceManager& manager = *mEngine->resourceManager();
    const std::shared_ptr<Texture> source = captureOrLog(manager, shared->texture, "a copy on write");
    // The handle's size and format are enough for a cleared texture. When the source did load, its
    // own descriptor replaces them and adds storage mode, mipmap levels and sample count, so that
    // the copy matches what is blitted into it.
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

    RenderQueue& queue = mCanvas->renderQueue();
    // The copy is queued as render nodes, so the releases are queued too, behind the nodes that
    // use the textures. Releasing directly at this point could give up a texture before the blit
    // has read it.
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(copyHandle, gpu::LoadAction::clear, std::nullopt));
        if (source) {
            queue.push(BlitNode(shared->texture));
            queue.push(releaseNode(shared->texture));
        } else {
            // The source was never captured on this path, so only the copy is released after the
            // switch.
            queue.push(ClearNode());
        }
        queue.push(releaseNode(copyHandle));
    });

    // The layer gives up its place on the shared texture before it is entered for the copy. The
    // content area carries over unchanged because the copy holds the same pixels at the same size.
    mProjectResources->removeSharedOwner(layer->owner());
    mProjectResources->addSharedOwner(SharedTexture{copyHandle, shared->contentArea}, std::nullopt, layer->owner());
    return action;
}

// Copies no pixels back: the layer rejoins whatever texture the previous owner holds at this
// moment. The record itself is not changed, so performCopyOnWrite can take it again as redo.
std::shared_ptr<CopyOnWriteAction> Editor::undoCopyOnWrite(const std::shared_ptr<CopyOnWriteAction>& action) {
    if (!action->previousSharedOwner) return action;
    const SharedTexture::Owner previous = *action->previousSharedOwner;
    const SharedTexture::Owner owner{SharedTexture::Owner::OwnerType::layer, action->layer};

    // The brush sub-tool holding either layer ends its editing around the switch.
    const bool wasActive = mActive;
    if (const auto delegate = pixelLayerEditDelegate();
        delegate && wasActive && (delegate->isEditing(action->layer) || delegate->isEditing(previous.layer)))
        setActive(false);

    // The entry is copied out of the map, so the ownership changes below run after the read has
    // ended.
    const std::optional<SharedTexture> texture =
        mProjectResources->sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
            const auto it = map.find(previous);
            return it == map.end() ? std::nullopt : std::optional(it->second);
        });
    // If the previous owner no longer has a texture, the layer keeps its own copy.
    if (texture) {
        mProjectResources->removeSharedOwner(owner);
        mProjectResources->addSharedOwner(*texture, previous, owner);
    }

    // Restores the state from before the switch, whether or not editing was ended above.
    setActive(wasActive);
    return action;
}

void Editor::registerTextureUndoHandlers() {
    const auto history = this->history();
    if (!history) return;
    // A record that comes back after its Editor went passes through unchanged.
    const std::weak_ptr<Editor> weakSelf = weak_from_this();
    // Turns a member function into a history handler. Both branches of the conditional must share
    // a type, so a step has to return the kind of pointer it takes.
    const auto undoer = [weakSelf](auto step) {
        return [weakSelf, step](const auto& action) {
            const auto self = weakSelf.lock();
            return self ? ((*self).*step)(action) : action;
        };
    };
    using TextureEdit = PixelLayerTextureEditAction;
    constexpr auto textureEdit = int64_t(EditorActionType::pixelLayerTextureEdit);
    constexpr auto copyOnWrite = int64_t(EditorActionType::copyOnWrite);
    history->register_(textureEdit, HistoryManager::wrapU<TextureEdit>(undoer(&Editor::undoPixelLayerTextureEdit)));
    history->register_(textureEdit, HistoryManager::wrapR<TextureEdit>(undoer(&Editor::redoPixelLayerTextureEdit)));
    history->register_(copyOnWrite, HistoryManager::wrapU<CopyOnWriteAction>(undoer(&Editor::undoCopyOnWrite)));
    // Redo makes a fresh copy from the texture shared at that time; the copy made earlier is not
    // kept in the record for reuse.
    history->register_(copyOnWrite, HistoryManager::wrapR<CopyOnWriteAction>(undoer(&Editor::performCopyOnWrite)));
}

}  // namespace pemlark
