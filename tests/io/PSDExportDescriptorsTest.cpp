// The export's per-layer descriptors: frame and video timeline metadata, fills and gradients,
// vector shapes, placed layers and the type tool block, and the tagged blocks they make read back
// by our reader.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDExportDescriptors.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/storage/StreamReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pemlark::psd {
namespace {

// Builds layer records and descriptors in memory with the export functions, then checks them key
// by key through typed lookups that go through one finder. A missing key is recorded there as a
// non-fatal failure and an empty item comes back, so a chain of lookups runs on instead of
// crashing. Where a test also covers the file form, the record's blocks are written to one stream,
// read back and compared with what was written. The write order of keys does not survive that
// trip, so both sides must have it removed before they are compared.
const DescriptorItem& at(const Descriptor& d, const std::string& key) {
    const DescriptorItem* found = d.item(key);
    if (found == nullptr) {
        ADD_FAILURE() << "no key " << key;
        // The function returns a reference, so the fallback has to outlive the call; a static
        // does, a plain local would not.
        static const DescriptorItem none;
        return none;
    }
    return *found;
}
// A missing key is reported by at(), but an item of another type gives the empty descriptor
// without a failure of its own. The mismatch then shows in whatever the caller looks up or
// compares next.
const Descriptor& sub(const Descriptor& d, const std::string& key) {
    static const Descriptor none;
    const Descriptor* found = at(d, key).as<Descriptor>();
    return found ? *found : none;
}
// As with sub(), a wrong type gives an empty list quietly, so a size check fails on it, while
// indexing the result needs a list known to have elements.
const std::vector<DescriptorItem>& listAt(const Descriptor& d, const std::string& key) {
    static const std::vector<DescriptorItem> none;
    const auto* found = at(d, key).as<std::vector<DescriptorItem>>();
    return found ? *found : none;
}
// The fallback is a number that no test here expects, so a missing key or an item that is not a
// 32-bit integer fails the comparison. A double under the key is not converted.
int32_t intAt(const Descriptor& d, const std::string& key) {
    const int32_t* v = at(d, key).as<int32_t>();
    return v ? *v : -999999;
}
// Takes a plain double or one with a unit, and drops the unit, so a test that cares about the unit
// must look at the item itself. NAN equals nothing and is near nothing, so a wrong type fails both
// kinds of check.
double doubleAt(const Descriptor& d, const std::string& key) {
    if (const double* v = at(d, key).as<double>()) return *v;
    if (const UnitDouble* u = at(d, key).as<UnitDouble>()) return u->value;
    return NAN;
}
std::string enumAt(const Descriptor& d, const std::string& key) {
    const DescriptorEnumerated* v = at(d, key).as<DescriptorEnumerated>();
    return v ? v->value : "";
}

// Drops the writer's key orders, which the reader never sets, and reads the empty name's lone
// terminator (one zero unit, which the reader keeps) as the empty name it stands for.
void stripOrder(Descriptor& d);
// The two overloads call each other to reach descriptors at any depth, inside items and inside
// lists of items. Values of other types carry no key order and are left alone.
void stripOrder(DescriptorItem& item) {
    if (auto* d = std::get_if<Descriptor>(&item.value)) stripOrder(*d);
    if (auto* l = std::get_if<std::vector<DescriptorItem>>(&item.value))
        for (DescriptorItem& i : *l) stripOrder(i);
}
void stripOrder(Descriptor& d) {
    d.fixedKeyOrder.reset();
    // The one-character string is built by count because the literal "\0" would be taken as a C
    // string of length zero and would never match the lone terminator.
    if (d.name == std::string(1, '\0')) d.name.clear();
    for (auto& [key, item] : d.data) stripOrder(item);
}

// Writes the record's blocks and reads them back through our reader.
std::vector<AdditionalLayerInfo> roundTrip(const LayerRecord& record) {
    // The blocks go into one stream back to back, so a block whose stored length is wrong also
    // throws off the start of the one after it.
    BigEndianDataStream out;
    for (const AdditionalLayerInfo& info : record.additionalLayerInfo)
        EXPECT_TRUE(writeAdditionalLayerInfo(out, info, {100, 100}).ok());
    const int64_t end = out.getByteCount();
    // The block reader takes a pointer to the raw bytes beside the stream reader, so this copy has
    // to stay alive for as long as the loop runs.
    std::vector<uint8_t> bytes(out.data.size());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(out.data[i]);
    StreamReader reader(BigEndianDataStream(out.data));
    PSDInfo info;
    Progress progress;
    std::vector<AdditionalLayerInfo> blocks;
    // Each read has to leave nextByte at the start of the next block; the loop ends when it
    // reaches the count taken after the last write.
    while (reader.nextByte < end) {
        ResultOrError<AdditionalLayerInfo> block =
            readAdditionalLayerInfo(reader, info, bytes.data(), false, PSDImportOptions{}, end, progress);
        if (!block) {
            ADD_FAILURE() << "a written block does not read back";
            // A failed read need not have moved the reader, so going on could repeat the same
            // failure without end. The blocks read so far are still returned, and callers check
            // their number.
            break;
        }
        AdditionalLayerInfo read = block.value();
        // A block's own descriptor and those inside its timeline metadata are stripped here. The
        // warp descriptor of a placed layer block is not, so the test that compares one strips it
        // itself.
        stripOrder(read.descriptor);
        for (MetadataItem& item : read.metadata.items)
            if (auto* data = std::get_if<MetadataItem::TimelineLayerData>(&item.value)) stripOrder(data->descriptor);
        blocks.push_back(std::move(read));
    }
    return blocks;
}

// Gives the first metadata block, as a reference into the record, so the record must outlive the
// result and must not gain blocks while it is in use.
const Metadata& metadataOf(const LayerRecord& record) {
    static const Metadata none;
    for (const AdditionalLayerInfo& info : record.additionalLayerInfo)
        if (info.kind == AdditionalLayerInfo::Kind::metadata) return info.metadata;
    ADD_FAILURE() << "no metadata block";
    return none;
}
// Checks the position as well as the key: the tests expect the timeline item at index 0 and the
// layer time at index 1, and the right item in the wrong place counts as a failure.
const Descriptor& metadataItem(const Metadata& metadata, size_t index, uint32_t key) {
    static const Descriptor none;
    // The comma operator records the failure first and then yields the empty descriptor as the
    // return value.
    if (index >= metadata.items.size()) return ADD_FAILURE() << "no item " << index, none;
    const auto* data = std::get_if<MetadataItem::TimelineLayerData>(&metadata.items[index].value);
    if (data == nullptr || data->key != key) return ADD_FAILURE() << "item " << index << " is not " << fourCCText(key), none;
    return data->descriptor;
}

// A state is stored where visibility changes, not on each frame. For a layer on frame 3 of 5,
// entry 1 turns it off, entry 2 says nothing, entry 3 turns it on, entry 4 turns it off and entry
// 5 says nothing.
TEST(PSDExportDescriptors, FrameTimelineRecordsShowOnTheirFrameOnly) {
    // "enab" per frame 1..5: 1 false, 0 true, -1 absent.
    struct Case {
        int64_t frame;
        bool visible;
        // Compared with int(*enab), so 1 stands for a stored true, 0 for a stored false and -1 for
        // an entry without the key.
        std::vector<int> enab;
        bool storedVisible;
    };
    // The record's own visible flag follows the last frame: it is true in the cases whose frame is
    // 5 of 5 and false for 3 and 1. The hidden layer on frame 5 keeps it true and is turned off by
    // a false in each of its five entries instead. A layer shown on frame 1 needs no entry there,
    // just the false on frame 2.
    const Case cases[] = {
        {3, true, {0, -1, 1, 0, -1}, false},
        {5, true, {0, -1, -1, -1, 1}, true},
        {1, true, {-1, 0, -1, -1, -1}, false},
        {5, false, {0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        LayerRecord record;
        // Asserted, not just expected, because the checks below read the metadata that this call
        // adds. The 5 is the last frame and the 7 is the layer id looked for under LaID.
        ASSERT_TRUE(writeTimelineDescriptor(c.visible, {c.frame, c.frame}, record, PSDExportMode::frameTimeline,
                                            std::nullopt, 5, 7, 1500)
                        .ok());
        EXPECT_EQ(record.visible, c.storedVisible);
        const Metadata& metadata = metadataOf(record);
        ASSERT_EQ(metadata.items.size(), 2u);
        const Descriptor& mlst = metadataItem(metadata, 0, fourCC("mlst"));
        EXPECT_EQ(intAt(mlst, "LaID"), 7);
        const auto& states = listAt(mlst, "LaSt");
        ASSERT_EQ(states.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const Descriptor& entry = *states[i].as<Descriptor>();
            // Keeps an absent key apart from a stored false, since the two mean different things:
            // no change here, or hidden from here on.
            const bool* enab = entry.item("enab") ? entry.item("enab")->as<bool>() : nullptr;
            EXPECT_EQ(enab ? int(*enab) : -1, c.enab[i]) << "frame " << i + 1;
            EXPECT_EQ(entry.fixedKeyOrder->back(), "FrLs");
            // Entry i belongs to frame i + 1, and its frame list names that frame.
            EXPECT_EQ(*listAt(entry, "FrLs")[0].as<int32_t>(), int32_t(i + 1));
        }
        // Compared exactly and alike for each case, so the layer time has to be this constant and
        // not one taken from the clock.
        EXPECT_EQ(doubleAt(metadataItem(metadata, 1, fourCC("cust")), "layerTime"), 1750270398.014565);

        std::vector<AdditionalLayerInfo> read = roundTrip(record);
        // Both metadata items travel in one block, so one block with two items is read back, not
        // two blocks.
        ASSERT_EQ(read.size(), 1u);
        ASSERT_EQ(read[0].metadata.items.size(), 2u);
        // Our reader keeps the frame states and passes over the layer time.
        Descriptor written = mlst;
        // Done on a copy, because mlst refers into the record and stripping works in place.
        stripOrder(written);
        EXPECT_EQ(metadataItem(read[0].metadata, 0, fourCC("mlst")), written);
        EXPECT_TRUE(std::holds_alternative<MetadataItem::Other>(read[0].metadata.items[1].value));
    }
    // A first frame of 3 through 7 is five frames as well.
    LayerRecord shifted;
    ASSERT_TRUE(writeTimelineDescriptor(true, {5, 5}, shifted, PSDExportMode::frameTimeline, 3, 7, 1, 1500).ok());
    // The layer's frame counts from the document's first frame, not from the clip's: frames 3 to 7
    // make 5 document frames, so 5 is the last one and the record stays visible.
    EXPECT_TRUE(shifted.visible);
    EXPECT_EQ(listAt(metadataItem(metadataOf(shifted), 0, fourCC("mlst")), "LaSt").size(), 5u);
}

TEST(PSDExportDescriptors, VideoTimelineTimesAreHundredsOverTheRate) {
    LayerRecord record;
    // The layer covers frames 3 to 7 with layer id 9, and 2400 is the denominator each time is
    // stored over.
    ASSERT_TRUE(writeTimelineDescriptor(true, {3, 7}, record, PSDExportMode::videoTimeline, std::nullopt, 24, 9, 2400).ok());
    EXPECT_TRUE(record.visible);
    const Metadata& metadata = metadataOf(record);
    const Descriptor& tmln = metadataItem(metadata, 0, fourCC("tmln"));
    // Called for its check alone: it records a failure if item 1 is not the layer time.
    metadataItem(metadata, 1, fourCC("cust"));
    EXPECT_EQ(intAt(tmln, "LyrI"), 9);
    EXPECT_EQ(*at(tmln, "autoScope").as<bool>(), false);
    const Descriptor& scope = sub(tmln, "timeScope");
    // Frame 3 starts after two whole frames, (3 - 1) * 100 = 200, and 3 to 7 is five frames, 500.
    // The in and out times count from the layer's own start, so they run from 0 to 500.
    const std::pair<const char*, int> times[] = {{"Strt", 200}, {"duration", 500}, {"inTime", 0}, {"outTime", 500}};
    for (const auto& [key, numerator] : times) {
        EXPECT_EQ(intAt(sub(scope, key), "numerator"), numerator) << key;
        EXPECT_EQ(intAt(sub(scope, key), "denominator"), 2400) << key;
    }
    EXPECT_EQ(*scope.fixedKeyOrder, (std::vector<std::string>{"Vrsn", "Strt", "duration", "inTime", "outTime"}));

    // No metadata in the still modes; a time past a 32-bit numerator fails rather than wraps.
    for (const PSDExportMode mode : {PSDExportMode::singleFrame, PSDExportMode::psdSequence}) {
        LayerRecord still;
        EXPECT_TRUE(writeTimelineDescriptor(true, {1, 1}, still, mode, std::nullopt, 1, 1, 2400).ok());
        EXPECT_TRUE(still.additionalLayerInfo.empty());
    }
    LayerRecord tooLong;
    // Frames 1 to 30,000,000 would need a duration of 3,000,000,000, above the 2,147,483,647 a
    // signed 32-bit numerator holds.
    EXPECT_EQ(writeTimelineDescriptor(true, {1, 30'000'000}, tooLong, PSDExportMode::videoTimeline, std::nullopt, 1, 1, 2400)
                  .error()
                  .code,
              ErrorCode::writeFailed);
    // A failed call must leave the record as it was, without a half-built metadata block.
    EXPECT_TRUE(tooLong.additionalLayerInfo.empty());
}

GradientFill horizontal(GradientType type) {
    GradientFill g;
    g.type = type;
    g.start = {0, 0};
    g.end = {100, 0};
    // The first colour has parts outside 0 to 1, so a test that reads it back sees clamping as
    // well as rounding. The second has an alpha of its own and sits halfway, which tells colour
    // stops and alpha stops apart.
    g.gradient.colors = {{RGBAColor(RGBColor(Float3{1.2f, 0.5f, -0.1f}), 1.0f), 0.0f},
                         {RGBAColor(0, 0, 1, 0.25f), 0.5f}};
    return g;
}

TEST(PSDExportDescriptors, GradientsCarryAngleScaleAndStops) {
    const Descriptor linear = makeFillDescriptor(Fill::gradient(horizontal(GradientType::linear)), {100, 100});
    EXPECT_EQ(doubleAt(linear, "Angl"), 0.0);
    // Minus zero equals zero, so the check above cannot see the sign. The angle is turned from
    // y-down to y-up by negation, which makes a horizontal gradient's angle -0.0, and that is the
    // value expected in the descriptor.
    EXPECT_TRUE(std::signbit(doubleAt(linear, "Angl")));
    EXPECT_NEAR(doubleAt(linear, "Scl "), 100.0, 1e-4);
    EXPECT_EQ(enumAt(linear, "Type"), "Lnr ");
    const Descriptor radial = makeFillDescriptor(Fill::gradient(horizontal(GradientType::radial)), {100, 100});
    // Both gradients are 100 long in a 100 by 100 rectangle. The linear one is measured against
    // the full side, 100 percent, the radial one as a radius against half of it, 100 / 50, so 200
    // percent.
    EXPECT_NEAR(doubleAt(radial, "Scl "), 200.0, 1e-4);
    EXPECT_EQ(enumAt(radial, "Type"), "Rdl ");
    // doubleAt() drops the unit, so it is checked on the item.
    EXPECT_EQ(at(radial, "Scl ").as<UnitDouble>()->unit, PSDUnitType::percent);

    const Descriptor& grad = sub(linear, "Grad");
    EXPECT_EQ(grad.name, "Gradient");
    EXPECT_EQ(grad.classID, "Grdn");
    // One list of gradient stops becomes two, colours without alpha and alphas without colour,
    // each with its own locations.
    const auto& colours = listAt(grad, "Clrs");
    const auto& alphas = listAt(grad, "Trns");
    ASSERT_EQ(colours.size(), 2u);
    ASSERT_EQ(alphas.size(), 2u);
    const Descriptor& first = sub(*colours[0].as<Descriptor>(), "Clr ");
    // 1.2 is clamped to 255, 0.5 gives 127.5 and rounds up to 128, and -0.1 is clamped to 0.
    EXPECT_EQ(doubleAt(first, "Rd  "), 255);
    EXPECT_EQ(doubleAt(first, "Grn "), 128);
    EXPECT_EQ(doubleAt(first, "Bl  "), 0);
    // Locations run from 0 to 4096, so 0.5 is 2048.
    EXPECT_EQ(intAt(*colours[1].as<Descriptor>(), "Lctn"), 2048);
    EXPECT_EQ(intAt(*alphas[1].as<Descriptor>(), "Lctn"), 2048);
    EXPECT_EQ(doubleAt(*alphas[1].as<Descriptor>(), "Opct"), 25.0);

    // A vertical gradient in a wide rectangle measures against the shorter half.
    GradientFill down = horizontal(GradientType::linear);
    down.end = {0, 50};
    const Descriptor vertical = makeFillDescriptor(Fill::gradient(down), {200, 100});
    // Pointing down the canvas gives a negative angle. The length of 50 is measured against twice
    // the shorter half, 2 * 50, which gives 50 percent; the width of 200 plays no part.
    EXPECT_NEAR(doubleAt(vertical, "Angl"), -90.0, 1e-4);
    EXPECT_NEAR(doubleAt(vertical, "Scl "), 50.0, 1e-4);
}

TEST(PSDExportDescriptors, ColourFillsKeepTheirAlphaApart) {
    LayerRecord opaque;
    addFillInfo(Fill::color(RGBAColor(1, 0, 0.5f, 1)), opaque, {10, 10});
    // An alpha of 1 adds no opacity block, so the colour block stands alone.
    ASSERT_EQ(opaque.additionalLayerInfo.size(), 1u);
    EXPECT_EQ(opaque.additionalLayerInfo[0].kind, AdditionalLayerInfo::Kind::solidColor);
    const Descriptor& rgb = sub(opaque.additionalLayerInfo[0].descriptor, "Clr ");
    EXPECT_EQ(rgb.classID, "RGBC");
    EXPECT_EQ(doubleAt(rgb, "Rd  "), 255);
    EXPECT_EQ(doubleAt(rgb, "Bl  "), 128);

    LayerRecord translucent;
    addFillInfo(Fill::color(RGBAColor(0, 1, 0, 0.4f)), translucent, {10, 10});
    EXPECT_FLOAT_EQ(translucent.fillOpacity, 0.4f);
    const std::vector<AdditionalLayerInfo> read = roundTrip(translucent);
    // The alpha cannot go into the colour block, so it becomes a second block after it, and the
    // same value is kept on the record.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].kind, AdditionalLayerInfo::Kind::solidColor);
    Descriptor written = translucent.additionalLayerInfo[0].descriptor;
    stripOrder(written);
    EXPECT_EQ(read[0].descriptor, written);
    EXPECT_EQ(read[1].kind, AdditionalLayerInfo::Kind::fillOpacity);
    // The opacity is stored in steps of 1/255, so a read value may be off by half a step at most;
    // 0.4 * 255 is 102.
    EXPECT_NEAR(read[1].number, 0.4, 0.5 / 255);

    LayerRecord gradient;
    addFillInfo(Fill::gradient(horizontal(GradientType::linear)), gradient, {100, 100});
    // The second stop is translucent, yet there is no opacity block: a gradient carries its alphas
    // in its own stops.
    ASSERT_EQ(gradient.additionalLayerInfo.size(), 1u);
    EXPECT_EQ(gradient.additionalLayerInfo[0].kind, AdditionalLayerInfo::Kind::gradientFill);
    EXPECT_EQ(roundTrip(gradient).at(0).kind, AdditionalLayerInfo::Kind::gradientFill);
}

Path squares(int count) {
    Path path;
    for (int i = 0; i < count; ++i) {
        Path::Subpath subpath;
        subpath.closed = true;
        const float o = float(i) * 10;
        // Each subpath has three points, with handles given as offsets from the point. The next
        // subpath is moved by 10 while each spans 20, so two of them overlap, and the way they
        // combine matters.
        for (const Float2 p : {Float2{o, o}, Float2{o + 20, o}, Float2{o + 20, o + 20}})
            subpath.controlPoints.push_back({p, {-1, 0}, {1, 0}});
        path.subpaths.push_back(subpath);
    }
    return path;
}

// Returns null without recording a failure, since a missing block is the right outcome for some
// cases. The pointer is into the record's list and is good until that list changes.
const AdditionalLayerInfo* blockOf(const LayerRecord& record, AdditionalLayerInfo::Kind kind) {
    for (const AdditionalLayerInfo& info : record.additionalLayerInfo)
        if (info.kind == kind) return &info;
    return nullptr;
}

TEST(PSDExportDescriptors, VectorShapesCombineAndStrokeByTheirFills) {
    const Path one = squares(1);
    const Path two = squares(2);
    const Fill red = Fill::color(RGBAColor(1, 0, 0, 1));
    const Fill clear = Fill::color(RGBAColor(1, 0, 0, 0));
    struct Case {
        const Path* path;
        Fill fill;
        Fill stroke;
        float width;
        VectorMaskSetting::CombineMode combine;
        bool hasStroke;
    };
    // Subpaths exclude each other just in the case with two of them and a visible fill; with one
    // subpath, or with a clear fill, they combine. A stroke block needs both a stroke colour that
    // shows and a width above zero, so a clear stroke and a zero width each leave it out.
    const Case cases[] = {
        {&one, red, red, 2, VectorMaskSetting::CombineMode::combine, true},
        {&two, red, clear, 2, VectorMaskSetting::CombineMode::exclude, false},
        {&two, clear, red, 2, VectorMaskSetting::CombineMode::combine, true},
        {&one, red, red, 0, VectorMaskSetting::CombineMode::combine, false},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        const Case& c = cases[n];
        LayerRecord record;
        addVectorShapeInfo({c.path, c.fill, c.stroke, c.width, LineJoinStyle::round, LineCapStyle::square,
                            StrokeAlignment::outside},
                           record);
        const AdditionalLayerInfo* mask = blockOf(record, AdditionalLayerInfo::Kind::vectorMask);
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(mask->vectorMask.subpaths.size(), c.path->subpaths.size());
        for (const VectorMaskSetting::Subpath& subpath : mask->vectorMask.subpaths) {
            EXPECT_EQ(subpath.combineMode, c.combine);
            EXPECT_TRUE(subpath.closed);
        }
        const VectorMaskSetting::Knot& knot = mask->vectorMask.subpaths[0].knots[1];
        // The mask holds absolute positions where the path holds offsets: the point at 20 with
        // handles -1 and 1 gives 19 and 21.
        EXPECT_EQ(knot.inControl, (std::pair<float, float>{19, 0}));
        EXPECT_EQ(knot.knotControl, (std::pair<float, float>{20, 0}));
        EXPECT_EQ(knot.outControl, (std::pair<float, float>{21, 0}));
        const AdditionalLayerInfo* stroke = blockOf(record, AdditionalLayerInfo::Kind::vectorStroke);
        // Asserted so that, past the next line, the stroke is known to be there and to be
        // expected.
        ASSERT_EQ(stroke != nullptr, c.hasStroke);
        if (!stroke) continue;
        const Descriptor& style = stroke->descriptor;
        EXPECT_EQ(style.classID, "strokeStyle");
        EXPECT_EQ(*at(style, "fillEnabled").as<bool>(), c.fill == red);
        EXPECT_EQ(doubleAt(style, "strokeStyleLineWidth"), 2.0);
        EXPECT_EQ(enumAt(style, "strokeStyleLineCapType"), "strokeStyleSquareCap");
        EXPECT_EQ(enumAt(style, "strokeStyleLineJoinType"), "strokeStyleRoundJoin");
        EXPECT_EQ(enumAt(style, "strokeStyleLineAlignment"), "strokeStyleAlignOutside");
        EXPECT_EQ(doubleAt(style, "strokeStyleOpacity"), 100.0);
        EXPECT_EQ(sub(style, "strokeStyleContent").classID, "solidColorLayer");
        // The key order must cover the data: a key added to one and not to the other shows up here
        // as a difference in count.
        EXPECT_EQ(style.fixedKeyOrder->size(), style.data.size());

        // Every block reads back: the stroke's descriptor as written, the mask at its knots.
        const std::vector<AdditionalLayerInfo> read = roundTrip(record);
        ASSERT_EQ(read.size(), record.additionalLayerInfo.size());
        Descriptor written = style;
        stripOrder(written);
        // Uses back(), so the stroke has to be the last block added to the record.
        EXPECT_EQ(read.back().descriptor, written);
    }
}

TEST(PSDExportDescriptors, PlacedLayersNameTheirDocumentAndCorners) {
    PlacedLayerGeometry geometry{Rect(-10, -5, 20, 10), AffineTransform(2, 0, 0, 2, 50, 40)};
    // The rectangle runs from (-10, -5) to (10, 5); doubled and moved by (50, 40) it runs from
    // (30, 30) to (70, 50). The corners go round from top left to top right, bottom right and
    // bottom left, as x and y pairs.
    EXPECT_EQ(placedLayerCorners(geometry), (std::array<double, 8>{30, 30, 70, 30, 70, 50, 30, 50}));
    LayerRecord record;
    addPlacedLayerInfo("uid-1", "layer-7", geometry, record);
    ASSERT_EQ(record.additionalLayerInfo.size(), 2u);
    const Descriptor& placed = record.additionalLayerInfo[0].descriptor;
    EXPECT_EQ(*at(placed, "Idnt").as<std::string>(), "uid-1");
    EXPECT_EQ(*at(placed, "placed").as<std::string>(), "layer-7");
    EXPECT_EQ(listAt(placed, "Trnf").size(), 8u);
    const Descriptor& box = sub(sub(placed, "warp"), "bounds");
    EXPECT_EQ(doubleAt(box, "Left"), 30);
    EXPECT_EQ(doubleAt(box, "Btom"), 50);
    // The size is taken after the transform: 20 * 2 = 40.
    EXPECT_EQ(doubleAt(sub(placed, "Sz  "), "Wdth"), 40);
    // The older placement block names the same document, corners and warp.
    const PlacedLayer& older = record.additionalLayerInfo[1].placedLayer;
    EXPECT_EQ(record.additionalLayerInfo[1].kind, AdditionalLayerInfo::Kind::placedLayer);
    EXPECT_EQ(older.type, fourCC("plcL"));
    EXPECT_EQ(older.uniqueID, "uid-1");
    EXPECT_EQ(older.pageNumber, 1);
    EXPECT_EQ(older.totalPages, 1);
    EXPECT_EQ(older.antiAliasPolicy, 16u);
    EXPECT_EQ(older.placedLayerType, PlacedLayerType::raster);
    EXPECT_EQ(older.transformation, placedLayerCorners(geometry));
    EXPECT_EQ(older.warpDescriptor, sub(placed, "warp"));

    const std::vector<AdditionalLayerInfo> read = roundTrip(record);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].kind, AdditionalLayerInfo::Kind::placedLayerNew);
    Descriptor written = placed;
    stripOrder(written);
    EXPECT_EQ(read[0].descriptor, written);
    ASSERT_EQ(read[1].kind, AdditionalLayerInfo::Kind::placedLayer);
    PlacedLayer readOlder = read[1].placedLayer, writtenOlder = older;
    // Both sides are copies, and the read one needs stripping too, because roundTrip() does not
    // reach into placed layers.
    stripOrder(readOlder.warpDescriptor);
    stripOrder(writtenOlder.warpDescriptor);
    EXPECT_EQ(readOlder, writtenOlder);

    // Its bytes: type, version 3, the unique id as a Pascal string, pages 1 of 1, policy 16,
    // raster, the corners as doubles, then warp version 0 and descriptor version 16.
    BigEndianDataStream bytes;
    ASSERT_TRUE(writeAdditionalLayerInfo(bytes, record.additionalLayerInfo[1], {100, 100}).ok());
    // The first 12 bytes are the block's signature, key and length. The 30 after them are 4 for
    // the type, 4 for the version, 1 + 5 for the id and four 4-byte integers.
    const std::vector<uint8_t> head(reinterpret_cast<const uint8_t*>(bytes.data.data()) + 12,
                                    reinterpret_cast<const uint8_t*>(bytes.data.data()) + 12 + 30);
    EXPECT_EQ(head, (std::vector<uint8_t>{'p', 'l', 'c', 'L', 0, 0, 0, 3, 5, 'u', 'i', 'd', '-', '1', 0, 0, 0, 1, 0,
                                          0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 2}));
    const auto* corner = reinterpret_cast<const uint8_t*>(bytes.data.data()) + 12 + 30;
    EXPECT_EQ(std::vector<uint8_t>(corner, corner + 8), (std::vector<uint8_t>{0x40, 0x3E, 0, 0, 0, 0, 0, 0}));  // 30.0
    // Eight corner values of 8 bytes each take 64 bytes, so the two version numbers start right
    // after them.
    const auto* warp = corner + 64;
    EXPECT_EQ(std::vector<uint8_t>(warp, warp + 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 16}));
}

