// Text layers of read documents: the layer text, the style from the default sheets and first runs,
// colours, spacing against the platform's font metrics, alignment, placement, the stroke effect,
// and a type layer written by our writer read back as text.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/io/psd/PSDTextLayer.hpp"
#include "engine/io/psd/PSDWriter.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/foundation/FileHandle.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pemlark::psd::text_layer_test {
namespace {

using Node = TextEngineDataNode;
using Dict = TextEngineDictionary;

Node number(double v) { return Node::makeNumber(v); }
Node dict(Dict d) { return Node::makeDictionary(std::move(d)); }
Node array(std::vector<Node> a) { return Node::makeArray(std::move(a)); }

DescriptorItem item(auto value) { return DescriptorItem{std::move(value)}; }

std::vector<uint8_t> engineBytes(const Dict& root) {
    BigEndianDataStream s;
    // The flags are the reverse of those the export tests use for the document-wide block: here
    // the delimiters are written, so the result can be parsed without framing it again.
    writeTextEngineDictionary(root, s, 0, true, false);
    std::vector<uint8_t> out(s.data.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(s.data[i]);
    return out;
}

// A document's engine data with one default style sheet, one style run and one paragraph run.
Dict engineData(Dict defaultStyle, Dict runStyle, Dict paragraph = {}, std::vector<Node> fontSet = {}) {
    // Both style arguments end up under a StyleSheetData key, the defaults in the document's first
    // style sheet and the other in the first style run. A Font number in either one refers to the
    // names in fontSet.
    return {
        {"DocumentResources",
         dict({{"StyleSheetSet", array({dict({{"StyleSheetData", dict(std::move(defaultStyle))}})})}})},
        {"EngineDict",
         dict({{"StyleRun", dict({{"RunArray", array({dict({{"StyleSheet", dict({{"StyleSheetData",
                                                                                  dict(std::move(runStyle))}})}})})}})},
               {"ParagraphRun",
                dict({{"RunArray", array({dict({{"ParagraphSheet", dict({{"Properties", dict(std::move(paragraph))}})}})})}})}})},
        {"ResourceDict", dict({{"FontSet", array(std::move(fontSet))}})},
    };
}

// Without engine bytes the descriptor has no EngineData entry at all, which is a different case
// from an entry that cannot be parsed. The scale is set to 1 and the translation is left for the
// caller.
TypeToolInfo typeTool(std::string text, std::optional<std::vector<uint8_t>> engine = std::nullopt) {
    TypeToolInfo info;
    info.xx = 1, info.yy = 1;
    info.textData.classID = "TxLr";
    // Descriptor keys are four characters long, so the trailing space belongs to the key.
    info.textData.data["Txt "] = item(std::move(text));
    if (engine) info.textData.data["EngineData"] = item(DescriptorRawData{std::move(*engine)});
    return info;
}

// The record is taken by value and just the text properties come back. Tests that check the
// layer's position call deriveTextLayerProperties on a record of their own.
PSDTextLayerProperties derived(const TypeToolInfo& info, LayerRecord record = {}) {
    deriveTextLayerProperties(record, info);
    EXPECT_TRUE(record.type.is<PSDLayerType::Text>());
    // Reading the variant as text when it holds another type would throw, so after the recorded
    // failure a default value is returned instead.
    return record.type.is<PSDLayerType::Text>() ? std::get<PSDLayerType::Text>(record.type.value).properties
                                               : PSDTextLayerProperties{};
}

Node fontEntry(const std::string& name) { return dict({{"Name", Node::makeString(name)}}); }

TEST(PSDTextLayer, LayersWithoutReadableEngineDataKeepTheirTextAndPlacement) {
    Descriptor bounds;
    bounds.classID = "bounds";
    bounds.data["Left"] = item(UnitDouble{10, PSDUnitType::points});
    bounds.data["Top "] = item(UnitDouble{-20, PSDUnitType::points});
    bounds.data["Rght"] = item(UnitDouble{110, PSDUnitType::points});
    bounds.data["Btom"] = item(UnitDouble{5, PSDUnitType::points});
    // Missing and unreadable engine data have to give the same result: the text and placement come
    // from the descriptor, and no style value is set.
    for (const bool brokenEngineData : {false, true}) {
        // A string without its byte-order mark fails the whole document.
        const std::string broken = "<< /A () >>";
        TypeToolInfo info = typeTool("one\rtwo\x03three",
                                     brokenEngineData ? std::optional(std::vector<uint8_t>(broken.begin(), broken.end()))
                                                      : std::nullopt);
        info.textData.data["bounds"] = item(bounds);
        LayerRecord record;
        deriveTextLayerProperties(record, info);
        ASSERT_TRUE(record.type.is<PSDLayerType::Text>());
        const PSDTextLayerProperties& p = std::get<PSDLayerType::Text>(record.type.value).properties;
        // The carriage return becomes a line feed, and the 0x03 character becomes U+2029.
        EXPECT_EQ(p.text, "one\ntwo\u2029three");
        EXPECT_FALSE(p.font || p.fontSize || p.color || p.strokeColor || p.lineSpacing || p.letterSpacing);
        EXPECT_EQ(p.alignment, TextAlignment::left);
        EXPECT_EQ(p.strokeWidth, 0);
        // The bounds are 110 - 10 = 100 wide, and the break width comes out 8 larger.
        EXPECT_EQ(p.lineBreakWidth, 108.0f);
        // The type tool's own translation is zero here, so the position equals the left and top of
        // the bounds.
        EXPECT_EQ(record.transform.position, Float2(10, -20));
    }
    // Without bounds or font the placement is the type tool's own transform.
    TypeToolInfo moved = typeTool("x");
    moved.tx = 5, moved.ty = 7;
    LayerRecord record;
    deriveTextLayerProperties(record, moved);
    EXPECT_EQ(record.transform.position, Float2(5, 7));
    // A text without bounds has no width to wrap at, so the optional stays empty rather than
    // becoming zero.
    EXPECT_FALSE(std::get<PSDLayerType::Text>(record.type.value).properties.lineBreakWidth);
}

TEST(PSDTextLayer, StyleComesFromTheDefaultSheetOverlaidWithTheFirstRun) {
    // The middle entry has no name and is skipped when the fonts are counted, so index 1 means "B"
    // although it stands third in the array.
    const std::vector<Node> fonts = {fontEntry("A"), dict({{"Other", number(1)}}), fontEntry("B")};
    struct Case {
        const char* what;
        Dict defaults, run;
        std::optional<std::string> font;
        std::optional<float> fontSize, letterSpacing;
    };
    // Tracking of 50 gives 50 / 1000 = 0.05, and the size of 20 does not scale it; the size just
    // has to be present. The index 0.9 is cut to 0 and selects "A", while 5 lies past the two
    // names and leaves the font unset.
    const std::vector<Case> cases = {
        {"the run's size wins", {{"FontSize", number(12)}}, {{"FontSize", number(30)}}, {}, 30.0f, {}},
        {"the default size stays", {{"FontSize", number(12)}}, {}, {}, 12.0f, {}},
        {"named entries count", {}, {{"Font", number(1)}}, "B", {}, {}},
        {"an index past the names", {}, {{"Font", number(5)}}, {}, {}, {}},
        {"a fractional index truncates", {{"Font", number(0.9)}}, {}, "A", {}, {}},
        {"tracking needs a size", {}, {{"Tracking", number(50)}}, {}, {}, {}},
        {"tracking in ems", {{"FontSize", number(20)}}, {{"Tracking", number(50)}}, {}, 20.0f, 0.05f},
    };
    for (const Case& c : cases) {
        const PSDTextLayerProperties p = derived(typeTool("t", engineBytes(engineData(c.defaults, c.run, {}, fonts))));
        EXPECT_EQ(p.font, c.font) << c.what;
        EXPECT_EQ(p.fontSize, c.fontSize) << c.what;
        // Presence is compared first, so that a value missing on one side is reported and the
        // float comparison below runs only when both exist.
        EXPECT_EQ(p.letterSpacing.has_value(), c.letterSpacing.has_value()) << c.what;
        if (p.letterSpacing && c.letterSpacing) {
            EXPECT_FLOAT_EQ(*p.letterSpacing, *c.letterSpacing) << c.what;
        }
    }
    // A style run without its sheet data leaves the defaults.
    Dict root = engineData({{"FontSize", number(12)}}, {});
    // Replaces the whole style run, leaving a style sheet that has no StyleSheetData key. The
    // overlay then has nothing to add, and the default size of 12 remains.
    root["EngineDict"].dictionary["StyleRun"] = dict({{"RunArray", array({dict({{"StyleSheet", dict({})}})})}});
    EXPECT_EQ(derived(typeTool("t", engineBytes(root))).fontSize, 12.0f);
}

TEST(PSDTextLayer, ColoursCapsAndAlignmentAreRead) {
    // Values are ordered alpha, red, green, blue. The fill below therefore has alpha 1, red 0.5
    // and green 0, and its blue of 2 is clamped to 1.
    const auto fill = [](std::vector<Node> values) { return dict({{"Values", array(std::move(values))}}); };
    {
        const PSDTextLayerProperties p = derived(typeTool(
            "Straße", engineBytes(engineData({}, {{"FillColor", fill({number(1), number(0.5), number(0), number(2)})},
                                                  {"StrokeColor", fill({})},
                                                  {"FontCaps", number(2)}}))));
        ASSERT_TRUE(p.color && p.strokeColor);
        EXPECT_FLOAT_EQ(p.color->rgb.r(), 0.5f);
        EXPECT_FLOAT_EQ(p.color->rgb.g(), 0.0f);
        EXPECT_FLOAT_EQ(p.color->rgb.b(), 1.0f);
        EXPECT_FLOAT_EQ(p.color->a, 1.0f);
        EXPECT_EQ(*p.strokeColor, RGBAColor(0, 0, 0, 1)) << "no values: opaque black";
        // Capitals value 2 changes the text itself, and the result may be longer than the input:
        // the sharp s becomes two letters. Value 1, checked further down, leaves the text alone.
        EXPECT_EQ(p.text, "STRASSE");
    }
    // A short list fills from the front: the one number is the alpha, and the missing colour
    // components are 0.
    EXPECT_FLOAT_EQ(textEngineColor({{"Values", array({number(0.2)})}}).a, 0.2f);
    EXPECT_EQ(textEngineColor({{"Values", array({number(0.2)})}}).rgb, RGBColor(0, 0, 0));
    EXPECT_EQ(derived(typeTool("ab", engineBytes(engineData({}, {{"FontCaps", number(1)}})))).text, "ab");

    struct Alignment {
        double justification;
        TextAlignment alignment;
    };
    // Values other than 1 and 2 fall back to left. 1e300 is far beyond any integer type, and
    // converting it directly would be undefined, so the range has to be dealt with before a cast.
    for (const Alignment& a : std::vector<Alignment>{{0, TextAlignment::left}, {1, TextAlignment::right},
                                                     {2, TextAlignment::center}, {3, TextAlignment::left},
                                                     {1e300, TextAlignment::left}}) {
        const PSDTextLayerProperties p =
            derived(typeTool("t", engineBytes(engineData({}, {}, {{"Justification", number(a.justification)}}))));
        EXPECT_EQ(p.alignment, a.alignment) << a.justification;
    }
}

TEST(PSDTextLayer, LineSpacingIsAFactorOfTheFontsLineHeight) {
    const std::string installed = "DejaVuSans";
    // The expected numbers are computed from the metrics of the installed font, so the test cannot
    // go on without it.
    const auto font = text::PlatformFont::named(installed, 30);
    if (!font) {
        PEMLARK_MISSING() << "the DejaVu Sans font";
        return;
    }
    // The descender's absolute value is taken, so the sum is the full line height even where the
    // platform reports it as negative.
    const float height = float(font->leading() + font->ascender() + std::fabs(font->descender()));
    const auto spacing = [&](const std::string& name, Dict extra) {
        Dict style = {{"FontSize", number(30)}, {"Font", number(0)}, {"Leading", number(36)}};
        // Merging adds keys that are not there yet and keeps the existing ones, so extra can bring
        // in AutoLeading but could not replace the Leading of 36.
        style.merge(extra);
        return derived(typeTool("t", engineBytes(engineData({}, style, {}, {fontEntry(name)})))).lineSpacing;
    };
    ASSERT_TRUE(spacing(installed, {}));
    EXPECT_FLOAT_EQ(*spacing(installed, {}), 36.0f / height);
    // Automatic leading overrides the explicit 36, and no spacing factor is set.
    EXPECT_FALSE(spacing(installed, {{"AutoLeading", Node::makeBoolean(true)}}));
    // A font the platform lacks leaves the line height at the font size.
    ASSERT_TRUE(spacing("NoSuchFontAnywhere", {}));
    // With the line height equal to the font size, the factor is 36 / 30 = 1.2.
    EXPECT_FLOAT_EQ(*spacing("NoSuchFontAnywhere", {}), 1.2f);

    // Without bounds, an installed font lifts the text by its ascender.
    LayerRecord record;
    deriveTextLayerProperties(record, typeTool("t", engineBytes(engineData({}, {{"FontSize", number(30)},
                                                                              {"Font", number(0)}},
                                                                          {}, {fontEntry(installed)}))));
    // The type tool's translation is zero, so the whole vertical offset is the ascender, negated
    // to move from the baseline up to the top of the text.
    EXPECT_NEAR(record.transform.position.y, -font->ascender(), 1e-4);
}

TEST(PSDTextLayer, StrokeWidthComesFromTheEnabledStrokeEffect) {
    const auto stroke = [](bool enabled, double size) {
        Descriptor d;
        d.classID = "FrFX";
        d.data["enab"] = item(enabled);
        d.data["Sz  "] = item(UnitDouble{size, PSDUnitType::pixel});
        return d;
    };
    const auto effects = [](Descriptor d) {
        AdditionalLayerInfo block;
        block.kind = AdditionalLayerInfo::Kind::objectBasedEffect;
        block.descriptor = std::move(d);
        return block;
    };
    Descriptor multi;
    // Both strokes are enabled, so the result of 3 shows that the first in the list is taken, not
    // the widest or the last.
    multi.data["frameFXMulti"] = item(std::vector<DescriptorItem>{item(stroke(true, 3)), item(stroke(true, 9))});
    Descriptor single;
    // The disabled stroke has a size of 4, which makes a width of 0 distinguishable from its size
    // being read anyway.
    single.data["FrFX"] = item(stroke(false, 4));
    struct Case {
        const char* what;
        std::vector<AdditionalLayerInfo> blocks;
        float width;
    };
    const std::vector<Case> cases = {
        {"the first of several strokes", {effects(multi)}, 3},
        {"a disabled stroke", {effects(single)}, 0},
        {"a later block that has none keeps the width", {effects(multi), effects(single)}, 3},
    };
    for (const Case& c : cases) {
        LayerRecord record;
        record.additionalLayerInfo = c.blocks;
        // The effect blocks belong to the layer record and not to the type tool info, so the
        // prepared record is passed in as well.
        EXPECT_EQ(derived(typeTool("t"), record).strokeWidth, c.width) << c.what;
    }
}

TEST(PSDTextLayer, TypeLayersWeWriteReadBackAsText) {
    // One record with a type tool block inside a minimal document.
    LayerRecordToEncode entry;
    entry.record.bottom = 10, entry.record.right = 10;
    entry.record.name = "小ĩ… (x)";
    AdditionalLayerInfo block;
    block.kind = AdditionalLayerInfo::Kind::typeTool;
    block.typeTool = typeTool("小ĩ… (x)", engineBytes(engineData({{"FontSize", number(24)}}, {})));
    block.typeTool.textData.data["EngineData"] =
        item(DescriptorRawData{engineBytes(engineData({{"FontSize", number(24)}}, {}))});
    block.typeTool.warpData.classID = "warp";
    entry.record.additionalLayerInfo = {block};

    std::vector<LayerRecordToEncode> records = {entry};
    BigEndianDataStream s;
    s.write(fourCC("8BPS"));
    s.write(uint16_t(1));
    s.writePadding(6);
    s.write(uint16_t(3));
    s.write(uint32_t(10));
    s.write(uint32_t(10));
    s.write(uint16_t(8));
    s.write(uint16_t(3));
    s.write(uint32_t(0));
    s.write(uint32_t(0));
    BigEndianDataStream full;
    {
        // The record as the writer puts it in a file; the section lengths around it are counted here.
        const testing::TempDirectory dir;
        const std::filesystem::path path = dir.path() / "record.bin";
        FileHandle file = FileHandle::creatingForWriting(path).value();
        ASSERT_TRUE(writeLayerRecord(full, records, file, 0, {10, 10}).ok());
        // The file is closed before it is opened for reading, so that all the written bytes are
        // there to be read.
        ASSERT_TRUE(file.close());
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // The 2 is the layer count, which the writer's bytes do not include.
        const uint32_t layerInfoLength = uint32_t(2 + bytes.size());
        // The outer length adds the inner length field, the empty global mask's length and the pad
        // byte. With 201 record bytes the layer info is 203, padded to 204, and the outer length
        // is 203 + 4 + 4 + 1 = 212.
        s.write(uint32_t(layerInfoLength + 4 + 4 + (layerInfoLength % 2)));
        s.write(uint32_t(layerInfoLength + (layerInfoLength % 2)));
        s.write(uint16_t(1));
        s.write(std::as_bytes(std::span(bytes)));
        if (layerInfoLength % 2) s.write(uint8_t(0));
        s.write(uint32_t(0));
    }
    s.write(uint16_t(0));
    // The merged image follows its compression code of 0 as plain samples: three channels of 10 by
    // 10 pixels at one byte each, 300 bytes.
    s.writePadding(3 * 10 * 10);
    std::vector<uint8_t> document(s.data.size());
    for (size_t i = 0; i < document.size(); ++i) document[i] = uint8_t(s.data[i]);
    Progress progress;
    ResultOrError<PSDInfo> read = readPSDInfo(document.data(), int64_t(document.size()), "t.psd", PSDImportOptions{}, progress);
    ASSERT_TRUE(read) << read.error().message;
    // Stops the test here if the count is wrong, because the next line takes the first layer
    // without a check.
    ASSERT_EQ(read.value().layers.size(), 1u);
    const LayerRecord& layer = read.value().layers[0];
    ASSERT_TRUE(layer.type.is<PSDLayerType::Text>());
    const PSDTextLayerProperties& p = std::get<PSDLayerType::Text>(layer.type.value).properties;
    EXPECT_EQ(p.text, "小ĩ… (x)");
    // The style run was written empty, so the size of 24 has to come from the default style sheet
    // after the full trip through writer and reader.
    EXPECT_EQ(p.fontSize, 24.0f);
}

}  // namespace
}  // namespace pemlark::psd::text_layer_test
