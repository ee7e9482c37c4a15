#pragma once
// The stroke style of a vector shape. Stroke styles are rebuilt from the document model
// whenever needed and never stored themselves; the three style enumerations are stored as
// their raw values.
#include "engine/foundation/Color.hpp"
#include "engine/geometry/Fill.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

enum class LineCapStyle : int64_t { butt = 0, round = 1, square = 2 };
enum class LineJoinStyle : int64_t { miter = 0, round = 1, bevel = 2 };
enum class StrokeAlignment : uint8_t { inside = 0, center = 1, outside = 2 };

std::optional<LineCapStyle> lineCapStyleFromRaw(int64_t raw);
std::optional<LineJoinStyle> lineJoinStyleFromRaw(int64_t raw);
std::optional<StrokeAlignment> strokeAlignmentFromRaw(uint64_t raw);

// JSON: the raw value as a single number; an unknown value fails to decode.
json::Value toJson(LineCapStyle v);
json::Value toJson(LineJoinStyle v);
json::Value toJson(StrokeAlignment v);
Result<LineCapStyle> lineCapStyleFromJson(const json::Value& v);
Result<LineJoinStyle> lineJoinStyleFromJson(const json::Value& v);
Result<StrokeAlignment> strokeAlignmentFromJson(const json::Value& v);

struct PathStroke {
    struct Dash {
        double phase = 0;
        std::vector<double> lengths;
        bool operator==(const Dash&) const = default;
    };

    std::optional<RGBAColor> color;
    std::optional<GradientFill> gradient;  // used when present, else the colour
    float width = 0;
    LineCapStyle lineCap = LineCapStyle::butt;
    LineJoinStyle lineJoin = LineJoinStyle::miter;
    StrokeAlignment alignment = StrokeAlignment::center;
    std::optional<Dash> dash;

    // An undashed stroke of the fill: its colour or its gradient.
    static PathStroke of(const Fill& fill, float width, LineCapStyle lineCap, LineJoinStyle lineJoin,
                         StrokeAlignment alignment);

    bool operator==(const PathStroke&) const = default;
};

}  // namespace pemlark
