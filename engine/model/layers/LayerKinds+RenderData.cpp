// The kinds' typed access to their render data: updates defined with the kinds, the opacity and
// transform queries, the render effects' output bounds and no-op tests, and the modifier
// effects' modifications.
#include "engine/effects/DeformationPasses.hpp"
#include "engine/effects/ImageEffectPasses.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"

#include <span>
#include <string_view>

namespace pemlark {
namespace {

// The caller names the render data type and the layer type is deduced from the argument. The value
// is copied out inside the callback, so nothing keeps a reference into the set once the call
// returns.
template <class RD, class L>
float opacityIn(const L& layer, RenderDataSet& set) {
    return set.withRenderData<RD>(layer.id(), [](RD& d) { return d.opacity; });
}

template <class RD, class L>
Transform transformIn(const L& layer, RenderDataSet& set) {
    return set.withRenderData<RD>(layer.id(), [](RD& d) { return d.transform; });
}

// Each effect's channels in timeline order; what the update evaluates lists groups' members.
struct EffectChannels {
    // What getChannelsForTimeline hands out. A group such as the drop shadow's "os" stands here as
    // one entry.
    std::span<const std::string_view> timeline;
    // What update writes to the render data. It names "os.x" and "os.y" in place of "os", since
    // values are written member by member.
    std::span<const std::string_view> evaluated;
};

struct ChannelName {
    // The channel is compared with the requested name, and the key is what goes to localized.
    std::string_view channel, key;
};

// The image effects' default name keys and their channels' name keys.
struct EffectNames {
    // Empty for a type without an entry, which defaultEffectLayerName tests before it looks
    // anything up.
    std::string_view layer;
    std::span<const ChannelName> channels;
};

// The arrays are static because the returned struct only holds spans over them; as plain locals
// they would be gone when the caller reads the result. Types outside the switch, perspective, warp
// and mesh among them, get an empty layer key and no channels.
EffectNames effectNames(LayerType type) {
    static constexpr ChannelName blur[] = {{"ra", "channel.gaussian_blur.radius"}};
    // Both the group "os" and its two members have names, because the timeline lists the group and
    // getChannelsOrGroupsIn opens it into the members.
    static constexpr ChannelName shadow[] = {{"ra", "channel.drop_shadow.radius"},      {"co", "channel.drop_shadow.color"},
                                             {"op", "channel.drop_shadow.opacity"},     {"os", "channel.drop_shadow.offset"},
                                             {"os.x", "channel.drop_shadow.offset.x"}, {"os.y", "channel.drop_shadow.offset.y"}};
    static constexpr ChannelName pixelate[] = {{"cs", "channel.pixelate.cell_size"}};
    static constexpr ChannelName chromaKey[] = {{"co", "channel.chroma_key.key_color"},
                                                {"t", "channel.chroma_key.threshold"},
                                                {"f", "channel.chroma_key.feathering"}};
    static constexpr ChannelName adjustments[] = {{"h", "channel.adjustments.hue"},
                                                  {"sa", "channel.adjustments.saturation"},
                                                  {"b", "channel.adjustments.brightness"},
                                                  {"c", "channel.adjustments.contrast"}};
    static constexpr ChannelName sharpness[] = {{"sh", "channel.sharpness.sharpness"}};
    static constexpr ChannelName halftone[] = {{"cs", "channel.halftone.cell_size"},
                                               {"ro", "channel.halftone.rotation"},
                                               {"bl", "channel.halftone.bleed"}};
    static constexpr ChannelName stroke[] = {{"sw", "channel.stroke.width"}, {"co", "channel.stroke.color"}};
    switch (type) {
        case LayerType::gaussianBlurEffect: return {"layer.gaussian", blur};
        case LayerType::dropShadowEffect: return {"layer.dropshadow", shadow};
        case LayerType::pixelateEffect: return {"layer.pixelate", pixelate};
        case LayerType::chromaKeyEffect: return {"layer.chroma_key", chromaKey};
        case LayerType::adjustmentsEffect: return {"layer.adjustments", adjustments};
        case LayerType::sharpnessEffect: return {"layer.sharpness", sharpness};
        case LayerType::halftoneEffect: return {"layer.halftone", halftone};
        case LayerType::strokeEffect: return {"layer.stroke", stroke};
        default: return {};
    }
}

// Must stay in step with effectNames: a channel listed here but not there has no display name.
// Types outside the switch get two empty spans, so the loops in update and getChannelsForTimeline
// run zero times for them.
EffectChannels effectChannels(LayerType type) {
    static constexpr std::string_view blur[] = {"ra"};
    static constexpr std::string_view shadowTimeline[] = {"ra", "co", "op", "os"};
    // Differs from the timeline list just in the last entry: four timeline channels become five
    // evaluated ones. The members must match those DropShadowEffect::getChannelsOrGroupsIn
    // returns.
    static constexpr std::string_view shadow[] = {"ra", "co", "op", "os.x", "os.y"};
    static constexpr std::string_view pixelate[] = {"cs"};
    static constexpr std::string_view chromaKey[] = {"co", "t", "f"};
    static constexpr std::string_view adjustments[] = {"h", "sa", "b", "c"};
    static constexpr std::string_view sharpness[] = {"sh"};
    static constexpr std::string_view halftone[] = {"cs", "ro", "bl"};
    static constexpr std::string_view stroke[] = {"sw", "co"};
    switch (type) {
        case LayerType::gaussianBlurEffect: return {blur, blur};
        case LayerType::dropShadowEffect: return {shadowTimeline, shadow};
        case LayerType::pixelateEffect: return {pixelate, pixelate};
        case LayerType::chromaKeyEffect: return {chromaKey, chromaKey};
        case LayerType::adjustmentsEffect: return {adjustments, adjustments};
        case LayerType::sharpnessEffect: return {sharpness, sharpness};
        case LayerType::halftoneEffect: return {halftone, halftone};
        case LayerType::strokeEffect: return {stroke, stroke};
        default: return {};
    }
}

}  // namespace

// Render effects.

Rect RenderEffect::outputBounds(const Rect& input, const EffectOutputBoundsQueryContext&) const { return input; }
// The default goes with outputBounds returning its input: an effect that doesn't move pixels maps
// a point to itself. An effect that displaces its input has to override both, or point queries and
// bounds disagree.
std::optional<Float2> RenderEffect::inputPoint(Float2 point, const Rect&, const EffectOutputBoundsQueryContext&) const {
    return point;
}
// The default declines and touches neither the queue nor the contexts.
bool RenderEffect::renderDirectly(const BaseLayer&, RenderQueue&, const LayerRenderContext&,
                                  const LayerRenderOverrideContext*) const {
    return false;
}
// False is the cautious default: an effect counts as having work to do unless its kind overrides
// this with a test of its evaluated values.
bool RenderEffect::isNoOp(RenderDataSet&) const { return false; }

// Works in two steps: the evaluated channels are written to the render data first, then the kind's
// branch limits them or adds settings that have no channel. The limits must come second, since the
// loop writes values as the keyframes give them. The bounds and no-op queries below read the
// result, so they reflect the last frame updated.
template <LayerType TYPE>
void RenderEffectLayer<TYPE>::update(LayerUpdateContext& context) {
    RenderDataSet& set = context.renderData;
    for (std::string_view name : effectChannels(TYPE).evaluated) {
        const KeyframePropertyRefPtr ref = this->getKeyframePropertyRef(KeyframeChannel::channel(std::string(name)));
        // A channel without a property ref is skipped, and its render data field keeps the value
        // it had.
        if (ref) ref->setRenderDataValue(set, this->id(), findKeyframeValue(*this, *ref, context.localFrame));
    }
    // The branches for other kinds are discarded at compile time. That lets each one cast to its
    // own class and name fields such as width or cellSize that the other kinds' render data need
    // not have.
    if constexpr (TYPE == LayerType::strokeEffect) {
        const auto& self = static_cast<const StrokeEffect&>(*this);
        set.withRenderData<typename StrokeEffect::RenderData>(this->id(), [&](auto& d) {
            d.width = effects::clampStrokeWidth(d.width);
            // Alignment and antialias aren't in the stroke's channel list, so they are copied from
            // the layer on each update; without this a changed setting would not reach
            // outputBounds, which reads them from the render data.
            d.alignment = self.alignment;
            d.antialias = self.antialias;
        });
    } else if constexpr (TYPE == LayerType::pixelateEffect) {
        set.withRenderData<typename PixelateEffect::RenderData>(this->id(), [](auto& d) {
            // Only negative sizes are changed: -3 becomes 0, while 0 and 0.5 stay as they are.
            if (d.cellSize < 0) d.cellSize = 0;
        });
    } else if constexpr (TYPE == LayerType::dropShadowEffect) {
        set.withRenderData<typename DropShadowEffect::RenderData>(this->id(), [](auto& d) {
            d.radius = effects::clampShadowRadius(d.radius);
            // Each axis is limited separately, so a large x offset doesn't shorten y and the
            // shadow's direction may change at the limit.
            d.offset = {effects::clampShadowOffset(d.offset.x), effects::clampShadowOffset(d.offset.y)};
        });
    } else if constexpr (TYPE == LayerType::halftoneEffect) {
        set.withRenderData<typename HalftoneEffect::RenderData>(this->id(), [](auto& d) {
            // Written as a negated comparison so that NaN, which fails every comparison, also ends
            // up as 1. A size of 0.4 becomes 1 and 12 stays 12.
            if (!(d.cellSize >= 1)) d.cellSize = 1;
        });
    } else if constexpr (TYPE == LayerType::sharpnessEffect) {
        set.withRenderData<typename SharpnessEffect::RenderData>(this->id(), [](auto& d) {
            // Negative values and NaN both become 0, which SharpnessEffect::isNoOp then reports as
            // nothing to do.
            if (!(d.sharpness >= 0)) d.sharpness = 0;
        });
    } else if constexpr (TYPE == LayerType::perspectiveEffect) {
        const auto& self = static_cast<const PerspectiveEffect&>(*this);
        const int64_t frame = context.localFrame;
        set.withRenderData<typename PerspectiveEffect::RenderData>(this->id(), [&](auto& d) {
            // The layer's own perspective goes in first and the corner values are written over it.
            // In the other order this copy would wipe out the animated corners.
            d.perspective = self.perspective;
            // Four corners with two axes make eight indexed channels, from "cx" 0 to "cy" 3. A ref
            // that is missing or of another type is skipped, leaving that coordinate as the layer
            // has it. The values are written to d directly, since the render data is already open
            // in this callback.
            for (int64_t corner = 0; corner < 4; ++corner)
                for (const char* axis : {"cx", "cy"})
                    if (const auto ref = std::dynamic_pointer_cast<const KeyframePropertyFloatRef<PerspectiveEffect>>(
                            self.getKeyframePropertyRef(KeyframeChannel::indexChannel(axis, corner))))
                        ref->setRenderDataValue(d, findKeyframeValue(self, *ref, frame));
        });
    }
}

// Keeps the order of the table, so a drop shadow gives "ra", "co", "op", "os". Perspective, warp
// and mesh have no table entry and give an empty list here.
template <LayerType TYPE>
std::vector<KeyframeChannel> RenderEffectLayer<TYPE>::getChannelsForTimeline() const {
    std::vector<KeyframeChannel> out;
    for (std::string_view name : effectChannels(TYPE).timeline) out.push_back(KeyframeChannel::channel(std::string(name)));
    return out;
}

// A type without a name entry gives an empty string and skips the localization lookup.
std::string defaultEffectLayerName(LayerType type) {
    const EffectNames names = effectNames(type);
    return names.layer.empty() ? std::string() : localized(names.layer);
}

// The lookup is per effect type because short names repeat: "ra" is the blur's radius in one table
// and the shadow's in another, and "co" serves shadow, chroma key and stroke. An unlisted name
// gives nullopt, so the caller has to handle a channel without a name.
template <LayerType TYPE>
std::optional<std::string> RenderEffectLayer<TYPE>::getChannelName(const KeyframeChannel& channel) const {
    // Other kinds of channel are turned away before the name is compared, so one that happens to
    // share a name can't pick up the wrong label.
    if (channel.kind != KeyframeChannel::Kind::channel) return std::nullopt;
    for (const ChannelName& c : effectNames(TYPE).channels)
        if (c.channel == channel.name) return localized(c.key);
    return std::nullopt;
}

// Opens the offset group into its two members. Any other channel comes back as a list of just
// itself, so the result is never empty.
std::vector<KeyframeChannel> DropShadowEffect::getChannelsOrGroupsIn(const KeyframeChannel& channel) const {
    if (channel.kind == KeyframeChannel::Kind::channel && channel.name == "os")
        return {KeyframeChannel::channel("os.x"), KeyframeChannel::channel("os.y")};
    return {channel};
}

// Hands on the same handle, not a copy, and queues no work. A kind that doesn't override it leaves
// the picture unchanged.
template <LayerType TYPE>
std::shared_ptr<SizedFutureTextureHandle> RenderEffectLayer<TYPE>::render(
    const std::shared_ptr<SizedFutureTextureHandle>& input, RenderQueue&, const EffectRenderContext&) const {
    return input;
}

Rect GaussianBlurEffect::outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const {
    // The radius is the evaluated one from the render data, while clipToBounds below is read from
    // the layer itself.
    const float radius = context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.radius; });
    return effects::gaussianBlurBounds(input, radius, context.scale, clipToBounds);
}

