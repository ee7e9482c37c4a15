/*
 * Records the drawing of one exported frame into a RenderQueue and hands such a queue to the
 * renderer. renderExportPreview and recordImageExport both find the clip at an absolute frame,
 * fill an ExportFrameRender and pass it to renderExportFrame, which draws through a native-size
 * texture, in a single pass or in jittered steps. Recording only appends nodes, so their order in
 * the queue is the order of drawing, and a texture is released by a node placed after its last
 * use. exportToTextureOnCurrentThread runs the whole path: capture a texture, record, execute,
 * wait.
 */
#include "engine/io/export/ExportFrameRendering.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/EffectTexturesOfFrame.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"

#include <algorithm>
#include <span>

namespace pemlark {

// Whoever captures must see to the release: the preview and the nearest path queue a release node,
// while exportToTextureOnCurrentThread releases the texture itself or passes it on to its caller.
std::shared_ptr<Texture> captureExportTexture(ResourceManager& resources, Resolution size) {
    return thumbnailrender::captureRenderTexture(resources, Int2(int32_t(size.width), int32_t(size.height)));
}

// Gives the supersampling level and whether the cheaper screen-space pass may run. The names do
// not line up: quality medium is Level::low, and quality low means no supersampling but a
// screen-space pass. Resampling other than standard switches supersampling off at every quality,
// so best with nearest gives none and no pass, while low still allows the pass.
ExportAntialiasing exportAntialiasing(ExportResamplingBehaviour resampling, ExportAntialiasingQuality quality) {
    using Level = TSSAContext::AAQuality;
    if (resampling != ExportResamplingBehaviour::standard)
        return {Level::none, quality == ExportAntialiasingQuality::low};
    switch (quality) {
    case ExportAntialiasingQuality::best: return {Level::ultra, false};
    case ExportAntialiasingQuality::high: return {Level::high, false};
    case ExportAntialiasingQuality::medium: return {Level::low, false};
    case ExportAntialiasingQuality::low: return {Level::none, true};
    case ExportAntialiasingQuality::none: return {Level::none, false};
    }
    // Reached only by a value outside the enumeration, which is treated as none.
    return {Level::none, false};
}

namespace {

// Null means the clip has no camera; callers then fall back to the clip's own resolution and an
// unmoved view.
const CameraLayer* cameraOf(const AnimationClip& clip) {
    if (!clip.data.cameraLayer) return nullptr;
    return layerAs<CameraLayer>(clip.layers[*clip.data.cameraLayer].get());
}

// A future target already bound to the texture.
std::shared_ptr<FutureRenderTarget> boundTarget(const TextureHandle& texture, gpu::LoadAction load) {
    auto handle = std::make_shared<UnsizedFutureTextureHandle>();
    handle->initialize(texture);
    return std::make_shared<FutureRenderTarget>(std::move(handle), load);
}

// Everything one render of the frame's content needs; the steps of the supersampling loop share
// it, and its flag collects whether any of them asked for screen-space anti-aliasing.
struct ContentRender {
    // These three are references, so the objects must outlive every call; renderExportFrame keeps
    // all of them, and this struct, on its own stack.
    const ExportFrameRender& render;
    RenderDataSet& set;
    const RenderDataServices& services;
    AffineTransform view, projection;
    bool nearest = false;
    // Held by pointer so that the const call operator and the layer contexts write to the same
    // flag. It is complete only once the content has been recorded.
    std::shared_ptr<Shared<bool>> needsScreenSpaceAA = std::make_shared<Shared<bool>>(false);
    // The steps' shared layers with effects; released after the last step.
    std::shared_ptr<EffectTexturesOfFrame> effectTextures = std::make_shared<EffectTexturesOfFrame>();

