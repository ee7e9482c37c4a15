// The property references of the kinds that have keyframable fields.
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pemlark {
namespace {

// A table from channel name to reference. TLayer does not appear in the map type, so the alias is
// the same type for every kind and ownRef cannot deduce it: calls must name the kind explicitly.
template <class TLayer>
using Refs = std::unordered_map<std::string, KeyframePropertyRefPtr>;

// The references of a kind's own plain channels, built once (thread-safe static initialisation).
template <class TLayer>
KeyframePropertyRefPtr ownRef(const Refs<TLayer>& refs, const KeyframeChannel& c) {
    // The table is keyed by name alone, so index channels are turned away first; otherwise one
    // with a matching name would reach a plain property.
    if (c.kind != KeyframeChannel::Kind::channel) return nullptr;
    // Callers share the one reference held in the table. That works because a reference keeps only
    // the channel and accessors and receives the layer or render data with each call.
    auto it = refs.find(c.name);
    return it == refs.end() ? nullptr : it->second;
}

// Fits a kind whose layer and render data both have a float `opacity`. The limits are left to the
// caller because the kinds differ: text layers use 0 to 1, groups none.
template <class TLayer>
KeyframePropertyRefPtr opacityRef(std::optional<float> lo, std::optional<float> hi) {
    return KeyframePropertyFloatRef<TLayer>::make(
        KeyframeChannel::channel("op"), [](TLayer& l) -> float& { return l.opacity; },
        [](typename TLayer::RenderData& d) -> float& { return d.opacity; }, lo, hi);
}

}  // namespace

KeyframePropertyRefPtr GroupLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    // The transform names and "op" do not overlap, so the order of the two lookups does not change
    // the result. The transform references are made anew on each call, unlike the table below.
    if (auto r = transformPropertyRef<GroupLayer>(channel)) return r;
    // Without limits a written opacity is stored unchanged, for example 1.5 stays 1.5.
    static const Refs<GroupLayer> refs{{"op", opacityRef<GroupLayer>(std::nullopt, std::nullopt)}};
    return ownRef<GroupLayer>(refs, channel);
}

// Joins the text's own channels with the transform channels. The layer keeps its text fields flat
// while the render data holds most of them inside the descriptor, so each entry pairs two
// different paths to the same property.
KeyframePropertyRefPtr TextLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = TextLayer::RenderData;
    using F = KeyframePropertyFloatRef<TextLayer>;
    using C = KeyframePropertyRGBAColorRef<TextLayer>;
    // Limits apply to setValue and setRenderDataValue: a stroke width of -3 is stored as 0, an end
    // trim of 1.4 as 1. Modifications go through storeRD and skip them. Letter spacing has no
    // lower limit, so negative values are kept. Colours are not limited because make clamps floats
    // only.
    static const Refs<TextLayer> refs{
        {"op", opacityRef<TextLayer>(0.0f, 1.0f)},
        {"co", C::make(KeyframeChannel::channel("co"), [](TextLayer& l) -> RGBAColor& { return l.color; },
                       [](RD& d) -> RGBAColor& { return d.descriptor.style.color; })},
        {"sc", C::make(KeyframeChannel::channel("sc"), [](TextLayer& l) -> RGBAColor& { return l.strokeColor; },
                       [](RD& d) -> RGBAColor& { return d.descriptor.style.outlineColor; })},
        {"sw", F::make(KeyframeChannel::channel("sw"), [](TextLayer& l) -> float& { return l.strokeWidth; },
                       [](RD& d) -> float& { return d.descriptor.style.outlineWidth; }, 0.0f)},
        {"fs", F::make(KeyframeChannel::channel("fs"), [](TextLayer& l) -> float& { return l.fontSize; },
                       [](RD& d) -> float& { return d.descriptor.font.fontSize; }, 0.0f)},
        {"lis", F::make(KeyframeChannel::channel("lis"), [](TextLayer& l) -> float& { return l.lineSpacing; },
                        [](RD& d) -> float& { return d.descriptor.layout.lineSpacing; }, 0.0f)},
        {"les", F::make(KeyframeChannel::channel("les"), [](TextLayer& l) -> float& { return l.letterSpacing; },
                        [](RD& d) -> float& { return d.descriptor.layout.letterSpacing; })},
        {"et", F::make(KeyframeChannel::channel("et"), [](TextLayer& l) -> float& { return l.endTrim; },
                       [](RD& d) -> float& { return d.trim; }, 0.0f, 1.0f)},
    };
    // The own channels are asked first; a name added to this table that is also a transform name,
    // such as "x", would hide the transform reference.
    if (auto r = ownRef<TextLayer>(refs, channel)) return r;
    return transformPropertyRef<TextLayer>(channel);
}

