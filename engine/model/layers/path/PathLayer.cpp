// The path layer's channels, their property references and names, the property modification of
// its render data, and its stored form.
#include "engine/model/layers/path/PathLayer.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/legacy/LegacyLayerDecoding+Path.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "platform/json/Codec.hpp"

#include <array>
#include <string_view>

namespace pemlark {
namespace {

using RD = PathLayer::RenderData;

bool isPlainChannel(const KeyframeChannel& c, std::string_view name) {
    return c.kind == KeyframeChannel::Kind::channel && c.name == name;
}

// The point (i, j) of a path, or null when out of range.
PathControlPoint* pathLayerPointAt(Path& p, int64_t i, int64_t j) {
    if (i < 0 || j < 0 || static_cast<size_t>(i) >= p.subpaths.size()) return nullptr;
    auto& points = p.subpaths[static_cast<size_t>(i)].controlPoints;
    if (static_cast<size_t>(j) >= points.size()) return nullptr;
    return &points[static_cast<size_t>(j)];
}

KeyframePropertyRefPtr controlPointRef(const KeyframeChannel& c) {
    const int64_t i = c.i, j = c.j;
    auto get = [i, j](const Path& p) {
        const PathControlPoint* cp = pathLayerPointAt(const_cast<Path&>(p), i, j);
        return cp ? *cp : PathControlPoint{};
    };
    auto set = [i, j](Path& p, const PathControlPoint& v) {
        if (PathControlPoint* cp = pathLayerPointAt(p, i, j)) *cp = v;
    };
    return std::make_shared<KeyframePropertyPositionValueRef<PathLayer>>(
        c, [get](const PathLayer& l) { return get(l.path); }, [set](PathLayer& l, PathControlPoint v) { set(l.path, v); },
        [get](RD& d) { return get(d.path); }, [set](RD& d, PathControlPoint v) { set(d.path, v); });
}

KeyframePropertyRefPtr cornerRadiusRef(const KeyframeChannel& c) {
    const Path::ControlPointIndex index{c.i, c.j};
    auto get = [index](const Path& p) {
        auto it = p.cornerRadius.find(index);
        return it == p.cornerRadius.end() ? 0.0f : it->second;
    };
    auto set = [index](Path& p, float v) {
        if (pathLayerPointAt(p, index.subpathIndex, index.pointIndex)) p.cornerRadius[index] = v;
    };
    return std::make_shared<KeyframePropertyFloatRef<PathLayer>>(
        c, [get](const PathLayer& l) { return get(l.path); }, [set](PathLayer& l, float v) { set(l.path, v); },
        [get](RD& d) { return get(d.path); }, [set](RD& d, float v) { set(d.path, v); });
}

// The plain channels of the kind, built once (thread-safe static initialisation).
struct PathLayerPlainRef {
    std::string_view name;
    KeyframePropertyRefPtr ref;
};

const std::array<PathLayerPlainRef, 7>& pathLayerPlainRefs() {
    using F = KeyframePropertyFloatRef<PathLayer>;
    using FillRef = KeyframePropertyFillRef<PathLayer>;
    using KC = KeyframeChannel;
    static const std::array<PathLayerPlainRef, 7> refs{{
        {"op", F::make(KC::channel("op"), [](PathLayer& l) -> float& { return l.opacity; },
                       [](RD& d) -> float& { return d.opacity; }, 0.0f, 1.0f)},
        {"fc", FillRef::make(KC::channel("fc"), [](PathLayer& l) -> Fill& { return l.fill; },
                             [](RD& d) -> Fill& { return d.fill; })},
        {"sc", FillRef::make(KC::channel("sc"), [](PathLayer& l) -> Fill& { return l.strokeColor; },
                             [](RD& d) -> Fill& { return d.strokeColor; })},
        {"sw", F::make(KC::channel("sw"), [](PathLayer& l) -> float& { return l.strokeWidth; },
                       [](RD& d) -> float& { return d.strokeWidth; }, 0.0f)},
        {"st", F::make(KC::channel("st"), [](PathLayer& l) -> float& { return l.startTrim; },
                       [](RD& d) -> float& { return d.startTrim; }, 0.0f, 1.0f)},
        {"et", F::make(KC::channel("et"), [](PathLayer& l) -> float& { return l.endTrim; },
                       [](RD& d) -> float& { return d.endTrim; }, 0.0f, 1.0f)},
        {"lcp", std::make_shared<KeyframePropertyLegacyPathRef<PathLayer>>(
                    KC::channel("lcp"), [](const PathLayer& l) { return l.path; },
                    [](PathLayer& l, Path p) { l.path = std::move(p); })},
    }};
    return refs;
}

// The name keys of the channels.
std::optional<std::string_view> pathLayerChannelNameKey(const KeyframeChannel& c) {
    if (c.kind == KeyframeChannel::Kind::indexChannel2) {
        if (c.name == "cp") return "channel.path_layer.control_point";
        if (c.name == "cr") return "channel.path_layer.corner_radius";
        return std::nullopt;
    }
    if (c.kind != KeyframeChannel::Kind::channel) return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> KEYS{{
        {"op", "channel.opacity"},
        {"lcp", "channel.path_layer.control_points_group"},
        {"fc", "channel.path_layer.fill_color"},
        {"sc", "channel.path_layer.stroke_color"},
        {"sw", "channel.path_layer.stroke_width"},
        {"st", "channel.path_layer.start_trim"},
        {"et", "channel.path_layer.end_trim"},
        {"cpg", "channel.path_layer.control_points_group"},
        {"crg", "channel.path_layer.corner_radius_group"},
    }};
    for (const auto& [name, key] : KEYS)
        if (c.name == name) return key;
    return std::nullopt;
}

// The text with its "%@" replaced by the argument (appended when it has none).
std::string formatWithArgument(std::string text, const std::string& argument) {
    const size_t at = text.find("%@");
    if (at == std::string::npos) return text + " " + argument;
    return text.replace(at, 2, argument);
}

// The transform channels and opacity leave the shape as it is.
bool changesShape(const KeyframeChannel& c) {
    if (c.kind != KeyframeChannel::Kind::channel) return true;
    for (std::string_view name : {"pos", "x", "y", "rot", "sX", "sY", "op"})
        if (c.name == name) return false;
    return true;
}

// A fill that a missing key restores: a colour whose 8-bit components are all 0.
bool isDefaultFill(const Fill& f) { return f == Fill::color(RGBAColor::clear); }

template <class E>
Status readEnumIfPresent(const json::Value& object, std::string_view key, Result<E> (*fromJson)(const json::Value&),
                         E& out) {
    const json::Value* v = object.find(key);
    if (!v) return {};
    auto decoded = fromJson(*v);
    if (!decoded) return Error::invalid(decoded.error().message + " (key \"" + std::string(key) + "\")");
    out = *decoded;
    return {};
}

}  // namespace

// Channels.

std::vector<KeyframeChannel> PathLayer::getChannelsForTimeline() const {
    using KC = KeyframeChannel;
    std::vector<KC> channels{KC::channel("pos"), KC::channel("rot"), KC::channel("s"), KC::channel("op")};
    if (keyframes && keyframes->get(KC::channel("lcp"))) {
        channels.push_back(KC::channel("lcp"));
    } else {
        channels.push_back(KC::channel("cpg"));
        channels.push_back(KC::channel("crg"));
    }
    for (const char* name : {"fc", "sc", "sw", "st", "et"}) channels.push_back(KC::channel(name));
    return channels;
}

std::vector<KeyframeChannel> PathLayer::getChannelsOrGroupsIn(const KeyframeChannel& channel) const {
    const bool points = isPlainChannel(channel, "cpg");
    if (!points && !isPlainChannel(channel, "crg")) return {channel};
    std::vector<KeyframeChannel> members;
    for (size_t i = 0; i < path.subpaths.size(); ++i)
        for (size_t j = 0; j < path.subpaths[i].controlPoints.size(); ++j)
            members.push_back(KeyframeChannel::indexChannel2(points ? "cp" : "cr", int64_t(i), int64_t(j)));
    return members;
}

KeyframePropertyRefPtr PathLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    if (channel.kind == KeyframeChannel::Kind::indexChannel2) {
        if (channel.name == "cp") return controlPointRef(channel);
        if (channel.name == "cr") return cornerRadiusRef(channel);
        return nullptr;
    }
    if (channel.kind == KeyframeChannel::Kind::channel)
        for (const PathLayerPlainRef& r : pathLayerPlainRefs())
            if (channel.name == r.name) return r.ref;
    return transformPropertyRef<PathLayer>(channel);
}