    // The background, then the content, into the current target.
    void operator()(RenderQueue& queue, const TSSAContext::RenderIterationData* pass) const {
        queue.push(ClearColorNode(render.background));
        AnimationRenderContext animation(double(render.frame), render.audioFrameCount, RenderMode::export_,
                                         {render.clip->id()}, render.clip, services.audioOutputSettings.samplingRate);
        animation.services = &services;
        LayerRenderContext context = thumbnailrender::passContext(view, projection, *render.clip, set, render.projectId,
                                                                  services, animation, pass);
        context.needsScreenSpaceAA = needsScreenSpaceAA;
        context.preferNearestNeighborSampling = nearest;
        // Without a pass there is one draw and nothing to share between steps, so the context gets
        // no shared effect textures.
        if (pass) {
            effectTextures->beginStep();
            context.effectTexturesOfFrame = effectTextures.get();
        }
        const AnimationClip& clip = *render.clip;
        // A drawing wins over a single layer when both are set. An id the clip does not hold draws
        // nothing and leaves the plain background.
        if (render.onlyRenderDrawing) {
            if (const std::shared_ptr<AnimationDrawing> drawing = clip.drawings[*render.onlyRenderDrawing])
                LayerRenderUtils::renderMasked(drawing->layers, context, nullptr, queue);
        } else if (render.onlyRenderLayerWithoutOpacityAndBlendMode) {
            if (const std::shared_ptr<BaseLayer> layer = clip.layers[*render.onlyRenderLayerWithoutOpacityAndBlendMode]) {
                // The layer alone is its picture whatever its own eye, as its thumbnail is: a
                // hidden layer's record keeps its content beside its flag. What it holds keeps
                // its own visibility.
                context.ignoreVisibilityState = true;
                // Stands in for the layer's own values: a layer at 40% opacity in another blend
                // mode is drawn at full opacity in normal mode.
                const LayerRenderOverrideContext plain{1.0f, BlendMode::normal};
                LayerRenderUtils::renderLayerAndEffects(*layer, context, &plain, queue);
            }
        } else {
            clip.render(queue, context);
        }
        // Only the first render of the frame mixes its sound.
        queue.audioBuffer = nullptr;
    }
};

// Draws the frame at its native size into a temporary texture and then stretches that finished
// picture over the target. A 480x270 clip exported at 1920x1080 is rendered at 480x270 and
// enlarged four times.
bool renderNearest(const ExportFrameRender& render, Resolution native, RenderQueue& queue) {
    ResourceManager& resources = *render.engine->resourceManager();
    const std::shared_ptr<Texture> temp = captureExportTexture(resources, native);
    // Picks up the export target set by the node before it, so that drawing can return there once
    // the temporary texture is finished.
    auto remembered = std::make_shared<FutureRenderTarget>();
    // The target is cleared first: the blit below composites over it.
    queue.push({SetRenderTargetNode(boundTarget(render.target->handle(), gpu::LoadAction::clear), gpu::LoadAction::clear),
                GetRenderTargetNode(remembered),
                SetRenderTargetNode(boundTarget(temp->handle(), gpu::LoadAction::clear), gpu::LoadAction::clear),
                ClearNode()});
    ExportFrameRender inner = render;
    inner.target = temp;
    inner.resolution = native;
    // Together with the native size this ends the recursion: renderExportFrame takes the nearest
    // path only for nearest resampling at a size that differs from the native one.
    inner.resampling = ExportResamplingBehaviour::standard;
    inner.preferNearestNeighbour = true;
    const bool asked = renderExportFrame(inner, queue);
    // Loads instead of clearing, then blits; the release comes last because the blit still reads
    // the temporary texture.
    queue.push({SetRenderTargetNode(remembered, gpu::LoadAction::load),
                CompositeBlitNode(AnyTextureHandle(temp->handle()),
                                  IntRect{0, 0, int32_t(render.resolution.width), int32_t(render.resolution.height)}),
                ReleaseResourceNode(std::make_shared<TextureHandle>(temp->handle()))});
    return asked;
}

}  // namespace

// With a camera the picture is what the camera frames, so its resolution counts and not that of
// the clip.
Resolution nativeResolution(const AnimationClip& clip) {
    if (const CameraLayer* camera = cameraOf(clip)) return camera->resolution;
    return clip.resolution;
}

// Records one frame into render.target and returns whether its content asked for screen-space
// anti-aliasing, which can be true even when the quality allowed no such pass. The queue's audio
// buffer is the same after the call as before it.
bool renderExportFrame(const ExportFrameRender& render, RenderQueue& queue) {
    const AnimationClip& clip = *render.clip;
    const Resolution native = nativeResolution(clip);
    // At equal sizes there is nothing to stretch: the frame is drawn directly, and nearest
    // sampling is still switched on below.
    if (render.resampling == ExportResamplingBehaviour::nearest &&
        (render.resolution.width != native.width || render.resolution.height != native.height))
        return renderNearest(render, native, queue);

    const RenderDataServices services = editorRenderDataServices(*render.engine, render.projectResources);
    const std::shared_ptr<RenderDataSet> set = render.engine->renderDataSets()->get(
        RenderDataSetHandle{clip.id(), render.frame, false, std::nullopt, render.effects});
    // Has to run before the camera's transform is read from the set and before the content is
    // recorded from it.
    set->updateIfNecessary(services, render.projectId, {}, std::nullopt);

    AffineTransform view = AffineTransform::identity;
    if (const CameraLayer* camera = cameraOf(clip)) view = camera->getLocalToWorld(*set).inverted();
    // A native side of 0 or less gives 1 instead of a division by zero.
    const auto ratio = [](int64_t exported, int64_t shown) { return shown > 0 ? float(exported) / float(shown) : 1.0f; };
    // Each axis is scaled on its own, so the picture fills the export size even when the
    // proportions differ: 1920x1080 exported at 960x1080 gets 0.5 across and 1 down.
    view = AffineTransform{ratio(render.resolution.width, native.width), 0, 0,
                           ratio(render.resolution.height, native.height), 0, 0} *
           view;
    if (render.aaOffset) view = *render.aaOffset * view;
    // Kept at 1 or more because the projection divides by both.
    const float w = float(std::max<int64_t>(render.resolution.width, 1));
    const float h = float(std::max<int64_t>(render.resolution.height, 1));

    // The projection takes export pixels to clip space with y turned over. At 1920x1080, x = 0,
    // 960 and 1920 become -1, 0 and 1, while y = 0 becomes 1 and y = 1080 becomes -1.
    ContentRender content{render, *set, services, view, AffineTransform{2 / w, 0, 0, -2 / h, -1, 1}};
    content.nearest = render.preferNearestNeighbour || render.resampling != ExportResamplingBehaviour::standard;

    // Remembered because the first content render empties queue.audioBuffer; it is put back at the
    // end.
    const std::shared_ptr<AudioBuffer> audio = queue.audioBuffer;
    if (audio) audio->setStartTime(clip.audioFrame(double(render.frame), services.audioOutputSettings.samplingRate));

    const ExportAntialiasing aa = exportAntialiasing(render.resampling, render.aaQuality);
    if (aa.level == TSSAContext::AAQuality::none) {
        queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(render.target, gpu::LoadAction::clear)));
        // Whether the filter pass is needed is known only after the content has been recorded, so
        // its place is marked now. If the queue holds 5 nodes here, the temporary target's begin
        // node is later inserted at index 5 and the content moves up to start at 6.
        const size_t first = queue.nodes.size();
        content(queue, nullptr);
        if (aa.screenSpacePassAllowed && content.needsScreenSpaceAA->value()) {
            // The picture goes through a temporary target, filtered into the target.
            const TextureDescriptor& d = render.target->descriptor();
            auto temp = std::make_shared<SizedFutureTextureHandle>(d.size, d.pixelFormat);
            // The old pixels need not be loaded, since the content begins by clearing to the
            // background colour.
            BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(temp, gpu::LoadAction::dontCare), d.size,
                                          d.pixelFormat, temp);
            begin.futureTargetNeedsInitialization = true;
            queue.nodes.insert(queue.nodes.begin() + std::ptrdiff_t(first), AnyRenderNode(std::move(begin)));
            // Closes the inserted segment, goes back to the real target, filters the temporary
            // picture into it and then gives the temporary texture back. The outer segment stays
            // open for the nodes below.
            queue.push({EndDisplaySegmentNode(),
                        SetRenderTargetNode(boundTarget(render.target->handle(), gpu::LoadAction::clear),
                                            gpu::LoadAction::clear),
                        FXAABlitNode(AnyTextureHandle(temp)), ReleaseTempTargetNode(temp)});
        }
        // Comes after the filter, which has to mix premultiplied colours; otherwise the colour of
        // transparent pixels would bleed into the edges.
        if (!render.keepPremultiplied) queue.push(UnpremultiplyNode());
        queue.push(EndDisplaySegmentNode());
    } else {
        // A frame that every jitter draws the same is drawn once: the mean of its steps is that.
        // The other steps draw only where a jitter can change the first one's pixels.
        const Int2 size = render.target->descriptor().size;
        TSSAContext::renderWithAAWithin(aa.level, render.target, queue, [&](const TSSAContext::RenderIterationData& pass) {
            queue.push(pass.beginDisplaySegmentNode);
            // Marks where this step's own nodes begin, so that the comparison below leaves out
            // whatever the queue held before.
            const size_t first = queue.nodes.size();
            content(queue, &pass);
            const std::optional<IntRect> area =
                areaWhereJitteredStepsDiffer(std::span(queue.nodes).subspan(first), size);
            queue.push(EndDisplaySegmentNode());
            // Three outcomes: an empty area ends the loop after this step, a real rectangle limits
            // the later steps to it, and no value lets them run without a limit.
            if (area && (area->width() <= 0 || area->height() <= 0)) return TSSAContext::LaterSteps{false, std::nullopt};
            return TSSAContext::LaterSteps{true, area};
        });
        content.effectTextures->release(queue);
        if (!render.keepPremultiplied) {
            // Runs once on the averaged picture, in a segment of its own because each step has
            // closed its own. It loads the target, as a clear would wipe the result.
            queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(render.target, gpu::LoadAction::load)));
            queue.push(UnpremultiplyNode());
            queue.push(EndDisplaySegmentNode());
        }
    }
    // Gives the caller its buffer back, so that the queue is not left without sound by this frame.
    queue.audioBuffer = audio;
    return content.needsScreenSpaceAA->value();
}

