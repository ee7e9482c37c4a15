// The vector layer's model: the shape record and its drawable form, the layer's stored form, its
// channels and property references. Evaluation, skinning, rendering and bounds are in
// VectorLayer+Render.cpp.
#include "engine/model/layers/vector/VectorLayer.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {
namespace {

const Fill CLEAR_FILL = Fill::color(RGBAColor::clear);

// An exact test: -0 counts as zero, while a tiny non-zero handle still makes a cubic.
bool isZeroControl(Float2 v) { return v.x == 0 && v.y == 0; }

void appendSegment(std::vector<VectorPathCommand>& commands, const PathControlPoint& from,
                   const PathControlPoint& to) {
    // A line needs both handles facing the segment to be zero; one alone bends it. Otherwise the
    // offsets become absolute control points: a point at (10,0) with outControl (5,0) gives
    // (15,0).
    if (isZeroControl(from.outControl) && isZeroControl(to.inControl)) {
        commands.push_back(VectorPathCommand::lineTo(to.position));
        return;
    }
    commands.push_back(
        VectorPathCommand::curveTo(to.position, from.position + from.outControl, to.position + to.inControl));
}

// An optional style key read through its own decoder; the error names the key.
template <class T, class Decode>
Status readVectorStyle(const json::Value& object, std::string_view key, T& target, Decode decode) {
    const json::Value* v = object.find(key);
    // A missing or null key succeeds and keeps the target's present value. The target is written
    // only after a successful decode, so a bad value leaves it unchanged too.
    if (!v || v->isNull()) return {};
    auto d = decode(*v);
    if (!d) return Error{d.error().code, d.error().message + " (key \"" + std::string(key) + "\")"};
    target = *d;
    return {};
}

Transform pivotedIdentity() {
    Transform t;
    t.pivot = Float2{0, 0};
    return t;
}

}  // namespace

void vectorPathWithoutCornerRadius(const Path& path, VectorPath& result) {
    std::vector<VectorPathCommand>& commands = result.commands;
    commands.clear();
    size_t count = 0;
    // An upper bound for the reserve. A closed triangle takes a move, two segments, the segment
    // back and a close: 3 + 2 = 5. A closed single point needs only two of the three reserved.
    for (const Path::Subpath& subpath : path.subpaths)
        if (!subpath.controlPoints.empty()) count += subpath.controlPoints.size() + (subpath.closed ? 2 : 0);
    commands.reserve(count);
    for (const Path::Subpath& subpath : path.subpaths) {
        const std::vector<PathControlPoint>& points = subpath.controlPoints;
        if (points.empty()) continue;
        commands.push_back(VectorPathCommand::moveTo(points.front().position));
        for (size_t k = 1; k < points.size(); ++k) appendSegment(commands, points[k - 1], points[k]);
        if (!subpath.closed) continue;
        // The segment back is written out because closePath() alone would join the ends with a
        // straight line and lose the handles of the last and first points. A single point has no
        // segment to add.
        if (points.size() > 1) appendSegment(commands, points.back(), points.front());
        commands.push_back(VectorPathCommand::closePath());
    }
}

VectorShape VectorLayerShape::drawableShape() const {
    VectorShape shape;
    vectorPathWithoutCornerRadius(path, shape.path);
    shape.fill = fill;
    // The stroke is set whatever its width or colour, so skinning finds one to write a deformed
    // gradient into.
    PathStroke stroke = PathStroke::of(strokeColor, strokeWidth, capStyle, joinStyle, strokeAlignment);
    shape.stroke = std::move(stroke);
    return shape;
}

float VectorLayerShape::strokeAllowance() const {
    // Only a solid colour can be ruled out by its alpha; for a gradient asColor() gives null and
    // the alignment decides. A width of 10 then gives 0 inside, 5 centred and 10 outside.
    if (const RGBAColor* c = strokeColor.asColor(); c && c->aI() == 0) return 0;
    switch (strokeAlignment) {
        case StrokeAlignment::inside: return 0;
        case StrokeAlignment::center: return strokeWidth / 2;
        case StrokeAlignment::outside: return strokeWidth;
    }
    return 0;
}

// Each value left out here must equal the member's initial value in VectorLayerShape, since
// fromJson() starts from a default shape and fills in only the keys it finds. Changing such a
// default would alter how stored records read. The path is written even when empty.
json::Value VectorLayerShape::toJson() const {
    json::Value o = json::Value::object();
    o.set("p", path.toJson());
    json::encodeIfNotDefault(o, "f", fill, CLEAR_FILL);
    json::encodeIfNotDefault(o, "sC", strokeColor, CLEAR_FILL);
    if (strokeWidth != 0) o.set("sW", json::Value(strokeWidth));
    if (joinStyle != LineJoinStyle::miter) o.set("jS", pemlark::toJson(joinStyle));
    if (capStyle != LineCapStyle::butt) o.set("cS", pemlark::toJson(capStyle));
    if (strokeAlignment != StrokeAlignment::center) o.set("sA", pemlark::toJson(strokeAlignment));
    return o;
}

