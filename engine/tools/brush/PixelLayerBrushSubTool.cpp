// The raster sub-tool's editing of a layer: the start and end, the refresh that places, makes and
// loads the surfaces, the selection mask and the alpha lock, the layer's temporary texture, and
// the flush of the surface back into the layer's own texture.
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/CopyOnWriteAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <utility>

namespace pemlark {

// Moves a layer's pixels into a stroke surface and back again, with content marks deciding the
// direction. startEditing just notes the layer; the next refresh places the input, takes or makes
// the surfaces, fills them and lets the layer show the result. When the layer's mark is higher the
// surfaces are loaded again; when the surface's mark is higher a flush writes it out. The layer is
// looked up by id on use, so it can vanish between calls. Ending the editing must flush before the
// surfaces or the id are dropped.
PixelLayerBrushSubTool::PixelLayerBrushSubTool(BrushTool& brushTool) : mBrushTool(brushTool) {}

PixelLayerBrushSubTool::~PixelLayerBrushSubTool() {
    // allocateSurfaces stores the manager before it takes a surface, so with none stored there is
    // nothing to give back.
    if (!mManager) return;
    for (const std::optional<TextureHandle>* t :
         {&mTempSurface, &mTempSurfaceCopy, &mTempSurfaceBeforeAutoShape, &mSpareSurface, &mSpareSurfaceCopy})
        if (*t) mManager->release(**t);
    if (mSelectionMask) mManager->release(mSelectionMask->texture);
}

Editor& PixelLayerBrushSubTool::editor() const { return mBrushTool.editor(); }

ResourceManager& PixelLayerBrushSubTool::manager() const { return *editor().engine()->resourceManager(); }

std::string_view PixelLayerBrushSubTool::localizationKey() const {
    switch (mBrushTool.type()) {
        case ToolType::brush: return "action.brush_stroke";
        case ToolType::eraser: return "action.eraser_stroke";
        case ToolType::smudge: return "action.smudge_stroke";
        default: return "";
    }
}

// Looks the layer up anew on each call, so a layer removed by an undo comes back as null while
// mCurrentLayer still holds its id; flushTemporaryEdits relies on that difference.
std::shared_ptr<BaseLayer> PixelLayerBrushSubTool::resolveCurrentLayer() const {
    if (!mCurrentLayer) return nullptr;
    return editor().layerResolver()->getLayer(*mCurrentLayer);
}

std::shared_ptr<PixelLayer> PixelLayerBrushSubTool::currentPixelLayer() const {
    return layerAs<PixelLayer>(resolveCurrentLayer());
}

// Comparing mCurrentLayer alone would not do: while it names a placeholder the answer has to be
// false.
bool PixelLayerBrushSubTool::isEditing(const GUID& layerId) const {
    const std::shared_ptr<PixelLayer> layer = currentPixelLayer();
    return layer && layer->id() == layerId;
}

std::shared_ptr<Texture> PixelLayerBrushSubTool::makeSurface(Int2 size) const {
    const std::shared_ptr<Texture> texture =
        getAndCaptureTexture(manager(), TextureDescriptor::create(size, editor().options().pixelFormat));
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    return texture;
}

// --- Editing ---------------------------------------------------------------------------------

void PixelLayerBrushSubTool::startEditing(const std::optional<GUID>& layerId) {
    mCurrentLayer = layerId;
    // The delegate is passed as a weak pointer, so the sub-tool has to be owned by a shared_ptr
    // already; otherwise the pointer is empty.
    setPixelLayerEditDelegate(editor(), weak_from_this());
}

void PixelLayerBrushSubTool::endEditing() {
    Editor& ed = editor();
    if (pixelLayerEditDelegate(ed).get() == this) setPixelLayerEditDelegate(ed, {});
    if (PencilInputGestureRecognizer* recognizer = ed.canvas()->pencilInputRecognizer().get())
        recognizer->worldToSurface.reset();
    // The flush needs the surface, the content area and the layer id, so it precedes the steps
    // that move or reset them.
    flushTemporaryEdits();
    // Old spares are released before their fields are overwritten, or their captures would be
    // lost. The exchanges hand the captures over and leave the surface fields empty, so
    // releaseTemporarySurfaces then frees just the auto-shape stash and the mask.
    releaseSpareSurfaces();
    mSpareSurface = std::exchange(mTempSurface, std::nullopt);
    mSpareSurfaceCopy = std::exchange(mTempSurfaceCopy, std::nullopt);
    releaseTemporarySurfaces();
    mCurrentLayer.reset();
    mLayerIsReplacedPlaceholder = false;
    mSurfaceIsAhead = false;
}

AffineTransform PixelLayerBrushSubTool::placement(const BaseLayer* layer) const {
    const auto animationEditor = editor().animationEditor();
    if (!animationEditor) return AffineTransform::identity;
    // Keeps the selected layer alive while the raw pointer below refers to it. It is looked up
    // only when no layer is given, so a surface without a layer sits where the timeline layer is.
    std::shared_ptr<BaseLayer> reference;
    if (!layer) reference = getSelectedAnimationLayer(*animationEditor);
    const BaseLayer* placed = layer ? layer : reference.get();
    return placed ? placed->getLocalToWorld(animationEditor->renderData()) : AffineTransform::identity;
}

void PixelLayerBrushSubTool::refresh(RefreshFlags flags) {
    Editor& ed = editor();
    PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
    if (recognizer) recognizer->shouldTransformInputPoints = true;
    const std::shared_ptr<BaseLayer> layer = resolveCurrentLayer();
    // A layer that has vanished gets its last edit before the next line clears the content area;
    // with an empty area writeSurfaceInto would drop the texture instead of writing it.
    if (!layer && mSurfaceIsAhead) flushTemporaryEdits();
    if (!mBrushTool.strokes().duringStroke() && (!layer || layer->type() == LayerType::placeholder)) mLayerContentArea = IntRect::zero;

    AffineTransform layerToWorld = AffineTransform::identity;
    if (ed.animationEditor()) {
        layerToWorld = placement(layer.get());
        // Input arrives in world coordinates, hence the inverse: for a layer moved by (100, 0),
        // world point (130, 20) becomes surface pixel (30, 20).
        if (recognizer) recognizer->worldToSurface = layerToWorld.inverted();
    }

    if (!mTempSurface) allocateSurfaces(layer.get());
    // The surface is still absent here when the size is not positive; updateSelectionMask divides
    // by that size.
    if (mTempSurface) updateSelectionMask(flags, layerToWorld);
    // Installed again on each refresh because the temporary texture carries its own values of the
    // content area and the eraser flag.
    if (const std::shared_ptr<PixelLayer> pixel = currentPixelLayer()) installTemporaryTexture(*pixel);
}

void PixelLayerBrushSubTool::allocateSurfaces(const BaseLayer* layer) {
    Editor& ed = editor();
    mManager = ed.engine()->resourceManager();
    const Int2 size = ed.options().pixelLayerSize;
    mMaxLayerArea = IntRect({0, 0}, size);
    // An editor without a pixel-layer size has nothing to draw on: strokes find no surface.
    if (size.x <= 0 || size.y <= 0) {
        releaseSpareSurfaces();
        return;
    }
    // A spare holds the last layer's pixels: it is cleared below like a surface of the layer.
    const bool spare = mSpareSurface.has_value();
    mTempSurface = takeSurface(mSpareSurface, size);
    const bool withHistory = ed.history() != nullptr;
    if (withHistory && !mTempSurfaceCopy) {
        mTempSurfaceCopy = takeSurface(mSpareSurfaceCopy, size);
    } else if (!withHistory && mTempSurfaceCopy) {
        manager().release(*mTempSurfaceCopy);
        mTempSurfaceCopy.reset();
    }
    releaseSpareSurfaces();
    mLayerContentArea = IntRect::zero;
    if (const auto* pixel = layerAs<PixelLayer>(layer)) {
        const std::optional<SharedTexture> texture = pixel->getTexture(*ed.projectResources());
        mLayerContentArea = texture ? texture->contentArea : IntRect::zero;
        reloadSurfacesFromLayer();
        return;
    }
    RenderQueue& queue = ed.canvas()->renderQueue();
    const auto clearSurface = [&](const TextureHandle& surface) {
        // The queued nodes may run later, so the surface is captured until the release node is
        // reached; it stays valid even if the field lets go of it first.
        manager().capture(surface);
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(surface, gpu::LoadAction::clear, std::nullopt));
            queue.push(ClearNode());
            queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(surface)));
        });
    };
    if (mTempSurfaceCopy) clearSurface(*mTempSurfaceCopy);
    if (!layer || layer->type() == LayerType::placeholder || spare) clearSurface(*mTempSurface);
}