// Draws the frame into a texture of the export's resolution and composites that over the canvas,
// scaled to the canvas size. With no engine, project, canvas or clip at the frame it returns the
// default info before it has captured a texture or pushed a node, so the caller's open segment is
// untouched.
RenderedExportContentInfo renderExportPreview(const ExportPreviewContext& context,
                                              const ExportPreviewComposition& composition, RenderQueue& queue) {
    if (!context.engine || !context.project || !context.canvasRenderTarget) return {};
    const std::vector<std::shared_ptr<AnimationClip>> clips =
        clipsToExport(composition.range, *context.engine, *context.project, context.clips);
    const std::optional<ClipAtFrame> found = clipForAbsoluteFrame(composition.frame.value_or(context.frame), clips,
                                                                  frameRangesOf(composition.range, context.clips));
    if (!found) return {};
    const std::shared_ptr<Texture> texture =
        captureExportTexture(*context.engine->resourceManager(), composition.resolution);

    // Ends the segment the caller has open, because renderExportFrame begins its own. The canvas
    // segment begun again further down is left open in turn.
    queue.push(EndDisplaySegmentNode());
    ExportFrameRender render;
    render.clip = found->clip;
    // Must use the same absolute frame that chose the clip; localFrame turns it into a frame
    // counted within that clip.
    render.frame = found->localFrame(composition.frame.value_or(context.frame));
    render.resolution = composition.resolution;
    render.background = composition.background;
    render.resampling = composition.resampling;
    render.effects = composition.effects;
    render.target = texture;
    // The frame is drawn once, shifted by aaOffset when there is one, with no filter pass; the
    // returned info only reports whether the content asked for one.
    render.aaQuality = ExportAntialiasingQuality::none;
    render.aaOffset = context.aaOffset;
    render.engine = context.engine;
    render.projectResources = context.project->resources();
    render.projectId = context.project->id();
    // Taken off the queue so that the preview frame mixes no sound, and restored right after.
    const std::shared_ptr<AudioBuffer> audio = std::exchange(queue.audioBuffer, nullptr);
    const bool asked = renderExportFrame(render, queue);
    queue.audioBuffer = audio;

    const Texture& canvas = *context.canvasRenderTarget->texture;
    const Int2 size = canvas.size();
    // Loads the canvas so that what is already on it stays beneath the composited frame.
    queue.push({BeginDisplaySegmentNode(context.canvasRenderTarget),
                SetRenderTargetNode(canvas.handle(), gpu::LoadAction::load, std::nullopt),
                CompositeBlitNode(AnyTextureHandle(texture->handle()), IntRect{0, 0, size.x, size.y}),
                ReleaseResourceNode(std::make_shared<TextureHandle>(texture->handle()))});
    if (composition.unpremultiply) queue.push(UnpremultiplyNode());
    return {asked};
}

