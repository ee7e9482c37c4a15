/*
 * Builds the descriptors and tagged blocks that describe timelines, fills, vector shapes, placed
 * layers and text in an exported document. Nearly all of it goes through makeOrderedDescriptor and
 * appendItem, which store items by key and remember the order in which keys were added. The
 * functions that take a LayerRecord append finished blocks to its additionalLayerInfo, so their
 * call order is the block order, and the others return values for the caller to place. Numbers of
 * unknown range have to be checked before they become 32-bit items, because the item helpers
 * narrow silently.
 */
#include "engine/io/psd/PSDExportDescriptors.hpp"

#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/model/values/Path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace pemlark::psd {
namespace {

// The largest single-precision value below pi; the nearest one to pi lies slightly above it.
constexpr float SINGLE_PI_BELOW = 3.1415925f;

bool fitsInt32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// Narrows without a check, so callers test values of unknown range with fitsInt32 first. The
// helper chosen also fixes the stored type: i32(0) makes an integer item and dbl(0) a
// floating-point one.
DescriptorItem i32(int64_t value) { return {int32_t(value)}; }
DescriptorItem dbl(double value) { return {value}; }
DescriptorItem flag(bool value) { return {value}; }
DescriptorItem txt(std::string value) { return {std::move(value)}; }
DescriptorItem enumerated(std::string type, std::string value) {
    return {DescriptorEnumerated{std::move(type), std::move(value)}};
}
DescriptorItem unit(double value, PSDUnitType type) { return {UnitDouble{value, type}}; }
DescriptorItem nested(Descriptor descriptor) { return {std::move(descriptor)}; }
DescriptorItem list(std::vector<DescriptorItem> items) { return {std::move(items)}; }

// A stop component: 0 at or below 0, 255 at or above 1, else rounded.
double stopComponent(float c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return std::round(double(c) * 255.0);
}

// A time as a fraction of two 32-bit integers. Both are narrowed by i32, so
// writeTimelineDescriptor checks its values beforehand.
Descriptor timeValue(int64_t numerator, int64_t denominator) {
    return makeOrderedDescriptor("null", {{"numerator", i32(numerator)}, {"denominator", i32(denominator)}});
}

// A warp that does nothing. Text uses it as it is, while addPlacedLayerInfo appends bounds and
// orders to its own copy.
Descriptor warpData() {
    return makeOrderedDescriptor("warp", {{"warpStyle", enumerated("warpStyle", "warpNone")},
                                          {"warpValue", dbl(0)},
                                          {"warpPerspective", dbl(0)},
                                          {"warpPerspectiveOther", dbl(0)},
                                          {"warpRotate", enumerated("Ornt", "Hrzn")}});
}

// The butt case leaves the switch for the final return, which therefore also serves any value
// outside the enum. The join and alignment functions below work the same way.
std::string lineCapValue(LineCapStyle cap) {
    switch (cap) {
        case LineCapStyle::round: return "strokeStyleRoundCap";
        case LineCapStyle::square: return "strokeStyleSquareCap";
        case LineCapStyle::butt: break;
    }
    return "strokeStyleButtCap";
}
std::string lineJoinValue(LineJoinStyle join) {
    switch (join) {
        case LineJoinStyle::round: return "strokeStyleRoundJoin";
        case LineJoinStyle::bevel: return "strokeStyleBevelJoin";
        case LineJoinStyle::miter: break;
    }
    return "strokeStyleMiterJoin";
}
std::string alignmentValue(StrokeAlignment alignment) {
    switch (alignment) {
        case StrokeAlignment::inside: return "strokeStyleAlignInside";
        case StrokeAlignment::outside: return "strokeStyleAlignOutside";
        case StrokeAlignment::center: break;
    }
    return "strokeStyleAlignCenter";
}

// Shifts the box by the offset, then scales it to points. Right and bottom are sums of the scaled
// values: a box at x 10 with width 200, offset 10 and factor 0.5 gives left 10 and right 110. Keys
// have four characters, so the trailing space in "Top " belongs to the key.
Descriptor bounds(const char* classID, Rect box, Float2 offset, float toPoints) {
    const double left = double(box.origin.x + offset.x) * toPoints;
    const double top = double(box.origin.y + offset.y) * toPoints;
    const double width = double(box.size.x) * toPoints;
    const double height = double(box.size.y) * toPoints;
    return makeOrderedDescriptor(classID, {{"Left", unit(left, PSDUnitType::points)},
                                           {"Top ", unit(top, PSDUnitType::points)},
                                           {"Rght", unit(left + width, PSDUnitType::points)},
                                           {"Btom", unit(top + height, PSDUnitType::points)}});
}

}  // namespace