KeyframePropertyRefPtr AdjustmentsEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = AdjustmentsEffect::RenderData;
    using F = KeyframePropertyFloatRef<AdjustmentsEffect>;
    // None of the four has limits, so values are stored as written and any restriction has to come
    // from the code that uses them.
    static const Refs<AdjustmentsEffect> refs{
        {"h", F::make(KeyframeChannel::channel("h"), [](AdjustmentsEffect& l) -> float& { return l.hue; },
                      [](RD& d) -> float& { return d.hue; })},
        {"sa", F::make(KeyframeChannel::channel("sa"), [](AdjustmentsEffect& l) -> float& { return l.saturation; },
                       [](RD& d) -> float& { return d.saturation; })},
        {"b", F::make(KeyframeChannel::channel("b"), [](AdjustmentsEffect& l) -> float& { return l.brightness; },
                      [](RD& d) -> float& { return d.brightness; })},
        {"c", F::make(KeyframeChannel::channel("c"), [](AdjustmentsEffect& l) -> float& { return l.contrast; },
                      [](RD& d) -> float& { return d.contrast; })},
    };
    return ownRef<AdjustmentsEffect>(refs, channel);
}

KeyframePropertyRefPtr StrokeEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = StrokeEffect::RenderData;
    // The width is held between 0 and 100: 250 is stored as 100, and a NaN as 0 because the lower
    // limit is tested first. The colour is an RGBAColor, and setValue ignores a value of another
    // type.
    static const Refs<StrokeEffect> refs{
        {"sw", KeyframePropertyFloatRef<StrokeEffect>::make(
                   KeyframeChannel::channel("sw"), [](StrokeEffect& l) -> float& { return l.width; },
                   [](RD& d) -> float& { return d.width; }, 0.0f, 100.0f)},
        {"co", KeyframePropertyRGBAColorRef<StrokeEffect>::make(
                   KeyframeChannel::channel("co"), [](StrokeEffect& l) -> RGBAColor& { return l.color; },
                   [](RD& d) -> RGBAColor& { return d.color; })},
    };
    return ownRef<StrokeEffect>(refs, channel);
}

KeyframePropertyRefPtr PropertyNoiseEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = PropertyNoiseEffect::RenderData;
    using F = KeyframePropertyFloatRef<PropertyNoiseEffect>;
    // The two bounds are written independently and neither is compared with the other, so code
    // reading them cannot rely on the minimum being below the maximum.
    static const Refs<PropertyNoiseEffect> refs{
        {"min", F::make(KeyframeChannel::channel("min"), [](PropertyNoiseEffect& l) -> float& { return l.minValue; },
                        [](RD& d) -> float& { return d.minValue; })},
        {"max", F::make(KeyframeChannel::channel("max"), [](PropertyNoiseEffect& l) -> float& { return l.maxValue; },
                        [](RD& d) -> float& { return d.maxValue; })},
    };
    return ownRef<PropertyNoiseEffect>(refs, channel);
}

