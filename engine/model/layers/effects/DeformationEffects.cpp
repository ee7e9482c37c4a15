// The perspective, warp and mesh effects: their frame update, timeline channels, offscreen
// passes, and the bones moving a warp grid or a mesh in place of the layer they deform.
#include "engine/effects/DeformationPasses.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"

#include <string>

namespace pemlark {
namespace {

// The timeline row that stands for the whole set of points. Under it, "c" with an index is one
// point, and "cx" and "cy" with that index are its coordinates; the three effects here share this
// naming.
const KeyframeChannel& pointsGroup() {
    static const KeyframeChannel c = KeyframeChannel::channel("c");
    return c;
}

// The kind has to be tested as well as the name, because a single point's channel is called "c"
// too.
bool isPointsGroup(const KeyframeChannel& channel) {
    return channel.kind == KeyframeChannel::Kind::channel && channel.name == "c";
}

// The tweened float of a channel with at least one keyframe.
std::optional<float> tweenedFloat(const KeyframeChannelData& data, int64_t frame) {
    // An empty channel gives no value, so the callers keep the stored coordinate instead of
    // overwriting it.
    if (data.count() == 0) return std::nullopt;
    return KeyframeData::getTweenedKeyframe<float>(data, frame);
}

TextureFilteringMode passFiltering(const EffectRenderContext& context) {
    return context.preferNearestNeighborSampling ? TextureFilteringMode::nearest : TextureFilteringMode::linear;
}

// The offscreen pass of the perspective and warp effects: the input drawn where `bounds` (the
// deformed rectangle of its pixels) places it.
std::shared_ptr<SizedFutureTextureHandle> gridPass(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                   RenderQueue& queue, const EffectRenderContext& context,
                                                   const Rect& bounds, const std::function<void(CompositeNode&)>& fields) {
    const Int2 inputSize = deformationInputSize(context.logicalInputSize);
    // The output is sized by the deformed rectangle, not by the input, so a deformation that
    // reaches past the input's edges gets the room it needs.
    const Int2 size = deformationOutputSize(bounds);
    CompositeNode node = deformationComposite(input, deformationPassMatrix(inputSize, bounds, size));
    node.textureFiltering = passFiltering(context);
    node.aaMode = AAMode::quadEdgeAA;
    node.clampOutsideSamplesToZero = false;
    // Runs after the shared settings, so an effect's own callback has the last word on the node.
    // It must come before the push, which moves the node away.
    fields(node);
    return pushDeformationPass(queue, std::move(node), size, context.pixelFormat);
}

// Skins the points of a bound layer's space with the rig; none where the bones give no weight.
class LayerPointSkinning {
public:
    // Works out both matrices and the bind set once, so that skinning a point is then just two
    // transforms around skinPoint. If the clip is gone, mBound stays empty.
    LayerPointSkinning(LayerUpdateContext& context, const SkinningData& skinning, const BaseLayer& layer)
        : mSkinning(skinning) {
        RenderDataSet& set = context.renderData;
        const AffineTransform layerToWorld = layer.getParentToWorld(set) * layer.getLocalToParent(set);
        // Layer to world, then world to the rig's skinning space; the next matrix is the way back.
        mToSkinning = skinning.worldToSkinning * layerToWorld;
        mToLayer = layerToWorld.inverted() * skinning.skinningToWorld;
        if (const std::shared_ptr<AnimationClip> clip = context.clip.lock())
            mBound = BoneIndexBindSet::forLayer(layer.id(), skinning.bindPose, *clip);
    }