// Keeps the items in the order listed. The order is set up even for an empty list, which lets
// writeTimelineDescriptor begin with an empty entry and append to it.
Descriptor makeOrderedDescriptor(std::string classID, std::initializer_list<std::pair<std::string, DescriptorItem>> items,
                                 std::string name) {
    Descriptor descriptor;
    descriptor.name = std::move(name);
    descriptor.classID = std::move(classID);
    descriptor.fixedKeyOrder.emplace();
    for (const auto& [key, item] : items) appendItem(descriptor, key, item);
    return descriptor;
}

// Keeps each key once in the order. A repeated key gets the new value but stays at its first
// position.
void appendItem(Descriptor& descriptor, std::string key, DescriptorItem item) {
    if (!descriptor.fixedKeyOrder) descriptor.fixedKeyOrder.emplace();
    // Has to be asked before the insertion, after which the key would be present in every case.
    const bool known = descriptor.data.contains(key);
    descriptor.data.insert_or_assign(key, std::move(item));
    // The key is moved only here, after the map has taken its own copy.
    if (!known) descriptor.fixedKeyOrder->push_back(std::move(key));
}

// Adds one metadata block with the layer's timing: a time scope for a video timeline, or a list of
// per-frame states for the remaining modes. Single frames and sequences get no block. Each failure
// returns before the record is touched, so an Error leaves it unchanged.
Status writeTimelineDescriptor(bool visible, TimelinePlacement placement, LayerRecord& record, PSDExportMode mode,
                               std::optional<int64_t> firstFrame, int64_t lastFrame, int64_t layerId,
                               int64_t frameRateDenominator) {
    if (mode == PSDExportMode::singleFrame || mode == PSDExportMode::psdSequence) return {};
    const int64_t s = placement.psdFrame;
    const int64_t e = placement.psdEndFrame;
    const auto unfit = [&](const std::string& what) {
        return Error(ErrorCode::writeFailed, "the timeline of the layer \"" + record.name + "\": " + what +
                                                 " does not fit its field");
    };
    if (!fitsInt32(layerId)) return unfit("the layer id " + std::to_string(layerId));
    if (!fitsInt32(frameRateDenominator)) return unfit("the frame rate's denominator " + std::to_string(frameRateDenominator));
    Metadata metadata;
    if (mode == PSDExportMode::videoTimeline) {
        const int64_t times[] = {s - 1, e - s + 1, 0, e + 1 - s};
        // Tests the frame counts before they are multiplied by 100 below. The largest accepted
        // count is 21474836, whose product 2147483600 still fits 32 bits.
        for (const int64_t t : times)
            if (t < std::numeric_limits<int32_t>::min() / 100 || t > std::numeric_limits<int32_t>::max() / 100)
                return unfit("the time of " + std::to_string(t) + " frames");
        const auto time = [&](int64_t frames) { return nested(timeValue(100 * frames, frameRateDenominator)); };
        // Frames count from 1 and the end frame is included. A layer on frames 5 to 14 starts at 4
        // and lasts 10, and its out time, measured from its own start, is 10 as well. With a
        // denominator of 3000, 10 frames are written as 1000/3000.
        Descriptor scope = makeOrderedDescriptor("null", {{"Vrsn", i32(1)},
                                                          {"Strt", time(s - 1)},
                                                          {"duration", time(e - s + 1)},
                                                          {"inTime", time(0)},
                                                          {"outTime", time(e + 1 - s)}});
        Descriptor tmln = makeOrderedDescriptor("null", {{"Vrsn", i32(1)},
                                                         {"timeScope", nested(std::move(scope))},
                                                         {"autoScope", flag(false)},
                                                         {"audioLevel", dbl(1.0)},
                                                         {"LyrI", i32(layerId)}});
        metadata.items.push_back({MetadataItem::TimelineLayerData{fourCC("tmln"), std::move(tmln)}});
    } else {
        const int64_t first = firstFrame.value_or(1);
        const int64_t n = lastFrame - first + 1;
        // A count of zero is allowed and gives an empty state list. A negative one has to be
        // refused here, before the cast to size_t in reserve turns it into a huge number.
        if (n < 0 || !fitsInt32(n)) return unfit("the frame count " + std::to_string(n));
        // Only a layer placed on the last frame keeps its visibility in the record itself; the
        // others are hidden there and depend on their state list.
        if (s != n) record.visible = false;
        std::vector<DescriptorItem> states;
        states.reserve(size_t(n));
        for (int64_t i = 1; i <= n; ++i) {
            // Writes a state only where it changes, and an entry without "enab" has just its frame
            // number. For s = 3 and n = 5, frame 1 is off, frame 3 on and frame 4 off, while 2 and
            // 5 carry no state. For s = 1, frame 1 carries none and frame 2 is off. A hidden layer
            // is off in every entry.
            std::optional<bool> enab;
            if (!visible) enab = false;
            else if (i == 1 && s > 1) enab = false;
            else if (i == s + 1) enab = false;
            else if (i == s && s > 1) enab = true;
            Descriptor entry = makeOrderedDescriptor("null", {});
            if (enab) appendItem(entry, "enab", flag(*enab));
            appendItem(entry, "FrLs", list({i32(i)}));
            states.push_back(nested(std::move(entry)));
        }
        Descriptor mlst = makeOrderedDescriptor("null", {{"LaID", i32(layerId)}, {"LaSt", list(std::move(states))}});
        metadata.items.push_back({MetadataItem::TimelineLayerData{fourCC("mlst"), std::move(mlst)}});
    }
    // Written in both modes, after the timeline or state entry and in the same block.
    Descriptor cust = makeOrderedDescriptor("metadata", {{"layerTime", dbl(1750270398.014565)}});
    metadata.items.push_back({MetadataItem::TimelineLayerData{fourCC("cust"), std::move(cust)}});
    AdditionalLayerInfo block;
    block.kind = AdditionalLayerInfo::Kind::metadata;
    block.metadata = std::move(metadata);
    record.additionalLayerInfo.push_back(std::move(block));
    return {};
}