bool GaussianBlurEffect::isNoOp(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.radius <= 0; });
}

Rect DropShadowEffect::outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const {
    // Takes a copy of the whole render data, because the geometry is worked out after the callback
    // has ended.
    const RenderData d = context.renderData->withRenderData<RenderData>(id(), [](RenderData& e) { return e; });
    // The geometry is computed from radius, offset and scale first and then applied to the input.
    // The layer-to-world transform is passed along with inGlobalSpace, which tells whether the
    // offset is meant in global space.
    return effects::dropShadowBounds(
        input, effects::dropShadowGeometry(d.radius, d.offset, context.scale, inGlobalSpace, context.layerToWorld));
}

Rect StrokeEffect::outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const {
    const RenderData d = context.renderData->withRenderData<RenderData>(id(), [](RenderData& e) { return e; });
    // The margin is negated because a positive inset shrinks the rect; the stroke needs room
    // outside the input. It depends on alignment and antialias as well as width, so update must
    // have copied those.
    return input.inset(-effects::strokeMargin(d.width, d.alignment, d.antialias, context.scale));
}

bool StrokeEffect::isNoOp(RenderDataSet& renderData) const {
    // Either condition is enough: a stroke of width 5 with alpha 0 shows as little as one of width
    // 0.
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.width <= 0 || d.color.a <= 0; });
}

