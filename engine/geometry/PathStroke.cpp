/*
 * Converts the three stroke enumerations to and from their raw numbers and builds a stroke from a
 * fill. Decoding runs from the JSON value to an integer and then through the matching raw
 * function, which alone decides what is in range. Its empty result becomes an error that names the
 * number.
 */
#include "engine/geometry/PathStroke.hpp"

#include "platform/json/Json.hpp"

namespace pemlark {

std::optional<LineCapStyle> lineCapStyleFromRaw(int64_t raw) {
    // The cast itself checks nothing, so the bound has to follow the last enumerator: 2 gives
    // square, 3 gives an empty result.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<LineCapStyle>(raw);
}

std::optional<LineJoinStyle> lineJoinStyleFromRaw(int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<LineJoinStyle>(raw);
}

std::optional<StrokeAlignment> strokeAlignmentFromRaw(uint64_t raw) {
    if (raw > 2) return std::nullopt;
    return static_cast<StrokeAlignment>(raw);
}

json::Value toJson(LineCapStyle v) { return json::Value(static_cast<int64_t>(v)); }
json::Value toJson(LineJoinStyle v) { return json::Value(static_cast<int64_t>(v)); }
json::Value toJson(StrokeAlignment v) { return json::Value(static_cast<int64_t>(v)); }

Result<LineCapStyle> lineCapStyleFromJson(const json::Value& v) {
    Result<int64_t> raw = v.toInt();
    if (!raw) return raw.error();
    if (auto c = lineCapStyleFromRaw(*raw)) return *c;
    return Error::invalid("LineCapStyle: no case for the raw value " + std::to_string(*raw));
}

Result<LineJoinStyle> lineJoinStyleFromJson(const json::Value& v) {
    Result<int64_t> raw = v.toInt();
    if (!raw) return raw.error();
    if (auto c = lineJoinStyleFromRaw(*raw)) return *c;
    return Error::invalid("LineJoinStyle: no case for the raw value " + std::to_string(*raw));
}

Result<StrokeAlignment> strokeAlignmentFromJson(const json::Value& v) {
    Result<int64_t> raw = v.toInt();
    if (!raw) return raw.error();
    // A negative number skips the unsigned conversion and goes straight to the error, which prints
    // it with its sign, such as -1.
    if (*raw >= 0)
        if (auto c = strokeAlignmentFromRaw(static_cast<uint64_t>(*raw))) return *c;
    return Error::invalid("StrokeAlignment: no case for the raw value " + std::to_string(*raw));
}

PathStroke PathStroke::of(const Fill& fill, float width, LineCapStyle lineCap, LineJoinStyle lineJoin,
                          StrokeAlignment alignment) {
    PathStroke stroke;
    // A fill that is neither a colour nor a gradient leaves both fields empty. The dash also stays
    // unset.
    if (const RGBAColor* c = fill.asColor()) stroke.color = *c;
    if (const GradientFill* g = fill.asGradient()) stroke.gradient = *g;
    stroke.width = width;
    stroke.lineCap = lineCap;
    stroke.lineJoin = lineJoin;
    stroke.alignment = alignment;
    return stroke;
}

}  // namespace pemlark