Result<VectorLayerShape> VectorLayerShape::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("VectorLayerShape: expected an object");
    VectorLayerShape s;
    PEMLARK_TRY(stored::readIfPresent(value, "p", s.path));
    PEMLARK_TRY(stored::readIfPresent(value, "f", s.fill));
    PEMLARK_TRY(stored::readIfPresent(value, "sC", s.strokeColor));
    PEMLARK_TRY(stored::readIfPresent(value, "sW", s.strokeWidth));
    PEMLARK_TRY(readVectorStyle(value, "jS", s.joinStyle, lineJoinStyleFromJson));
    PEMLARK_TRY(readVectorStyle(value, "cS", s.capStyle, lineCapStyleFromJson));
    PEMLARK_TRY(readVectorStyle(value, "sA", s.strokeAlignment, strokeAlignmentFromJson));
    return s;
}

VectorLayer::VectorLayer(GUID id) : KindLayer(std::move(id)), transform(pivotedIdentity()) {}

void VectorLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
    // Opacity and blend mode are left out at their defaults, whereas the transform is written each
    // time because decode() fails without it.
    if (opacity != 1) o.set("op", json::Value(opacity));
    if (blendMode != BlendMode::normal) o.set("bM", blendModeToJson(blendMode));
    o.set("tf", transform.toJson());
    o.set("s", json::encode(shapes));
}

Status VectorLayer::decode(const json::Value& o) {
    PEMLARK_TRY(BaseLayer::decode(o));
    auto version = json::field<int64_t>(o, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    // Chosen after the base record has been read and the version checked, so the legacy decoder
    // starts with the base fields in place.
    if (*version <= 2) return decodeLegacy(o);
    PEMLARK_TRY(stored::readIfPresent(o, "op", opacity));
    // A missing key leaves the present blend mode, so a record without it reads as normal only
    // into a newly built layer.
    PEMLARK_TRY(readVectorStyle(o, "bM", blendMode, blendModeFromJson));
    auto t = json::field<Transform>(o, "tf");
    // Fields are assigned as they are read: an error here leaves the base fields, opacity and
    // blend mode already replaced, with the shapes still the old ones.
    if (!t) return t.error();
    transform = *t;
    PEMLARK_TRY(stored::readIfPresent(o, "s", shapes));
    return {};
}

std::vector<KeyframeChannel> VectorLayer::getChannelsForTimeline() const {
    return {KeyframeChannel::channel("pos"), KeyframeChannel::channel("rot"), KeyframeChannel::channel("s"),
            KeyframeChannel::channel("op")};
}

KeyframePropertyRefPtr VectorLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    if (channel.kind == KeyframeChannel::Kind::channel && channel.name == "op") {
        // One reference serves every vector layer: its accessors receive the layer or the render
        // data as an argument and capture nothing, so it can be static.
        static const KeyframePropertyRefPtr op = KeyframePropertyFloatRef<VectorLayer>::make(
            KeyframeChannel::channel("op"), [](VectorLayer& l) -> float& { return l.opacity; },
            [](RenderData& d) -> float& { return d.opacity; }, 0.0f, 1.0f);
        return op;
    }
    // Channels other than "op" go to the shared transform lookup, which serves position, rotation
    // and scale.
    return transformPropertyRef<VectorLayer>(channel);
}

std::optional<std::string> VectorLayer::getChannelName(const KeyframeChannel& channel) const {
    if (channel.kind == KeyframeChannel::Kind::channel && channel.name == "op") return localized("channel.opacity");
    // No name of its own for the other channels; the caller gets none.
    return std::nullopt;
}

AffineTransform VectorLayer::getLocalToParent(RenderDataSet& renderData) const {
    // Reads the transform that update() evaluated, not the layer's stored one, so children follow
    // the animation. The two getters below read the render data for the same reason.
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

void VectorLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                  const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

float VectorLayer::getCurrentOpacity(RenderDataSet& s) const {
    return s.withRenderData<RenderData>(id(), [](RenderData& d) { return d.opacity; });
}

Transform VectorLayer::getCurrentTransform(RenderDataSet& s) const {
    return s.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform; });
}

}  // namespace pemlark
