// The symbol layer drawn and measured: its clip's frame straight into the parent's queue, inside
// one composite group, or through the clip's camera into a texture of the camera's resolution.
#include "engine/model/layers/symbol/SymbolLayer.hpp"

#include "engine/foundation/PointPreimage.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Private.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TSSAContext.hpp"
#include "engine/render/TargetNodes.hpp"

#include <cmath>

namespace pemlark {
namespace {

using SymbolRD = SymbolLayer::RenderData;

// A copy of the layer's render data with its parent-to-world, read by entryOf in one callback so
// that both belong to the same state and stay usable after the callback has returned.
struct SymbolEntry {
    SymbolRD data;
    std::optional<AffineTransform> parentToWorld;
};

SymbolEntry entryOf(const SymbolLayer& layer, RenderDataSet& set) {
    return set.withAllRenderData<SymbolRD>(layer.id(), [](AllRenderData<SymbolRD>& all) {
        return SymbolEntry{all.renderData, all.transforms.parentToWorld};
    });
}

// Layer to world as drawn: parent-to-world · the skinned transform when set, else the transform.
AffineTransform symbolToWorld(const SymbolEntry& e) {
    const Transform& t = e.data.skinnedTransform ? *e.data.skinnedTransform : e.data.transform;
    return e.parentToWorld * t.getAffineTransform();
}

// The frame of the local bounds: parent-to-world · the transform. The local bounds carry the
// skinning already (seen from the unskinned transform), so the skinned transform is not applied
// to them a second time.
AffineTransform boundsToWorld(const SymbolEntry& e) { return e.parentToWorld * e.data.transform.getAffineTransform(); }

// The clip's camera layer, when its data names one the clip holds.
std::shared_ptr<CameraLayer> cameraOf(const AnimationClip& clip) {
    if (!clip.data.cameraLayer) return nullptr;
    // The cast gives null when the id names a layer of another kind, and the clip then counts as
    // having no camera.
    return std::dynamic_pointer_cast<CameraLayer>(clip.layers[*clip.data.cameraLayer]);
}

std::shared_ptr<const Geometry<CompositeVertex>> unitQuad() {
    // The quad belongs to the geometry library, so the deleter does nothing; a default one would
    // delete an object the pointer does not own.
    return {&GeometryLib::quad(), [](const Geometry<CompositeVertex>*) {}};
}

// The frame drawn: the clip frame a modifier set, else the free-play frame at the parent's
// fractional render time, looped as the render data says.
double renderFrame(const SymbolRD& d, const AnimationRenderContext& parent, AnimationClip& embedded, double parentFps) {
    if (d.frameWasOverwrittenByModifier) return d.clipFrame;
    // The parent's fraction carries over: at local frame 10 with the parent at 10.5, t is 10.5. A
    // 12 fps clip at its own rate in a 24 fps parent, started at local frame 0 on clip frame 1,
    // then gives 1 + 10.5 · 0.5 = 6.25.
    const double t = double(d.localFrame) + (parent.frame - double(parent.currentFrame));
    const double s = double(d.startFrameLocalFrame);
    double g = double(d.startFrameValue);
    // Before the start the start value is held, as playhead does.
    if (t >= s) {
        double elapsed = t - s;
        if (d.useOwnFrameRate) elapsed *= double(embedded.data.fps) / parentFps;
        g += elapsed;
    }
    if (!d.loop.enabled) return g;
    const double a = d.loop.start && *d.loop.start > 1 ? double(*d.loop.start) : 1;
    // The loop can be enabled without an end, because playhead gives a length only when it reaches
    // its looping step; the clip is then measured here.
    const double e = d.loop.end ? double(*d.loop.end)
                                 : double(symbol_layer::loopLength(embedded, parent.services ? parent.services->resources : nullptr));
    // last is never below a, so w is at least 1 and the fmod by w is defined.
    const double last = std::max(a, e);
    const double u = g - a;
    const double w = last - a + 1;
    if (d.loop.mode == LoopMode::normal) return std::fmod(u, w) + a;
    // Back and forth, one pass takes w - 1 steps and the end frames are not doubled: over 1 to 8,
    // g = 9 gives u = 8, r = 1 and pass 1, which is odd, so the frame is 8 - 1 = 7. A range of one
    // frame has no steps and would divide by zero.
    if (w <= 1) return a;
    const double r = std::fmod(u, w - 1);
    return symbol_layer::isOdd(std::trunc(u / (w - 1))) ? last - r : r + a;
}

TextureFilteringMode filteringFor(const LayerRenderContext& context, const AffineTransform& toWorld) {
    if (context.preferNearestNeighborSampling) return TextureFilteringMode::nearest;
    // The length of one layer unit along x in view space; the scale along y plays no part. The
    // 1.001 keeps rounding in an unscaled matrix from choosing another filter, and above 2 the
    // nearest filter keeps enlarged pixels sharp.
    const float z = length((context.viewMat * toWorld).transformVector({1, 0}));
    if (z <= 1.001f) return TextureFilteringMode::linearMinNearestMag;
    if (z <= 2) return TextureFilteringMode::linear;
    return TextureFilteringMode::nearest;
}

}  // namespace

// Finds the clip and its render data set, builds a nested context for them and lets the clip
// render itself. Opacity and blend mode go to a composite node, so they act on the finished
// picture and not on each layer of the clip. The early returns all come before the first change to
// the queue, so a symbol that cannot be drawn leaves it as it was.
void SymbolLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                         RenderQueue& queue) const {
    if (!context.ignoreVisibilityState && !visible) return;
    AnimationRenderContext* parent = context.animationRenderContext;
    if (!parent || context.symbolToExclude == id() || !context.renderData) return;
    RenderDataSet& set = *context.renderData;
    const SymbolEntry entry = entryOf(*this, set);
    const SymbolRD& d = entry.data;
    const float o = overrides && overrides->opacity ? *overrides->opacity : d.opacity;
    const BlendMode b = overrides && overrides->blendMode ? *overrides->blendMode : blendMode;

    // The handle is set by the update, so a layer not yet updated in this set has no clip frame to
    // draw.
    if (!d.clipRenderDataHandle) return;
    if (context.projectResources &&
        context.projectResources->deletedResourceIds.update([&](const std::unordered_set<GUID>& ids) { return ids.contains(clip.id); }))
        return;
    // A clip already being rendered further out is not entered again; this ends the recursion when
    // a clip contains itself, directly or through other symbols.
    if (parent->parentClipIds.contains(clip.id)) return;
    const RenderDataServices* services = parent->services;
    if (!services || !services->animationClips || !services->renderDataSets) return;
    const std::shared_ptr<AnimationClip> embedded = services->animationClips->get(clip, context.projectId);
    if (!embedded) return;
    const std::shared_ptr<RenderDataSet> embeddedSet = set.getDependent(*d.clipRenderDataHandle, *services->renderDataSets);
    const std::shared_ptr<AnimationClip> parentClip = parent->clip.lock();
    // Without the parent clip the embedded clip's rate is used for both, which makes their ratio
    // 1.
    const double parentFps = parentClip ? double(parentClip->data.fps) : double(embedded->data.fps);
    const std::shared_ptr<CameraLayer> camera = cameraOf(*embedded);
    // A camera without a picture shows nothing.
    if (camera && (camera->resolution.width <= 0 || camera->resolution.height <= 0)) return;

    // The embedded clip's render context.
    const double g = renderFrame(d, *parent, *embedded, parentFps);
    // The ids are copied, not added to the parent's set, so another symbol beside this one can
    // still show the same clip; only symbols nested inside it are barred from doing so.
    std::unordered_set<GUID> parentClipIds = parent->parentClipIds;
    parentClipIds.insert(embedded->id());
    AnimationRenderContext nested(g, parent->audioFrameCount, parent->renderMode, std::move(parentClipIds), embedded,
                                  services->audioOutputSettings.samplingRate);
    nested.timeScale = d.clipTimescale;
    nested.onionSkin = parent->onionSkin;
    nested.renderVisualizationOverlays = false;
    nested.inSymbol = true;
    nested.symbolPath = parent->symbolPath;
    nested.symbolPath.push_back(id());
    // Local frame 0 of this symbol is enough to make this true; at another frame the parent's
    // answer is passed down.
    nested.localFrameOfAnyParentDrawingIsZero = d.localFrame != 0 ? parent->localFrameOfAnyParentDrawingIsZero : true;
    nested.services = services;

    const std::shared_ptr<LayerResolver> resolver = embedded->getLayerResolver();
    // The copy keeps the caller's settings and replaces what belongs to the embedded clip. It
    // holds the set, the resolver and the nested context as raw pointers to things this call's
    // locals keep alive, so it must not outlive the call.
    LayerRenderContext inner = context;
    inner.renderData = embeddedSet.get();
    inner.layerResolver = resolver.get();
    inner.animationRenderContext = &nested;
    // A symbol drawn whatever its own eye shows its clip as that clip is shown: hidden layers of
    // the clip stay hidden.
    inner.ignoreVisibilityState = false;

    // The buffer is taken out of the queue while a muted symbol renders, which silences everything
    // nested in it, and put back at the end. A return added between the two would leave the rest
    // of the parent without sound.
    std::shared_ptr<AudioBuffer> audio = queue.audioBuffer;
    if (muted) queue.audioBuffer = nullptr;
    const AffineTransform toWorld = symbolToWorld(entry);
    std::optional<RGBColor> tint;
    // One colour is drawn for the whole symbol, and both branches below hand it to their composite
    // node.
    if (context.selectionRenderContext) tint = context.selectionRenderContext->nextColor(id());

    if (camera) {
        const auto w = static_cast<float>(camera->resolution.width);
        const auto h = static_cast<float>(camera->resolution.height);
        const Transform cameraTransform = camera->getCurrentTransform(*embeddedSet);
        const AffineTransform view = cameraTransform.getAffineTransform().inverted();
        std::optional<AffineTransform> jitter;
        if (context.aaContext) jitter = context.aaContext->aaOffset();
        // The offset is applied after the camera's view, so it is measured in pixels of the
        // picture and does not grow or turn with the camera.
        inner.viewMat = jitter * view;
        // Maps the picture's pixels to clip space with y turned over: at a width of 1920, x = 0
        // gives -1, 960 gives 0 and 1920 gives 1, while y runs from 1 at the top to -1 at h.
        inner.projMat = AffineTransform{2 / w, 0, 0, -2 / h, -1, 1};
        inner.viewProjection = inner.projMat * inner.viewMat;

        const Int2 size{camera->resolution.width, camera->resolution.height};
        auto texture = std::make_shared<SizedFutureTextureHandle>(size, context.pixelFormat);
        // The current target is fetched before the segment replaces it, and set again afterwards
        // with load, so that what the parent has already drawn there is kept.
        auto previous = std::make_shared<FutureRenderTarget>();
        queue.push(GetRenderTargetNode(previous));
        BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(texture, gpu::LoadAction::clear), size,
                                      context.pixelFormat, texture);
        begin.futureTargetNeedsInitialization = true;
        queue.push(std::move(begin));
        queue.push(ClearNode());
        embedded->render(queue, inner);
        queue.push(EndDisplaySegmentNode());
        queue.push(SetRenderTargetNode(previous, gpu::LoadAction::load));
        // Read from the right: the quad is stretched to the picture's size in layer units, placed
        // in the world with the symbol, then projected with the caller's matrices, not with the
        // camera's.
        CompositeNode composite(unitQuad(), context.viewProjection * toWorld * AffineTransform{w, 0, 0, h, 0, 0},
                                AnyTextureHandle(texture));
        composite.blendMode = b;
        composite.opacity = o;
        composite.textureFiltering = filteringFor(context, toWorld);
        composite.tint = tint;
        composite.selectionIdRendering = context.selectionRenderContext != nullptr;
        queue.push(std::move(composite));
        // The release must follow the composite, which still reads the texture.
        queue.push(ReleaseTempTargetNode(texture));
    } else {
        inner.viewMat = context.viewMat * toWorld;
        inner.viewProjection = context.projMat * inner.viewMat;
        // A group is needed only when something acts on the picture as a whole. At opacity 0.5,
        // layers faded one by one would show through each other where they overlap; the group
        // fades them once, together. Otherwise the clip's nodes go straight into the parent's
        // queue and blend with what lies below.
        if (o != 1 || b != BlendMode::passthrough || context.selectionRenderContext) {
            RenderQueue groupQueue;
            // The group's queue shares the audio buffer, so the clip's sound still reaches the
            // parent's mix, or stays silent when muted.
            groupQueue.audioBuffer = queue.audioBuffer;
            embedded->render(groupQueue, inner);
            CompositeGroupNode group(std::move(groupQueue.nodes));
            group.opacity = o;
            group.blendMode = b;
            group.tint = tint;
            group.selectionIdRendering = context.selectionRenderContext != nullptr;
            queue.push(std::move(group));
        } else {
            embedded->render(queue, inner);
        }
    }
    queue.audioBuffer = std::move(audio);
}