// Takes no alpha. Callers with a solid colour store it elsewhere, as a fill opacity or a stroke
// opacity.
Descriptor makeRGBColorDescriptor(const RGBColor& color) {
    return makeOrderedDescriptor("RGBC", {{"Rd  ", dbl(color.rI())}, {"Grn ", dbl(color.gI())}, {"Bl  ", dbl(color.bI())}});
}

// A fill is either a colour or a gradient, so the gradient is dereferenced without a test. One
// stop with some alpha makes a gradient visible; a gradient without stops is invisible.
bool fillIsVisible(const Fill& fill) {
    if (const RGBAColor* color = fill.asColor()) return color->a > 0;
    const GradientFill* gradient = fill.asGradient();
    return std::ranges::any_of(gradient->gradient.colors, [](const GradientColor& c) { return c.color.a > 0; });
}

// Describes the fill for a box of the given size, which matters only for gradients: their length
// is stored as a percentage of the box's extent along the gradient, not as points. The class id is
// "null", and addVectorShapeInfo replaces it when the result serves as stroke content.
Descriptor makeFillDescriptor(const Fill& fill, Float2 size) {
    if (const RGBAColor* color = fill.asColor())
        return makeOrderedDescriptor("null", {{"Clr ", nested(makeRGBColorDescriptor(color->rgb))}});
    const GradientFill& gradient = *fill.asGradient();
    const float angle = std::atan2(gradient.end.y - gradient.start.y, gradient.end.x - gradient.start.x);
    // The sign is flipped along with the change to degrees: a gradient from (0, 0) to (0, 10) has
    // an angle of half pi and is written as about -90.
    const float degrees = angle * -180.0f / SINGLE_PI_BELOW;
    const bool radial = gradient.type == GradientType::radial;
    const Rect rect{Float2{0, 0}, size};
    float edge = MathUtils::shortestDistanceRayRectCenterToAnyRectEdge(angle, rect);
    // The helper measures from the centre of the box. A radial gradient runs from the centre
    // outwards, while a linear one spans both sides, hence the doubling.
    if (!radial) edge *= 2;
    const float dx = gradient.end.x - gradient.start.x;
    const float dy = gradient.end.y - gradient.start.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // The tiny lower bound keeps an empty box from causing a division by zero. If the edge value
    // is 100 and the gradient is 50 long, the scale is 50 percent.
    const float scale = distance / std::max(edge, 1.0f / 8388608.0f) * 100.0f;

    std::vector<DescriptorItem> colorStops;
    std::vector<DescriptorItem> transparencyStops;
    for (const GradientColor& stop : gradient.gradient.colors) {
        // Locations are whole steps on the scale of 4096 that "Intr" states below, with the
        // fraction cut off: 0.5 gives 2048 and 0.3 gives 1228.
        const int64_t location = int64_t(double(stop.location) * 4096.0);
        Descriptor rgb = makeOrderedDescriptor("RGBC", {{"Rd  ", dbl(stopComponent(stop.color.r()))},
                                                        {"Grn ", dbl(stopComponent(stop.color.g()))},
                                                        {"Bl  ", dbl(stopComponent(stop.color.b()))}});
        colorStops.push_back(nested(makeOrderedDescriptor("Clrt", {{"Clr ", nested(std::move(rgb))},
                                                                   {"Type", enumerated("Clry", "UsrS")},
                                                                   {"Lctn", i32(location)},
                                                                   {"Mdpn", i32(50)}})));
        // Alpha goes into a list of its own, at the same location as the colour stop, so both
        // lists have the same length and order.
        transparencyStops.push_back(nested(makeOrderedDescriptor(
            "TrnS", {{"Lctn", i32(location)}, {"Mdpn", i32(50)}, {"Opct", unit(double(stop.color.a) * 100.0, PSDUnitType::percent)}})));
    }
    Descriptor grad = makeOrderedDescriptor("Grdn",
                                            {{"Nm  ", txt("Gray, White")},
                                             {"GrdF", enumerated("GrdF", "CstS")},
                                             {"Intr", dbl(4096)},
                                             {"Clrs", list(std::move(colorStops))},
                                             {"Trns", list(std::move(transparencyStops))}},
                                            "Gradient");
    return makeOrderedDescriptor("null", {{"Dthr", flag(false)},
                                          {"gradientsInterpolationMethod", enumerated("gradientInterpolationMethodType", "Smoo")},
                                          {"Angl", unit(double(degrees), PSDUnitType::angle)},
                                          {"Type", enumerated("GrdT", radial ? "Rdl " : "Lnr ")},
                                          {"Algn", flag(true)},
                                          {"Scl ", unit(double(scale), PSDUnitType::percent)},
                                          {"Grad", nested(std::move(grad))}});
}

