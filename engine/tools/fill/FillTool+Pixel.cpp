// The pixel fill: the region found on the CPU from pixels read back from the GPU (the layer's own,
// a fill reference's or all layers'), optionally within the selection and with gaps in the line
// art closed, then composited into the layer on the GPU by one fill-tool composite that applies
// the blend mode, expansion, blur, antialiasing and smart recolouring. A commit is one pixel
// texture edit; a preview only shows as the layer's temporary texture.
#include "engine/tools/fill/FillTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/CopyOnWriteAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/ToolPassNodes.hpp"
#include "engine/tools/fill/FillUtils.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/foundation/Date.hpp"

#include <cmath>
#include <cstring>

namespace pemlark {
namespace {

// False for IntRect::zero, which stands for "nothing" throughout the fill.
bool fillHasArea(const IntRect& r) { return r.size.x > 0 && r.size.y > 0; }

// How far an antialiased fill reaches behind the soft edge of its line, in pixels.
constexpr int64_t LINE_FRINGE_DEPTH = 4;

// A CPU buffer freed when it goes out of scope.
struct OwnedPixels {
    // Set this at most once per object: assigning does not free a buffer already held.
    PixelPointer<BGRAPixel> pixels;
    OwnedPixels() = default;
    explicit OwnedPixels(PixelPointer<BGRAPixel> p) : pixels(p) {}
    // A copy would free the same buffer a second time.
    OwnedPixels(const OwnedPixels&) = delete;
    OwnedPixels& operator=(const OwnedPixels&) = delete;
    ~OwnedPixels() { pixels.deallocate(); }
    // No buffer at all. For the mask this means that nothing restricts the fill.
    [[nodiscard]] bool empty() const { return !pixels.ptr; }
};

// The caller owns the copy and must free it. Rows are taken as lying without gaps, width times
// height pixels in one block.
PixelPointer<BGRAPixel> copyOf(const PixelPointer<BGRAPixel>& p) {
    PixelPointer<BGRAPixel> copy(p.width, p.height);
    if (p.width > 0 && p.height > 0) std::memcpy(copy.ptr, p.ptr, size_t(p.width * p.height) * sizeof(BGRAPixel));
    return copy;
}

// Closes the edit group it opened, however the fill ends.
class FillEditGroup {
public:
    // A null history is allowed, and then neither end of the group does anything.
    explicit FillEditGroup(std::shared_ptr<HistoryManager> history) : mHistory(std::move(history)) {
        if (!mHistory) return;
        mHistory->beginEdits();
        mHistory->setEditName("action.layer_fill");
    }
    FillEditGroup(const FillEditGroup&) = delete;
    FillEditGroup& operator=(const FillEditGroup&) = delete;
    ~FillEditGroup() {
        if (mHistory) mHistory->endEdits();
    }

private:
    std::shared_ptr<HistoryManager> mHistory;
};

// Textures the fill captured, released once the queue's work is done.
class CapturedTextures {
public:
    // Keeps a reference, so the manager must outlive this object.
    explicit CapturedTextures(ResourceManager& manager) : mManager(manager) {}
    CapturedTextures(const CapturedTextures&) = delete;
    CapturedTextures& operator=(const CapturedTextures&) = delete;
    ~CapturedTextures() {
        // Runs on every way out of the fill, so an early return needs no clean-up of its own.
        for (const TextureHandle& t : mHeld) mManager.release(t);
    }
    std::shared_ptr<Texture> make(Int2 size, TexturePixelFormat format) {
        const std::shared_ptr<Texture> t = getAndCaptureTexture(mManager, TextureDescriptor::create(size, format));
        // The default for scratch textures. One that becomes the layer's own is switched to the
        // cache policy before it is handed on.
        t->setReleasePolicy(ResourceReleasePolicy::unload);
        mHeld.push_back(t->handle());
        return t;
    }
    // Holds an existing texture; none when it cannot be loaded.
    std::shared_ptr<Texture> hold(const TextureHandle& handle) {
        std::shared_ptr<Texture> t = mManager.tryGetAndCapture(std::make_shared<TextureHandle>(handle), false);
        // Only a capture that succeeded is noted, otherwise the destructor would release one it
        // never took.
        if (t) mHeld.push_back(handle);
        return t;
    }
    // Gives up the fill's capture of a texture it hands on (the capture goes with it).
    void handOver(const TextureHandle& handle) {
        // Removes a single entry, so a second capture of the same texture is still released.
        const auto it = std::find(mHeld.begin(), mHeld.end(), handle);
        if (it != mHeld.end()) mHeld.erase(it);
    }

private:
    ResourceManager& mManager;
    std::vector<TextureHandle> mHeld;
};

template <class F>
void drawInto(RenderQueue& queue, const TextureHandle& target, F&& nodes) {
    // Clears the target before drawing, so pixels the nodes do not cover end up empty, and puts
    // the previous render target back afterwards.
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(target, gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
        nodes();
    });
}

// The pixels of a BGRA texture once the queued work is done.
PixelPointer<BGRAPixel> readBack(Canvas& canvas, const Texture& texture) {
    // Draws are only queued until now, so without the flush the read would miss them. The caller
    // owns the returned buffer.
    canvas.flush();
    return Texture::getBGRAPixelData(texture, std::nullopt);
}

// What the fill samples: the layer's own pixels, one other layer rendered, or every layer.
struct ReferenceChoice {
    enum class Kind { ownPixels, layer, allLayers };
    Kind kind = Kind::ownPixels;
    std::shared_ptr<BaseLayer> layer;
};

}  // namespace

