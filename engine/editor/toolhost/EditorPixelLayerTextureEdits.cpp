// Undo and redo of pixel edits: the record's old and new content written back into the pixel
// layer, whose texture is made anew first when the edit grew, shrank or emptied its content area.
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"


#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/CopyOnWriteAction.hpp"
#include "engine/editor/toolhost/Editor+Textures+Private.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/PixelLayerEditDelegate.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/foundation/Date.hpp"

namespace pemlark {

using namespace editor_textures;

namespace {

// A rect counts as having pixels only when both sides are positive, so 10 x 0 is empty. The code
// below uses this to avoid making a texture without any area.
bool hasPixels(const IntRect& r) { return r.size.x > 0 && r.size.y > 0; }

// Queues the nodes that fill the target, bracketed so the current target is current again after.
template <class F>
void drawInto(RenderQueue& queue, const TextureHandle& target, gpu::LoadAction load, F&& nodes) {
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(target, load, std::nullopt));
        nodes();
    });
}

}  // namespace

// The first undo reads the edited pixels back into newContent before it overwrites them, so a
// later redo has something to write. Further undos find newContent set and go straight to the
// write.
std::shared_ptr<PixelLayerTextureEditAction> undoPixelLayerTextureEdit(Editor& editor,
    const std::shared_ptr<PixelLayerTextureEditAction>& action) {
    PixelLayerTextureEditAction& a = *action;
    // An edit that emptied the layer leaves no new pixels to read. newContent then stays empty,
    // and redo passes that on as an absent content.
    if (!a.newContent && hasPixels(a.newLayerContentAreaInOldSpace) && hasPixels(a.modifiedRegionInNewSpace)) {
        ResourceManager& manager = *editor.engine()->resourceManager();
        // Only the modified region is saved, not the whole layer, so every position in this
        // texture is relative to the region's origin.
        const IntRect region = a.modifiedRegionInNewSpace;
        const std::shared_ptr<Texture> texture = makeTexture(manager, region.size, editor.options().pixelFormat);
        const TextureHandle handle = texture->handle();
        manager.capture(*texture);  // for the nodes that fill it
        // While a sub-tool edits the layer, the delegate supplies the pixels instead of the
        // layer's own texture.
        if (const auto delegate = pixelLayerEditDelegate(editor); delegate && delegate->isEditing(a.layerId)) {
            delegate->copyModifiedRegion(handle, a);
            manager.release(*texture);
        } else {
            const auto layer = resolvePixelLayer(*editor.layerResolver(), a.layerId, "Editor.undoPixelLayerTextureEdit");
            const std::optional<SharedTexture> current = layer->getTexture(*editor.projectResources());
            const std::shared_ptr<Texture> source =
                current ? captureOrLog(manager, current->texture, "the new pixels of an undone edit") : nullptr;
            RenderQueue& queue = editor.canvas()->renderQueue();
            drawInto(queue, handle, gpu::LoadAction::clear, [&] {
                if (source) {
                    // Shifts the layer's content so that the region's corner lands at 0, 0 of the
                    // saved texture. With the content at (10, 10) and the region at (30, 40) the
                    // content is drawn at (-20, -30), and what falls outside the texture is cut
                    // off.
                    queue.push(CompositeBlitNode(current->texture,
                                                 IntRect(current->contentArea.origin - region.origin, current->contentArea.size)));
                } else {
                    queue.push(ClearNode());
                }
                // The releases are queued behind the drawing, so both textures stay captured until
                // the queue has reached the nodes that use them.
                queue.push(releaseNode(handle));
                if (source) queue.push(releaseNode(current->texture));
            });
        }
        a.newContent = TextureHandle(handle.id(), handle.size(), handle.pixelFormat(), false);
        // The saved texture has one owner: the history when there is one, otherwise the record
        // itself. The flag must agree with that choice.
        if (const auto history = editor.history()) {
            history->registerHistoryTexture(*a.newContent);
            a.newContentIsOwnedByAction = false;
        } else {
            a.newContentIsOwnedByAction = true;
        }
    }
    // This must follow the read-back above, because it writes over the very pixels that were saved
    // there.
    pemlark::applyPixelLayerTextureEdit(editor, a.oldContent, a);
    return action;
}