    // Takes and returns a point in the layer's own space. An empty result tells the caller to
    // leave the point where it is.
    [[nodiscard]] std::optional<Float2> operator()(Float2 p) const {
        const std::optional<Float2> s = mSkinning.skinPoint(mToSkinning * p, mBound);
        if (!s) return std::nullopt;
        return mToLayer * *s;
    }

private:
    // Held by reference: the object must not outlive the skinning data it was built with, which
    // the updateSkinning methods ensure by keeping it local.
    const SkinningData& mSkinning;
    AffineTransform mToSkinning, mToLayer;
    std::optional<BoneIndexBindSet> mBound;
};

// Counts from one, column before row: the point i = 0, j = 2 reads "1, 3".
std::string warpPointLabel(const KeyframeChannel& c) {
    return std::to_string(c.i + 1) + ", " + std::to_string(c.j + 1);
}

}  // namespace

// Perspective.

PerspectiveEffect::PerspectiveEffect(GUID id) : RenderEffectLayer(std::move(id)) {
    name = localized("layer.perspective");
}

std::vector<KeyframeChannel> PerspectiveEffect::getChannelsForTimeline() const { return {pointsGroup()}; }

// Opens one level per call: the group gives four corners, a corner gives its x and y, and a
// coordinate gives itself, which marks it as a leaf.
std::vector<KeyframeChannel> PerspectiveEffect::getChannelsOrGroupsIn(const KeyframeChannel& channel) const {
    if (isPointsGroup(channel)) {
        std::vector<KeyframeChannel> corners;
        for (int64_t i = 0; i < 4; ++i) corners.push_back(KeyframeChannel::indexChannel("c", i));
        return corners;
    }
    if (channel.kind == KeyframeChannel::Kind::indexChannel && channel.name == "c")
        return {KeyframeChannel::indexChannel("cx", channel.i), KeyframeChannel::indexChannel("cy", channel.i)};
    return {channel};
}

std::optional<std::string> PerspectiveEffect::getChannelName(const KeyframeChannel& channel) const {
    if (isPointsGroup(channel)) return localized("channel.perspective.controls");
    if (channel.kind != KeyframeChannel::Kind::indexChannel) return std::nullopt;
    static constexpr std::string_view CORNERS[] = {
        "channel.perspective.control.top_left", "channel.perspective.control.top_right",
        "channel.perspective.control.bottom_left", "channel.perspective.control.bottom_right"};
    // The index is clamped to the four names, so −1 reads as the top left corner and 7 as the
    // bottom right, and the array is not read out of its range.
    const std::string corner = localized(CORNERS[channel.i <= 0 ? 0 : channel.i >= 3 ? 3 : channel.i]);
    if (channel.name == "c") return formatted(localized("channel.perspective.control"), corner);
    if (channel.name == "cx") return formatted(localized("channel.perspective.control.x"), corner);
    return formatted(localized("channel.perspective.control.y"), corner);
}

std::shared_ptr<SizedFutureTextureHandle> PerspectiveEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const {
    // Takes a copy of the evaluated corners from the render data, not the effect's stored ones.
    const PerspectiveTransformOffsets corners =
        context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.perspective; });
    const Int2 inputSize = deformationInputSize(context.logicalInputSize);
    const Rect bounds = corners.transformedGridPoints(Rect(0, 0, float(inputSize.x), float(inputSize.y)));
    // Written as a negated comparison so that NaN is caught too: NaN > 0 is false, and the input
    // is handed on untouched just as for an empty rectangle.
    if (!(bounds.size.x > 0) || !(bounds.size.y > 0)) return input;
    return gridPass(input, queue, context, bounds, [&](CompositeNode& node) { node.distortOffsets = corners; });
}

bool PerspectiveEffect::renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                       const LayerRenderOverrideContext* overrides) const {
    const auto* pixel = dynamic_cast<const PixelLayer*>(&layer);
    // False means that nothing was drawn here and the effect has not dealt with the layer; true
    // means that it has.
    if (!pixel) return false;
    // The stored corners serve when the context has no render data; otherwise the evaluated ones
    // replace them.
    PerspectiveTransformOffsets corners = perspective;
    if (context.renderData)
        corners = context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.perspective; });
    // Counts as dealt with although nothing is drawn: corners that are not valid leave the layer
    // out.
    if (!corners.isValid()) return true;
    PixelLayer::Deformation deformation;
    deformation.distortOffsets = corners;
    pixel->renderDeformed(context, overrides, queue, deformation);
    return true;
}

// Warp.

WarpEffect::WarpEffect(GUID id) : RenderEffectLayer(std::move(id)) { name = localized("layer.warp"); }