// Adds the fill block, and for a translucent solid colour a second block with its opacity.
// Gradients leave the record's fillOpacity alone, since their alpha is in the transparency stops.
void addFillInfo(const Fill& fill, LayerRecord& record, Float2 size) {
    AdditionalLayerInfo block;
    block.kind = fill.asGradient() ? AdditionalLayerInfo::Kind::gradientFill : AdditionalLayerInfo::Kind::solidColor;
    block.descriptor = makeFillDescriptor(fill, size);
    record.additionalLayerInfo.push_back(std::move(block));
    if (const RGBAColor* color = fill.asColor()) {
        record.fillOpacity = color->a;
        // The fill's own alpha, which the record's opacity does not carry.
        if (color->a < 1) {
            AdditionalLayerInfo opacity;
            opacity.kind = AdditionalLayerInfo::Kind::fillOpacity;
            opacity.number = std::clamp(double(color->a), 0.0, 1.0);
            record.additionalLayerInfo.push_back(std::move(opacity));
        }
    }
}

// Adds the blocks of a vector shape in a fixed order: fill, optional fill opacity, vector mask,
// then the stroke if there is one to see. A shape without a path is treated as an empty path and
// still gets its fill and mask blocks.
void addVectorShapeInfo(const VectorShapeToExport& shape, LayerRecord& record) {
    static const Path emptyPath;
    const Path& path = shape.path ? *shape.path : emptyPath;
    // The size of the control point box is the reference for the gradient scale of the fill and of
    // the stroke, so both are measured against the same box.
    const Rect controlBounds = path.calculateControlPointBounds();
    const Float2 size = controlBounds.size;
    addFillInfo(shape.fill, record, size);

    const bool fillVisible = fillIsVisible(shape.fill);
    AdditionalLayerInfo mask;
    mask.kind = AdditionalLayerInfo::Kind::vectorMask;
    // Several subpaths under a visible fill exclude each other, which leaves holes where they
    // overlap. A single subpath, or a shape whose fill cannot be seen, uses the plain combine
    // mode.
    const auto combine = path.subpaths.size() <= 1 || !fillVisible ? VectorMaskSetting::CombineMode::combine
                                                                    : VectorMaskSetting::CombineMode::exclude;
    for (const Path::Subpath& subpath : path.subpaths) {
        VectorMaskSetting::Subpath out;
        out.closed = subpath.closed;
        out.combineMode = combine;
        for (const PathControlPoint& point : subpath.controlPoints) {
            // Handles are stored relative to their point but written as absolute positions: a
            // point at (10, 10) with an inControl of (-2, 0) gives (8, 10).
            const Float2 in = point.position + point.inControl;
            const Float2 outHandle = point.position + point.outControl;
            out.knots.push_back({{in.x, in.y}, {point.position.x, point.position.y}, {outHandle.x, outHandle.y}});
        }
        mask.vectorMask.subpaths.push_back(std::move(out));
    }
    record.additionalLayerInfo.push_back(std::move(mask));

    // Written as a negated comparison so that a NaN width also counts as no stroke.
    if (!fillIsVisible(shape.strokeFill) || !(shape.strokeWidth > 0)) return;
    const bool gradientStroke = shape.strokeFill.asGradient() != nullptr;
    // A gradient stroke stays at 100 because its stops already carry their alpha; a solid stroke
    // with an alpha of 0.5 gets 50.
    const double strokeOpacity = gradientStroke ? 100.0 : double(shape.strokeFill.asColor()->a) * 100.0;
    Descriptor content = makeFillDescriptor(shape.strokeFill, size);
    content.classID = gradientStroke ? "gradientLayer" : "solidColorLayer";
    Descriptor style = makeOrderedDescriptor(
        "strokeStyle",
        {{"strokeStyleVersion", i32(2)},
         {"strokeEnabled", flag(true)},
         {"fillEnabled", flag(fillVisible)},
         {"strokeStyleLineWidth", unit(double(shape.strokeWidth), PSDUnitType::pixel)},
         {"strokeStyleLineDashOffset", unit(0, PSDUnitType::points)},
         {"strokeStyleMiterLimit", dbl(10)},
         {"strokeStyleLineCapType", enumerated("strokeStyleLineCapType", lineCapValue(shape.cap))},
         {"strokeStyleLineJoinType", enumerated("strokeStyleLineJoinType", lineJoinValue(shape.join))},
         {"strokeStyleLineAlignment", enumerated("strokeStyleLineAlignment", alignmentValue(shape.alignment))},
         {"strokeStyleScaleLock", flag(false)},
         {"strokeStyleStrokeAdjust", flag(false)},
         {"strokeStyleLineDashSet", list({})},
         {"strokeStyleBlendMode", enumerated("BlnM", "Nrml")},
         {"strokeStyleOpacity", unit(strokeOpacity, PSDUnitType::percent)},
         {"strokeStyleContent", nested(std::move(content))},
         {"strokeStyleResolution", dbl(72)}});
    AdditionalLayerInfo stroke;
    stroke.kind = AdditionalLayerInfo::Kind::vectorStroke;
    stroke.descriptor = std::move(style);
    record.additionalLayerInfo.push_back(std::move(stroke));
}

