// Text layers written as type: the per-layer engine data read back by our reader, the record it
// keeps, the document-wide block's fonts and text objects, and the type tool payload's bytes.
#include "engine/io/psd/PSDExportDescriptors.hpp"
#include "engine/io/psd/PSDTextExport.hpp"
#include "engine/io/psd/PSDWriter.hpp"
#include "engine/storage/StreamReader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pemlark::psd {
namespace {

using Node = TextEngineDataNode;

// The fill is opaque red and the outline opaque black. At 72 dots per inch the size of 24 is also
// 24 points, so tests at that resolution can compare it directly.
TextDescriptor textDescriptor(std::string fontName = "DejaVuSans") {
    TextDescriptor d;
    d.text = "Hello";
    d.font.font = FontHandle(std::move(fontName));
    d.font.fontSize = 24;
    d.style.color = RGBAColor{1, 0, 0, 1};
    d.style.outlineColor = RGBAColor{0, 0, 0, 1};
    d.layout.lineSpacing = 1;
    return d;
}

// Lays the lines end to end from offset zero: lengths 5, 6 and 4 give the ranges (0, 5), (5, 6)
// and (11, 4). The text itself is not looked at, so the caller has to pick lengths that suit it.
TextLayoutData layoutOf(const std::vector<int64_t>& lengths) {
    TextLayoutData layout;
    int64_t at = 0;
    for (const int64_t length : lengths) {
        TextLine line;
        line.range = {at, length};
        at += length;
        layout.lines.push_back(line);
    }
    return layout;
}

// The per-layer engine data as our reader reads it back.
TextEngineDictionary readBack(const std::vector<uint8_t>& bytes) {
    std::optional<TextEngineData> read = parseTextEngineData(bytes.data(), int64_t(bytes.size()));
    // A failed parse is recorded but does not stop the test. The empty dictionary returned then
    // makes later lookups report their missing keys.
    EXPECT_TRUE(read) << "the engine data does not read";
    return read ? read->rootDict : TextEngineDictionary{};
}

// Follows the keys through nested dictionaries and returns a reference into the given tree, so the
// root has to outlive the result. Arrays are not stepped into; callers index them and start again
// with a second call.
const Node& at(const Node& node, std::initializer_list<const char*> path) {
    const Node* n = &node;
    for (const char* key : path) {
        const auto found = n->dictionary.find(key);
        if (found == n->dictionary.end()) {
            ADD_FAILURE() << "no key " << key;
            // Static, so that the returned reference stays valid after the call. Its empty text,
            // array and dictionary let the caller's expression go on after the failure has been
            // noted.
            static const Node none;
            return none;
        }
        n = &found->second;
    }
    return *n;
}

std::vector<double> numbers(const Node& array) {
    std::vector<double> out;
    for (const Node& n : array.array) out.push_back(n.number);
    return out;
}

TEST(PSDTextExportTest, RunLengthsFollowTheLinesAndTheLastCoversTheAppendedReturn) {
    struct Case {
        std::vector<int64_t> lines;
        std::vector<double> runs;
    };
    // Only the last run grows by the appended return: 4 becomes 5, and a lone 5 becomes 6. With no
    // lines there is no run to extend, and the list stays empty.
    for (const Case& c : {Case{{5, 6, 4}, {5, 6, 5}}, Case{{}, {}}, Case{{5}, {6}}}) {
        SCOPED_TRACE(c.lines.size());
        const auto [bytes, record] = makeTextEngineData(7, "Hello\rworld\rabcd", textDescriptor(), layoutOf(c.lines), 72);
        ASSERT_GE(bytes.size(), 5u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "<<\n");
        EXPECT_EQ(std::string(bytes.end() - 2, bytes.end()), ">>");
        EXPECT_EQ(record.layerId, 7u);
        EXPECT_EQ(record.text, "Hello\rworld\rabcd\r");
        // The lengths are turned into doubles because the parsed engine data holds its numbers
        // that way, and one expected list then serves the record and both run arrays.
        EXPECT_EQ(std::vector<double>(record.lineUTF16Lengths.begin(), record.lineUTF16Lengths.end()), c.runs);

        const Node root = Node::makeDictionary(readBack(bytes));
        // Our reader gives carriage returns back as line feeds.
        EXPECT_EQ(at(root, {"EngineDict", "Editor", "Text"}).text, "Hello\nworld\nabcd\n");
        EXPECT_EQ(numbers(at(root, {"EngineDict", "ParagraphRun", "RunLengthArray"})), c.runs);
        EXPECT_EQ(numbers(at(root, {"EngineDict", "StyleRun", "RunLengthArray"})), c.runs);
        // The run array and the length array are parallel, so a length without a matching sheet
        // would leave a run undefined.
        EXPECT_EQ(at(root, {"EngineDict", "ParagraphRun", "RunArray"}).array.size(), c.runs.size());
        EXPECT_EQ(at(root, {"EngineDict", "StyleRun", "RunArray"}).array.size(), c.runs.size());
        EXPECT_EQ(at(root, {"ResourceDict"}), at(root, {"DocumentResources"}));
    }
}

TEST(PSDTextExportTest, AlignmentsWriteTheirJustificationInBothDocuments) {
    for (const auto& [alignment, justification] :
         {std::pair{TextAlignment::left, 0.0}, {TextAlignment::center, 2.0}, {TextAlignment::right, 1.0}}) {
        TextDescriptor d = textDescriptor();
        d.layout.alignment = alignment;
        // Two lines, "ab" with its return and "c", give two runs, which shows that the alignment
        // is repeated for every paragraph run and not just set on the first.
        const auto [bytes, record] = makeTextEngineData(1, "ab\rc", d, layoutOf({3, 1}), 72);
        const Node root = Node::makeDictionary(readBack(bytes));
        for (const Node& run : at(root, {"EngineDict", "ParagraphRun", "RunArray"}).array)
            EXPECT_EQ(at(run, {"ParagraphSheet", "Properties", "Justification"}).number, justification);
        // The document-wide block is built from the record alone, without the per-layer bytes, so
        // the alignment has to survive in the record to show up here.
        const Node global = Node::makeDictionary(makeGlobalTextEngineData({record}));
        const Node& object = at(global, {"1", "1"}).array.at(0);
        const std::vector<Node>& runs = at(object, {"0", "5", "0"}).array;
        ASSERT_EQ(runs.size(), 2u);
        for (const Node& run : runs) EXPECT_EQ(at(run, {"0", "0", "5", "0"}).number, justification);
    }
}

TEST(PSDTextExportTest, StyleSheetCarriesSizeSpacingColoursAndFlags) {
    TextDescriptor d = textDescriptor();
    // Spacing is a fraction of the font size, and tracking counts thousandths of it: 0.05 times
    // 1000 is 50. The comparison allows a small error because 0.05 has no exact float value.
    d.layout.letterSpacing = 0.05f;
    d.style.outlineWidth = 0;  // an opaque outline of no width draws nothing
    // An alpha of zero turns the fill flag off, yet the colour is still written. Its values start
    // with alpha, so transparent green becomes 0, 0, 1, 0.
    d.style.color = RGBAColor{0, 1, 0, 0};
    const auto [bytes, record] = makeTextEngineData(1, "Hello", d, layoutOf({5}), 72);
    const Node root = Node::makeDictionary(readBack(bytes));
    const Node& style = at(root, {"EngineDict", "StyleRun", "RunArray"}).array.at(0);
    const Node& data = at(style, {"StyleSheet", "StyleSheetData"});
    EXPECT_EQ(at(data, {"FontSize"}).number, 24);
    EXPECT_NEAR(at(data, {"Tracking"}).number, 50, 1e-3);
    // The line spacing factor is 1 here, so the leading equals the font's own line height at size
    // 24.
    EXPECT_NEAR(at(data, {"Leading"}).number, textEngineLineHeight("DejaVuSans", 24), 1e-3);
    EXPECT_FALSE(at(data, {"StrokeFlag"}).boolean);
    EXPECT_FALSE(at(data, {"FillFlag"}).boolean);
    EXPECT_EQ(numbers(at(data, {"FillColor", "Values"})), (std::vector<double>{0, 0, 1, 0}));

    // At another resolution sizes become points; the outline width stays in pixels.
    d.style.outlineWidth = 3;
    d.style.color = RGBAColor{0, 1, 0, 1};
    // At 144 dots per inch a size of 24 pixels is 24 * 72 / 144 = 12 points. With a width above
    // zero and an opaque fill, both flags are now on.
    const auto [scaled, unused] = makeTextEngineData(1, "Hello", d, layoutOf({5}), 144);
    const Node scaledRoot = Node::makeDictionary(readBack(scaled));
    const Node& scaledData =
        at(at(scaledRoot, {"EngineDict", "StyleRun", "RunArray"}).array.at(0), {"StyleSheet", "StyleSheetData"});
    EXPECT_EQ(at(scaledData, {"FontSize"}).number, 12);
    EXPECT_EQ(at(scaledData, {"OutlineWidth"}).number, 3);
    EXPECT_TRUE(at(scaledData, {"StrokeFlag"}).boolean);
    EXPECT_TRUE(at(scaledData, {"FillFlag"}).boolean);
}

TEST(PSDTextExportTest, AMissingFontTakesTheSizeAsLineHeight) {
    EXPECT_EQ(textEngineLineHeight("NoSuchFontAnywhere-Regular", 17), 17);
    // This needs DejaVuSans to be installed: a font that is not found would give exactly 17 and
    // fail the comparison.
    EXPECT_GT(textEngineLineHeight("DejaVuSans", 17), 17);
}

std::vector<std::string> fontNames(const Node& global) {
    std::vector<std::string> names;
    for (const Node& font : at(global, {"0", "1", "0"}).array) names.push_back(at(font, {"0", "0", "0"}).text);
    return names;
}

TEST(PSDTextExportTest, TheDocumentBlockListsEachFontOnceBeforeTheTwoFixedOnes) {
    const auto [a, first] = makeTextEngineData(1, "a", textDescriptor(), layoutOf({1}), 72);
    const auto [b, second] = makeTextEngineData(2, "b", textDescriptor(), layoutOf({1}), 72);
    // This record uses a font that the block also adds by itself, to show what happens when the
    // two names meet.
    const auto [c, myriad] = makeTextEngineData(3, "c", textDescriptor("MyriadPro-Regular"), layoutOf({1}), 72);

    const Node shared = Node::makeDictionary(makeGlobalTextEngineData({first, second}));
    // Two records with the same font share one entry, and the two fixed fonts come after it.
    EXPECT_EQ(fontNames(shared), (std::vector<std::string>{"DejaVuSans", "AdobeInvisFont", "MyriadPro-Regular"}));
    EXPECT_EQ(at(shared, {"1", "2", "0"}).number, 2);  // the default style's font: the last
    EXPECT_EQ(at(shared, {"0", "8", "0"}).array.size(), 2u);
    // Text objects are not merged the way fonts are: two records give two objects.
    EXPECT_EQ(at(shared, {"1", "1"}).array.size(), 2u);
    EXPECT_EQ(at(shared, {"98", "0"}).number, 7);

    const Node twice = Node::makeDictionary(makeGlobalTextEngineData({myriad}));
    // The fixed fonts are appended without a look at the names already listed, so this name
    // appears twice. The text's style keeps pointing to index 0, its own entry, and not to the
    // later copy.
    EXPECT_EQ(fontNames(twice), (std::vector<std::string>{"MyriadPro-Regular", "AdobeInvisFont", "MyriadPro-Regular"}));
    const Node& object = at(twice, {"1", "1"}).array.at(0);
    EXPECT_EQ(at(at(object, {"0", "6", "0"}).array.at(0), {"0", "0", "6", "0"}).number, 0);

    const Node none = Node::makeDictionary(makeGlobalTextEngineData({}));
    EXPECT_EQ(fontNames(none), (std::vector<std::string>{"AdobeInvisFont", "MyriadPro-Regular"}));
    // The default font index follows the length of the list: with just the two fixed fonts the
    // last one is at 1, where the shared case above had 2.
    EXPECT_EQ(at(none, {"1", "2", "0"}).number, 1);
    EXPECT_TRUE(at(none, {"1", "1"}).array.empty());

    // Written compact and undelimited, framed again it reads back.
    BigEndianDataStream stream;
    writeTextEngineDictionary(shared.dictionary, stream, 0, false, true);
    // The parser expects the outer delimiters that the undelimited form leaves out, so they are
    // put back around the bytes.
    std::vector<uint8_t> framed{'<', '<'};
    for (const std::byte byte : stream.data) framed.push_back(uint8_t(byte));
    framed.insert(framed.end(), {'>', '>'});
    EXPECT_TRUE(parseTextEngineData(framed.data(), int64_t(framed.size())));
}

TEST(PSDTextExportTest, TextObjectsCountUTF16UnitsAndKeepTheText) {
    // "小ĩ… (x)" and one character outside the basic plane.
    const std::string text = "\xE5\xB0\x8F\xC4\xA9\xE2\x80\xA6 (x)\xF0\x9F\x98\x80";
    // The line length of 9 counts UTF-16 units, not characters or bytes: seven units for the first
    // part and a surrogate pair for the last character, which takes four bytes in UTF-8.
    const auto [bytes, record] = makeTextEngineData(1, text, textDescriptor(), layoutOf({9}), 72);
    EXPECT_EQ(at(Node::makeDictionary(readBack(bytes)), {"EngineDict", "Editor", "Text"}).text, text + "\n");
    const Node global = Node::makeDictionary(makeGlobalTextEngineData({record}));
    const Node& object = at(global, {"1", "1"}).array.at(0);
    // This tree is looked at directly and has not passed through the reader, so the return is
    // still a carriage return, not the line feed seen above.
    EXPECT_EQ(at(object, {"0", "0"}).text, text + "\r");
    EXPECT_EQ(at(at(object, {"0", "6", "0"}).array.at(0), {"1"}).number, 10);  // 7 + 2 + the return
    EXPECT_EQ(at(at(object, {"0", "5", "0"}).array.at(0), {"1"}).number, 10);
}

bool holds(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& run) {
    return std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) != bytes.end();
}

