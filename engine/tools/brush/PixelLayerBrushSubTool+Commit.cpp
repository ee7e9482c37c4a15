// The raster sub-tool at the end of a stroke: the stroke's pixel rectangle, the content area's
// growth, the target layer made when there is none, the old pixels of the changed region saved
// for undo, one pixel edit record appended to the open group and the pre-stroke copy brought up
// to date; a discarded stroke is wiped from the surface instead. Also the editor's undo and redo
// of pixel edits of the held layer, written into the surfaces.
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/CopyOnWriteAction.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/brush/BrushTool.hpp"

namespace pemlark {
namespace {

// Not the same test as isEmpty: a 0 x 5 rectangle is empty but not zero. endStroke turns an empty
// modified region into the zero rectangle, so that isZero is enough from there on.
bool isZero(const IntRect& r) { return r.size.x == 0 && r.size.y == 0; }
bool isEmpty(const IntRect& r) { return r.size.x == 0 || r.size.y == 0; }

ReleaseResourceNode releaseNode(const TextureHandle& texture) {
    // The release takes effect when the queue reaches the node. It gives back a capture taken
    // while the pass was being queued, so it has to be pushed after the last node that uses the
    // texture.
    return ReleaseResourceNode(std::make_shared<TextureHandle>(texture));
}

}  // namespace

void PixelLayerBrushSubTool::markLayerModified() {
    // Copies the surface's date to the layer, so mLastSurfaceModifiedDate has to be renewed first,
    // as commitStroke and applyTextureEdit do.
    if (const std::shared_ptr<BaseLayer> layer = resolveCurrentLayer()) layer->lastModifiedDate = mLastSurfaceModifiedDate;
}

// --- End of stroke ---------------------------------------------------------------------------

void PixelLayerBrushSubTool::endStroke(bool discard, bool forAutoShape) {
    Editor& ed = editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    // Each exit below ends this group once, through closeGroup, finish or discardAndClose; a new
    // early return has to do the same.
    if (history) {
        history->beginEdits();
        history->setEditName(localizationKey());
    }
    const auto closeGroup = [&history] {
        if (history) history->endEdits();
    };
    const auto finish = [&] {
        // When a shape is about to replace the stroke, the stash of the stroke's pixels has to
        // survive until the shape itself ends.
        if (!forAutoShape) releaseSurfaceBeforeAutoShape();
        closeGroup();
    };
    const auto discardAndClose = [&] {
        discardRestore();
        closeGroup();
    };

    const std::shared_ptr<Brush>& brush = mBrushTool.brush();
    if (!brush) {
        if (discard || !forAutoShape) releaseSurfaceBeforeAutoShape();
        closeGroup();
        return;
    }
    Canvas& canvas = *ed.canvas();
    Rect area = brush->endStroke(canvas.renderQueue());
    // A shape's record has to cover the freehand stroke it replaces as well, because undoing it
    // brings those pixels back. Freehand from (0, 0) to (100, 100) and a shape from (50, 50) to
    // (200, 120) give (0, 0) to (200, 120).
    if (mBrushStrokeAreaBeforeAutoShape) area = mBrushStrokeAreaBeforeAutoShape->unionWith(area);
    mBrushStrokeAreaBeforeAutoShape = forAutoShape ? std::optional(area) : std::nullopt;

    // A stroke placed by a damaged transform may cover no representable pixel rectangle: it is
    // wiped like a discarded one and leaves no record.
    const std::optional<IntRect> covered = IntRect::tryContaining(area);
    if (!covered) {
        Logger::shared().error("PixelLayerBrushSubTool: the stroke's area " + area.description() +
                               " covers no pixel rectangle; the stroke is discarded");
        discardAndClose();
        return;
    }
    setNeedsRenderOfWorldRect(canvas, surfaceRectToWorld(area));
    const IntRect R = *covered;
    if (isZero(R)) {
        if (discard) discardAndClose();
        else finish();
        return;
    }
    const IntRect inside = mMaxLayerArea.intersect(R);
    if (isZero(inside)) ed.notifications().post(EditorNotifications::DID_DRAW_OUTSIDE_OF_BOUNDS);
    if (discard) {
        discardAndClose();
        return;
    }
    if (isZero(inside)) {
        finish();
        return;
    }

    const IntRect oldContentArea = mLayerContentArea;
    // These two tools need pixels that already exist. Without a layer, or on a placeholder, they
    // leave here, before commitStroke would make a pixel layer for them.
    if (mBrushTool.type() == ToolType::eraser || mBrushTool.type() == ToolType::smudge) {
        if (!mCurrentLayer) {
            finish();
            return;
        }
        if (const std::shared_ptr<BaseLayer> layer = resolveCurrentLayer(); layer && layer->type() == LayerType::placeholder) {
            finish();
            return;
        }
    }

    // Erasing and alpha lock cannot reach past the present content; other strokes can, up to
    // mMaxLayerArea. With content from x 0 to 100 and a stroke from 80 to 150, an eraser modifies
    // 80 to 100, while a plain brush modifies 80 to 150 and grows the content to 0 to 150.
    IntRect modified = (mBrushTool.type() == ToolType::eraser || brush->setup().alphaLock) ? mLayerContentArea.intersect(R) : inside;
    if (isEmpty(modified)) modified = IntRect::zero;
    mLayerContentArea = modified.unionWith(mLayerContentArea).intersect(mMaxLayerArea);
    if (!history || isZero(modified)) {
        finish();
        return;
    }
    commitStroke(modified, oldContentArea, forAutoShape);
    finish();
}

void PixelLayerBrushSubTool::makeTargetLayer() {
    Editor& ed = editor();
    // Becomes true only for a placeholder replaced in this very commit; commitStroke then saves no
    // old pixels.
    mLayerIsReplacedPlaceholder = false;
    if (!mCurrentLayer || !resolveCurrentLayer()) {
        // With no layer to draw into, a placeholder is offered to the delegate. If the resolver
        // does not know it afterwards, the id is dropped and the last line of this method adds a
        // pixel layer instead.
        auto placeholder = std::make_shared<PlaceholderLayer>(GUID());
        mCurrentLayer = placeholder->id();
        if (const auto delegate = ed.delegate()) delegate->tryEditorCreateDrawing(placeholder);
        if (!ed.layerResolver()->getLayer(*mCurrentLayer)) mCurrentLayer.reset();
    }
    // The placeholder the stroke was drawn on is the layer held, whatever the selection is by
    // now: the replacement refreshes at once, and that refresh may move the selection.
    if (const auto placeholder = layerAs<PlaceholderLayer>(resolveCurrentLayer())) {
        // The pixel layer takes over the placeholder's id, so mCurrentLayer still names the right
        // layer after the swap.
        replacePlaceholder(ed,
            std::make_shared<ReplacePlaceholderAction>(*placeholder, std::make_shared<PixelLayer>(placeholder->id())));
        mLayerIsReplacedPlaceholder = true;
    }
    if (!mCurrentLayer) mCurrentLayer = addContentLayer(ed, LayerType::pixel);
}

// Saves the old pixels, records the edit and hands the surface to the layer. With forAutoShape it
// also prepares for the shape: the stroke's pixels go to the stash and the surface returns to the
// state before the stroke.
void PixelLayerBrushSubTool::commitStroke(const IntRect& modified, const IntRect& oldContentArea, bool forAutoShape) {
    Editor& ed = editor();
    ResourceManager& resources = manager();
    const std::shared_ptr<HistoryManager> history = ed.history();
    makeTargetLayer();
    const std::shared_ptr<PixelLayer> layer = currentPixelLayer();
    // Looked at only after makeTargetLayer, whose refresh may have changed the layer held or the
    // surfaces.
    if (!layer || !mTempSurface || !mTempSurfaceCopy) return;

    RenderQueue& queue = ed.canvas()->renderQueue();
    const TextureHandle surface = *mTempSurface;
    const TextureHandle copy = *mTempSurfaceCopy;
    // The stash holds the freehand stroke that a shape replaced. Taking the old pixels from it
    // makes the undo of the shape's record show the freehand stroke again, not the layer before
    // both.
    const TextureHandle before = mTempSurfaceBeforeAutoShape ? *mTempSurfaceBeforeAutoShape : copy;
    std::optional<TextureHandle> oldPixels;
    // A layer that was empty has nothing to save. Its record carries no old texture, and
    // applyTextureEdit clears the layer when it gets no content.
    if (!mLayerIsReplacedPlaceholder && !isZero(oldContentArea)) {
        const std::shared_ptr<Texture> saved =
            getAndCaptureTexture(resources, TextureDescriptor::create(modified.size, ed.options().pixelFormat));
        oldPixels = saved->handle();
        // The texture now has two captures and the pass below releases one, so it outlives the
        // pass for the record that holds its handle.
        resources.capture(*saved);
        resources.capture(surface);
        resources.capture(copy);
        if (mTempSurfaceBeforeAutoShape) resources.capture(*mTempSurfaceBeforeAutoShape);
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(*oldPixels, gpu::LoadAction::clear, std::nullopt));
            // Shifts the surface so that the region's corner lands on the texture's origin: for a
            // region at (80, 20) the blit starts at (-80, -20), and surface pixel (80, 20) becomes
            // pixel (0, 0).
            queue.push(CompositeBlitNode(before, IntRect(Int2{-modified.origin.x, -modified.origin.y}, copy.size())));
            // The copy follows the surface only after the old pixels were taken, as it may be
            // their source; the other order would save the new pixels. For a shape it stays as it
            // was, because the surface is restored from it further down.
            if (!forAutoShape) {
                queue.push(SetRenderTargetNode(copy, gpu::LoadAction::load, std::nullopt));
                queue.push(BlitNode(surface));
            }
            queue.push(releaseNode(*oldPixels));
            queue.push(releaseNode(surface));
            queue.push(releaseNode(copy));
            if (mTempSurfaceBeforeAutoShape) queue.push(releaseNode(*mTempSurfaceBeforeAutoShape));
        });
    } else if (!forAutoShape) {
        resources.capture(surface);
        resources.capture(copy);
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(copy, gpu::LoadAction::load, std::nullopt));
            queue.push(BlitNode(surface));
            queue.push(releaseNode(surface));
            queue.push(releaseNode(copy));
        });
    }

    copyOnWriteIfShared(ed, std::make_shared<CopyOnWriteAction>(layer->id()), true);
    const auto record = std::make_shared<PixelLayerTextureEditAction>(std::string(localizationKey()), *layer, modified,
                                                                      oldContentArea, mLayerContentArea, oldPixels,
                                                                      oldPixels ? modified : IntRect::zero);
    history->appendAction(record);

    mLastSurfaceModifiedDate = Date::now();
    mSurfaceContentMark = PixelLayer::nextContentMark();
    installTemporaryTexture(*layer);
    if (const auto animationEditor = ed.animationEditor())
        (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{layer->id(), Rect(mLayerContentArea)}, true);

    // The order counts: the stroke goes into the stash before the surface is overwritten from the
    // copy. The other way round its pixels would be lost to discardRestore and to the shape's
    // record.
    if (forAutoShape) {
        const std::shared_ptr<Texture> stash = makeSurface(copy.size());
        mTempSurfaceBeforeAutoShape = stash->handle();
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(*mTempSurfaceBeforeAutoShape, gpu::LoadAction::dontCare, std::nullopt));
            queue.push(BlitNode(surface));
            queue.push(SetRenderTargetNode(surface, gpu::LoadAction::dontCare, std::nullopt));
            queue.push(BlitNode(copy));
        });
    }
    ed.canvas()->flush();

    if (mBrushTool.type() == ToolType::eraser) {
        // Erasing can shrink the content: if the right half of an area from x 0 to 100 is wiped,
        // the bounds become 0 to 50. The flush comes first so that the queued passes are sent
        // before the surface is measured.
        if (const std::shared_ptr<Texture> texture = resources.tryGetAndCapture(std::make_shared<TextureHandle>(surface), false)) {
            mLayerContentArea = Texture::calculateContentBounds(*texture, mLayerContentArea);
            resources.release(*texture);
        }
        // The record's new area is the measured one, so that a redo leaves the layer as the
        // stroke did (an emptied layer without pixels).
        record->newLayerContentAreaInOldSpace = mLayerContentArea;
        record->newLayerContentAreaInNewSpace = mLayerContentArea;
    }
    mLastSurfaceModifiedDate = Date::now();
    mSurfaceContentMark = PixelLayer::nextContentMark();
    mSurfaceIsAhead = true;
    markLayerModified();
}