// Transforms each corner of the local box separately, so rotation and skew are kept. The order
// goes around the box as x and y pairs: an untransformed box of 100 x 50 at the origin gives 0, 0,
// 100, 0, 100, 50, 0, 50.
std::array<double, 8> placedLayerCorners(const PlacedLayerGeometry& geometry) {
    const Float2 o = geometry.localBounds.origin;
    const Float2 z = geometry.localBounds.size;
    const AffineTransform& t = geometry.transform;
    const Float2 corners[] = {t * o, t * Float2{o.x + z.x, o.y}, t * (o + z), t * Float2{o.x, o.y + z.y}};
    std::array<double, 8> values{};
    for (size_t i = 0; i < 4; ++i) {
        values[2 * i] = double(corners[i].x);
        values[2 * i + 1] = double(corners[i].y);
    }
    return values;
}

// Describes the same placement twice, in a descriptor block and in an older block with fixed
// fields. Ids, page numbers, corners, warp and the value 16 appear in both, so a change to one has
// to be made to the other.
void addPlacedLayerInfo(const std::string& uniqueId, const std::string& layerId, const PlacedLayerGeometry& geometry,
                        LayerRecord& record) {
    const std::array<double, 8> corners = placedLayerCorners(geometry);
    // The upright box around the transformed layer. For a rotated layer, the warp bounds and "Sz
    // " are therefore larger than the layer itself, while the corners give its true outline.
    const Rect box = geometry.localBounds.aabbAfterTransform(geometry.transform);
    Descriptor warp = warpData();
    appendItem(warp, "bounds",
               nested(makeOrderedDescriptor("classFloatRect", {{"Top ", dbl(box.origin.y)},
                                                               {"Left", dbl(box.origin.x)},
                                                               {"Rght", dbl(double(box.origin.x) + double(box.size.x))},
                                                               {"Btom", dbl(double(box.origin.y) + double(box.size.y))}})));
    appendItem(warp, "uOrder", i32(4));
    appendItem(warp, "vOrder", i32(4));
    std::vector<DescriptorItem> cornerList;
    for (const double value : corners) cornerList.push_back(dbl(value));
    Descriptor placed = makeOrderedDescriptor(
        "null",
        {{"Idnt", txt(uniqueId)},
         {"placed", txt(layerId)},
         {"PgNm", i32(1)},
         {"totalPages", i32(1)},
         {"Crop", i32(1)},
         {"frameStep", nested(timeValue(0, 600))},
         {"duration", nested(timeValue(0, 600))},
         {"frameCount", i32(1)},
         {"Annt", i32(16)},
         {"Type", i32(2)},
         {"Trnf", list(cornerList)},
         {"nonAffineTransform", list(cornerList)},
         {"warp", nested(warp)},
         {"Sz  ", nested(makeOrderedDescriptor("Pnt ", {{"Wdth", dbl(box.size.x)}, {"Hght", dbl(box.size.y)}}))},
         {"Rslt", unit(72, PSDUnitType::density)},
         {"comp", i32(-1)},
         {"compInfo", nested(makeOrderedDescriptor("null", {{"compID", i32(-1)}, {"originalCompID", i32(-1)}}))},
         {"ClMg", nested(makeOrderedDescriptor("ClMg", {{"placedLayerOCIOConversion",
                                                         enumerated("placedLayerOCIOConversion",
                                                                    "placedLayerOCIOConvertEmbedded")}}))}});
    AdditionalLayerInfo block;
    block.kind = AdditionalLayerInfo::Kind::placedLayerNew;
    block.descriptor = std::move(placed);
    record.additionalLayerInfo.push_back(std::move(block));

    AdditionalLayerInfo older;
    older.kind = AdditionalLayerInfo::Kind::placedLayer;
    older.placedLayer.type = fourCC("plcL");
    older.placedLayer.uniqueID = uniqueId;
    older.placedLayer.pageNumber = 1;
    older.placedLayer.totalPages = 1;
    older.placedLayer.antiAliasPolicy = 16;
    older.placedLayer.placedLayerType = PlacedLayerType::raster;
    older.placedLayer.transformation = corners;
    older.placedLayer.warpDescriptor = std::move(warp);
    record.additionalLayerInfo.push_back(std::move(older));
}