TextureHandle PixelLayerBrushSubTool::takeSurface(std::optional<TextureHandle>& spare, Int2 size) {
    // A matching spare passes over with the capture it already has. A spare of 1024 by 1024 asked
    // for at 2048 by 2048 fails the test, is released and is replaced.
    if (spare && spare->size() == size && spare->pixelFormat() == editor().options().pixelFormat)
        return *std::exchange(spare, std::nullopt);
    if (spare) manager().release(*std::exchange(spare, std::nullopt));
    return makeSurface(size)->handle();
}

void PixelLayerBrushSubTool::releaseSpareSurfaces() {
    for (std::optional<TextureHandle>* t : {&mSpareSurface, &mSpareSurfaceCopy})
        if (*t) manager().release(*std::exchange(*t, std::nullopt));
}

void PixelLayerBrushSubTool::completeStrokeSetup(BrushStrokeSetup& setup) const {
    const Editor& ed = editor();
    setup.maskTexture = mSelectionMask ? std::optional(mSelectionMask->texture) : std::nullopt;
    const auto animationEditor = ed.animationEditor();
    const std::shared_ptr<BaseLayer> timelineLayer = animationEditor ? getSelectedAnimationLayer(*animationEditor) : nullptr;
    const std::shared_ptr<BaseLayer> layer = resolveCurrentLayer();
    // The timeline layer's lock wins: with it on, an unlocked pixel layer is still locked for the
    // stroke. With it off, the pixel layer's own flag decides, and a placeholder or no layer gives
    // false.
    if (const auto* standard = layerAs<StandardAnimationLayer>(timelineLayer.get()); standard && standard->alphaLock)
        setup.alphaLock = true;
    else if (const auto* pixel = layerAs<PixelLayer>(layer.get()))
        setup.alphaLock = pixel->alphaLock;
    else
        setup.alphaLock = false;
}

