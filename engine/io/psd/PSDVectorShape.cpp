/*
 * Builds the vector form of a layer: mask subpaths become a pixel path, and the record's fill and
 * stroke blocks become a fill, a stroke colour and line styles. The path comes first because its
 * bounds place any gradient, for the fill and the stroke alike. Both go through makeFill, which
 * tries a solid colour and then a gradient. Absent or mistyped descriptor items are not errors:
 * they leave a default or give no fill.
 */
#include "engine/io/psd/PSDReader.hpp"

#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Rect.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::psd {
namespace {

constexpr float SINGLE_PI = 3.1415925f;
constexpr double DEFAULT_GRADIENT_INTERPOLATION = 4096;

// Null both for an absent key and for an item of another type, so callers test once. The pointer
// refers into the map's item and must not outlive it.
template <class T>
const T* shapeItem(const std::map<std::string, DescriptorItem>& items, const char* key) {
    const auto found = items.find(key);
    return found == items.end() ? nullptr : found->second.as<T>();
}

// The three colour components of a colour descriptor, from 0 to 255; nothing when one is missing.
std::optional<Float3> shapeColorComponents(const Descriptor& color) {
    // Keys are matched exactly, including the trailing spaces that fill them up to four
    // characters.
    const double* red = shapeItem<double>(color.data, "Rd  ");
    const double* green = shapeItem<double>(color.data, "Grn ");
    const double* blue = shapeItem<double>(color.data, "Bl  ");
    if (!red || !green || !blue) return std::nullopt;
    return Float3{float(*red / 255), float(*green / 255), float(*blue / 255)};
}

// At most 1, and 0 for anything not above 0.
float unitFraction(double value) { return value > 0 ? float(std::min(value, 1.0)) : 0.0f; }

// Gives nothing only when there is no gradient descriptor; without a usable angle or scale it goes
// on with 0 and 1. The origin and size are those of the box the gradient crosses.
std::optional<Fill> gradientFill(const std::map<std::string, DescriptorItem>& items, Float2 origin, Float2 size) {
    const DescriptorItem* gradientItem = nullptr;
    // "Grdn" wins when both keys are present, and "Grad" is not tried even if the "Grdn" item
    // turns out not to be a descriptor.
    if (const auto found = items.find("Grdn"); found != items.end()) gradientItem = &found->second;
    else if (const auto other = items.find("Grad"); other != items.end()) gradientItem = &other->second;
    const Descriptor* inner = gradientItem ? gradientItem->as<Descriptor>() : nullptr;
    if (!inner) return std::nullopt;

    GradientFill out;
    if (const auto* type = shapeItem<DescriptorEnumerated>(items, "Type"); type && type->value == "Rdl ")
        out.type = GradientType::radial;
    // The sign flips because y grows downward here. An angle of 90 becomes about -1.57, so d is
    // about (0, -reach) and the gradient ends at the smaller y, the top.
    float angle = 0;
    if (const auto* value = shapeItem<UnitDouble>(items, "Angl"); value && value->unit == PSDUnitType::angle)
        angle = -float(value->value) * SINGLE_PI / 180.0f;
    // A scale of 50 percent gives 0.5, anything above 100 percent gives 1, and 0 puts both ends on
    // the centre.
    float scale = 1;
    if (const auto* value = shapeItem<UnitDouble>(items, "Scl "); value && value->unit == PSDUnitType::percent)
        scale = unitFraction(value->value / 100);

    // The reach is measured from the centre of the box to an edge along the angle. A linear
    // gradient runs that far to both sides of the centre; a radial one starts at the centre, so
    // its reach acts as a radius.
    const Float2 centre = origin + size * 0.5f;
    const float reach = MathUtils::shortestDistanceRayRectCenterToAnyRectEdge(angle, Rect{origin, size});
    const Float2 d = Float2{std::cos(angle), std::sin(angle)} * (reach * scale);
    out.start = out.type == GradientType::radial ? centre : centre - d;
    out.end = centre + d;

    // Stop locations count in these steps: 2048 of 4096 becomes 0.5. With a zero "Intr" the
    // division gives infinity or NaN, which unitFraction turns into 1 or 0.
    double divisor = DEFAULT_GRADIENT_INTERPOLATION;
    if (const double* interpolation = shapeItem<double>(inner->data, "Intr")) divisor = *interpolation;
    if (const auto* stops = shapeItem<std::vector<DescriptorItem>>(inner->data, "Clrs"))
        for (const DescriptorItem& entry : *stops) {
            const Descriptor* stop = entry.as<Descriptor>();
            // A stop needs the right class, a full colour and a location, otherwise it is left out
            // and the rest still load.
            if (!stop || stop->classID != "Clrt") continue;
            const Descriptor* color = shapeItem<Descriptor>(stop->data, "Clr ");
            const std::optional<Float3> rgb = color ? shapeColorComponents(*color) : std::nullopt;
            const int32_t* location = shapeItem<int32_t>(stop->data, "Lctn");
            if (!rgb || !location) continue;
            out.gradient.colors.push_back({RGBAColor(RGBColor(*rgb), RGBAColor::black.a),
                                           unitFraction(double(*location) / divisor)});
        }
    if (const auto* transparency = shapeItem<std::vector<DescriptorItem>>(inner->data, "Trns")) {
        // Opacities pair with the kept colours by order, not by location. An unusable entry does
        // not use up a colour, surplus entries are ignored, and colours without a partner keep the
        // alpha of black.
        size_t next = 0;
        for (const DescriptorItem& entry : *transparency) {
            if (next >= out.gradient.colors.size()) break;
            const Descriptor* stop = entry.as<Descriptor>();
            const auto* opacity = stop ? shapeItem<UnitDouble>(stop->data, "Opct") : nullptr;
            if (!opacity || opacity->unit != PSDUnitType::percent) continue;
            out.gradient.colors[next++].color.a = float(std::clamp(opacity->value / 100, 0.0, 1.0));
        }
    }
    return Fill::gradient(std::move(out));
}

// Compares the enumerated value with the listed names. A missing item and an unlisted name both
// give nothing, so the caller's property keeps its default.
template <class T>
std::optional<T> strokeEnumerated(const Descriptor& stroke, const char* key,
                                  std::initializer_list<std::pair<const char*, T>> values) {
    const auto* item = shapeItem<DescriptorEnumerated>(stroke.data, key);
    if (!item) return std::nullopt;
    for (const auto& [name, value] : values)
        if (item->value == name) return value;
    return std::nullopt;
}

}  // namespace