TEST(PSDTextExportTest, StringsAreWrittenAsEscapedUTF16Units) {
    // "小ĩ… (x)" and its return: each byte 0x28, 0x29, 0x5C of a unit after a backslash.
    const auto [bytes, record] = makeTextEngineData(1, "\xE5\xB0\x8F\xC4\xA9\xE2\x80\xA6 (x)", textDescriptor(),
                                                    layoutOf({7}), 72);
    // Escaping works on bytes, not characters. The first unit, 0x5C0F, has a high byte equal to a
    // backslash, and the second, 0x0129, a low byte equal to a closing parenthesis; unescaped,
    // either would upset the string's end. The two leading bytes are the byte-order mark.
    EXPECT_TRUE(holds(bytes, {'(', 0xFE, 0xFF, '\\', 0x5C, 0x0F, 0x01, '\\', 0x29, 0x20, 0x26, 0x00, 0x20, 0x00, '\\',
                              0x28, 0x00, 'x', 0x00, '\\', 0x29, 0x00, 0x0D, ')'}));

    // The special characters' table writes its given bytes in place of the text.
    BigEndianDataStream stream;
    writeTextEngineDictionary(makeGlobalTextEngineData({record}), stream, 0, false, true);
    std::vector<uint8_t> global;
    for (const std::byte byte : stream.data) global.push_back(uint8_t(byte));
    // The backslash is already among the given bytes, so they must not be escaped a second time:
    // 0x20, 0x5C, 0x29 stands for the single unit 0x2029.
    EXPECT_TRUE(holds(global, {'(', 0xFE, 0xFF, 0x20, 0x5C, 0x29, ')'}));
    EXPECT_TRUE(holds(global, {'(', 0xFE, 0xFF, 0x30, 0x00, ')'}));
}