void PixelLayerBrushSubTool::updateSelectionMask(RefreshFlags flags, const AffineTransform& layerToWorld) {
    Editor& ed = editor();
    // A mask is valid for one selection shape and one placement. Moving the layer changes which
    // layer pixels the selection covers, so a different matrix discards the mask just as a changed
    // or missing selection does.
    if (mSelectionMask) {
        const bool keep = selection(ed) && !flags.contains(RefreshFlags::changeSelectionArea) &&
                          mSelectionMask->layerToWorld == layerToWorld;
        if (!keep) releaseSelectionMask();
    }
    if (selection(ed) && !mSelectionMask) {
        const Int2 size = mMaxLayerArea.size;
        OverlayRenderContext context;
        // World points go to layer pixels, then to clip space with y turned over. For a size of
        // 1000 by 500, pixel (0, 0) lands at (-1, 1), (500, 250) at (0, 0) and (1000, 500) at (1,
        // -1).
        context.viewMat = layerToWorld.inverted();
        context.projMat = AffineTransform(2.0f / float(size.x), 0, 0, -2.0f / float(size.y), -1, 1);
        context.viewProjection = context.projMat * context.viewMat;
        context.canvasSize = size;
        context.resourceManager = ed.engine()->resourceManager();
        SelectionMaskQueue queue(ed.canvas()->renderQueue());
        const TextureHandle mask = selection(ed)->renderMask(queue, context, std::nullopt, ed.options().pixelFormat, false);
        mSelectionMask = SelectionMask{mask, layerToWorld};
    }
}

void PixelLayerBrushSubTool::releaseSelectionMask() {
    if (!mSelectionMask) return;
    manager().release(mSelectionMask->texture);
    mSelectionMask.reset();
}

// --- Surfaces and the layer ------------------------------------------------------------------