TEST(PSDExportDescriptors, TypeToolAnchorsAtTheFirstBaseline) {
    // A newline becomes a carriage return and the paragraph separator U+2029 becomes character 3.
    // The literals are split because c is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(prepareTypeToolText("a\nb\xE2\x80\xA9" "c"), "a\rb\x03" "c");
    TypeToolInput input;
    input.preparedText = "Hi";
    input.layoutBounds = Rect(5, 7, 100, 30);
    input.visualBounds = Rect(6, 9, 90, 25);
    input.anchorOffset = {0, 20};
    input.textIndex = 3;
    input.engineData = {1, 2, 3};
    const TypeToolInfo info = makeTypeToolInfo(input);
    EXPECT_EQ(info.xx, 1);
    EXPECT_EQ(info.yy, 1);
    EXPECT_EQ(info.tx, 0);
    // The origin moves back by the anchor offset while the boxes move forward by it, so the text
    // stays put: the top is stored as 7 + 20 = 27, and 27 - 20 is 7 again. The bottom is 7 + 30 +
    // 20 = 57.
    EXPECT_EQ(info.ty, -20);
    const Descriptor& bounds = sub(info.textData, "bounds");
    EXPECT_EQ(doubleAt(bounds, "Top "), 27);
    EXPECT_EQ(doubleAt(bounds, "Btom"), 57);
    EXPECT_EQ(doubleAt(bounds, "Rght"), 105);
    EXPECT_EQ(doubleAt(sub(info.textData, "boundingBox"), "Top "), 29);
    EXPECT_EQ(intAt(info.textData, "TextIndex"), 3);
    EXPECT_EQ(at(info.textData, "EngineData").as<DescriptorRawData>()->bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(enumAt(info.warpData, "warpStyle"), "warpNone");

    // A centred layer, scaled and moved, at 144 pixels per inch: the anchor goes through the
    // whole transform and the bounds are halved into points.
    input.anchorOffset = {-50, 20};
    input.transform = AffineTransform(2, 0, 0, 3, 10, 10);
    input.resolution = 144;
    const TypeToolInfo moved = makeTypeToolInfo(input);
    EXPECT_EQ(moved.xx, 2);
    EXPECT_EQ(moved.yy, 3);
    // The negated anchor (50, -20) is scaled and then moved: 2 * 50 + 10 = 110, and 3 * -20 + 10 =
    // -50. The resolution does not divide these.
    EXPECT_EQ(moved.tx, 110);
    EXPECT_EQ(moved.ty, -50);
    // 5 - 50 = -45 pixels, and at 144 per inch two pixels make one of the 72 points of an inch,
    // hence -22.5.
    EXPECT_EQ(doubleAt(sub(moved.textData, "bounds"), "Left"), -22.5);
}

TEST(PSDExportDescriptors, FrameListsCountFromFirstByStep) {
    const auto info = makeFrameInfoList(1, 3, 1, 7);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->size(), 3u);
    const Descriptor& last = *info->back().as<Descriptor>();
    EXPECT_EQ(*last.fixedKeyOrder, (std::vector<std::string>{"FrID", "FrDl", "FrGA"}));
    EXPECT_EQ(intAt(last, "FrID"), 3);
    EXPECT_EQ(intAt(last, "FrDl"), 7);
    EXPECT_EQ(doubleAt(last, "FrGA"), 90);
    const auto ids = makeFrameIdList(2, 9, 3);
    ASSERT_TRUE(ids);
    std::vector<int32_t> values;
    for (const DescriptorItem& i : *ids) values.push_back(*i.as<int32_t>());
    // Steps of 3 from 2 give 2, 5 and 8; the next would be 11, past the last frame 9, which itself
    // need not be hit.
    EXPECT_EQ(values, (std::vector<int32_t>{2, 5, 8}));
    // A delay of 2 to the power 40 does not fit the 32-bit integer FrDl is stored as, and the same
    // holds for the last frame id below.
    EXPECT_FALSE(makeFrameInfoList(1, 2, 1, int64_t(1) << 40));
    EXPECT_FALSE(makeFrameIdList(1, int64_t(1) << 40, 1));
    // A last frame below the first is no error: the result holds a value, and its list is empty.
    EXPECT_TRUE(makeFrameIdList(3, 2, 1)->empty());
}

}  // namespace
}  // namespace pemlark::psd