// The callback keeps its own copy of the continuation. The value is true whatever the completion
// info holds: it marks the end of the render and is no verdict on it.
dispatch::Continuation<bool> executeExportRender(Renderer& renderer, const RenderQueue& queue,
                                                 const std::shared_ptr<Texture>& target) {
    dispatch::Continuation<bool> done;
    renderer.render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear), RenderMode::export_, true,
                    [done](const Renderer::RenderCompletionInfo&) { done.resume(true); });
    return done;
}

// Returns false, with nothing recorded, when no clip lies at the frame; the target then still
// belongs to the caller.
bool recordImageExport(const ExportContext& context, const ImageExportSettings& settings,
                       const std::optional<GUID>& onlyRenderDrawing,
                       const std::optional<GUID>& onlyRenderLayerWithoutOpacityAndBlendMode,
                       const std::shared_ptr<Texture>& target, RenderQueue& queue, bool effects) {
    const std::vector<std::shared_ptr<AnimationClip>> clips =
        clipsToExport(settings.range, *context.engine, *context.project, context.clips);
    const std::optional<ClipAtFrame> found =
        clipForAbsoluteFrame(settings.frame, clips, frameRangesOf(settings.range, context.clips));
    if (!found) return false;
    ExportFrameRender render;
    render.clip = found->clip;
    render.frame = found->localFrame(settings.frame);
    render.onlyRenderDrawing = onlyRenderDrawing;
    render.onlyRenderLayerWithoutOpacityAndBlendMode = onlyRenderLayerWithoutOpacityAndBlendMode;
    render.effects = effects;
    render.resolution = settings.resolution;
    // A format without alpha gets white paper; otherwise the pixels nothing is drawn on stay
    // transparent.
    render.background = settings.supportsAlpha() ? RGBAColor::clear : RGBAColor::white;
    render.resampling = settings.resampling;
    render.target = target;
    render.aaQuality = settings.aaQuality;
    render.engine = context.engine;
    render.projectResources = context.project->resources();
    render.projectId = context.project->id();
    (void)renderExportFrame(render, queue);
    // Needs a segment of its own, as renderExportFrame has closed those it opened, and it loads
    // the target to keep the finished picture.
    if (settings.fileType == ExportImageFileType::tga) {
        queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(target, gpu::LoadAction::load)));
        queue.push(UnpremultiplyNode());
        queue.push(EndDisplaySegmentNode());
    }
    return true;
}