void PixelLayerBrushSubTool::reloadSurfacesFromLayer() {
    const std::shared_ptr<PixelLayer> layer = currentPixelLayer();
    if (!layer) return;
    Editor& ed = editor();
    const std::optional<SharedTexture> texture = layer->getTexture(*ed.projectResources());
    mLayerContentArea = texture ? texture->contentArea : IntRect::zero;
    // Taking over the layer's mark makes the two equal, so neither a flush nor a reload has pixels
    // to move until one side changes.
    mLastSurfaceModifiedDate = layer->lastContentModifiedDate;
    mSurfaceContentMark = layer->contentMark();
    mSurfaceIsAhead = false;
    // A layer texture that cannot be loaded counts as no pixels.
    std::shared_ptr<Texture> source;
    if (texture) {
        // The capture holds the texture until the queued blits have run; it is given back at the
        // end, after the canvas flush.
        source = manager().tryGetAndCapture(std::make_shared<TextureHandle>(texture->texture), false);
        if (!source) {
            Logger::shared().error("PixelLayerBrushSubTool: the texture " + texture->texture.id().text() + " of layer " +
                                   layer->id().text() + " cannot be loaded; the layer is edited as empty");
            mLayerContentArea = IntRect::zero;
        }
    }
    Canvas& canvas = *ed.canvas();
    RenderQueue& queue = canvas.renderQueue();
    queue.pushAndRestoreRenderTarget([&] {
        for (const std::optional<TextureHandle>* surface : {&mTempSurface, &mTempSurfaceCopy}) {
            if (!*surface) continue;
            queue.push(SetRenderTargetNode(**surface, gpu::LoadAction::clear, std::nullopt));
            // A content area at (30, 40) of size 100 by 50 fills the surface from (30, 40) to
            // (130, 90); the rest stays cleared.
            if (source) queue.push(CompositeBlitNode(texture->texture, texture->contentArea));
            else queue.push(ClearNode());
        }
    });
    canvas.flush();
    if (source) manager().release(*source);
}

void PixelLayerBrushSubTool::reloadSurfacesIfLayerChanged() {
    const std::shared_ptr<PixelLayer> layer = currentPixelLayer();
    // A lower mark on the layer means the surfaces hold newer strokes, which a reload would lose;
    // equal marks need nothing.
    if (layer && layer->contentMark() > mSurfaceContentMark) reloadSurfacesFromLayer();
}

void PixelLayerBrushSubTool::installTemporaryTexture(PixelLayer& layer) const {
    if (!mTempSurface) {
        layer.temporaryTexture.reset();
        return;
    }
    layer.temporaryTexture = PixelLayer::TemporaryTexture{
        SharedTexture{*mTempSurface, IntRect({0, 0}, mTempSurface->size())}, mLayerContentArea,
        mBrushTool.type() == ToolType::eraser};
}

void PixelLayerBrushSubTool::flushTemporaryEdits() {
    const std::shared_ptr<BaseLayer> resolved = resolveCurrentLayer();
    const std::shared_ptr<PixelLayer> layer = currentPixelLayer();
    if (!layer) {
        // A held layer taken away (by an undo) after the surfaces took its last edit: its texture
        // still gets that edit, so it ends as the editor's own undo would leave it.
        if (!resolved && mCurrentLayer && mSurfaceIsAhead && mTempSurface) {
            writeSurfaceInto(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, *mCurrentLayer});
            editor().canvas()->flush();
        }
        return;
    }
    Editor& ed = editor();
    // Dropped even when nothing is written, so the layer shows its own texture until a refresh
    // installs the surface again.
    layer->temporaryTexture.reset();
    // With the layer at mark 5 and the surfaces at 7 the surface is written; at 7 and 7 the write
    // is skipped.
    if (layer->contentMark() < mSurfaceContentMark && mTempSurface) {
        writeSurfaceInto(layer->owner());
        const auto animationEditor = ed.animationEditor();
        // The layer is handed the surface's date and mark, not new ones, so that the two count as
        // equal afterwards.
        layer->didModifySurface(mLastSurfaceModifiedDate, animationEditor ? animationEditor->currentClip().get() : nullptr,
                                mSurfaceContentMark);
    }
    // Runs the queued copy now, while the surface still holds these pixels; endEditing may pass it
    // on to another layer next.
    ed.canvas()->flush();
}