// Turns line feeds into carriage returns and the three-byte paragraph separator U+2029 into a
// single 0x03; all other bytes pass through unchanged. The result is never longer than the input,
// so the reserved size is enough.
std::string prepareTypeToolText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out += '\r';
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += '\x03';
            // Steps over two of the three bytes; the loop's own increment takes the third.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Combines the text descriptor, the transform and an empty warp. The text is taken as given, so a
// caller has to run prepareTypeToolText beforehand if it holds line feeds.
TypeToolInfo makeTypeToolInfo(const TypeToolInput& input) {
    // At a resolution of 144 the factor is 0.5, so 200 pixels become 100 points. A resolution that
    // is not positive counts as 72, which gives a factor of 1.
    const float toPoints = 72.0f / (input.resolution > 0 ? input.resolution : 72.0f);
    Descriptor textData = makeOrderedDescriptor(
        "TxLr", {{"Txt ", txt(input.preparedText)},
                 {"textGridding", enumerated("textGridding", "None")},
                 {"Ornt", enumerated("Ornt", "Hrzn")},
                 {"AntA", enumerated("Annt", "antiAliasSharp")},
                 {"bounds", nested(bounds("bounds", input.layoutBounds, input.anchorOffset, toPoints))},
                 {"boundingBox", nested(bounds("boundingBox", input.visualBounds, input.anchorOffset, toPoints))},
                 {"TextIndex", i32(input.textIndex)},
                 {"VAlign", i32(0)},
                 {"EngineData", DescriptorItem{DescriptorRawData{input.engineData}}}});
    TypeToolInfo info;
    const AffineTransform& m = input.transform;
    info.xx = m.a;
    info.yx = m.b;
    info.xy = m.c;
    info.yy = m.d;
    // The bounds above are shifted by plus the anchor offset, and the origin moves by minus the
    // same offset, taken through the transform, to make up for it. With a transform that only
    // moves by (50, 20) and an offset of (10, 0), the result is (40, 20).
    const Float2 anchor = m * Float2{-input.anchorOffset.x, -input.anchorOffset.y};
    info.tx = anchor.x;
    info.ty = anchor.y;
    info.textData = std::move(textData);
    info.warpData = warpData();
    return info;
}

