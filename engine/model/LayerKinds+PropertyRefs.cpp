// The property references of the kinds that have keyframable fields.
#include "engine/model/KeyframePropertyRef.hpp"
#include "engine/model/LayerKinds.hpp"
#include "engine/model/UpdateContexts.hpp"

#include <algorithm>
#include <unordered_map>

namespace pemlark {
namespace {

// Both parts must match: an index channel that carries the same name is not a plain channel.
bool isPlain(const KeyframeChannel& c, const char* name) {
    return c.kind == KeyframeChannel::Kind::channel && c.name == name;
}

// The alias does not use TLayer, so the tables of all kinds share one type and TLayer cannot be
// deduced from an argument. That is why callers spell out ownRef<PixelLayer> and the like.
template <class TLayer>
using Refs = std::unordered_map<std::string, KeyframePropertyRefPtr>;

// The references of a kind's own plain channels, built once (thread-safe static initialisation).
template <class TLayer>
KeyframePropertyRefPtr ownRef(const Refs<TLayer>& refs, const KeyframeChannel& c) {
    // The table is keyed by name alone, so the kind is tested first; otherwise an index channel
    // named "op" would resolve to the opacity. Null tells the caller to try its next source.
    if (c.kind != KeyframeChannel::Kind::channel) return nullptr;
    auto it = refs.find(c.name);
    return it == refs.end() ? nullptr : it->second;
}

// Pairs the stored opacity with the evaluated one under "op". The limits are left to the kind: the
// group passes none, the other callers 0 to 1.
template <class TLayer>
KeyframePropertyRefPtr opacityRef(std::optional<float> lo, std::optional<float> hi) {
    return KeyframePropertyFloatRef<TLayer>::make(
        KeyframeChannel::channel("op"), [](TLayer& l) -> float& { return l.opacity; },
        [](typename TLayer::RenderData& d) -> float& { return d.opacity; }, lo, hi);
}

// The point (i, j) of a path, or null when out of range.
PathControlPoint* pointAt(Path& p, int64_t i, int64_t j) {
    // Negative indices are turned away before the casts to an unsigned type. With one subpath of 4
    // points, (0, 3) is the last point, while (0, 4) and (1, 0) give null.
    if (i < 0 || j < 0 || static_cast<size_t>(i) >= p.subpaths.size()) return nullptr;
    auto& points = p.subpaths[static_cast<size_t>(i)].controlPoints;
    if (static_cast<size_t>(j) >= points.size()) return nullptr;
    // The pointer leads into the path's own vector, so it must be used before the points are added
    // to or removed.
    return &points[static_cast<size_t>(j)];
}

// Made anew for each request, since the accessors capture the channel's two indices and so cannot
// sit in a table keyed by name.
KeyframePropertyRefPtr controlPointRef(const KeyframeChannel& c) {
    using RD = PathLayer::RenderData;
    const int64_t i = c.i, j = c.j;
    // Returns a copy, and a default point when the index no longer exists, so a reference that
    // outlives its point can still be read.
    auto get = [i, j](Path& p) {
        const PathControlPoint* cp = pointAt(p, i, j);
        return cp ? *cp : PathControlPoint{};
    };
    // A write to a point that does not exist is dropped; the path never grows through a channel.
    auto set = [i, j](Path& p, const PathControlPoint& v) {
        if (PathControlPoint* cp = pointAt(p, i, j)) *cp = v;
    };
    // The const_cast is there because pointAt takes a mutable path; get only copies the point out,
    // so the layer is not changed through it.
    return std::make_shared<KeyframePropertyPositionValueRef<PathLayer>>(
        c, [get](const PathLayer& l) { return get(const_cast<Path&>(l.path)); },
        [set](PathLayer& l, PathControlPoint v) { set(l.path, v); }, [get](RD& d) { return get(d.path); },
        [set](RD& d, PathControlPoint v) { set(d.path, v); });
}

KeyframePropertyRefPtr cornerRadiusRef(const KeyframeChannel& c) {
    using RD = PathLayer::RenderData;
    const Path::ControlPointIndex index{c.i, c.j};
    // Radii are stored sparsely: a point without an entry reads as 0, and reading adds no entry.
    auto get = [index](const Path& p) {
        auto it = p.cornerRadius.find(index);
        return it == p.cornerRadius.end() ? 0.0f : it->second;
    };
    // The point must exist before its radius is stored, or the map would gain entries for points
    // the path lacks. Writing 0 keeps an entry of 0 rather than erasing it.
    auto set = [index](Path& p, float v) {
        if (pointAt(p, index.subpathIndex, index.pointIndex)) p.cornerRadius[index] = v;
    };
    return std::make_shared<KeyframePropertyFloatRef<PathLayer>>(
        c, [get](const PathLayer& l) { return get(l.path); }, [set](PathLayer& l, float v) { set(l.path, v); },
        [get](RD& d) { return get(d.path); }, [set](RD& d, float v) { set(d.path, v); });
}

}  // namespace

KeyframePropertyRefPtr PixelLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    // One table serves every pixel layer, because the accessors receive the layer or render data
    // as an argument and capture nothing from this.
    static const Refs<PixelLayer> refs{{"op", opacityRef<PixelLayer>(0.0f, 1.0f)}};
    if (auto r = ownRef<PixelLayer>(refs, channel)) return r;
    return transformPropertyRef<PixelLayer>(channel);
}

KeyframePropertyRefPtr TransformLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    return transformPropertyRef<TransformLayer>(channel);
}