// The rectangle of what the clip shows, in the space the symbol is drawn in (that of
// `symbolToWorld`): the camera's picture, or the clip's bounds at the frame it shows.
Rect SymbolLayer::calculateDrawnBounds(BoundsQueryContext& context, const RenderData& d) const {
    // The same guard against a clip that contains itself as in render; such a symbol measures as
    // empty.
    if (context.parentClipIds.contains(clip.id)) return Rect::zero;
    const RenderDataServices* services = context.services;
    if (!services || !services->animationClips) return Rect::zero;
    const std::shared_ptr<AnimationClip> embedded = services->animationClips->get(clip, context.projectId);
    if (!embedded) return Rect::zero;
    // With a camera the picture's edges are the bounds, whatever the clip's layers cover.
    if (const std::shared_ptr<CameraLayer> camera = cameraOf(*embedded)) return camera->rect();
    // A copy, so that the caller's context keeps its own clip and its own list of enclosing clips.
    BoundsQueryContext query = context;
    query.clip = embedded.get();
    query.useVisualBounds = true;
    query.parentClipIds.insert(embedded->id());
    return embedded->calculateBounds(symbol_layer::frameToInt(d.clipFrame), query, *services);
}

Rect SymbolLayer::calculateBounds(BoundsQueryContext& context) const {
    const SymbolRD d = context.renderData->withRenderData<SymbolRD>(id(), [](SymbolRD& e) { return e; });
    Rect bounds = calculateDrawnBounds(context, d);
    // World bounds are later made with the plain transform, so the bones' share is put in here as
    // inverse transform · skinned transform. With a shift of 10 and a skinned shift of 14, the box
    // moves by 4 here and by the remaining 10 in boundsToWorld.
    if (d.skinnedTransform)
        bounds = bounds.aabbAfterTransform(d.transform.getAffineTransform().inverted() *
                                           d.skinnedTransform->getAffineTransform());
    return bounds;
}