// Lists the frames from first to last with their delay: 1 to 7 in steps of 3 gives 1, 4 and 7.
// Nothing is returned for values that do not fit or a step that is not positive, which would never
// reach the end. A first past the last gives an empty list, not a failure.
std::optional<std::vector<DescriptorItem>> makeFrameInfoList(int64_t first, int64_t last, int64_t step, int64_t delay) {
    if (step <= 0 || !fitsInt32(delay) || !fitsInt32(first) || !fitsInt32(last)) return std::nullopt;
    std::vector<DescriptorItem> frames;
    // Each i lies between two checked ends, so i32 loses nothing. The 64-bit counter can step past
    // a last of 2147483647, where a 32-bit one would overflow.
    for (int64_t i = first; i <= last; i += step)
        frames.push_back(nested(makeOrderedDescriptor("null", {{"FrID", i32(i)}, {"FrDl", i32(delay)}, {"FrGA", dbl(90)}})));
    return frames;
}

// Uses the same loop as makeFrameInfoList, so equal arguments give the ids found there under
// "FrID", in the same order.
std::optional<std::vector<DescriptorItem>> makeFrameIdList(int64_t first, int64_t last, int64_t step) {
    if (step <= 0 || !fitsInt32(first) || !fitsInt32(last)) return std::nullopt;
    std::vector<DescriptorItem> ids;
    for (int64_t i = first; i <= last; i += step) ids.push_back(i32(i));
    return ids;
}

}  // namespace pemlark::psd