void PixelLayerBrushSubTool::writeSurfaceInto(const SharedTexture::Owner& owner) {
    Editor& ed = editor();
    ProjectResources& resources = *ed.projectResources();
    mSurfaceIsAhead = false;
    if (mLayerContentArea.size.x == 0 && mLayerContentArea.size.y == 0) {
        resources.removeSharedOwner(owner);
        return;
    }
    const auto current = resources.sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
        const auto it = map.find(owner);
        return it == map.end() ? std::nullopt : std::optional(it->second);
    });
    std::shared_ptr<Texture> destination;
    // A layer an undo took away has no copy on write: a texture it shares gets a new one below,
    // and the other owners keep theirs.
    const bool inClip = layerAs<PixelLayer>(ed.layerResolver()->getLayer(owner.layer)) != nullptr;
    if (current && current->contentArea.size == mLayerContentArea.size && (inClip || resources.isUniquelyOwned(*current))) {
        // This may give the layer a texture of its own, so the map is read again below: the handle
        // in current could still be the shared one.
        if (inClip) copyOnWriteIfShared(ed, std::make_shared<CopyOnWriteAction>(owner.layer), false);
        const auto own = resources.sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
            const auto it = map.find(owner);
            return it == map.end() ? std::nullopt : std::optional(it->second);
        });
        if (own) {
            // This capture, like the one for a new texture further down, is given back by a
            // release node in commitSurface.
            destination = manager().tryGetAndCapture(std::make_shared<TextureHandle>(own->texture), false);
            if (!destination)
                Logger::shared().error("PixelLayerBrushSubTool: the texture " + own->texture.id().text() +
                                       " cannot be loaded; the layer gets a new one");
        }
    }
    // Reached when the owner has no texture, its size differs, it is shared by a layer an undo
    // took away, or it could not be loaded. The old entry is removed first, then the new texture
    // is registered for the owner.
    if (!destination) {
        resources.removeSharedOwner(owner);
        destination = getAndCaptureTexture(manager(), TextureDescriptor::create(mLayerContentArea.size, ed.options().pixelFormat));
        destination->setReleasePolicy(ResourceReleasePolicy::cache);
        resources.addSharedOwner(SharedTexture{destination->handle(), mLayerContentArea}, std::nullopt, owner);
    }
    commitSurface(destination->handle(), mLayerContentArea.origin);
}

void PixelLayerBrushSubTool::commitSurface(const TextureHandle& destination, Int2 origin) {
    // While a stash from before an auto shape exists, it is written instead of the surface, so
    // what was drawn after it stays out of the layer's texture.
    const TextureHandle source = mTempSurfaceBeforeAutoShape ? *mTempSurfaceBeforeAutoShape : *mTempSurface;
    const bool withStash = mBrushTool.shapeEditing().autoShape().has_value() && mTempSurfaceBeforeAutoShape.has_value();
    if (withStash) manager().capture(*mTempSurfaceBeforeAutoShape);
    manager().capture(*mTempSurface);
    RenderQueue& queue = editor().canvas()->renderQueue();
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(destination, gpu::LoadAction::clear, std::nullopt));
        // The rectangle is shifted by minus the origin: with origin (30, 40) it starts at (-30,
        // -40), surface pixel (30, 40) lands at (0, 0), and what lies outside the destination is
        // cut off.
        queue.push(CompositeBlitNode(source, IntRect(Int2{-origin.x, -origin.y}, mTempSurface->size())));
        // The release nodes follow the blit, so the textures captured above outlast its use even
        // if their fields are released first.
        queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(*mTempSurface)));
        queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(destination)));
        if (withStash) queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(*mTempSurfaceBeforeAutoShape)));
    });
}

void PixelLayerBrushSubTool::releaseSurfaceBeforeAutoShape() {
    if (!mTempSurfaceBeforeAutoShape) return;
    manager().release(*mTempSurfaceBeforeAutoShape);
    mTempSurfaceBeforeAutoShape.reset();
}

void PixelLayerBrushSubTool::releaseTemporarySurfaces() {
    if (mTempSurface) manager().release(*mTempSurface);
    if (mTempSurfaceCopy) manager().release(*mTempSurfaceCopy);
    mTempSurface.reset();
    mTempSurfaceCopy.reset();
    releaseSurfaceBeforeAutoShape();
    releaseSelectionMask();
}

}  // namespace pemlark