void WarpEffect::update(LayerUpdateContext& context) {
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        // Starts over from the stored grid at each update, so neither the last frame's keyframes
        // nor its skinning carry over. updateSkinning has to run after this, since it moves the
        // grid found here.
        d.warp = warp;
        d.isSkinned = false;
        if (!keyframes) return;
        for (const auto& [channel, data] : keyframes->data) {
            // Just the coordinate channels carry values for the grid; other channels among the
            // keyframes are passed over.
            if (channel.kind != KeyframeChannel::Kind::indexChannel2 || (channel.name != "cx" && channel.name != "cy"))
                continue;
            if (channel.i < 0 || channel.j < 0 || channel.i >= d.warp.width || channel.j >= d.warp.height) continue;
            // Row by row: in a grid 4 wide, the point i = 1, j = 2 is at 1 + 2 · 4 = 9.
            const size_t k = size_t(channel.i + channel.j * d.warp.width);
            // Tested apart from width and height, because the offsets are an array of their own
            // whose length need not match them.
            if (k >= d.warp.offsets.size()) continue;
            // x and y are written separately, so a point keyed in x alone keeps its stored y.
            if (const std::optional<float> v = tweenedFloat(data, context.localFrame))
                (channel.name == "cx" ? d.warp.offsets[k].x : d.warp.offsets[k].y) = *v;
        }
    });
}

std::vector<KeyframeChannel> WarpEffect::getChannelsForTimeline() const { return {pointsGroup()}; }

std::vector<KeyframeChannel> WarpEffect::getChannelsOrGroupsIn(const KeyframeChannel& channel) const {
    if (isPointsGroup(channel)) {
        std::vector<KeyframeChannel> points;
        // The outer loop is the row, so the 16 points come in the same order as the offsets array.
        for (int64_t j = 0; j < 4; ++j)
            for (int64_t i = 0; i < 4; ++i) points.push_back(KeyframeChannel::indexChannel2("c", i, j));
        return points;
    }
    if (channel.kind == KeyframeChannel::Kind::indexChannel2 && channel.name == "c")
        return {KeyframeChannel::indexChannel2("cx", channel.i, channel.j),
                KeyframeChannel::indexChannel2("cy", channel.i, channel.j)};
    return {channel};
}

std::optional<std::string> WarpEffect::getChannelName(const KeyframeChannel& channel) const {
    if (isPointsGroup(channel)) return localized("channel.warp.controls");
    if (channel.kind != KeyframeChannel::Kind::indexChannel2) return std::nullopt;
    const std::string label = warpPointLabel(channel);
    if (channel.name == "c") return formatted(localized("channel.warp.control"), label);
    if (channel.name == "cx") return formatted(localized("channel.warp.control.x"), label);
    return formatted(localized("channel.warp.control.y"), label);
}

std::shared_ptr<SizedFutureTextureHandle> WarpEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                            RenderQueue& queue, const EffectRenderContext& context) const {
    const WarpTransformOffsets grid = context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.warp; });
    const Int2 inputSize = deformationInputSize(context.logicalInputSize);
    const Rect bounds = grid.getTransformedBounds(Rect(0, 0, float(inputSize.x), float(inputSize.y)));
    // As for the perspective effect, a rectangle that is empty or NaN hands the input on.
    if (!(bounds.size.x > 0) || !(bounds.size.y > 0)) return input;
    return gridPass(input, queue, context, bounds, [&](CompositeNode& node) {
        node.warpOffsets = grid;
        node.renderWarpGrid = false;
    });
}

bool WarpEffect::renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                const LayerRenderOverrideContext* overrides) const {
    const auto* pixel = dynamic_cast<const PixelLayer*>(&layer);
    // Declines layers that are not pixel layers, contexts without render data, and pixel layers
    // that have skinning data of their own.
    if (!pixel || !context.renderData || pixel->hasSkinningData(*context.renderData)) return false;
    PixelLayer::Deformation deformation;
    deformation.warpOffsets = context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.warp; });
    pixel->renderDeformed(context, overrides, queue, deformation);
    return true;
}