// Takes its arguments by value because it suspends, and references to the caller's objects might
// not last that long. The result is set to null first and filled at the very end, so null means
// that no clip was found or the render is still running. A texture placed there is the caller's to
// release.
dispatch::MainTask exportToTextureOnCurrentThread(ExportContext context, ImageExportSettings settings,
                                                  std::optional<GUID> onlyRenderDrawing,
                                                  std::optional<GUID> onlyRenderLayerWithoutOpacityAndBlendMode,
                                                  std::shared_ptr<std::shared_ptr<Texture>> out, bool effects) {
    *out = nullptr;
    co_await dispatch::yield();
    const std::shared_ptr<Texture> texture = captureExportTexture(*context.engine->resourceManager(), settings.resolution);
    RenderQueue queue;
    if (!recordImageExport(context, settings, onlyRenderDrawing, onlyRenderLayerWithoutOpacityAndBlendMode, texture,
                           queue, effects)) {
        // No render will use this texture and it is not handed out, so it is given back here.
        context.engine->resourceManager()->release(*texture);
        co_return;
    }
    // The queue lives in the coroutine's frame and so survives the wait; the texture is handed out
    // only after the render has ended.
    auto rendering = executeExportRender(*context.engine->renderer(), queue, texture);
    (void)co_await rendering;
    *out = texture;
}

}  // namespace pemlark