// A "Clr " descriptor decides the matter: if one of its components is missing the result is
// nothing, without a try at a gradient. The opacity becomes the alpha of the solid colour.
std::optional<Fill> makeFill(const std::map<std::string, DescriptorItem>& items, float opacity, Float2 origin,
                             Float2 size) {
    if (const Descriptor* color = shapeItem<Descriptor>(items, "Clr ")) {
        const std::optional<Float3> rgb = shapeColorComponents(*color);
        if (!rgb) return std::nullopt;
        return Fill::color(RGBAColor(RGBColor(rgb->x, rgb->y, rgb->z), opacity));
    }
    return gradientFill(items, origin, size);
}

// Gathers everything in a local properties object and replaces the record's type only at the end.
// The subpath points are fractions of the document, so width and height must be the document's,
// not the layer's.
void assignVectorShape(LayerRecord& record, const std::vector<VectorMaskSetting::Subpath>& subpaths, int64_t width,
                       int64_t height, float pixelPerInch) {
    PSDVectorShapeProperties properties;
    const Float2 documentSize{float(width), float(height)};
    const auto scaled = [&](const std::pair<float, float>& p) { return Float2{p.first, p.second} * documentSize; };
    Path path;
    for (const VectorMaskSetting::Subpath& subpath : subpaths) {
        Path::Subpath out;
        out.closed = subpath.closed;
        for (const VectorMaskSetting::Knot& knot : subpath.knots) {
            PathControlPoint point;
            // Controls turn from absolute points into offsets from their knot. In a document 800
            // wide, a knot at 0.5 and an in control at 0.25 give 400 and -200.
            point.position = scaled(knot.knotControl);
            point.inControl = scaled(knot.inControl) - point.position;
            point.outControl = scaled(knot.outControl) - point.position;
            out.controlPoints.push_back(point);
        }
        path.subpaths.push_back(std::move(out));
    }
    // Must be taken before the path is moved away on the next step.
    const Rect bounds = path.calculateControlPointBounds();
    properties.path = std::move(path);

    bool fillEnabled = true;
    // Found in a pass of its own because the blocks can come in any order: stroke content must not
    // replace a solid colour, whether that comes before or after it. Without one, the later of the
    // gradient and content blocks wins.
    bool hasSolidColor = false;
    using Kind = AdditionalLayerInfo::Kind;
    for (const AdditionalLayerInfo& block : record.additionalLayerInfo)
        if (block.kind == Kind::solidColor) hasSolidColor = true;
    for (const AdditionalLayerInfo& block : record.additionalLayerInfo) {
        switch (block.kind) {
            case Kind::solidColor:
            case Kind::gradientFill:
                properties.fill = makeFill(block.descriptor.data, record.fillOpacity, bounds.origin, bounds.size);
                break;
            case Kind::vectorStrokeContentData:
                if (!hasSolidColor)
                    properties.fill = makeFill(block.descriptor.data, record.fillOpacity, bounds.origin, bounds.size);
                break;
            case Kind::vectorStroke: {
                const Descriptor& stroke = block.descriptor;
                const bool* enabled = shapeItem<bool>(stroke.data, "strokeEnabled");
                // Read before the test for a disabled stroke, since that leaves the case early and
                // the fill switch counts either way.
                if (const bool* fill = shapeItem<bool>(stroke.data, "fillEnabled")) fillEnabled = *fill;
                // Only an explicit false disables the stroke; a missing item counts as enabled.
                if (enabled && !*enabled) {
                    properties.strokeWidth = 0;
                    break;
                }
                // Points are turned into pixels at 72 to the inch: 2 points at 144 pixels per inch
                // are 4 pixels. A width in another unit is taken as it stands.
                if (const auto* lineWidth = shapeItem<UnitDouble>(stroke.data, "strokeStyleLineWidth"))
                    properties.strokeWidth = lineWidth->unit == PSDUnitType::points
                                                 ? float(lineWidth->value * double(pixelPerInch) / 72)
                                                 : float(lineWidth->value);
                float strokeOpacity = 1;
                if (const auto* value = shapeItem<UnitDouble>(stroke.data, "strokeStyleOpacity"))
                    strokeOpacity = float(value->value / 100);
                if (const auto* content = shapeItem<Descriptor>(stroke.data, "strokeStyleContent"))
                    properties.strokeColor = makeFill(content->data, strokeOpacity, bounds.origin, bounds.size);
                if (const auto cap = strokeEnumerated<LineCapStyle>(stroke, "strokeStyleLineCapType",
                                                                    {{"strokeStyleButtCap", LineCapStyle::butt},
                                                                     {"strokeStyleRoundCap", LineCapStyle::round},
                                                                     {"strokeStyleSquareCap", LineCapStyle::square}}))
                    properties.capStyle = cap;
                if (const auto join = strokeEnumerated<LineJoinStyle>(stroke, "strokeStyleLineJoinType",
                                                                      {{"strokeStyleMiterJoin", LineJoinStyle::miter},
                                                                       {"strokeStyleRoundJoin", LineJoinStyle::round},
                                                                       {"strokeStyleBevelJoin", LineJoinStyle::bevel}}))
                    properties.joinStyle = join;
                if (const auto alignment = strokeEnumerated<StrokeAlignment>(
                        stroke, "strokeStyleLineAlignment",
                        {{"strokeStyleAlignInside", StrokeAlignment::inside},
                         {"strokeStyleAlignCenter", StrokeAlignment::center},
                         {"strokeStyleAlignOutside", StrokeAlignment::outside}}))
                    properties.strokeAlignment = alignment;
                break;
            }
            default:
                break;
        }
    }
    // Done after the loop, as a fill block after the stroke block would otherwise bring the fill
    // back.
    if (!fillEnabled) properties.fill = Fill::color(RGBAColor::clear);
    record.type.value = PSDLayerType::Vector{std::move(properties)};
}

}  // namespace pemlark::psd