bool AdjustmentsEffect::isNoOp(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) {
        // All four must be exactly zero. A hue of 0.001 still counts as work, and values don't
        // cancel each other out.
        return d.hue == 0 && d.saturation == 0 && d.brightness == 0 && d.contrast == 0;
    });
}

bool SharpnessEffect::isNoOp(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.sharpness <= 0; });
}

Rect PerspectiveEffect::outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const {
    // Uses the corners update stored, so animated corners are included in the bounds.
    return context.renderData->withRenderData<RenderData>(
        id(), [&](RenderData& d) { return d.perspective.transformedGridPoints(input); });
}

// The quad of the corners drawn over the input: a point inside it comes from the input point
// the homography takes there; an invalid quad draws nothing.
std::optional<Float2> PerspectiveEffect::inputPoint(Float2 point, const Rect& input,
                                                    const EffectOutputBoundsQueryContext& context) const {
    const PerspectiveTransformOffsets corners =
        context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.perspective; });
    // Tested before the homography is inverted, and before the size check, so an invalid quad
    // gives nullopt even for an empty input.
    if (!corners.isValid()) return std::nullopt;
    // Keeps the division below from dividing by zero. The negated form also catches a NaN size.
    if (!(input.size.x > 0) || !(input.size.y > 0)) return point;
    // The homography works in units of the input rect. With origin (10, 20) and size (200, 100),
    // the point (110, 70) becomes (0.5, 0.5). If the inverse takes that to (0.25, 0.5), the result
    // is (60, 70).
    const Float2 r = (point - input.origin) / input.size;
    const Float2 u = inversePerspectivePoint(corners.homography(), r.x, r.y);
    // The edges 0 and 1 count as inside. NaN coordinates fail the comparisons and give nullopt
    // too.
    if (!(u.x >= 0 && u.x <= 1 && u.y >= 0 && u.y <= 1)) return std::nullopt;
    return input.origin + u * input.size;
}

