// Old-style layer effects, vector masks, the vector shape of a layer with its fill and stroke
// blocks, fills from descriptors, and shape and text records imported as path and text layers.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/io/PSDTestDocument.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "platform/image/Image.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace pemlark::psd {
namespace {

using namespace psdtest;

// T has to be named by the caller, because it can't be deduced from a lambda passed as a
// std::function. The stream is built over the pointer and size of the bytes, so they must stay
// alive until the reader returns.
template <class T>
std::optional<T> readWith(const Bytes& bytes, const std::function<std::optional<T>(StreamReader&)>& reader) {
    StreamReader stream(BigEndianPointerStream(bytes.data(), int64_t(bytes.size())));
    return reader(stream);
}

// The reader is told that the block is as long as the bytes, so a truncated array is also a
// shorter block. An empty result means the block was refused as a whole.
std::optional<EffectsLayer> effectsOf(const Bytes& bytes) {
    return readWith<EffectsLayer>(bytes, [&](StreamReader& r) { return readLayerEffects(r, int64_t(bytes.size())); });
}

// The length field is taken from the data, so a record built here is consistent. To get one that
// claims too much, a test cuts the finished bytes.
void effectRecord(BigEndianDataStream& s, std::string_view key, const Bytes& data) {
    append(s, "8BIM");
    append(s, key);
    s.write(uint32_t(data.size()));
    append(s, data);
}

// A drop shadow record of 41 or 51 bytes: blur 7, intensity 250, angle 120, distance 9.
Bytes shadowRecord(size_t size, std::string_view blend = "mul ") {
    BigEndianDataStream s;
    // The leading number goes with the size: 2 for the 51-byte record that carries a second
    // colour, 0 for any other size.
    s.write(uint32_t(size == 51 ? 2 : 0));
    // The four numbers and the zero after them fill 2 + 4 + 4 + 4 + 2 = 16 bytes. Each number ends
    // up followed by two zero bytes: 7 by the upper half of 250, 250 by the upper half of 120, and
    // so on. The closing zero does this for the distance, and without it the colour would start
    // two bytes early.
    s.write(uint16_t(7));
    s.write(uint32_t(250));
    s.write(uint32_t(120));
    s.write(uint32_t(9));
    s.write(uint16_t(0));
    // Five words make a colour. The first is the colour space, so red is 0xFFFF and green is
    // 0x8000, as the test expects.
    for (const uint16_t v : {0, 0xFFFF, 0x8000, 0, 0}) s.write(uint16_t(v));
    append(s, "8BIM");
    append(s, blend);
    // Three single bytes: enabled, not using its angle for all effects, and an opacity of 51,
    // which reads as 51 / 255 = 0.2.
    s.write(uint8_t(1));
    s.write(uint8_t(0));
    s.write(uint8_t(51));
    // The native colour has the same layout, with space 0 and then 1, 2, 3, 4, so its blue is 3.
    if (size == 51)
        for (const uint16_t v : {0, 1, 2, 3, 4}) s.write(uint16_t(v));
    Bytes out = bytesOf(s);
    // The fields above come to 41 bytes, or 51 with the native colour, so those sizes are left as
    // they are. Size 45 gets four zero bytes at the end, which makes a record of neither length.
    out.resize(size, 0);
    return out;
}

// The count always matches the records given. A block whose count is wrong has to be spelled out
// byte by byte, as the test does.
Bytes effectsBlock(uint16_t version, const std::vector<std::pair<std::string, Bytes>>& records, bool garbage = false) {
    BigEndianDataStream s;
    s.write(version);
    s.write(uint16_t(records.size()));
    for (const auto& [key, data] : records) {
        // Three stray bytes before each record put its signature off the expected position, so the
        // reader has to look for it instead of assuming that records touch.
        if (garbage) append(s, "xyz");
        effectRecord(s, key, data);
    }
    return bytesOf(s);
}

TEST(PSDLayerEffects, OldStyleEffectsReadWholeOrNotAtAll) {
    // A version other than 0 is refused even when there are no records to read.
    EXPECT_FALSE(effectsOf(effectsBlock(1, {})));
    // No records at all is a valid block: the result is present with an empty list, unlike the
    // refusal above.
    const auto empty = effectsOf(effectsBlock(0, {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->effects.empty());

    using Kind = EffectsLayerItem::Kind;
    // The payloads differ on purpose: several are empty and the outer glow has two bytes, yet each
    // still yields an item. So among these kinds a short payload isn't a reason to refuse the
    // block, while a drop shadow of the wrong size is.
    const auto all = effectsOf(effectsBlock(0, {{"cmnS", {0, 0, 0, 2, 0, 0, 0}},
                                                {"dsdw", shadowRecord(51)},
                                                {"isdw", {}},
                                                {"oglw", {1, 2}},
                                                {"iglw", {}},
                                                {"bevl", {}},
                                                {"sofi", {}},
                                                {"cmnS", {0, 0, 0, 1}}},
                                            true));
    ASSERT_TRUE(all);
    // Both common state records are kept, each as its own item in file order, so a repeated key
    // doesn't replace the earlier one.
    ASSERT_EQ(all->effects.size(), 8u);
    std::vector<Kind> kinds;
    for (const EffectsLayerItem& e : all->effects) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::commonState, Kind::dropShadow, Kind::innerShadow, Kind::outerGlow,
                                        Kind::innerGlow, Kind::bevel, Kind::solidFill, Kind::commonState}));
    EXPECT_EQ(all->effects[0].commonState.version, 2);
    // The byte after the version is 0 here, which means hidden.
    EXPECT_FALSE(all->effects[0].commonState.visible);
    // The last record stops after its four version bytes. With no visibility byte to read, it
    // counts as visible.
    EXPECT_TRUE(all->effects[7].commonState.visible);
    const auto& shadow = all->effects[1].dropShadow;
    EXPECT_EQ(shadow.blurValueInPixels, 7);
    // Intensity is stored in hundredths here: 250 becomes 2.5. The angle and distance below are
    // taken unscaled.
    EXPECT_FLOAT_EQ(shadow.intensityPercent, 2.5f);
    EXPECT_FLOAT_EQ(shadow.angleInDegrees, 120);
    EXPECT_EQ(shadow.distanceInPixels, 9);
    EXPECT_EQ(shadow.color.color.r, 0xFFFF);
    EXPECT_EQ(shadow.color.color.g, 0x8000);
    EXPECT_EQ(shadow.blendMode, PSDBlendMode::multiply);
    EXPECT_TRUE(shadow.enabled);
    EXPECT_FALSE(shadow.useThisAngleInAllLayerEffects);
    EXPECT_FLOAT_EQ(shadow.opacityAsPercent, 0.2f);
    EXPECT_EQ(shadow.nativeColor.color.b, 3);