std::optional<Rect> SymbolLayer::calculateBoundsInWorldSpace(BoundsQueryContext& context,
                                                             const std::optional<AffineTransform>& concatenatedWith) const {
    const Rect local = calculateBounds(context);
    return local.aabbAfterTransform(concatenatedWith * boundsToWorld(entryOf(*this, *context.renderData)));
}

std::optional<SkinnedFrame> SymbolLayer::getSkinnedFrame(BoundsQueryContext& context) const {
    const SymbolRD d = context.renderData->withRenderData<SymbolRD>(id(), [](SymbolRD& e) { return e; });
    const AffineTransform own = d.transform.getAffineTransform();
    // A transform with determinant 0, such as a scale of 0, has no inverse, so no frame can be
    // given for it.
    if (!d.skinnedTransform || own.a * own.d - own.b * own.c == 0) return std::nullopt;
    // The inverse stands on the right here, unlike in calculateBounds: this matrix acts in the
    // parent's space, after the plain transform, while the bounds are corrected in the layer's own
    // space. The rectangle is therefore the drawn one, without skinning.
    return SkinnedFrame{d.skinnedTransform->getAffineTransform() * own.inverted(), calculateDrawnBounds(context, d),
                        d.skinningAtPivot, d.skinnedByOwnBones};
}

// The point taken back through the matrix the symbol is drawn with (the skinned transform where
// bones move it) onto what its clip shows, not onto the box round its turned shape.
bool SymbolLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    const SymbolEntry e = entryOf(*this, *context.renderData);
    const std::optional<PointPreimage> p = PointPreimage::of(symbolToWorld(e), pointInWorldSpace);
    // The matrix already includes the skinning, so the test uses the drawn bounds; those of
    // calculateBounds would count the bones twice.
    return p && p->meets(calculateDrawnBounds(context, e.data));
}

}  // namespace pemlark