Rect WarpEffect::outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const {
    return context.renderData->withRenderData<RenderData>(
        id(), [&](RenderData& d) { return d.warp.getTransformedBounds(input); });
}

// The warped patch over the input, its nearest fold where it folds over itself.
std::optional<Float2> WarpEffect::inputPoint(Float2 point, const Rect& input,
                                             const EffectOutputBoundsQueryContext& context) const {
    // An input without area has no unit coordinates to divide into, so the point is returned as it
    // came.
    if (!(input.size.x > 0) || !(input.size.y > 0)) return point;
    // The hit test takes and returns coordinates relative to the input rect, 0 to 1 across it, as
    // in the perspective case. No hit means the warped patch doesn't cover the point.
    const std::optional<Float2> u = context.renderData->withRenderData<RenderData>(
        id(), [&](RenderData& d) { return d.warp.hittest((point - input.origin) / input.size); });
    if (!u) return std::nullopt;
    return input.origin + *u * input.size;
}

Rect MeshEffect::outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const {
    return context.renderData->withRenderData<RenderData>(id(), [&](RenderData& d) {
        // Without a triangle the passes hand the layer on as it is, and so its bounds: points in a
        // line gave the box of the points, a line without height, and the layer's thumbnail was empty.
        if (d.mesh.vertices.size() < 3 || d.mesh.indices.size() < 3) return input;
        // Once there are triangles, the input rect plays no part: the bounds come from the mesh's
        // own content. The reference is used only inside the callback, and the rect is returned by
        // value.
        const Rect& b = d.mesh.contentBounds;
        if (context.scale == 1) return b;
        // Origin and size are both scaled, because the mesh bounds are stored unscaled. At scale
        // 2, origin (10, 5) with size (40, 30) becomes (20, 10) with (80, 60).
        return Rect(b.origin * context.scale, b.size * context.scale);
    });
}

