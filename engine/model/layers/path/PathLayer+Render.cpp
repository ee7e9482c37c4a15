// The path layer per frame: evaluation into its render data with the geometry cache of the
// engine's render data sets, the GPU vector node that draws it, its bounds and its hit test.
#include "engine/model/layers/path/PathLayer.hpp"

#include "engine/foundation/PointPreimage.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/RenderQueue.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace pemlark {
namespace {

using PathGeometryEntry = RenderDataSetManager::PathLayerDataEntry;

// The frames over which a layer's shape changes: after `first`, and up to `last` unless the
// range is open-ended. Outside it the shape is that of the first or of the last frame.
struct PathShapeRange {
    // The limits start crossed over so that the first real frame replaces both: with keys at 10
    // and 20, first becomes 10 and last becomes 20.
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t last = std::numeric_limits<int64_t>::min();
    bool openEnded = false;
};

// Opacity and the transform channels leave the shape alone.
bool leavesShapeAlone(const KeyframeChannel& c) {
    // Index channels, such as a single control point, count as shape. So does every plain channel
    // not named below: a trim or stroke width moves the outline, and a colour channel widens the
    // range too.
    if (c.kind != KeyframeChannel::Kind::channel) return false;
    for (std::string_view name : {"op", "pos", "rot", "x", "y", "sX", "sY"})
        if (c.name == name) return true;
    return false;
}

PathShapeRange shapeRangeOf(const std::optional<KeyframeData>& keyframes) {
    PathShapeRange range;
    bool counted = false;
    if (keyframes)
        for (const auto& [channel, data] : keyframes->data) {
            if (data.count() == 0 || leavesShapeAlone(channel)) continue;
            counted = true;
            range.first = std::min(range.first, data.localFrames.front());
            if (range.openEnded) continue;
            // A loop curve on the last keyframe keeps the shape moving past it, so no frame counts
            // as after the range. The minimum above still has to run for the remaining channels.
            if (data.easingCurves.back().kind == EasingCurve::Kind::loop) range.openEnded = true;
            else range.last = std::max(range.last, data.localFrames.back());
        }
    // With no shape keyframes each frame falls at or before first, so update() treats the layer as
    // standing before its range and one cached entry serves all frames.
    if (!counted) {
        range.first = std::numeric_limits<int64_t>::max();
        range.openEnded = true;
    }
    return range;
}

// The layer's own value, rest, stands in when there are no keyframes, no such channel, an empty
// channel or no value at the frame.
template <class T>
T tweenedOr(const std::optional<KeyframeData>& keyframes, const char* name, int64_t frame, const T& rest) {
    if (!keyframes) return rest;
    const KeyframeChannelData* d = keyframes->get(KeyframeChannel::channel(name));
    if (!d || d->count() == 0) return rest;
    return KeyframeData::getTweenedKeyframe<T>(*d, frame).value_or(rest);
}

// The layer's path with its control point and corner radius channels at the frame, else its
// whole-path channel's value.
void evaluatePath(const Path& rest, const std::optional<KeyframeData>& keyframes, int64_t frame, Path& out) {
    out = rest;
    if (!keyframes) return;
    // Single points win over the whole path, but only when one was really placed: a channel for
    // subpath 1 of a path with one subpath is skipped and leaves this false.
    bool appliedControlPoint = false;
    for (const auto& [channel, data] : keyframes->data) {
        if (data.count() == 0 || channel.kind != KeyframeChannel::Kind::indexChannel2) continue;
        if (channel.name == "cp") {
            const std::optional<PathControlPoint> point = KeyframeData::getTweenedKeyframe<PathControlPoint>(data, frame);
            if (!point || channel.i < 0 || channel.j < 0 || size_t(channel.i) >= out.subpaths.size()) continue;
            auto& points = out.subpaths[size_t(channel.i)].controlPoints;
            if (size_t(channel.j) >= points.size()) continue;
            points[size_t(channel.j)] = *point;
            appliedControlPoint = true;
        } else if (channel.name == "cr") {
            // A radius at a missing point is kept: the index may name a point later.
            if (const std::optional<float> radius = KeyframeData::getTweenedKeyframe<float>(data, frame))
                out.cornerRadius[{channel.i, channel.j}] = *radius;
        }
    }
    if (appliedControlPoint) return;
    // This replaces out entirely, so radii written by the loop above give way to those held in the
    // whole-path value.
    if (const KeyframeChannelData* whole = keyframes->get(KeyframeChannel::channel("lcp")); whole && whole->count() > 0)
        if (std::optional<Path> p = KeyframeData::getTweenedKeyframe<Path>(*whole, frame)) out = std::move(*p);
}

AffineTransform localToWorldOf(const AllRenderData<PathLayer::RenderData>& all) {
    return all.transforms.parentToWorld * all.renderData.transform.getAffineTransform();
}

}  // namespace