    // A 41-byte shadow holds no native colour.
    const auto short41 = effectsOf(effectsBlock(0, {{"dsdw", shadowRecord(41)}}));
    ASSERT_TRUE(short41);
    EXPECT_EQ(short41->effects[0].dropShadow.nativeColor, ColorSpaceColor{});
    EXPECT_EQ(short41->effects[0].dropShadow.blurValueInPixels, 7);

    // A shadow of 45 bytes, an unknown blend key or effect key, a count with no record after it.
    for (const Bytes& bad : {effectsBlock(0, {{"dsdw", shadowRecord(45)}}), effectsBlock(0, {{"dsdw", shadowRecord(51, "nope")}}),
                             effectsBlock(0, {{"what", {}}}), Bytes{0, 0, 0, 1, 'x', 'y', 'z', 'w'}})
        EXPECT_FALSE(effectsOf(bad));
    // A record claiming more bytes than there are.
    Bytes cut = effectsBlock(0, {{"dsdw", shadowRecord(51)}});
    // One byte less leaves the record claiming 51 bytes with 50 present.
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(effectsOf(cut));
}

// One 26-byte path record.
Bytes pathRecord(uint16_t selector, std::array<int32_t, 6> values = {}) {
    // The selector takes 2 bytes and the six values 4 each, 26 in all. Values left out are zero.
    BigEndianDataStream s;
    s.write(selector);
    for (const int32_t v : values) s.write(v);
    return bytesOf(s);
}
// A length record opens a subpath. Its three fields take 6 bytes, and the zeros after them bring
// it to the 26 bytes that every path record occupies.
Bytes lengthRecord(uint16_t selector, uint16_t knots, uint16_t operation) {
    BigEndianDataStream s;
    s.write(selector);
    s.write(knots);
    s.write(operation);
    Bytes out = bytesOf(s);
    out.resize(26, 0);
    return out;
}
// Path coordinates are fixed point with 24 fraction bits and are fractions of the document's size,
// so this is the far edge. A quarter of it reads as 0.25, and minus an eighth as -0.125, just
// outside the document.
constexpr int32_t FIXED_ONE = 1 << 24;

// Records are appended at whatever length they have, so a test can end the data with a cut one.
Bytes vectorMaskData(const std::vector<Bytes>& records, uint32_t version = 3) {
    BigEndianDataStream s;
    s.write(version);
    s.write(uint32_t(0));
    for (const Bytes& r : records) append(s, r);
    return bytesOf(s);
}