// Fills from the point under the pointer. With commit false it only redraws a temporary texture
// and can be called again and again in one drag, and with commit true it replaces the layer's
// texture and appends one undo record. Both go the same way up to the composite: choose what to
// sample, build the mask, find the region on the CPU, upload it as coverage.
void FillTool::pixelFill(Float2 locationInWorld, bool commit) {
    Editor& ed = editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    Canvas* canvas = this->canvas();
    if (!ae || !canvas || !ae->currentClip()) return;
    AnimationClip& clip = *ae->currentClip();
    ProjectResources& resources = *ed.projectResources();
    ResourceManager& manager = *ed.engine()->resourceManager();

    // 1. The target: a selected placeholder is replaced, anything else gets a new pixel layer.
    std::shared_ptr<PixelLayer> layer = layerAs<PixelLayer>(selectedLayer());
    if (!layer) {
        (void)addContentLayer(ed, LayerType::pixel);
        // Looks the layer up through the selection again, so the fill goes on only if the selected
        // layer is now a pixel layer.
        layer = layerAs<PixelLayer>(selectedLayer());
        if (!layer) return;
    }
    // 2, 3.
    const std::optional<SharedTexture> texture = layer->getTexture(resources);
    // A refused layer stops here, before the undo group is opened.
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed))
        if (const std::optional<DisallowedLayerEditInfo> refused = disallowedEditInfo(*ae, std::nullopt, layer->id(), true)) {
            showDisallowedLayerEditAlert(*ae, *refused);
            return;
        }

    // 4. Every stop from here on closes the group.
    const std::shared_ptr<HistoryManager> history = ed.history();
    const FillEditGroup group(history);
    // Declared after the group, so it is destroyed first: scratch captures are released before the
    // group closes.
    CapturedTextures held(manager);

    // Every buffer below has this size, so one index addresses the same pixel in all of them.
    const Int2 canvasSize = ed.options().pixelLayerSize;
    if (canvasSize.x <= 0 || canvasSize.y <= 0) return;
    const IntRect canvasRect(Int2{0, 0}, canvasSize);
    const TexturePixelFormat format = ed.options().pixelFormat;

    // 5. The seed in the layer's pixels.
    const AffineTransform layerToWorld = layer->getLocalToWorld(ae->currentRenderData());
    // From world into the layer's own space, where its pixels lie.
    const Float2 local = layerToWorld.inverted() * locationInWorld;
    // A transform without a usable inverse can give infinite or NaN coordinates, and converting
    // those to an integer is undefined.
    if (!std::isfinite(local.x) || !std::isfinite(local.y)) return;
    // 12.7 becomes 12. The clamp keeps the conversion in range: 5e12 becomes 1e9, which the canvas
    // check further down then refuses.
    const Int2 seed{int64_t(std::clamp(std::trunc(local.x), -1.0e9f, 1.0e9f)),
                    int64_t(std::clamp(std::trunc(local.y), -1.0e9f, 1.0e9f))};

    // 6. The reference image, unless a preview of this drag already keeps it.
    ReferenceChoice choice;
    if (const std::optional<GUID> referenceId = fillReferenceLayerId()) {
        const std::shared_ptr<BaseLayer> reference = clip.layers[*referenceId];
        // A target without a drawing, or a reference that is the target itself, leaves the choice
        // at the layer's own pixels.
        if (reference && layer->drawingId && reference->id() != layer->id()) {
            const std::shared_ptr<AnimationDrawing> drawing = clip.getDrawing(*layer->drawingId);
            // The reference's drawing holds just one layer, and the target is in that drawing, so
            // this too counts as sampling own pixels.
            const bool ownDrawing = drawing && drawing->layerId == reference->id() && drawing->layers.size() == 1;
            if (!ownDrawing) choice = {ReferenceChoice::Kind::layer, reference};
        }
    }
    // A usable reference layer wins over the all-layers mode.
    if (choice.kind == ReferenceChoice::Kind::ownPixels && mState.samplingMode == FillToolState::SamplingMode::allLayers)
        choice.kind = ReferenceChoice::Kind::allLayers;
    const bool separateReference = choice.kind != ReferenceChoice::Kind::ownPixels;
    OwnedPixels reference;
    if (separateReference) {
        // Later previews reuse the image from the first instead of rendering again. It is copied
        // because reference frees its buffer on return, while the kept pixels serve the next
        // preview.
        if (!commit && mSourcePixelsBeforeFill) {
            reference.pixels = copyOf(*mSourcePixelsBeforeFill);
        } else {
            // BGRA whatever format the layer has, since the search on the CPU works on BGRA
            // pixels.
            const std::shared_ptr<Texture> rendered = held.make(canvasSize, TexturePixelFormat::bgra8);
            const double rate = ae->renderDataServices().audioOutputSettings.samplingRate;
            AnimationRenderContext animation(double(ae->currentFrame()), 0, RenderMode::editing, {clip.id()},
                                             ae->currentClip(), rate);
            animation.audioStartFrame = audioStartSample(double(ae->currentFrame()), rate, clip.data.fps);
            animation.services = &ae->renderDataServices();
            // Viewed through the inverse of the layer's transform, so reference and layer share
            // pixel positions. For a layer moved by (100, 0), the world point (150, 20) is pixel
            // (50, 20) in both.
            LayerRenderContext context = makeClipLayerRenderContext(
                layerToWorld.inverted(), canvasSize, TexturePixelFormat::bgra8, ed.layerResolver().get(),
                &ae->currentRenderData(), ae->project()->id(), &animation, ae->renderDataServices());
            RenderQueue& queue = canvas->renderQueue();
            drawInto(queue, rendered->handle(), [&] {
                if (choice.kind == ReferenceChoice::Kind::layer) choice.layer->render(context, nullptr, queue);
                else clip.render(queue, context);
            });
            reference.pixels = readBack(*canvas, *rendered);
        }
    }

    // 7. The mask: the selection, else an open one when gaps are to be closed.
    const bool gapClosing = mState.closeGaps && mState.maxGapSize > 0 && (separateReference || texture);
    OwnedPixels mask;
    if (const std::optional<Selection>& selection = pemlark::selection(ed)) {
        OverlayRenderContext context;
        // The same view as for the reference, so mask pixels line up with the sampled ones.
        context.viewMat = layerToWorld.inverted();
        // Layer pixels to clip space: for 1000 by 500, (0, 0) becomes (-1, 1) and (1000, 500)
        // becomes (1, -1).
        context.projMat = AffineTransform(2.0f / float(canvasSize.x), 0, 0, -2.0f / float(canvasSize.y), -1, 1);
        context.viewProjection = context.projMat * context.viewMat;
        context.canvasSize = canvasSize;
        context.resourceManager = ed.engine()->resourceManager();
        SelectionMaskQueue queue(canvas->renderQueue());
        const TextureHandle maskTexture = selection->renderMask(queue, context, std::nullopt, TexturePixelFormat::bgra8, true);
        // Captured here before the capture from renderMask is released, so the texture is held
        // throughout.
        const std::shared_ptr<Texture> rendered = held.hold(maskTexture);
        manager.release(maskTexture);  // the capture renderMask made for us; held keeps one
        if (rendered) mask.pixels = readBack(*canvas, *rendered);
    } else if (gapClosing) {
        // detectGaps is only called with a mask to work on, so one is made even without a
        // selection.
        mask.pixels = PixelPointer<BGRAPixel>(canvasSize.x, canvasSize.y, BGRAPixel{0, 0, 0, 255});
    }
    // With a separate reference the gaps are looked for in that image, which is ready now. For the
    // layer's own pixels this waits until they have been read back.
    if (separateReference && gapClosing && !mask.empty())
        FillUtils::detectGaps(reference.pixels, mask.pixels, seed, mState.threshold, mState.maxGapSize);

    // 8. An empty layer.
    const RGBColor primary = ed.colors().primary;
    // The colour that marks filled pixels in the CPU buffer, always opaque. The colour actually
    // drawn is passed to the composite separately.
    const BGRAPixel opaqueFill{primary.bI(), primary.gI(), primary.rI(), 255};
    if (!texture) {
        // There are no pixels to erase, so the user gets a message and no record is appended.
        if (mState.blendMode == FillToolState::BlendMode::erase) {
            ed.notifications().post(EDITOR_MESSAGE_NOTIFICATION, localized("alert.fill.erase_fill_has_no_effect"));
            return;
        }
        // With no texture, no reference and no mask, nothing can stop the fill, so the GPU clears
        // a whole texture to the colour and the search is skipped. gapClosing is false here, so an
        // empty mask does not come from it.
        if (!separateReference && mask.empty()) {
            if (!commit) return;  // a whole-canvas fill has nothing to preview
            const std::shared_ptr<Texture> whole = held.make(canvasSize, format);
            // This texture stays as the layer's pixels after the fill lets go of its capture, so
            // it must not keep the scratch policy.
            whole->setReleasePolicy(ResourceReleasePolicy::cache);
            RenderQueue& queue = canvas->renderQueue();
            queue.pushAndRestoreRenderTarget([&] {
                queue.push(SetRenderTargetNode(whole->handle(), gpu::LoadAction::clear, std::nullopt));
                queue.push(ClearColorNode(RGBAColor(primary, 1)));
            });
            canvas->flush();
            resources.addSharedOwner(SharedTexture{whole->handle(), canvasRect}, std::nullopt, layer->owner());
            // The old area is zero and no old pixels are given, because the layer had none before.
            if (history)
                history->appendAction(std::make_shared<PixelLayerTextureEditAction>(
                    "action.layer_fill", *layer, canvasRect, IntRect::zero, canvasRect, std::nullopt, IntRect::zero));
            layer->didModifySurface(Date::now(), &clip);
            (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer->id(), std::nullopt}, true);
            ed.setNeedsRefresh(RefreshFlags::modifyLayerProperty);
            canvas->setNeedsRender(std::nullopt, true, true);
            return;
        }
    }

    // 9. A seed outside the canvas fills nothing.
    if (seed.x < 0 || seed.y < 0 || seed.x >= canvasSize.x || seed.y >= canvasSize.y) return;

    // 10. The source: the layer's pixels over the whole canvas, as BGRA.
    std::shared_ptr<Texture> source;
    // The layer's own texture can be read directly only if it covers the whole canvas and is BGRA.
    // Otherwise it is redrawn below.
    if (texture && texture->contentArea == canvasRect && texture->texture.pixelFormat() == TexturePixelFormat::bgra8)
        source = held.hold(texture->texture);
    // Spreads the layer over the full canvas: content at (100, 50) is drawn at (100, 50) and the
    // rest stays clear, so pixel index and layer position agree. Without a texture the result is
    // all clear.
    if (!source) {
        source = held.make(canvasSize, TexturePixelFormat::bgra8);
        const std::shared_ptr<Texture> own = texture ? held.hold(texture->texture) : nullptr;
        RenderQueue& queue = canvas->renderQueue();
        drawInto(queue, source->handle(), [&] {
            if (own) queue.push(CompositeBlitNode(texture->texture, texture->contentArea));
        });
    }

    // 11. The working pixels.
    OwnedPixels working;
    if (commit) {
        working.pixels = readBack(*canvas, *source);
    } else {
        // Only the first preview of a drag enters here. It keeps the unfilled pixels, so each
        // further threshold is tried on the original and the fill can shrink as well as grow.
        if (!mSourcePixelsBeforeFill) {
            mSourcePixelsBeforeFill = separateReference ? copyOf(reference.pixels) : readBack(*canvas, *source);
            // Captured outside held on purpose: the texture has to outlive this call, as the layer
            // shows it and later previews draw into it.
            const std::shared_ptr<Texture> preview =
                getAndCaptureTexture(manager, TextureDescriptor::create(canvasSize, format));
            preview->setReleasePolicy(ResourceReleasePolicy::unload);
            mTempFillTextureForDynamicThreshold = preview->handle();
            layer->temporaryTexture = PixelLayer::TemporaryTexture{SharedTexture{preview->handle(), canvasRect}, canvasRect};
        }
        // With a separate reference the kept pixels are the reference's, so the layer's own are
        // read from source. Otherwise a copy is taken, as working frees its buffer on return.
        working.pixels = separateReference ? readBack(*canvas, *source) : copyOf(*mSourcePixelsBeforeFill);
    }

    // 12.
    if (!separateReference && gapClosing && !mask.empty())
        FillUtils::detectGaps(working.pixels, mask.pixels, seed, mState.threshold, mState.maxGapSize);

    // 13, 14.
    OwnedPixels output(PixelPointer<BGRAPixel>(canvasSize.x, canvasSize.y, BGRAPixel{}));
    const PixelPointer<BGRAPixel>& sampled = separateReference ? reference.pixels : working.pixels;
    // Rows lie one after another: on a canvas 1000 wide, seed (12, 3) is index 3012. The seed
    // check above keeps this inside the buffer.
    const BGRAPixel referencePixel = sampled.ptr[seed.y * canvasSize.x + seed.x];
    BGRAPixel fillColor = opaqueFill;
    // When erasing where the clicked pixel already has the fill colour, another colour is used as
    // the marker so the two differ.
    if (mState.blendMode == FillToolState::BlendMode::erase && referencePixel == fillColor)
        fillColor = fillColor.createDifferentColor();

    // 15.
    const IntRect filled = FillUtils::scanlineFill(output.pixels, seed, fillColor, mState.threshold,
                                                   mask.empty() ? std::nullopt : std::optional(mask.pixels), sampled);
    // A preview goes on even with an empty region, because the temporary texture may still show
    // the fill of the previous threshold.
    if (commit && !fillHasArea(filled)) return;  // nothing changes: no undo step
    // Antialiased, the fill also goes behind the soft edge of the line that stopped it.
    IntRect fringe = IntRect::zero;
    // Writes into output, so it must come before the upload below.
    if (mState.antialias && mState.blurRadius < 1 && fillHasArea(filled))
        fringe = FillUtils::markLineFringe(output.pixels, sampled, filled, LINE_FRINGE_DEPTH);
    const std::shared_ptr<Texture> coverage = held.make(canvasSize, TexturePixelFormat::bgra8);
    Texture::write(std::as_bytes(std::span(output.pixels.ptr, size_t(canvasSize.x * canvasSize.y))), *coverage,
                   std::nullopt, 0);

    // 16.
    IntRect fillRegion = filled;
    // How far the composite can reach past the found region. Expansion 3 with antialiasing and no
    // blur gives 4, so a region at (10, 10) of 20 by 20 becomes (6, 6) of 28 by 28. Expansion 3
    // with blur 5 gives 8, as the extra pixel is only for unblurred edges. The result is cut to
    // the canvas.
    const int64_t grow = mState.expandRadius + mState.blurRadius + (mState.antialias && mState.blurRadius < 1 ? 1 : 0);
    if (fillHasArea(filled) && grow >= 1)
        fillRegion = IntRect(filled.origin.x - grow, filled.origin.y - grow, filled.size.x + 2 * grow,
                             filled.size.y + 2 * grow)
                         .intersect(canvasRect);
    // The fringe can lie outside the grown region, and pixels outside fillRegion would be missing
    // from the undo copy.
    if (fillHasArea(fringe)) fillRegion = fillRegion.unionWith(fringe);
    const IntRect oldArea = texture ? texture->contentArea : IntRect::zero;
    // The new texture must hold old content and fill together: (0, 0) of 50 by 50 and a fill at
    // (40, 40) of 30 by 30 need (0, 0) of 70 by 70.
    const IntRect newLayerContentArea = texture ? fillRegion.unionWith(oldArea) : fillRegion;

    // 17.
    const RGBAColor referenceColor = referencePixel.unpremultiplied().toRGBAColor();
    // Preview and commit share these settings, so what is previewed is what is committed. Only the
    // target area differs: the whole canvas or the new content area.
    const auto compositeNode = [&](const IntRect& targetArea) {
        FillToolCompositeNode node(coverage->handle(), fillRegion, targetArea, primary, referenceColor);
        // Off with a separate reference, where the clicked colour is not taken from the layer's
        // own pixels.
        node.smartRecolor = !separateReference && mState.smartRecolor;
        // From the 0 to 255 scale to 0 to 1: 51 becomes 0.2.
        node.threshold = float(mState.threshold) / 255.0f;
        node.blendMode = mState.blendMode;
        node.expandRadius = mState.expandRadius;
        node.blurRadius = mState.blurRadius;
        node.antialias = mState.antialias;
        node.alphaLock = layer->isAlphaLocked(&clip);
        return node;
    };
    RenderQueue& queue = canvas->renderQueue();

    // 19. The preview.
    if (!commit && mTempFillTextureForDynamicThreshold) {
        // Redraws the unfilled source and then the fill, so nothing of the last preview remains.
        // The layer's real texture stays untouched and no record is appended.
        drawInto(queue, *mTempFillTextureForDynamicThreshold, [&] {
            queue.push(CompositeBlitNode(source->handle(), canvasRect));
            queue.push(compositeNode(canvasRect));
        });
        canvas->flush();
        canvas->setNeedsRender(std::nullopt, true, true);
        return;
    }

    // 18. The commit: the layer's own texture, the old pixels of the region for undo, the result.
    if (texture && pemlark::copyOnWriteIfShared(ed, std::make_shared<CopyOnWriteAction>(layer->id()), true)) canvas->flush();
    // Stays empty for a layer that had no pixels, and undo then has none to bring back.
    std::optional<TextureHandle> undoContent;
    if (texture && fillHasArea(fillRegion)) {
        const std::shared_ptr<Texture> saved = held.make(fillRegion.size, format);
        drawInto(queue, saved->handle(), [&] {
            // Drawn with a negative offset: for a region at (40, 30) the source starts at (-40,
            // -30), so its pixel (40, 30) lands on (0, 0) of the saved texture.
            queue.push(CompositeBlitNode(source->handle(), IntRect(Int2{0, 0} - fillRegion.origin, canvasSize)));
        });
        undoContent = saved->handle();
    }
    std::shared_ptr<Texture> result;
    IntRect resultArea = newLayerContentArea;
    if (fillHasArea(newLayerContentArea)) {
        // Goes into a new texture, since source may be the layer's own and a draw cannot read from
        // the texture it writes to.
        result = held.make(newLayerContentArea.size, format);
        drawInto(queue, result->handle(), [&] {
            queue.push(CompositeBlitNode(source->handle(), IntRect(Int2{0, 0} - newLayerContentArea.origin, canvasSize)));
            queue.push(compositeNode(newLayerContentArea));
        });
    }
    // The saved pixels and the result must be drawn before the bounds are read and the old texture
    // is given up.
    canvas->flush();
    // Erasing can leave empty borders or nothing at all, so the content area is measured again.
    // The other modes keep the area as computed.
    if (result && mState.blendMode == FillToolState::BlendMode::erase) {
        const IntRect bounds = Texture::calculateContentBounds(*result, std::nullopt);
        if (!fillHasArea(bounds)) {
            // Everything was erased: the layer ends up without a texture and with an empty area.
            result.reset();
            resultArea = IntRect::zero;
        } else if (bounds != IntRect(Int2{0, 0}, newLayerContentArea.size)) {
            const std::shared_ptr<Texture> cropped = held.make(bounds.size, format);
            drawInto(queue, cropped->handle(), [&] {
                queue.push(CompositeBlitNode(result->handle(), IntRect(Int2{0, 0} - bounds.origin, newLayerContentArea.size)));
            });
            canvas->flush();
            result = cropped;
            // The bounds are relative to the result: an area at (40, 30) with bounds at (10, 0) of
            // 150 by 100 gives (50, 30) of 150 by 100.
            resultArea = IntRect(newLayerContentArea.origin + bounds.origin, bounds.size);
        }
    }

    // The layer gives up its old texture first and gets the new one only if pixels remain.
    resources.removeSharedOwner(layer->owner());
    if (result) {
        // Made as a scratch texture, it now belongs to the layer and must last beyond the capture
        // that held releases on return.
        result->setReleasePolicy(ResourceReleasePolicy::cache);
        resources.addSharedOwner(SharedTexture{result->handle(), resultArea}, std::nullopt, layer->owner());
    }
    // Without a history there is no record to take over the saved pixels, so held releases them
    // with the rest.
    if (history) {
        // Holds the region that changed with its old pixels, and the content areas before and
        // after.
        auto record = std::make_shared<PixelLayerTextureEditAction>("action.layer_fill", *layer, fillRegion, oldArea,
                                                                    resultArea, undoContent, fillRegion);
        if (undoContent) held.handOver(*undoContent);  // the record's capture from now on
        history->appendAction(record);
    }
    // Comes after the texture swap, as does the pivot adjustment below, so both see the new pixels
    // and area.
    layer->didModifySurface(Date::now(), &clip);
    (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer->id(), std::nullopt}, true);
    ed.setNeedsRefresh(RefreshFlags::modifyAnimation);
    canvas->setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