// Moves the grid in place, so it must run once after each update: a second run would skin points
// that are already skinned.
void WarpEffect::updateSkinning(LayerUpdateContext& context, const SkinningData& skinning, const BaseLayer& layer) const {
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return;
    BoundsQueryContext boundsContext(*clip, context.renderData, context.projectId);
    boundsContext.projectResources = context.resources.lock().get();
    boundsContext.services = context.services;
    boundsContext.parentClipIds = {clip->id()};
    // The layer's bounds give the grid offsets, which are fractions, a size in the layer's space
    // where the bones can move them.
    const Rect bounds = layer.calculateBounds(boundsContext);
    const LayerPointSkinning skin(context, skinning, layer);
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        // Offsets are fractions of the bounds: a layer without area keeps its grid.
        if (bounds.size.x != 0 && bounds.size.y != 0) skinWarpGrid(d.warp, bounds, std::cref(skin));
        // Set even for a layer without area, whose grid stayed as it was; the next update clears
        // it.
        d.isSkinned = true;
    });
}

// Mesh.

MeshEffect::MeshEffect(GUID id) : RenderEffectLayer(std::move(id)) { name = localized("layer.mesh"); }

void MeshEffect::update(LayerUpdateContext& context) {
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        // Rebuilt from the stored points at each update, so the keyframes and the later skinning
        // start from the undeformed mesh.
        buildMeshData(d.mesh, controlPoints, indices);
        if (!keyframes) return;
        for (const auto& [channel, data] : keyframes->data) {
            if (channel.kind != KeyframeChannel::Kind::indexChannel || (channel.name != "cx" && channel.name != "cy"))
                continue;
            // A keyframe may name a point that the mesh does not have; it is ignored.
            if (channel.i < 0 || size_t(channel.i) >= d.mesh.vertices.size()) continue;
            // The tweened value replaces the coordinate as a position in its own right; it is not
            // an offset added to the control point.
            if (const std::optional<float> v = tweenedFloat(data, context.localFrame))
                d.mesh.vertices[size_t(channel.i)].position[channel.name == "cx" ? 0 : 1] = *v;
        }
        // The points have moved, and render places its output by the origin of these bounds, so
        // they must be brought up to date.
        updateMeshContentBounds(d.mesh);
    });
}

std::vector<KeyframeChannel> MeshEffect::getChannelsForTimeline() const { return {pointsGroup()}; }

std::vector<KeyframeChannel> MeshEffect::getChannelsOrGroupsIn(const KeyframeChannel& channel) const {
    if (isPointsGroup(channel)) {
        std::vector<KeyframeChannel> points;
        // The list follows the number of control points, so a mesh without points opens to
        // nothing.
        for (size_t k = 0; k < controlPoints.size(); ++k) points.push_back(KeyframeChannel::indexChannel("c", int64_t(k)));
        return points;
    }
    if (channel.kind == KeyframeChannel::Kind::indexChannel && channel.name == "c")
        return {KeyframeChannel::indexChannel("cx", channel.i), KeyframeChannel::indexChannel("cy", channel.i)};
    return {channel};
}

std::optional<std::string> MeshEffect::getChannelName(const KeyframeChannel& channel) const {
    if (isPointsGroup(channel)) return localized("channel.mesh.controls");
    if (channel.kind != KeyframeChannel::Kind::indexChannel) return std::nullopt;
    // Points are counted from zero here, unlike the one-based labels of the warp grid.
    const std::string label = std::to_string(channel.i);
    if (channel.name == "c") return formatted(localized("channel.mesh.control"), label);
    // The coordinate rows borrow the warp effect's texts, so a change to those texts shows in both
    // effects.
    if (channel.name == "cx") return formatted(localized("channel.warp.control.x"), label);
    return formatted(localized("channel.warp.control.y"), label);
}

std::shared_ptr<SizedFutureTextureHandle> MeshEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                            RenderQueue& queue, const EffectRenderContext& context) const {
    // The node gets its own copy of the mesh, so that a later update of the render data does not
    // alter a pass already in the queue.
    auto mesh = std::make_shared<MeshData>(
        context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.mesh; }));
    if (mesh->vertices.size() < 3 || mesh->indices.size() < 3) return input;
    const Rect& in = context.inputBoundsInLayerSpace;
    // Pixels per layer unit on each axis: an input 200 pixels wide that covers 100 units gives 2.
    // A side of length 0 gives 0 instead of a division by zero.
    const Float2 s{in.size.x == 0 ? 0 : context.logicalInputSize.x / in.size.x,
                   in.size.y == 0 ? 0 : context.logicalInputSize.y / in.size.y};
    // Unlike gridPass, the size is taken from the context and not worked out from the deformed
    // bounds.
    const Int2 size = context.outputTargetSize;
    CompositeNode node = deformationComposite(input, meshPassMatrix(s, mesh->contentBounds.origin, size));
    node.uvRemapping = meshUVRemapping(in);
    node.mesh = std::move(mesh);
    node.textureFiltering = TextureFilteringMode::linearMinNearestMag;
    node.clampOutsideSamplesToZero = true;
    node.aaMode = AAMode::none;
    std::shared_ptr<SizedFutureTextureHandle> output = pushDeformationPass(queue, std::move(node), size, context.pixelFormat);
    // The pass itself runs with aaMode none; where the context carries the flag, setting it asks
    // for smoothing in screen space instead.
    if (context.needsScreenSpaceAA) context.needsScreenSpaceAA->setValue(true);
    return output;
}