std::optional<std::string> PathLayer::getChannelName(const KeyframeChannel& channel) const {
    const std::optional<std::string_view> key = pathLayerChannelNameKey(channel);
    if (!key) return std::nullopt;
    if (channel.kind != KeyframeChannel::Kind::indexChannel2) return localized(*key);
    std::string label = std::to_string(channel.j + 1);
    if (channel.i != 0) label += " (" + std::to_string(channel.i + 1) + ")";
    return formatWithArgument(localized(*key), label);
}

bool PathLayer::hasPathKeyframes() const {
    if (!keyframes) return false;
    for (const auto& [channel, _] : keyframes->data) {
        if (channel.kind == KeyframeChannel::Kind::indexChannel2 && (channel.name == "cp" || channel.name == "cr"))
            return true;
        if (isPlainChannel(channel, "lcp")) return true;
    }
    return false;
}

void PathLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                const std::function<void(const PropertyModifier&)>& body) const {
    bool shapeChanged = false;
    withLayerPropertyModificationContext(*this, context.renderData, body, [&shapeChanged](const KeyframeChannel& c) {
        shapeChanged = shapeChanged || changesShape(c);
    });
    if (!shapeChanged) return;
    const std::shared_ptr<GPUVectorBufferManager> buffers =
        context.services ? context.services->gpuVectorBuffers.lock() : nullptr;
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        d.updateVectorShape();
        d.gpuCacheHandle = buffers ? buffers->makeBufferHandle() : nullptr;
    });
}