std::optional<VectorMaskSetting> maskOf(const Bytes& data) {
    return readWith<VectorMaskSetting>(data, [&](StreamReader& r) { return readVectorMask(r, int64_t(data.size())); });
}

TEST(PSDLayerEffects, VectorMasksGatherTheirKnotsIntoSubpaths) {
    // Knot values: preceding, anchor, leaving, each vertical then horizontal.
    const Bytes knot = pathRecord(2, {FIXED_ONE / 4, FIXED_ONE / 2, FIXED_ONE / 4, FIXED_ONE, 0, -FIXED_ONE / 8});
    // A knot record of 20 bytes instead of 26, placed last.
    Bytes trailing = pathRecord(1);
    trailing.resize(20);
    // The order matters: a knot, then a record of selector 6, come before any subpath is open.
    // Selector 0 then opens a closed subpath and selector 3 an open one. Knots 2 and 5 both land
    // in the first and knot 4 in the second, so it is the length record that decides whether a
    // subpath is closed, not the selector of its knots. Selector 8 adds nothing.
    const auto mask = maskOf(vectorMaskData(
        {pathRecord(1, {FIXED_ONE, FIXED_ONE, FIXED_ONE, FIXED_ONE, FIXED_ONE, FIXED_ONE}), pathRecord(6),
         lengthRecord(0, 2, 2), knot, pathRecord(5), lengthRecord(3, 1, 7), pathRecord(4), pathRecord(8), trailing}));
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->subpaths.size(), 2u);
    const auto& closed = mask->subpaths[0];
    EXPECT_TRUE(closed.closed);
    EXPECT_EQ(closed.combineMode, VectorMaskSetting::CombineMode::subtract);
    ASSERT_EQ(closed.knots.size(), 2u);  // the knot before the first length record is dropped
    // The file holds vertical 0.25 and then horizontal 0.5. The pair comes out horizontal first,
    // so each point is swapped on reading.
    EXPECT_EQ(closed.knots[0].inControl, (std::pair<float, float>{0.5f, 0.25f}));
    EXPECT_EQ(closed.knots[0].knotControl, (std::pair<float, float>{1.0f, 0.25f}));
    // A handle may lie outside 0 to 1 and keeps its negative value.
    EXPECT_EQ(closed.knots[0].outControl, (std::pair<float, float>{-0.125f, 0.0f}));
    const auto& open = mask->subpaths[1];
    EXPECT_FALSE(open.closed);
    // Operation 7 is not a known way to combine, which leaves the mode empty without failing the
    // mask.
    EXPECT_FALSE(open.combineMode);
    EXPECT_EQ(open.knots.size(), 1u);  // the short trailing record is not read

    // An unknown selector such as 9 fails the whole mask, as do a version other than 3 and data
    // that ends before the flags.
    EXPECT_FALSE(maskOf(vectorMaskData({lengthRecord(0, 1, 1), pathRecord(9)})));
    EXPECT_FALSE(maskOf(vectorMaskData({lengthRecord(0, 1, 1)}, 2)));
    EXPECT_FALSE(maskOf({0, 0, 0, 3}));
}

// Components are doubles on a scale of 0 to 255 and aren't limited here, so tests can pass values
// out of range.
Descriptor colorDescriptor(double r, double g, double b) {
    return Descriptor{"", "RGBC", {{"Rd  ", {r}}, {"Grn ", {g}}, {"Bl  ", {b}}}};
}

Descriptor solidFill(double r, double g, double b) { return Descriptor{"", "null", {{"Clr ", {colorDescriptor(r, g, b)}}}}; }

Descriptor colorStop(double r, double g, double b, int32_t location) {
    return Descriptor{"", "Clrt", {{"Clr ", {colorDescriptor(r, g, b)}}, {"Lctn", {location}}}};
}
// The unit is a parameter because a stop whose opacity isn't in percent is passed over.
Descriptor transparencyStop(double opacity, PSDUnitType unit) {
    return Descriptor{"", "TrnS", {{"Opct", {UnitDouble{opacity, unit}}}}};
}