bool MeshEffect::renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                const LayerRenderOverrideContext* overrides) const {
    const auto* pixel = dynamic_cast<const PixelLayer*>(&layer);
    if (!pixel || !context.renderData) return false;
    const std::optional<SharedTexture> texture = pixel->textureToDraw(context);
    // Without a texture there is nothing to map onto the mesh, so the layer is left to the caller.
    if (!texture) return false;
    auto mesh = std::make_shared<MeshData>(
        context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.mesh; }));
    // Too few points for a triangle: the layer as it is, as the offscreen pass hands it on.
    if (mesh->vertices.size() < 3 || mesh->indices.size() < 3) {
        pixel->render(context, overrides, queue);
        return true;
    }
    PixelLayer::Deformation deformation;
    // The mapping follows the texture's content area here, whereas the offscreen pass uses the
    // input's bounds in layer space.
    deformation.uvRemapping = meshUVRemapping(Rect(texture->contentArea));
    deformation.mesh = std::move(mesh);
    pixel->renderDeformed(context, overrides, queue, deformation);
    return true;
}

// Moves the evaluated vertices in place, after update has rebuilt them. A vertex without weight
// keeps its position, so a mesh may follow the bones in part.
void MeshEffect::updateSkinning(LayerUpdateContext& context, const SkinningData& skinning, const BaseLayer& layer) const {
    const LayerPointSkinning skin(context, skinning, layer);
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        if (d.mesh.vertices.empty()) return;
        for (CompositeVertex& v : d.mesh.vertices)
            if (const std::optional<Float2> moved = skin(Float2{v.position[0], v.position[1]})) {
                v.position[0] = moved->x;
                v.position[1] = moved->y;
            }
        // Skinning shifts the vertices after update measured them, so the bounds are measured
        // again.
        updateMeshContentBounds(d.mesh);
    });
}

// Three compare-and-swap steps put the indices in ascending order, so one triangle has one form
// whatever order its corners come in: (5, 7, 2) becomes (5, 2, 7), then (2, 5, 7). The stored form
// relies on this as well, as it tests k alone to see whether the three indices fit into 8 bits.
MeshEffect::MeshTriangle MeshEffect::MeshTriangle::sorted(uint16_t a, uint16_t b, uint16_t c) {
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    return {a, b, c};
}

std::unordered_set<MeshEffect::MeshTriangle, MeshEffect::MeshTriangleHash> MeshEffect::currentTriangles() const {
    std::unordered_set<MeshTriangle, MeshTriangleHash> out;
    // Takes whole triples and leaves out a remainder: seven indices give the triangles at 0 and 3.
    // A triangle that appears twice is kept once, as the result is a set.
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const MeshTriangle triangle = MeshTriangle::sorted(indices[t], indices[t + 1], indices[t + 2]);
        if (!deletedTriangles.contains(triangle)) out.insert(triangle);
    }
    return out;
}

// Adds to the set without clearing it. The vertex itself goes in along with its neighbours as soon
// as one deleted triangle touches it; otherwise the set stays as it was.
void MeshEffect::collectDeletedTriangleVertices(uint16_t vertex, std::unordered_set<uint16_t>& into) const {
    for (const MeshTriangle& t : deletedTriangles)
        if (t.i == vertex || t.j == vertex || t.k == vertex) into.insert({t.i, t.j, t.k});
}

}  // namespace pemlark