float PathLayer::getCurrentOpacity(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.opacity; });
}

Transform PathLayer::getCurrentTransform(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform; });
}

// Stored form.

void PathLayer::encode(json::Value& object) const {
    BaseLayer::encode(object);
    object.set("v", json::Value(CURRENT_VERSION));
    if (opacity != 1) object.set("op", json::Value(opacity));
    if (blendMode != BlendMode::normal) object.set("bM", blendModeToJson(blendMode));
    object.set("tf", transform.toJson());
    object.set("p", path.toJson());
    if (!isDefaultFill(fill)) object.set("fC", fill.toJson());
    if (!isDefaultFill(strokeColor)) object.set("sC", strokeColor.toJson());
    if (strokeWidth != 0) object.set("sW", json::Value(strokeWidth));
    if (joinStyle != LineJoinStyle::miter) object.set("jS", pemlark::toJson(joinStyle));
    if (capStyle != LineCapStyle::butt) object.set("cS", pemlark::toJson(capStyle));
    if (strokeAlignment != StrokeAlignment::center) object.set("sA", pemlark::toJson(strokeAlignment));
    if (startTrim != 0) object.set("sT", json::Value(startTrim));
    if (endTrim != 1) object.set("eT", json::Value(endTrim));
}

Status PathLayer::decode(const json::Value& object) {
    opacity = 1;
    blendMode = BlendMode::normal;
    transform = Transform::newLayer;
    path = Path{};
    fill = Fill::color(RGBAColor::clear);
    strokeColor = Fill::color(RGBAColor::clear);
    strokeWidth = 0;
    joinStyle = LineJoinStyle::miter;
    capStyle = LineCapStyle::butt;
    strokeAlignment = StrokeAlignment::center;
    startTrim = 0;
    endTrim = 1;
    PEMLARK_TRY(BaseLayer::decode(object));
    auto version = json::field<int64_t>(object, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    if (*version == 1) {
        auto styles = decodeLegacyPathLayer(*this, object);
        if (!styles) return styles.error();
        joinStyle = styles->joinStyle;
        capStyle = styles->capStyle;
        return {};
    }
    auto storedOpacity = json::fieldOr<float>(object, "op", 1.0f);
    if (!storedOpacity) return storedOpacity.error();
    PEMLARK_TRY(readEnumIfPresent<BlendMode>(object, "bM", blendModeFromJson, blendMode));
    auto storedTransform = json::field<Transform>(object, "tf");
    if (!storedTransform) return storedTransform.error();
    auto storedPath = json::field<Path>(object, "p");
    if (!storedPath) return storedPath.error();
    auto storedFill = json::fieldOr<Fill>(object, "fC", Fill::color(RGBAColor::clear));
    if (!storedFill) return storedFill.error();
    auto storedStroke = json::fieldOr<Fill>(object, "sC", Fill::color(RGBAColor::clear));
    if (!storedStroke) return storedStroke.error();
    auto width = json::fieldOr<float>(object, "sW", 0.0f);
    if (!width) return width.error();
    auto start = json::fieldOr<float>(object, "sT", 0.0f);
    if (!start) return start.error();
    auto end = json::fieldOr<float>(object, "eT", 1.0f);
    if (!end) return end.error();
    PEMLARK_TRY(readEnumIfPresent<LineJoinStyle>(object, "jS", lineJoinStyleFromJson, joinStyle));
    PEMLARK_TRY(readEnumIfPresent<LineCapStyle>(object, "cS", lineCapStyleFromJson, capStyle));
    PEMLARK_TRY(readEnumIfPresent<StrokeAlignment>(object, "sA", strokeAlignmentFromJson, strokeAlignment));
    opacity = *storedOpacity;
    transform = *storedTransform;
    path = std::move(*storedPath);
    fill = std::move(*storedFill);
    strokeColor = std::move(*storedStroke);
    strokeWidth = *width;
    startTrim = *start;
    endTrim = *end;
    return {};
}

}  // namespace pemlark