// A gradient fill descriptor of two stops, black at 0 and white at the location, with the
// transparency stops.
Descriptor gradientFillDescriptor(std::optional<std::string> type, std::optional<UnitDouble> angle,
                                  std::optional<UnitDouble> scale, std::vector<DescriptorItem> transparency = {},
                                  int32_t location = 4096, std::optional<double> interpolation = std::nullopt) {
    // The stops sit in an inner gradient descriptor, while type, angle and scale belong to the
    // outer one. Each optional argument that is empty leaves its key out, which lets a test reach
    // the default for that key.
    Descriptor inner{"", "Grdn", {}};
    // The third list item is of another class and must not become a colour stop. The green of 510
    // in the second shows that gradient colours keep values above 1.
    inner.data["Clrs"] = {std::vector<DescriptorItem>{{colorStop(0, 0, 0, 0)}, {colorStop(255, 510, 255, location)},
                                                      {Descriptor{"", "Othr", {}}}}};
    inner.data["Trns"] = {std::move(transparency)};
    // Without this key locations are measured against 4096, so the default location of 4096
    // becomes 1.
    if (interpolation) inner.data["Intr"] = {*interpolation};
    Descriptor outer{"", "null", {}};
    outer.data["Grad"] = {inner};
    if (type) outer.data["Type"] = {DescriptorEnumerated{"GrdT", *type}};
    if (angle) outer.data["Angl"] = {*angle};
    if (scale) outer.data["Scl "] = {*scale};
    return outer;
}