KeyframePropertyRefPtr SpinEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = SpinEffect::RenderData;
    // Speed has a lower limit of 0 and no upper one: -2 becomes 0, while 500 is kept.
    static const Refs<SpinEffect> refs{
        {"sp", KeyframePropertyFloatRef<SpinEffect>::make(
                   KeyframeChannel::channel("sp"), [](SpinEffect& l) -> float& { return l.speed; },
                   [](RD& d) -> float& { return d.speed; }, 0.0f)},
    };
    return ownRef<SpinEffect>(refs, channel);
}

KeyframePropertyRefPtr PixelateEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = PixelateEffect::RenderData;
    // The cell size is an integer property, so only int_ keyframes on "cs" count in
    // findKeyframeValue; with float keyframes the rest value is returned. make limits floats only,
    // so giving it limits here would have no effect.
    static const Refs<PixelateEffect> refs{
        {"cs", KeyframePropertyIntRef<PixelateEffect>::make(
                   KeyframeChannel::channel("cs"), [](PixelateEffect& l) -> int64_t& { return l.cellSize; },
                   [](RD& d) -> int64_t& { return d.cellSize; })},
    };
    return ownRef<PixelateEffect>(refs, channel);
}

KeyframePropertyRefPtr GaussianBlurEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = GaussianBlurEffect::RenderData;
    // The radius is held between 0 and 1000 on writing, the same range as the drop shadow's
    // radius.
    static const Refs<GaussianBlurEffect> refs{
        {"ra", KeyframePropertyFloatRef<GaussianBlurEffect>::make(
                   KeyframeChannel::channel("ra"), [](GaussianBlurEffect& l) -> float& { return l.radius; },
                   [](RD& d) -> float& { return d.radius; }, 0.0f, 1000.0f)},
    };
    return ownRef<GaussianBlurEffect>(refs, channel);
}

KeyframePropertyRefPtr HalftoneEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = HalftoneEffect::RenderData;
    using F = KeyframePropertyFloatRef<HalftoneEffect>;
    // Here "cs" is a float, while the pixelate effect uses the same name for an integer. A channel
    // name therefore tells the value type only together with the kind of the layer.
    static const Refs<HalftoneEffect> refs{
        {"cs", F::make(KeyframeChannel::channel("cs"), [](HalftoneEffect& l) -> float& { return l.cellSize; },
                       [](RD& d) -> float& { return d.cellSize; })},
        {"ro", F::make(KeyframeChannel::channel("ro"), [](HalftoneEffect& l) -> float& { return l.rotation; },
                       [](RD& d) -> float& { return d.rotation; })},
        {"bl", F::make(KeyframeChannel::channel("bl"), [](HalftoneEffect& l) -> float& { return l.bleed; },
                       [](RD& d) -> float& { return d.bleed; })},
    };
    return ownRef<HalftoneEffect>(refs, channel);
}

KeyframePropertyRefPtr SharpnessEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = SharpnessEffect::RenderData;
    // Sharpness has no limits, so a negative value is stored as written.
    static const Refs<SharpnessEffect> refs{
        {"sh", KeyframePropertyFloatRef<SharpnessEffect>::make(
                   KeyframeChannel::channel("sh"), [](SharpnessEffect& l) -> float& { return l.sharpness; },
                   [](RD& d) -> float& { return d.sharpness; })},
    };
    return ownRef<SharpnessEffect>(refs, channel);
}