// Refreshes the values that may change at each frame, then takes the geometry from the cache or
// evaluates it. The cache holds at most two shapes per layer: one for the frames up to the first
// shape keyframe, one for those after the last.
void PathLayer::update(LayerUpdateContext& context) {
    const int64_t f = context.localFrame;
    const PathShapeRange range = shapeRangeOf(keyframes);
    // With shape keys at 10 and 20, frames up to 10 are before the range, 11 to 20 are inside and
    // 21 on are after. Inside frames are evaluated on every update.
    const bool after = !range.openEnded && range.last < f;
    const bool inside = range.first < f && !after;
    const Transform evaluatedTransform = getTweened(transform, keyframes, f);
    RenderDataSetManager* sets = context.services ? context.services->renderDataSets : nullptr;

    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        // Set before the cache lookup because an entry holds geometry only: a cached shape still
        // needs this frame's opacity, blend mode and transform, which render() reads from here.
        d.blendMode = blendMode;
        d.opacity = tweenedOr(keyframes, "op", f, opacity);
        d.transform = evaluatedTransform;
        d.startTrim = tweenedOr(keyframes, "st", f, startTrim);
        d.endTrim = tweenedOr(keyframes, "et", f, endTrim);
        d.fill = tweenedOr(keyframes, "fc", f, fill);
        d.strokeColor = tweenedOr(keyframes, "sc", f, strokeColor);
        d.strokeWidth = tweenedOr(keyframes, "sw", f, strokeWidth);
        d.joinStyle = joinStyle;
        d.capStyle = capStyle;
        d.strokeAlignment = strokeAlignment;
        // Dropped on each update, or isPointInside() would test the box of an earlier deformed
        // path.
        d.skinnedBox.reset();

        // Outside the shape keyframes' range the cached shape of that side stands.
        RenderDataSetManager::PathLayerDataEntryPair* pair =
            !inside && sets ? sets->pathLayerDataEntries().find(id()) : nullptr;
        if (pair) {
            // A pair may hold just one side. An empty side falls through to the evaluation below,
            // which then fills it.
            const std::optional<PathGeometryEntry>& entry = f <= range.first ? pair->first : pair->last;
            if ((f <= range.first || after) && entry) {
                d.path = entry->path;
                d.vectorShape = entry->vectorShape;
                d.cornerRadiusInfo = entry->cornerRadiusInfo;
                d.gpuCacheHandle = entry->gpuCacheHandle;
                d.pathBeforeSkinningForSmartActions = d.path;
                return;
            }
        }

        evaluatePath(path, keyframes, f, d.path);
        // Smart bone actions measure their offsets from this, before any skinning.
        d.pathBeforeSkinningForSmartActions = d.path;
        if (d.path.subpaths.empty()) {
            d.updateVectorShape();  // no commands, no fill, no stroke; nothing cached
            return;
        }
        d.updateVectorShape();
        const std::shared_ptr<GPUVectorBufferManager> buffers =
            context.services ? context.services->gpuVectorBuffers.lock() : nullptr;
        // A new handle goes with each newly evaluated shape. Stored in the entry, it comes back
        // with the cached geometry, so later frames present the same handle for the same shape. It
        // is null when the buffer manager is gone.
        d.gpuCacheHandle = buffers ? buffers->makeBufferHandle() : nullptr;
        // A shape inside the range belongs to its own frame and must not stand for either side.
        if (inside || !sets) return;
        PathGeometryEntry entry{d.path, d.vectorShape, d.cornerRadiusInfo, d.gpuCacheHandle};
        if (!pair) {
            RenderDataSetManager::PathLayerDataEntryPair fresh;
            (after ? fresh.last : fresh.first) = std::move(entry);
            sets->pathLayerDataEntries().set(id(), std::move(fresh));
        } else {
            (after ? pair->last : pair->first) = std::move(entry);
        }
    });
}

void PathLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                       RenderQueue& queue) const {
    if (!context.ignoreVisibilityState && !visible) return;
    if (!context.renderData) return;
    context.renderData->withAllRenderData<RenderData>(id(), [&](AllRenderData<RenderData>& all) {
        const RenderData& d = all.renderData;
        if (!d.vectorShape || d.vectorShape->path.commands.empty()) return;
        GPUVectorNode node;
        node.shape = *d.vectorShape;
        node.opacity = overrides && overrides->opacity ? *overrides->opacity : d.opacity;
        node.blendMode = overrides && overrides->blendMode ? *overrides->blendMode : d.blendMode;
        node.mv = context.viewMat * localToWorldOf(all);
        // In a selection pass the tint is the colour handed out for this layer's id. Hidden and
        // empty layers have returned by now, so they use up no colour.
        if (context.selectionRenderContext) {
            node.tint = context.selectionRenderContext->nextColor(id());
            node.selectionIdRendering = true;
        }
        node.cacheHandle = d.gpuCacheHandle;
        queue.push(std::move(node));
        if (context.needsScreenSpaceAA) context.needsScreenSpaceAA->setValue(true);
    });
}

AffineTransform PathLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

std::optional<Rect> PathLayer::calculateBounds(const BoundsQueryContext& context, const Path& path,
                                               const std::optional<VectorShape>& vectorShape,
                                               StrokeAlignment strokeAlignment, float strokeWidth,
                                               const Fill& strokeColor) {
    std::optional<Rect> box;
    // Two measures: the box of the control points and handles, which holds the curves between them
    // but may be larger, or the precise box of the vector shape.
    if (context.usePathControlPolygonBounds) {
        constexpr float POINT_SIZE = 1.1920929e-7f;  // 2^-23
        for (const Path::Subpath& subpath : path.subpaths)
            for (const PathControlPoint& p : subpath.controlPoints) {
                if (!box) box = Rect{p.position, {POINT_SIZE, POINT_SIZE}};
                else box = box->expandToInclude(p.position);
                // Handles are offsets from their point: position (10, 0) with outControl (5, 5)
                // adds (15, 5).
                box = box->expandToInclude(p.position + p.inControl).expandToInclude(p.position + p.outControl);
            }
    } else if (vectorShape) {
        box = vectorShape->path.calculatePreciseAABB();
    }
    if (!box) return std::nullopt;
    const RGBAColor* color = strokeColor.asColor();
    // A stroke that is not a plain colour counts as shown, whatever its stops; a colour with zero
    // alpha adds no width.
    const bool strokeShows = !color || color->aI() != 0;
    if (!strokeShows) return box;
    // A negative inset grows the box on each side: a width of 4 adds nothing for inside, 2 for
    // center and 4 for outside.
    switch (strokeAlignment) {
        case StrokeAlignment::inside: return box;
        case StrokeAlignment::center: return box->inset(-strokeWidth / 2);
        case StrokeAlignment::outside: return box->inset(-strokeWidth);
    }
    return box;
}

Rect PathLayer::calculateBounds(BoundsQueryContext& context) const {
    return context.renderData->withRenderData<RenderData>(id(), [&](RenderData& d) {
        if (d.path.subpaths.empty()) return Rect::zero;
        return calculateBounds(context, d.path, d.vectorShape, d.strokeAlignment, d.strokeWidth, d.strokeColor)
            .value_or(Rect::zero);
    });
}

std::optional<Rect> PathLayer::calculateBoundsInWorldSpace(BoundsQueryContext& context,
                                                           const std::optional<AffineTransform>& concatenatedWith) const {
    const AffineTransform localToWorld = context.renderData->withAllRenderData<RenderData>(
        id(), [](AllRenderData<RenderData>& all) { return localToWorldOf(all); });
    return calculateBounds(context).aabbAfterTransform(concatenatedWith * localToWorld);
}

bool PathLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    const auto [localToWorld, skinned] = context.renderData->withAllRenderData<RenderData>(
        id(), [](AllRenderData<RenderData>& all) { return std::pair{localToWorldOf(all), all.renderData.skinnedBox}; });
    // The point is taken back into the layer's space, so the box it is tested against turns with
    // the layer. With no preimage the answer is no.
    const std::optional<PointPreimage> p = PointPreimage::of(localToWorld, pointInWorldSpace);
    if (!p) return false;
    // Bones carry the box with the path: the box round the deformed path would hold what lies
    // beside a turned path.
    if (skinned && !context.usePathControlPolygonBounds) return skinned->covers(*p);
    // Tests the box and not the outline, so a hollow or an empty corner within the bounds counts
    // as a hit.
    return p->meets(calculateBounds(context));
}

Path PathLayer::getPath(RenderDataSet& renderData) const { return getPathLayerPath(renderData, id()); }

// Reads the evaluated path from the render data, not the layer's own field, so keyframes show in
// it. The caller gets a copy that later updates leave alone.
Path getPathLayerPath(RenderDataSet& renderData, const GUID& layerId) {
    return renderData.withRenderData<PathLayer::RenderData>(layerId, [](auto& d) { return d.path; });
}

}  // namespace pemlark