std::shared_ptr<PixelLayerTextureEditAction> redoPixelLayerTextureEdit(Editor& editor,
    const std::shared_ptr<PixelLayerTextureEditAction>& action) {
    pemlark::applyPixelLayerTextureEdit(editor, action->newContent, *action);
    return action;
}

// Serves both directions. Undo passes the record's old content and redo its new one, and the
// direction is worked out below by comparing the content with the record's old content.
void applyPixelLayerTextureEdit(Editor& editor, const std::optional<TextureHandle>& content, PixelLayerTextureEditAction& a) {
    if (const auto delegate = pixelLayerEditDelegate(editor); delegate && delegate->isEditing(a.layerId)) {
        // Content shared with other owners is written here, where the sharing is restored: the
        // sub-tool lets go of the layer around it.
        if (a.ownersToKeepShared && editor.active()) {
            editor.setActive(false);
            // With the editor inactive the sub-tool may have let go of the layer, and the nested
            // call then takes the path below for layers that are not being edited. If it still
            // holds the layer, the editor is made active again and the delegate does the write.
            if (!delegate->isEditing(a.layerId)) {
                pemlark::applyPixelLayerTextureEdit(editor, content, a);
                editor.setActive(true);
                return;
            }
            editor.setActive(true);
        }
        delegate->applyTextureEdit(content, a);
        return;
    }
    const auto layer = resolvePixelLayer(*editor.layerResolver(), a.layerId, "Editor.applyPixelLayerTextureEdit");
    const auto animationEditor = editor.animationEditor();
    layer->didModifySurface(Date::now(), animationEditor ? animationEditor->currentClip().get() : nullptr);
    // Separates the layer from a shared texture before anything is drawn. The current texture is
    // looked up only after this, so the lookup sees the result of the separation.
    copyOnWriteIfShared(editor, std::make_shared<CopyOnWriteAction>(a.layerId), false);

    // True when the old state is being put back: either there was no old content and none is
    // given, or the given handle has the old content's id.
    const bool restoring =
        (!content && !a.oldContent) || (content && a.oldContent && content->id() == a.oldContent->id());
    // Where the texture sits in the space of the record's regions, and the area it is stored with.
    const IntRect placement = restoring ? a.oldLayerContentArea : a.newLayerContentAreaInOldSpace;
    // For the old state both areas are the same rect. For the new state the pixels are placed in
    // the old space, while the layer's texture is stored with its area in the new space.
    const IntRect stored = restoring ? a.oldLayerContentArea : a.newLayerContentAreaInNewSpace;
    // When the region is the whole new content area, the final write replaces every pixel, so
    // nothing has to be carried over or cleared first.
    const bool regionCoversNewContent = a.modifiedRegionInNewSpace == a.newLayerContentAreaInNewSpace;

    ResourceManager& manager = *editor.engine()->resourceManager();
    RenderQueue& queue = editor.canvas()->renderQueue();
    const SharedTexture::Owner owner = layer->owner();
    std::optional<SharedTexture> current = layer->getTexture(*editor.projectResources());

    if (!hasPixels(placement)) {
        // Without a content area the layer keeps no texture at all, and with current reset the
        // function ends before the final write.
        editor.projectResources()->removeSharedOwner(owner);
        current.reset();
    } else if (!current || current->contentArea != placement) {
        // Reached when the layer has no texture or one of another area, such as 64 x 64 where 128
        // x 64 is needed. The old texture is captured before its owner is removed, so that it can
        // still be read for the carry-over.
        const std::shared_ptr<Texture> previous =
            current ? captureOrLog(manager, current->texture, "the pixels kept by an undo or redo") : nullptr;
        const std::shared_ptr<Texture> texture = makeTexture(manager, placement.size, editor.options().pixelFormat);
        texture->setReleasePolicy(ResourceReleasePolicy::cache);
        const SharedTexture made{texture->handle(), stored};
        editor.projectResources()->removeSharedOwner(owner);
        editor.projectResources()->addSharedOwner(made, std::nullopt, owner);
        // The other owners that shared the texture are moved to the new one as well, which
        // restores the sharing that the copy above may have ended.
        if (a.ownersToKeepShared)
            for (const SharedTexture::Owner& other : *a.ownersToKeepShared) {
                // The layer itself was registered just above, and the others are added with it as
                // the owner they share with.
                if (other == owner) continue;
                editor.projectResources()->removeSharedOwner(other);
                editor.projectResources()->addSharedOwner(made, owner, other);
            }

        if (previous && !regionCoversNewContent) {
            // The pixels outside the region carry over at their place in the new texture.
            drawInto(queue, made.texture, gpu::LoadAction::clear, [&] {
                // The old content keeps its position while the origin moves. Content at (0, 0) in
                // a texture now placed at (-16, 0) is drawn at (16, 0).
                queue.push(CompositeBlitNode(current->texture,
                                             IntRect(current->contentArea.origin - placement.origin, current->contentArea.size)));
                queue.push(releaseNode(made.texture));
                queue.push(releaseNode(current->texture));
            });
        } else {
            if (previous) manager.release(*previous);
            // A texture whose old pixels could not be read starts cleared too.
            if (restoring || (current && !previous && !regionCoversNewContent)) {
                drawInto(queue, made.texture, gpu::LoadAction::clear, [&] {
                    queue.push(ClearNode());
                    queue.push(releaseNode(made.texture));
                });
            } else {
                // The final write will cover the whole texture, so it needs no clearing. In each
                // of the three branches the new texture is released once, here directly and in the
                // others through a queued node.
                manager.release(*texture);
            }
        }
        // The final write takes both its target and its offsets from current, so it must name the
        // new texture from here on.
        current = made;
    }

    // Without content the remade or removed texture is already the whole result.
    if (!content || !current) return;
    const std::shared_ptr<Texture> target = captureOrLog(manager, current->texture, "an undo or redo");
    // The second capture is tried only after the first succeeded, so a null here stands for either
    // failure, and only a captured target has to be given back.
    const std::shared_ptr<Texture> pixels = target ? captureOrLog(manager, *content, "an undo or redo") : nullptr;
    if (!pixels) {
        // The layer keeps the pixels it has.
        if (target) manager.release(*target);
        return;
    }
    const bool writingOldContent = a.oldContent && content->id() == a.oldContent->id();
    // The destination is relative to the layer's content area. Saved content that spans the whole
    // old area fills the texture; otherwise the region is shifted by the content's origin, so a
    // region at (40, 30) in content at (32, 16) goes to (8, 14).
    IntRect rect;
    if (writingOldContent && a.undoTextureAreaInOldSpace == a.oldLayerContentArea)
        rect = IntRect(Int2{0, 0}, current->contentArea.size);
    else if (writingOldContent)
        rect = IntRect(a.modifiedRegionInOldSpace.origin - current->contentArea.origin, a.modifiedRegionInOldSpace.size);
    else
        rect = IntRect(a.modifiedRegionInNewSpace.origin - current->contentArea.origin, a.modifiedRegionInNewSpace.size);
    // The existing pixels are loaded rather than cleared, because those outside the rect have to
    // survive.
    drawInto(queue, current->texture, gpu::LoadAction::load, [&] {
        queue.push(CompositeBlitNode(*content, rect));
        queue.push(releaseNode(current->texture));
        queue.push(releaseNode(*content));
    });
}

}  // namespace pemlark