// The topmost triangle drawn over the point whose source lies on the input; without a triangle
// the mesh hands the input on as it is.
std::optional<Float2> MeshEffect::inputPoint(Float2 point, const Rect& input,
                                             const EffectOutputBoundsQueryContext& context) const {
    // The return type is spelled out because the lambda returns a plain Float2 in one place, which
    // can't be deduced together with an optional.
    return context.renderData->withRenderData<RenderData>(id(), [&](RenderData& d) -> std::optional<Float2> {
        // The same test as in outputBounds. Change both together, or a mesh passed through
        // unchanged would have bounds and hit points that disagree.
        if (d.mesh.vertices.size() < 3 || d.mesh.indices.size() < 3) return point;
        return meshSourcePoint(d.mesh, point, input);
    });
}

// The member templates are defined in this .cpp, so other sources link against these
// instantiations. They must follow the definitions above, since a member not yet defined at this
// point isn't instantiated. A new render effect type needs its own line, or its update and channel
// methods won't link.
template class RenderEffectLayer<LayerType::gaussianBlurEffect>;
template class RenderEffectLayer<LayerType::dropShadowEffect>;
template class RenderEffectLayer<LayerType::pixelateEffect>;
template class RenderEffectLayer<LayerType::chromaKeyEffect>;
template class RenderEffectLayer<LayerType::adjustmentsEffect>;
template class RenderEffectLayer<LayerType::sharpnessEffect>;
template class RenderEffectLayer<LayerType::halftoneEffect>;
template class RenderEffectLayer<LayerType::strokeEffect>;
template class RenderEffectLayer<LayerType::perspectiveEffect>;
template class RenderEffectLayer<LayerType::warpEffect>;
template class RenderEffectLayer<LayerType::meshEffect>;