KeyframePropertyRefPtr GroupLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    // Here the transform is asked first and the group's own table second, the reverse of the other
    // kinds, so a name known to both would resolve to the transform.
    if (auto r = transformPropertyRef<GroupLayer>(channel)) return r;
    static const Refs<GroupLayer> refs{{"op", opacityRef<GroupLayer>(std::nullopt, std::nullopt)}};
    return ownRef<GroupLayer>(refs, channel);
}

KeyframePropertyRefPtr PathLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = PathLayer::RenderData;
    // Channels with two indices are settled entirely in this block: an unknown name ends in null
    // and never reaches the plain channels or the transform.
    if (channel.kind == KeyframeChannel::Kind::indexChannel2) {
        if (channel.name == "cp") return controlPointRef(channel);
        if (channel.name == "cr") return cornerRadiusRef(channel);
        return nullptr;
    }
    using F = KeyframePropertyFloatRef<PathLayer>;
    using FillRef = KeyframePropertyFillRef<PathLayer>;
    // The stroke width has only a lower limit of 0, while both trims are held to the range 0 to 1
    // as fractions.
    static const Refs<PathLayer> refs{
        {"op", opacityRef<PathLayer>(0.0f, 1.0f)},
        {"fc", FillRef::make(KeyframeChannel::channel("fc"), [](PathLayer& l) -> Fill& { return l.fill; },
                             [](RD& d) -> Fill& { return d.fill; })},
        {"sc", FillRef::make(KeyframeChannel::channel("sc"), [](PathLayer& l) -> Fill& { return l.strokeColor; },
                             [](RD& d) -> Fill& { return d.strokeColor; })},
        {"sw", F::make(KeyframeChannel::channel("sw"), [](PathLayer& l) -> float& { return l.strokeWidth; },
                       [](RD& d) -> float& { return d.strokeWidth; }, 0.0f)},
        {"st", F::make(KeyframeChannel::channel("st"), [](PathLayer& l) -> float& { return l.startTrim; },
                       [](RD& d) -> float& { return d.startTrim; }, 0.0f, 1.0f)},
        {"et", F::make(KeyframeChannel::channel("et"), [](PathLayer& l) -> float& { return l.endTrim; },
                       [](RD& d) -> float& { return d.endTrim; }, 0.0f, 1.0f)},
    };
    if (auto r = ownRef<PathLayer>(refs, channel)) return r;
    // This reference carries the whole path by value and has accessors for the layer only, none
    // for the render data, unlike the entries of the table above.
    if (isPlain(channel, "lcp")) {
        return std::make_shared<KeyframePropertyLegacyPathRef<PathLayer>>(
            channel, [](const PathLayer& l) { return l.path; }, [](PathLayer& l, Path p) { l.path = std::move(p); });
    }
    return transformPropertyRef<PathLayer>(channel);
}

AffineTransform PixelLayer::getLocalToParent(RenderDataSet& renderData) const {
    // The matrix comes from the transform in the render data under this layer's id, not from the
    // layer's stored transform, so it reflects evaluated values.
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

void PixelLayer::withPropertyModificationContext(LayerUpdateContext& context, const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

AffineTransform PathLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

void PathLayer::withPropertyModificationContext(LayerUpdateContext& context, const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

AffineTransform TransformLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

void TransformLayer::withPropertyModificationContext(LayerUpdateContext& context, const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

AffineTransform GroupLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

void GroupLayer::withPropertyModificationContext(LayerUpdateContext& context, const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

KeyframePropertyRefPtr VectorLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    static const Refs<VectorLayer> refs{{"op", opacityRef<VectorLayer>(0.0f, 1.0f)}};
    if (auto r = ownRef<VectorLayer>(refs, channel)) return r;
    return transformPropertyRef<VectorLayer>(channel);
}

// The camera offers no channels of its own, not even an opacity; whatever the transform does not
// know yields null.
KeyframePropertyRefPtr CameraLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    return transformPropertyRef<CameraLayer>(channel);
}

KeyframePropertyRefPtr SymbolLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    using RD = SymbolLayer::RenderData;
    // The stored time and the evaluated clipFrame have different names but answer to the same
    // channel "ti". The lower limit sits in the setters: writing 0 or -3 stores 1, while the
    // getters return what is stored unchanged.
    static const Refs<SymbolLayer> refs{
        {"op", opacityRef<SymbolLayer>(0.0f, 1.0f)},
        // The time is at least 1, on the layer and in the render data's clip frame.
        {"ti", std::make_shared<KeyframePropertyIntRef<SymbolLayer>>(
                   KeyframeChannel::channel("ti"), [](const SymbolLayer& l) { return l.time; },
                   [](SymbolLayer& l, int64_t v) { l.time = std::max<int64_t>(v, 1); },
                   [](RD& d) { return d.clipFrame; }, [](RD& d, int64_t v) { d.clipFrame = std::max<int64_t>(v, 1); })},
    };
    if (auto r = ownRef<SymbolLayer>(refs, channel)) return r;
    return transformPropertyRef<SymbolLayer>(channel);
}

AffineTransform VectorLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

void VectorLayer::withPropertyModificationContext(LayerUpdateContext& context, const std::function<void(const PropertyModifier&)>& body) const {
    // Only the render data of the update context is handed on; the shared helper receives the
    // layer itself and calls for no code specific to this kind.
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

AffineTransform CameraLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

void CameraLayer::withPropertyModificationContext(LayerUpdateContext& context, const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

AffineTransform SymbolLayer::getLocalToParent(RenderDataSet& renderData) const {
    // Covers the symbol's placement in its parent only; the clip frame plays no part in the
    // matrix.
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

void SymbolLayer::withPropertyModificationContext(LayerUpdateContext& context, const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

}  // namespace pemlark