TEST(PSDVectorShape, FillsAreColoursOrGradientsAcrossTheBounds) {
    // The bounds run from (10, 20) to (110, 60), with their centre at (60, 40). The expected
    // gradient ends below are worked out from these.
    const Float2 origin{10, 20}, size{100, 40};
    const auto solid = makeFill(solidFill(255, 510, -3).data, 0.5f, origin, size);
    ASSERT_TRUE(solid && solid->asColor());
    // Solid colours are clamped: 255 gives 1, 510 is held at 1 and -3 at 0. The opacity argument
    // becomes the alpha.
    EXPECT_EQ(*solid->asColor(), RGBAColor(1, 1, 0, 0.5f));
    Descriptor missing = solidFill(1, 2, 3);
    // A colour lacking one component gives no fill at all, not one with a zero in its place.
    std::get<Descriptor>(missing.data["Clr "].value).data.erase("Bl  ");
    EXPECT_FALSE(makeFill(missing.data, 1, origin, size));
    EXPECT_FALSE(makeFill({}, 1, origin, size));

    struct Case {
        const char* what;
        Descriptor descriptor;
        GradientType type;
        Float2 start, end;
    };
    const Float2 centre{60, 40};
    // A linear gradient runs through the centre and reaches half the extent to each side: 50
    // across at 0 degrees, 20 at 90 degrees. As y grows downwards, 90 degrees goes from y 60 to y
    // 20. The radial one starts at the centre, and half scale turns its reach of 50 into 25, so it
    // ends at x 85.
    for (const Case& k :
         {Case{"linear by default", gradientFillDescriptor("Lnr ", std::nullopt, std::nullopt), GradientType::linear,
               {10, 40}, {110, 40}},
          Case{"another type is linear", gradientFillDescriptor("Rflc", std::nullopt, std::nullopt),
               GradientType::linear, {10, 40}, {110, 40}},
          Case{"radial at half scale", gradientFillDescriptor("Rdl ", std::nullopt, UnitDouble{50, PSDUnitType::percent}),
               GradientType::radial, centre, {85, 40}},
          Case{"upwards at 90 degrees", gradientFillDescriptor("Lnr ", UnitDouble{90, PSDUnitType::angle}, std::nullopt),
               GradientType::linear, {60, 60}, {60, 20}},
          Case{"an angle in another unit is 0", gradientFillDescriptor("Lnr ", UnitDouble{90, PSDUnitType::pixel}, std::nullopt),
               GradientType::linear, {10, 40}, {110, 40}}}) {
        SCOPED_TRACE(k.what);
        const auto fill = makeFill(k.descriptor.data, 0.25f, origin, size);
        ASSERT_TRUE(fill && fill->asGradient());
        const GradientFill& g = *fill->asGradient();
        EXPECT_EQ(g.type, k.type);
        EXPECT_NEAR(g.start.x, k.start.x, 1e-3);
        EXPECT_NEAR(g.start.y, k.start.y, 1e-3);
        EXPECT_NEAR(g.end.x, k.end.x, 1e-3);
        EXPECT_NEAR(g.end.y, k.end.y, 1e-3);
        // Two colour stops, opaque, the second not clamped; the fill's opacity is not applied.
        ASSERT_EQ(g.gradient.colors.size(), 2u);
        EXPECT_FLOAT_EQ(g.gradient.colors[1].location, 1);
        EXPECT_FLOAT_EQ(g.gradient.colors[1].color.rgb.rgb.y, 2);
        EXPECT_FLOAT_EQ(g.gradient.colors[0].color.a, 1);
    }

    // Transparency stops set the colour stops in turn, skipping those not in percent.
    const auto faded = makeFill(
        gradientFillDescriptor("Lnr ", std::nullopt, std::nullopt,
                               {{transparencyStop(30, PSDUnitType::pixel)}, {transparencyStop(50, PSDUnitType::percent)},
                                {transparencyStop(250, PSDUnitType::percent)}, {transparencyStop(10, PSDUnitType::percent)}},
                               2048, 1024.0)
            .data,
        1, origin, size);
    ASSERT_TRUE(faded && faded->asGradient());
    const auto& stops = faded->asGradient()->gradient.colors;
    // The pixel stop is skipped without using up a colour stop, so 50 percent goes to the first
    // colour. 250 percent goes to the second, held at 1, and the last transparency stop has no
    // colour left to set.
    EXPECT_FLOAT_EQ(stops[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(stops[1].color.a, 1);
    EXPECT_FLOAT_EQ(stops[1].location, 1);  // 2048 / 1024, at most 1
}

// The key stays 0 except for stroke content data, where the tests pass the code of the fill kind
// that the descriptor holds.
AdditionalLayerInfo blockOf(AdditionalLayerInfo::Kind kind, Descriptor d, uint32_t key = 0) {
    AdditionalLayerInfo block;
    block.kind = kind;
    block.descriptor = std::move(d);
    block.key = key;
    return block;
}

// The fill switch is written only when given, because a missing switch leaves the fill on and a
// false one clears it.
Descriptor strokeDescriptor(bool enabled, std::optional<bool> fillEnabled = std::nullopt) {
    Descriptor d{"", "strokeStyle", {}};
    d.data["strokeEnabled"] = {enabled};
    if (fillEnabled) d.data["fillEnabled"] = {*fillEnabled};
    d.data["strokeStyleLineWidth"] = {UnitDouble{2, PSDUnitType::points}};
    d.data["strokeStyleOpacity"] = {UnitDouble{50, PSDUnitType::percent}};
    d.data["strokeStyleContent"] = {solidFill(0, 0, 255)};
    d.data["strokeStyleLineCapType"] = {DescriptorEnumerated{"strokeStyleLineCapType", "strokeStyleRoundCap"}};
    d.data["strokeStyleLineJoinType"] = {DescriptorEnumerated{"strokeStyleLineJoinType", "strokeStyleBevelJoin"}};
    d.data["strokeStyleLineAlignment"] = {DescriptorEnumerated{"strokeStyleLineAlignment", "strokeStyleAlignOutside"}};
    return d;
}

// A closed subpath in fractions of the document. Only the first knot has handles away from its
// anchor; the others repeat one point three times, which gives handles of zero length.
std::vector<VectorMaskSetting::Subpath> triangle() {
    using K = VectorMaskSetting::Knot;
    return {{true,
             VectorMaskSetting::CombineMode::combine,
             {K{{0.1f, 0.1f}, {0.1f, 0.2f}, {0.2f, 0.2f}}, K{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
              K{{0.1f, 0.8f}, {0.1f, 0.8f}, {0.1f, 0.8f}}}}};
}

// Returns empty properties if the record did not become a vector layer, so a test has to check the
// path before it trusts the absence of a fill or stroke.
PSDVectorShapeProperties shapeOf(std::vector<AdditionalLayerInfo> blocks, float fillOpacity = 1) {
    LayerRecord record;
    record.fillOpacity = fillOpacity;
    record.additionalLayerInfo = std::move(blocks);
    // The document is 200 by 100 pixels at 144 pixels per inch. Path fractions scale by the first
    // two, and stroke widths in points by 144 / 72 = 2.
    assignVectorShape(record, triangle(), 200, 100, 144);
    const auto* vector = std::get_if<PSDLayerType::Vector>(&record.type.value);
    return vector ? vector->properties : PSDVectorShapeProperties{};
}

TEST(PSDVectorShape, AShapeTakesItsPathFillAndStrokeFromItsBlocks) {
    using Kind = AdditionalLayerInfo::Kind;
    // The path in document pixels, handles relative to their knot.
    const PSDVectorShapeProperties bare = shapeOf({});
    ASSERT_TRUE(bare.path);
    ASSERT_EQ(bare.path->subpaths.size(), 1u);
    const auto& points = bare.path->subpaths[0].controlPoints;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(bare.path->subpaths[0].closed);
    // The anchor (0.1, 0.2) times 200 by 100 is (20, 20). The incoming handle is at (20, 10), thus
    // (0, -10) from it, and the outgoing one at (40, 20), thus (20, 0).
    EXPECT_EQ(points[0].position, (Float2{20, 20}));
    EXPECT_EQ(points[0].inControl, (Float2{0, -10}));
    EXPECT_EQ(points[0].outControl, (Float2{20, 0}));
    // Without blocks the fill and stroke width stay empty. That differs from a fill switched off,
    // which is a clear colour, and from a stroke switched off, which has width 0.
    EXPECT_FALSE(bare.fill);
    EXPECT_FALSE(bare.strokeWidth);

    const PSDVectorShapeProperties stroked =
        shapeOf({blockOf(Kind::solidColor, solidFill(255, 0, 0)), blockOf(Kind::vectorStroke, strokeDescriptor(true))}, 0.5f);
    EXPECT_EQ(stroked.fill, Fill::color(RGBAColor(1, 0, 0, 0.5f)));
    EXPECT_FLOAT_EQ(stroked.strokeWidth.value_or(-1), 4);  // 2 points at 144 pixels per inch
    // Both the stroke's own opacity and the layer's fill opacity are a half here, and the alpha is
    // 0.5, not 0.25, so the two are not multiplied together.
    EXPECT_EQ(stroked.strokeColor, Fill::color(RGBAColor(0, 0, 1, 0.5f)));
    EXPECT_EQ(stroked.capStyle, LineCapStyle::round);
    EXPECT_EQ(stroked.joinStyle, LineJoinStyle::bevel);
    EXPECT_EQ(stroked.strokeAlignment, StrokeAlignment::outside);

    const PSDVectorShapeProperties disabled = shapeOf({blockOf(Kind::vectorStroke, strokeDescriptor(false))});
    // Width 0 states that there is no stroke. The other stroke properties stay empty although the
    // descriptor holds values for them.
    EXPECT_EQ(disabled.strokeWidth, 0.0f);
    EXPECT_FALSE(disabled.strokeColor);
    EXPECT_FALSE(disabled.capStyle);
    EXPECT_FALSE(disabled.joinStyle);
    EXPECT_FALSE(disabled.strokeAlignment);

    // The fill switched off is a clear colour, whatever fill block there is.
    const PSDVectorShapeProperties unfilled = shapeOf(
        {blockOf(Kind::solidColor, solidFill(255, 0, 0)), blockOf(Kind::vectorStroke, strokeDescriptor(true, false))});
    EXPECT_EQ(unfilled.fill, Fill::color(RGBAColor::clear));

    // A solid colour wins over stroke content data anywhere in the record; without it the later
    // block replaces the gradient.
    const Descriptor gradient = gradientFillDescriptor("Lnr ", std::nullopt, std::nullopt);
    // The stroke content data comes first here and the solid colour still wins, so this isn't just
    // the later block replacing the earlier.
    const PSDVectorShapeProperties solidWins =
        shapeOf({blockOf(Kind::vectorStrokeContentData, solidFill(0, 255, 0), fourCC("SoCo")),
                 blockOf(Kind::solidColor, solidFill(255, 0, 0))});
    EXPECT_EQ(solidWins.fill, Fill::color(RGBAColor(1, 0, 0, 1)));
    const PSDVectorShapeProperties contentWins =
        shapeOf({blockOf(Kind::gradientFill, gradient), blockOf(Kind::vectorStrokeContentData, solidFill(0, 255, 0), fourCC("SoCo"))});
    EXPECT_EQ(contentWins.fill, Fill::color(RGBAColor(0, 1, 0, 1)));
    const PSDVectorShapeProperties gradientFill = shapeOf({blockOf(Kind::gradientFill, gradient)});
    ASSERT_TRUE(gradientFill.fill && gradientFill.fill->asGradient());
    // Across the control points' bounds, (20, 10)-(100, 80).
    EXPECT_NEAR(gradientFill.fill->asGradient()->start.x, 20, 1e-3);
    // The bounds take in the handles as well as the anchors, which is why their top is 10 and not
    // 20.
    EXPECT_NEAR(gradientFill.fill->asGradient()->end.x, 100, 1e-3);
}

// A shape layer record: its vector mask, a solid fill and a stroke, as blocks.
TestLayer shapeLayer(bool withFill) {
    TestLayer l;
    l.name = withFill ? "Shape" : "Masked";
    l.right = l.bottom = 2;
    // Each channel holds four bytes, one for each pixel of the 2 by 2 layer.
    for (int16_t c = 0; c < 3; ++c) l.channels.push_back({c, 0, Bytes(4, 200)});
    // The flag is captured by value, because the function is stored in the layer and outlives this
    // call.
    l.blocks = [withFill](BigEndianDataStream& s) {
        // A triangle over half the document, with corners at the top left, top right and bottom
        // left. Each pair is vertical first, so {0, FIXED_ONE} is the top right corner, which the
        // test finds at (40, 0) in its 40 by 20 document.
        writeBlock(s, "vmsk", vectorMaskData({lengthRecord(0, 3, 1), pathRecord(1, {0, 0, 0, 0, 0, 0}),
                                              pathRecord(1, {0, FIXED_ONE, 0, FIXED_ONE, 0, FIXED_ONE}),
                                              pathRecord(1, {FIXED_ONE, 0, FIXED_ONE, 0, FIXED_ONE, 0})}));
        if (!withFill) return;
        BigEndianDataStream fill;
        fill.write(uint32_t(16));
        solidFill(0, 0, 255).write(fill);
        writeBlock(s, "SoCo", bytesOf(fill));
        BigEndianDataStream stroke;
        stroke.write(uint32_t(16));
        strokeDescriptor(true).write(stroke);
        writeBlock(s, "vstk", bytesOf(stroke));
    };
    return l;
}

// A type tool block of the text with an empty warp and no engine data.
Bytes typeToolBlock(const std::string& text) {
    BigEndianDataStream s;
    s.write(uint16_t(1));
    // An identity matrix followed by a move of (5, 7).
    for (const double v : {1.0, 0.0, 0.0, 1.0, 5.0, 7.0}) s.write(v);
    s.write(uint16_t(50));
    s.write(uint32_t(16));
    Descriptor{"", "TxLr", {{"Txt ", {text}}}}.write(s);
    s.write(uint16_t(1));
    s.write(uint32_t(16));
    Descriptor{"", "warp", {}}.write(s);
    for (int i = 0; i < 4; ++i) s.write(0.0f);
    return bytesOf(s);
}

TEST(PSDVectorShape, ShapeAndTextRecordsReadAsTheirKinds) {
    TestDocument d;
    d.width = 40, d.height = 20;
    TestLayer text;
    text.name = "Title";
    text.blocks = [](BigEndianDataStream& s) { writeBlock(s, "TySh", typeToolBlock("Hello")); };
    d.layers = {shapeLayer(true), shapeLayer(false), text};
    // Three channels of 40 by 20 bytes for the merged image.
    d.merged = Bytes(40 * 20 * 3, 0);
    const Bytes bytes = d.bytes();
    // The option changes only the kind of the text record. The shape and the masked layer must
    // read the same both times, and the type tool block stays on the record either way.
    for (const bool textAsPixels : {false, true}) {
        PSDImportOptions options;
        options.importTextAsPixelLayer = textAsPixels;
        Progress progress;
        const ResultOrError<PSDInfo> info = readPSDInfo(bytes.data(), int64_t(bytes.size()), "Doc.psd", options, progress);
        ASSERT_TRUE(info.ok());
        const auto& layers = info.value().layers;
        ASSERT_EQ(layers.size(), 3u);
        const auto* shape = std::get_if<PSDLayerType::Vector>(&layers[0].type.value);
        ASSERT_TRUE(shape);
        ASSERT_TRUE(shape->properties.path);
        EXPECT_EQ(shape->properties.path->subpaths[0].controlPoints[1].position, (Float2{40, 0}));
        EXPECT_EQ(shape->properties.fill, Fill::color(RGBAColor(0, 0, 1, 1)));
        // A vector mask without a fill or stroke masks a pixel layer, which stays one.
        EXPECT_TRUE(layers[1].type.is<PSDLayerType::Raster>());
        EXPECT_EQ(layers[1].additionalLayerInfo.at(0).kind, AdditionalLayerInfo::Kind::vectorMask);
        EXPECT_EQ(layers[2].type.is<PSDLayerType::Raster>(), textAsPixels);
        EXPECT_EQ(layers[2].additionalLayerInfo.at(0).kind, AdditionalLayerInfo::Kind::typeTool);
    }
    // Cut anywhere: an error or a document, never a read past the bytes.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Progress progress;
        (void)readPSDInfo(bytes.data(), int64_t(cut), "Doc.psd", {}, progress);
    }
}

// Adds nothing to its base and exists to give these tests a suite name of their own.
class PSDShapeImportFixture : public test::AnimationEditorFixture {};

TEST_F(PSDShapeImportFixture, ShapesAndTextBecomePathAndTextLayersOfOneUndoStep) {
    open();
    // Taken after the document is opened and before the import, so that the undo at the end can be
    // compared with exactly this state.
    const auto before = test::storedClipRecords(clip());
    PSDInfo info;
    info.width = 128, info.height = 96;
    LayerRecord shape;
    shape.name = "Shape";
    // Opacity and fill opacity are both a half, so multiplying them would show up as 0.25 on the
    // imported layer.
    shape.opacity = 0.5f;
    shape.fillOpacity = 0.5f;
    shape.blendMode = PSDBlendMode::multiply;
    PSDVectorShapeProperties properties;
    // The path is optional and must be given a value before subpaths can be added to it.
    properties.path = Path{};
    properties.path->subpaths.push_back({{{{10, 10}, {}, {}}, {{50, 10}, {}, {}}, {{30, 40}, {}, {}}}, true});
    properties.fill = Fill::color(RGBAColor(0, 1, 0, 1));
    properties.strokeWidth = 3;
    properties.joinStyle = LineJoinStyle::round;
    shape.type.value = PSDLayerType::Vector{properties};
    LayerRecord text;
    text.name = "Title";
    PSDTextLayerProperties words;
    words.text = "Hello";
    words.fontSize = 40;
    words.strokeWidth = 4;
    words.color = RGBAColor(1, 0, 0, 1);
    words.lineBreakWidth = 120;
    text.type.value = PSDLayerType::Text{words};
    text.transform.position = Float2{5, 50};
    info.layers = {shape, text};

    PSDImportContext context;
    const PSDImportResult result = importIntoProject(info, &editor(), nullptr, *engine, nullptr, {}, context, false);
    ASSERT_TRUE(std::holds_alternative<PSDImportResultSuccess>(result));
    std::shared_ptr<PathLayer> path;
    std::shared_ptr<TextLayer> title;
    // The layers are told apart by type here, because the clip may hold others. Their order is
    // checked further down, in the drawing's own list.
    for (const auto& [id, layer] : clip().layers) {
        if (const auto p = layerAs<PathLayer>(layer)) path = p;
        if (const auto t = layerAs<TextLayer>(layer)) title = t;
    }
    ASSERT_TRUE(path);
    ASSERT_TRUE(title);
    EXPECT_EQ(path->name, "Shape");
    EXPECT_EQ(path->path.subpaths.size(), 1u);
    EXPECT_EQ(path->fill, Fill::color(RGBAColor(0, 1, 0, 1)));
    EXPECT_FLOAT_EQ(path->strokeWidth, 3);
    EXPECT_EQ(path->joinStyle, LineJoinStyle::round);
    EXPECT_FLOAT_EQ(path->opacity, 0.5f);  // the fill opacity is for pixels and groups
    EXPECT_EQ(path->blendMode, BlendMode::multiply);
    // Its pivot at the centre of its points, nothing moved.
    EXPECT_EQ(path->transform.pivot, (std::optional<Float2>(Float2{30, 25})));
    EXPECT_EQ(path->transform.position, (Float2{30, 25}));

    EXPECT_EQ(title->text, "Hello");
    EXPECT_FLOAT_EQ(title->fontSize, 40);
    // The layer's stroke width is relative to the font size: 4 / 40 = 0.1.
    EXPECT_FLOAT_EQ(title->strokeWidth, 0.1f);
    EXPECT_EQ(title->color, RGBAColor(1, 0, 0, 1));
    // Having a line break width is what switches the text to automatic breaking.
    EXPECT_EQ(title->lineBreakMode, TextLayer::LineBreakMode::autoBreak);
    EXPECT_FLOAT_EQ(title->lineBreakWidth, 120);
    EXPECT_EQ(title->transform.position, (Float2{5, 50}));

    const auto drawing = clip().drawings[*std::get<PSDImportResultSuccess>(result).lastDrawingId];
    // The drawing lists the new layers in the order of the document's records.
    EXPECT_EQ(drawing->layers, (std::vector<GUID>{path->id(), title->id()}));

    // Drawn: the green triangle multiplied at half opacity over the white background, red text below.
    const std::vector<uint32_t> frame = test::renderClipFrame(*engine, editor(), editor().currentFrame());
    const int64_t width = clip().resolution.width;
    test::keepFramePicture(frame, width, clip().resolution.height, "shape.png");
    // The pixel at x 30, y 20 lies well within the triangle, whose edges at that height are near x
    // 17 and x 43, so the stroke doesn't reach it. Green times white stays full. The other
    // channels go to 0 and, at half opacity over white, come out near 128.
    const uint32_t inside = frame[size_t(20 * width + 30)];
    EXPECT_GE((inside >> 8) & 0xFF, 0xF0u);
    EXPECT_NEAR(double((inside >> 16) & 0xFF), 128, 8);
    // The pixel at x 100, y 80 lies clear of the triangle and must still show the white
    // background.
    const uint32_t outside = frame[size_t(80 * width + 100)];
    EXPECT_GE(outside & 0xFF, 0xF0u);
    EXPECT_GE((outside >> 16) & 0xFF, 0xF0u);

    // A single undo has to bring back the stored records exactly, which fails if the import is
    // split into several steps.
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(test::storedClipRecords(clip()), before);
}

}  // namespace
}  // namespace pemlark::psd