KeyframePropertyRefPtr DropShadowEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = DropShadowEffect::RenderData;
    using F = KeyframePropertyFloatRef<DropShadowEffect>;
    // The offset is exposed as two separate floats, "os.x" and "os.y", each held between -100000
    // and 100000, so one axis can be keyframed without the other. The colour is an RGBColor; its
    // transparency is the separate "op", which has no limits here, unlike a text layer's opacity.
    static const Refs<DropShadowEffect> refs{
        {"ra", F::make(KeyframeChannel::channel("ra"), [](DropShadowEffect& l) -> float& { return l.radius; },
                       [](RD& d) -> float& { return d.radius; }, 0.0f, 1000.0f)},
        {"co", KeyframePropertyRGBColorRef<DropShadowEffect>::make(
                   KeyframeChannel::channel("co"), [](DropShadowEffect& l) -> RGBColor& { return l.color; },
                   [](RD& d) -> RGBColor& { return d.color; })},
        {"op", F::make(KeyframeChannel::channel("op"), [](DropShadowEffect& l) -> float& { return l.opacity; },
                       [](RD& d) -> float& { return d.opacity; })},
        {"os.x", F::make(KeyframeChannel::channel("os.x"), [](DropShadowEffect& l) -> float& { return l.offset.x; },
                         [](RD& d) -> float& { return d.offset.x; }, -100000.0f, 100000.0f)},
        {"os.y", F::make(KeyframeChannel::channel("os.y"), [](DropShadowEffect& l) -> float& { return l.offset.y; },
                         [](RD& d) -> float& { return d.offset.y; }, -100000.0f, 100000.0f)},
    };
    return ownRef<DropShadowEffect>(refs, channel);
}

KeyframePropertyRefPtr ChromaKeyEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = ChromaKeyEffect::RenderData;
    using F = KeyframePropertyFloatRef<ChromaKeyEffect>;
    // Threshold and feathering are stored without limits and independently of each other; they are
    // combined only when the effect is rendered.
    static const Refs<ChromaKeyEffect> refs{
        {"co", KeyframePropertyRGBColorRef<ChromaKeyEffect>::make(
                   KeyframeChannel::channel("co"), [](ChromaKeyEffect& l) -> RGBColor& { return l.keyColor; },
                   [](RD& d) -> RGBColor& { return d.keyColor; })},
        {"t", F::make(KeyframeChannel::channel("t"), [](ChromaKeyEffect& l) -> float& { return l.threshold; },
                      [](RD& d) -> float& { return d.threshold; })},
        {"f", F::make(KeyframeChannel::channel("f"), [](ChromaKeyEffect& l) -> float& { return l.feathering; },
                      [](RD& d) -> float& { return d.feathering; })},
    };
    return ownRef<ChromaKeyEffect>(refs, channel);
}

// The corner and axis come from the channel, so a new reference is made for each call instead of
// being looked up in a table.
KeyframePropertyRefPtr PerspectiveEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = PerspectiveEffect::RenderData;
    // The index is checked here once, 0 to 3, so the accessors below can use it without a further
    // test. Index 4 gives no reference at all, where a bone or mesh index out of range gives one
    // that reads 0.
    if (channel.kind != KeyframeChannel::Kind::indexChannel || channel.i < 0 || channel.i > 3) return nullptr;
    const int64_t corner = channel.i;
    const bool x = channel.name == "cx";
    // Every other name of an index channel is the corner's y.
    const KeyframeChannel own = KeyframeChannel::indexChannel(x ? "cx" : "cy", corner);
    // Returns the component by reference, so one lambda serves both reading and writing. The layer
    // getter below spells the choice out because its layer is const and axis takes a mutable
    // point.
    auto axis = [x](Float2& p) -> float& { return x ? p.x : p.y; };
    // The reference carries the channel rebuilt above rather than the one asked for: index 2 with
    // a name other than "cx" gives a reference whose channel is "cy" with index 2. Callers that
    // compare channels should expect this.
    return std::make_shared<KeyframePropertyFloatRef<PerspectiveEffect>>(
        own, [=](const PerspectiveEffect& l) { return x ? l.perspective[corner].x : l.perspective[corner].y; },
        [=](PerspectiveEffect& l, float v) { axis(l.perspective[corner]) = v; },
        [=](RD& d) { return axis(d.perspective[corner]); }, [=](RD& d, float v) { axis(d.perspective[corner]) = v; });
}