// Property modifiers: each calls the target's modifier once with its evaluated value.

void SpinEffect::applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const {
    // Here id() is the effect's own, not the target's: the offset must already be in the effect's
    // render data when the modifier is called.
    const float offset = context.renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.rotationOffset; });
    // Added to the target's rotation rather than set, so the target's own value still counts: 30
    // with an offset of 15 makes 45.
    modifier(KeyframeChannel::channel("rot"), KeyframeSingleValue{offset}, PropertyModificationOperation::add);
}

void OrientAlongMotionPathEffect::applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const {
    const float offset = context.renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.rotationOffset; });
    modifier(KeyframeChannel::channel("rot"), KeyframeSingleValue{offset}, PropertyModificationOperation::add);
}

void PropertyNoiseEffect::applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const {
    const float noise = context.renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.noise; });
    // Unlike the two rotation effects, both the channel and the way the value is combined are
    // settings of the layer.
    modifier(targetChannel, KeyframeSingleValue{noise}, operation);
}

// Layers.

float TextLayer::getCurrentOpacity(RenderDataSet& s) const { return opacityIn<RenderData>(*this, s); }
float GroupLayer::getCurrentOpacity(RenderDataSet& s) const { return opacityIn<RenderData>(*this, s); }

// RenderData here is each class's own nested type, so the shared helper reads the right entry for
// both kinds.
Transform TextLayer::getCurrentTransform(RenderDataSet& s) const { return transformIn<RenderData>(*this, s); }
Transform GroupLayer::getCurrentTransform(RenderDataSet& s) const { return transformIn<RenderData>(*this, s); }

// Returns a copy, which the caller can keep or change without touching the render data.
WarpTransformOffsets WarpEffect::currentWarp(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.warp; });
}

bool WarpEffect::isSkinned(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.isSkinned; });
}

// Also a copy; with large skinning data, callers do better to keep the result than to ask
// repeatedly.
SkinningData BoneEffect::currentSkinningData(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.skinningData; });
}

TextDescriptor KindRenderData<LayerType::text>::defaultDescriptor() {
    TextDescriptor t;
    t.font.font = FontHandle("Helvetica");
    t.font.fontSize = 100;
    t.style.color = RGBAColor::black;
    t.style.outlineColor = RGBAColor::black;
    // The outline has a colour but no width, so raising the width alone is enough to give a black
    // outline.
    t.style.outlineWidth = 0;
    return t;
}

WarpTransformOffsets KindRenderData<LayerType::warpEffect>::defaultWarp() {
    WarpTransformOffsets w;
    w.width = 4;
    w.height = 4;
    // 16 is width times height, 4 by 4. The three arrays hold one entry per grid point, so a
    // different grid size means changing all of these numbers together.
    w.offsets.assign(16, Float2{});
    w.zOffsets.assign(16, 0);
    w.hasCustomZOffset.assign(16, false);
    return w;
}

}  // namespace pemlark