TEST(PSDTextExportTest, TheTypeToolPayloadIsLaidOutFieldByField) {
    TypeToolInfo info;
    // The values are exact in single precision, so widening them to double gives the same bits as
    // the literals below. The two transform fields left unset are expected as zeros.
    info.xx = 1;
    info.yy = 2;
    info.tx = 0.5f;
    info.ty = -20;
    info.left = 1.5f;
    info.bottom = -1;
    info.textData = makeOrderedDescriptor("TxLr", {});
    info.warpData = makeOrderedDescriptor("warp", {});
    BigEndianDataStream stream;
    writeTypeToolInfo(stream, info);
    std::vector<uint8_t> bytes;
    for (const std::byte byte : stream.data) bytes.push_back(uint8_t(byte));

    // The descriptors are encoded by their own write method, so this test fixes where they stand
    // in the payload and leaves their inner layout to that method.
    BigEndianDataStream textBytes, warpBytes;
    info.textData.write(textBytes);
    info.warpData.write(warpBytes);
    std::vector<uint8_t> expected{0, 1};
    for (const double v : {1.0, 0.0, 0.0, 2.0, 0.5, -20.0}) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        // Shifting from 56 down to 0 puts the most significant byte first, whatever the byte order
        // of the machine running the test.
        for (int shift = 56; shift >= 0; shift -= 8) expected.push_back(uint8_t(bits >> shift));
    }
    // A 16-bit 50 and a 32-bit 16 come before the text descriptor; the warp descriptor gets a
    // 16-bit 1 and the same 32-bit 16.
    expected.insert(expected.end(), {0, 50, 0, 0, 0, 16});
    for (const std::byte byte : textBytes.data) expected.push_back(uint8_t(byte));
    expected.insert(expected.end(), {0, 1, 0, 0, 0, 16});
    for (const std::byte byte : warpBytes.data) expected.push_back(uint8_t(byte));
    // Bounds as single-precision bit patterns: 1.5, 0, 0, -1.
    expected.insert(expected.end(), {0x3F, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBF, 0x80, 0, 0});
    EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace pemlark::psd