void PixelLayerBrushSubTool::discardRestore() {
    Editor& ed = editor();
    Canvas& canvas = *ed.canvas();
    canvas.setNeedsRender(std::nullopt, true, true);
    if (mTempSurface && mTempSurfaceCopy) {
        // Discarding a shape goes back to the freehand stroke it replaced; without a stash it goes
        // back to the state before the stroke.
        const TextureHandle source = mTempSurfaceBeforeAutoShape ? *mTempSurfaceBeforeAutoShape : *mTempSurfaceCopy;
        // The captures keep both textures for the queued blit, as the stash is given up at the end
        // of this method.
        manager().capture(source);
        manager().capture(*mTempSurface);
        RenderQueue& queue = canvas.renderQueue();
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(*mTempSurface, gpu::LoadAction::dontCare, std::nullopt));
            queue.push(BlitNode(source));
            queue.push(releaseNode(source));
            queue.push(releaseNode(*mTempSurface));
        });
    }
    mBrushStrokeAreaBeforeAutoShape.reset();
    releaseSurfaceBeforeAutoShape();
}

// --- The editor's edits of the held layer ----------------------------------------------------

void PixelLayerBrushSubTool::applyTextureEdit(const std::optional<TextureHandle>& content,
                                              PixelLayerTextureEditAction& action) {
    if (!mTempSurface) refresh(RefreshFlags::changeToolState);
    if (!mTempSurface || !mTempSurfaceCopy) {
        Logger::shared().error("PixelLayerBrushSubTool: no surfaces to apply an undo or redo to");
        return;
    }
    ResourceManager& resources = manager();
    RenderQueue& queue = editor().canvas()->renderQueue();
    const TextureHandle surface = *mTempSurface;
    const TextureHandle copy = *mTempSurfaceCopy;
    // Content that cannot be loaded counts as none: the layer shows no pixels rather than stale ones.
    std::shared_ptr<Texture> loaded;
    if (content) {
        loaded = resources.tryGetAndCapture(std::make_shared<TextureHandle>(*content), false);
        if (!loaded)
            Logger::shared().error("PixelLayerBrushSubTool: the content " + content->id().text() +
                                   " of an undo or redo cannot be loaded; the layer is cleared");
    }
    if (loaded) {
        resources.capture(surface);
        resources.capture(copy);
        // The direction is not passed in: content with the id of the record's old texture is an
        // undo, other content a redo. It decides which content area and which region are used.
        const bool writingOldContent = action.oldContent && content->id() == action.oldContent->id();
        mLayerContentArea = writingOldContent ? action.oldLayerContentArea : action.newLayerContentAreaInOldSpace;
        // The changed region is then the whole new area, so nothing outside it may remain; drawing
        // the region alone would leave such pixels standing.
        if (action.modifiedRegionInNewSpace == action.newLayerContentAreaInNewSpace) {
            queue.pushAndRestoreRenderTarget([&] {
                queue.push(SetRenderTargetNode(surface, gpu::LoadAction::clear, std::nullopt));
                queue.push(ClearNode());
            });
        }
        // Old content covers the whole old area or the region; new content the region.
        const IntRect region = !writingOldContent ? action.modifiedRegionInNewSpace
                               : action.undoTextureAreaInOldSpace == action.oldLayerContentArea
                                   ? action.oldLayerContentArea
                                   : action.modifiedRegionInOldSpace;
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(surface, gpu::LoadAction::load, std::nullopt));
            queue.push(CompositeBlitNode(*content, region));
            // The copy is brought level too, as the next stroke can take its old pixels from it
            // and a discard can restore from it.
            queue.push(SetRenderTargetNode(copy, gpu::LoadAction::load, std::nullopt));
            queue.push(BlitNode(surface));
            queue.push(releaseNode(*content));
            queue.push(releaseNode(surface));
            queue.push(releaseNode(copy));
        });
    } else {
        resources.capture(surface);
        resources.capture(copy);
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(surface, gpu::LoadAction::clear, std::nullopt));
            queue.push(ClearNode());
            queue.push(SetRenderTargetNode(copy, gpu::LoadAction::clear, std::nullopt));
            queue.push(ClearNode());
            queue.push(releaseNode(surface));
            queue.push(releaseNode(copy));
        });
        // With a zero area the next commit takes the layer as empty and saves no old pixels.
        mLayerContentArea = IntRect::zero;
    }
    mLastSurfaceModifiedDate = Date::now();
    mSurfaceContentMark = PixelLayer::nextContentMark();
    mSurfaceIsAhead = true;
    markLayerModified();
    if (const std::shared_ptr<PixelLayer> layer = currentPixelLayer()) installTemporaryTexture(*layer);
}

void PixelLayerBrushSubTool::copyModifiedRegion(const TextureHandle& into, const PixelLayerTextureEditAction& action) {
    if (!mTempSurface) return;
    ResourceManager& resources = manager();
    resources.capture(into);
    resources.capture(*mTempSurface);
    const Int2 origin = action.modifiedRegionInNewSpace.origin;
    RenderQueue& queue = editor().canvas()->renderQueue();
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(into, gpu::LoadAction::clear, std::nullopt));
        // The reverse of the draw in applyTextureEdit: the region is moved to the target's origin
        // here and put back at its own place there. The surface is read as it stands, so the call
        // has to come while it still shows the edit.
        queue.push(CompositeBlitNode(*mTempSurface, IntRect(Int2{-origin.x, -origin.y}, mTempSurface->size())));
        queue.push(releaseNode(into));
        queue.push(releaseNode(*mTempSurface));
    });
}

}  // namespace pemlark