namespace {

// Grid point (i, j) of a warp, or null outside the grid.
Float2* warpPointAt(WarpTransformOffsets& w, int64_t i, int64_t j) {
    // The width test is needed although the index is checked again below: in a grid 4 wide, (4, 0)
    // would otherwise give index 4, which is the point (0, 1).
    if (i < 0 || j < 0 || i >= w.width || j >= w.height) return nullptr;
    // Points are stored row by row, i along the row and j down the rows: in a grid 4 wide, (1, 2)
    // is 1 + 2 * 4 = 9.
    const int64_t index = i + j * w.width;
    // The list of offsets can be shorter than width times height: with 9 entries in a 4 by 4 grid,
    // index 9 passes the first test and is stopped here.
    if (index >= static_cast<int64_t>(w.offsets.size())) return nullptr;
    return &w.offsets[static_cast<size_t>(index)];
}

}  // namespace

KeyframePropertyRefPtr WarpEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = WarpEffect::RenderData;
    // Kind and name are both settled here, so past this test a name that is not "cx" can only be
    // "cy".
    if (channel.kind != KeyframeChannel::Kind::indexChannel2 || (channel.name != "cx" && channel.name != "cy"))
        return nullptr;
    // The indices are kept unchecked because layer and render data each hold their own grid, which
    // may change after the lookup. Every access asks warpPointAt again.
    const int64_t i = channel.i, j = channel.j;
    const bool x = channel.name == "cx";
    // Takes the grid as mutable only because warpPointAt returns a mutable pointer. Nothing is
    // written, which is why the layer getter below may cast away const.
    auto get = [=](WarpTransformOffsets& w) {
        const Float2* p = warpPointAt(w, i, j);
        return p ? (x ? p->x : p->y) : 0.0f;
    };
    // A write outside the grid is dropped; it does not enlarge the grid.
    auto set = [=](WarpTransformOffsets& w, float v) {
        if (Float2* p = warpPointAt(w, i, j)) (x ? p->x : p->y) = v;
    };
    // get and set work on the grid alone, so the same pair serves the layer's warp and the
    // evaluated warp in the render data.
    return std::make_shared<KeyframePropertyFloatRef<WarpEffect>>(
        channel, [=](const WarpEffect& l) { return get(const_cast<WarpTransformOffsets&>(l.warp)); },
        [=](WarpEffect& l, float v) { set(l.warp, v); }, [=](RD& d) { return get(d.warp); },
        [=](RD& d, float v) { set(d.warp, v); });
}

