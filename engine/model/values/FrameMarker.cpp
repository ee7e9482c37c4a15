/*
 * Writes timeline markers to JSON, reads them back and looks up which marker covers a frame. The
 * writer and the reader share the short keys and the version number, so a change to one must be
 * matched in the other. Reading stops at the first missing or ill-typed field, and its error goes
 * back to the caller in place of a marker.
 */
#include "engine/model/values/FrameMarker.hpp"

#include "engine/foundation/Serialization.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {

json::Value FrameMarker::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("s", json::Value(startFrame));
    o.set("e", json::Value(endFrame));
    o.set("cm", json::Value(comment));
    o.set("cl", json::encode(color));
    if (looped) o.set("l", json::Value(true));
    return o;
}

Result<FrameMarker> FrameMarker::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("FrameMarker: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    FrameMarker m;
    auto s = json::field<int64_t>(value, "s");
    if (!s) return s.error();
    auto e = json::field<int64_t>(value, "e");
    if (!e) return e.error();
    auto cm = json::field<std::string>(value, "cm");
    if (!cm) return cm.error();
    // "cl" must be there (null for no colour); "l" is left out for false.
    auto cl = json::field<std::optional<RGBColor>>(value, "cl");
    if (!cl) return cl.error();
    auto l = json::fieldOr<bool>(value, "l", false);
    if (!l) return l.error();
    m.startFrame = boundedStoredFrame(*s);
    m.endFrame = boundedStoredFrame(*e);
    m.comment = std::move(*cm);
    m.color = *cl;
    m.looped = *l;
    return m;
}

// Both ends count and the list need not be sorted: with markers 1 to 10 and 5 to 20, frame 7 gives
// index 0 and frame 15 gives index 1. A marker whose end lies before its start holds no frame.
std::optional<int64_t> firstMarkerIndex(std::span<const FrameMarker> markers, int64_t frame) {
    for (size_t i = 0; i < markers.size(); ++i)
        if (markers[i].startFrame <= frame && frame <= markers[i].endFrame) return int64_t(i);
    return std::nullopt;
}

}  // namespace pemlark