namespace {

// Component of a bone pose named by a bone channel, or null for another name.
float* bonePoseChannelComponent(BonePose& pose, std::string_view name) {
    // This is the one place that ties a channel name to a pose component; a component added here
    // becomes reachable through both the bind pose and the current pose. The pointer leads into
    // the given pose and is valid only as long as that pose.
    if (name == BoneEffect::Channels::POS_X_NAME) return &pose.position.x;
    if (name == BoneEffect::Channels::POS_Y_NAME) return &pose.position.y;
    if (name == BoneEffect::Channels::ROT_NAME) return &pose.rotation;
    if (name == BoneEffect::Channels::SCALE_NAME) return &pose.scale;
    return nullptr;
}

// Entry i of a list, or null outside it.
template <class T>
T* propertyRefEntryAt(std::vector<T>& list, int64_t i) {
    // Both range tests come before the cast, since a negative index would turn into a huge size_t.
    // The pointer is meant for immediate use: growing the list can invalidate it.
    return i >= 0 && i < static_cast<int64_t>(list.size()) ? &list[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

KeyframePropertyRefPtr BoneEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = BoneEffect::RenderData;
    if (channel.kind != KeyframeChannel::Kind::indexChannel) return nullptr;
    // A throwaway pose is used only to test the name. Once it is known to match a component, get
    // and set below can dereference the result without a null test.
    BonePose probe;
    if (!bonePoseChannelComponent(probe, channel.name)) return nullptr;
    // Any index: a bone outside the bones reads 0 and takes no writes.
    const int64_t i = channel.i;
    // The name is copied because the accessors outlive this call and the caller's channel may be
    // gone by then.
    const std::string name = channel.name;
    // The bones may change after the lookup: each access checks the index again.
    auto get = [=](BonePose* pose) { return pose ? *bonePoseChannelComponent(*pose, name) : 0.0f; };
    // A null pose means the index lies outside the list, and the write is dropped without adding a
    // bone.
    auto set = [=](BonePose* pose, float v) {
        if (pose) *bonePoseChannelComponent(*pose, name) = v;
    };
    // On the layer the property is the bone's bind pose, so that is the rest value used when the
    // channel has no keyframes. The bone is tested before the address of its pose is taken.
    auto bindPoseOf = [i](BoneEffect& l) -> BonePose* {
        Bone* bone = propertyRefEntryAt(l.bones, i);
        return bone ? &bone->bindPose : nullptr;
    };
    // The render data side is currentPose, a separate list checked against its own size. An index
    // may thus exist among the bones and not in the evaluated pose, in which case writes to the
    // render data are dropped and reads give 0.
    return std::make_shared<KeyframePropertyFloatRef<BoneEffect>>(
        channel, [=](const BoneEffect& l) { return get(bindPoseOf(const_cast<BoneEffect&>(l))); },
        [=](BoneEffect& l, float v) { set(bindPoseOf(l), v); }, [=](RD& d) { return get(propertyRefEntryAt(d.currentPose, i)); },
        [=](RD& d, float v) { set(propertyRefEntryAt(d.currentPose, i), v); });
}

KeyframePropertyRefPtr MeshEffect::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = MeshEffect::RenderData;
    // Mesh points use a single index, where a warp point with the same names "cx" and "cy" needs
    // two; the kind of channel keeps the two apart.
    if (channel.kind != KeyframeChannel::Kind::indexChannel || (channel.name != "cx" && channel.name != "cy"))
        return nullptr;
    // Any index: a point outside the mesh reads 0 and takes no writes.
    const int64_t n = channel.i;
    const bool x = channel.name == "cx";
    // Layer and render data store points in different types here, Float2 and CompositeVertex, so
    // each side has its own accessors instead of one shared pair as for the warp.
    auto get = [=](MeshEffect& l) {
        const Float2* p = propertyRefEntryAt(l.controlPoints, n);
        return p ? (x ? p->x : p->y) : 0.0f;
    };
    // Writes go to the effect's control points only; the evaluated mesh is reached through setRD.
    auto set = [=](MeshEffect& l, float v) {
        if (Float2* p = propertyRefEntryAt(l.controlPoints, n)) (x ? p->x : p->y) = v;
    };
    // The render data's side is vertex n's position in the evaluated mesh.
    auto getRD = [=](RD& d) {
        // The same n is used for both lists, so control point n is paired with vertex n;
        // reordering the vertices of the evaluated mesh would break that pairing. A vertex keeps
        // its position as an array, with x at 0 and y at 1.
        const CompositeVertex* vertex = propertyRefEntryAt(d.mesh.vertices, n);
        return vertex ? vertex->position[x ? 0 : 1] : 0.0f;
    };
    auto setRD = [=](RD& d, float v) {
        // Only the chosen component of the position is written; the rest of the vertex stays as it
        // was evaluated.
        if (CompositeVertex* vertex = propertyRefEntryAt(d.mesh.vertices, n)) vertex->position[x ? 0 : 1] = v;
    };
    // With getRD and setRD given, modifications reach the mesh as well. No storeRD is set, so
    // apply falls back to setRD, which has no limits to bypass.
    return std::make_shared<KeyframePropertyFloatRef<MeshEffect>>(
        channel, [=](const MeshEffect& l) { return get(const_cast<MeshEffect&>(l)); }, set, getRD, setRD);
}

}  // namespace pemlark
