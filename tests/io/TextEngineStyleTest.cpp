// The character style record and colour arrays of the document-wide text engine block: their
// keys, values and written forms.
#include "engine/io/psd/TextEngineStyle.hpp"
#include "engine/storage/StreamReader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark::psd::text_engine_style_test {
namespace {

// Writes the node in its one-line form and turns the bytes into characters, so the expected values
// below can be plain literals.
std::string compact(const TextEngineDataNode& node) {
    BigEndianDataStream s;
    writeTextEngineNode(node, s, 0, true);
    std::string out;
    for (const std::byte b : s.data) out += char(b);
    return out;
}

TEST(TextEngineStyle, RecordsHoldTheirKeysInEachForm) {
    struct Case {
        bool first, second;
        size_t keys;
        bool has92;
    };
    // The second flag decides first: with it the record has 25 keys whatever the first flag says.
    // Without it the keys are 0 to 88, which makes 89, and the first flag adds 92 to give 90.
    for (const Case& c : std::vector<Case>{{false, false, 89, false}, {true, false, 90, true}, {true, true, 25, false},
                                           {false, true, 25, false}}) {
        TextEngineStyleInputs in;
        in.firstFlag = c.first, in.secondFlag = c.second;
        const TextEngineDataNode record = makeTextEngineDictionary(in);
        ASSERT_EQ(record.kind, TextEngineDataNode::Kind::dictionary);
        EXPECT_EQ(record.dictionary.size(), c.keys) << c.first << c.second;
        EXPECT_EQ(record.dictionary.contains("92"), c.has92) << c.first << c.second;
        // The short records do not hold the whole run of keys, so the checks below apply to the
        // long ones only.
        if (c.second) continue;
        EXPECT_EQ(record.dictionary.at("29"), TextEngineDataNode::makeBoolean(false));
        // Together with the size check, this leaves no room for a key outside 0 to 88 other than
        // 92.
        for (int key = 0; key <= 88; ++key) EXPECT_TRUE(record.dictionary.contains(std::to_string(key))) << key;
    }
}

TEST(TextEngineStyle, ValuesAreWrittenInTheirForms) {
    TextEngineStyleInputs in;
    in.fontIndex = 3;
    in.count = 12;
    in.fontSize = 24;
    in.leading = 28.8;
    in.tracking = 50;
    in.fillColor = RGBColor(0, 0, 0);
    in.fillAlpha = 1;
    in.strokeColor = RGBColor(1, 0.5f, 0);
    in.strokeAlpha = 0.5f;
    in.strokeWidth = 2;
    const TextEngineDictionary record = makeTextEngineDictionary(in).dictionary;
    struct Case {
        const char* key;
        const char* written;
    };
    // Colour arrays put alpha before red, green and blue: the stroke of colour 1, 0.5, 0 at alpha
    // 0.5 becomes [ .5 1.0 .5 0.0 ]. Sizes and widths keep a decimal even when whole, as in 24.0,
    // while indices, counts and a whole tracking have none.
    const std::vector<Case> cases = {
        {"0", "3"},
        {"1", "24.0"},
        {"5", "28.8"},
        {"8", "50"},
        {"41", "12"},
        {"53", "<< /99 /SimplePaint /0 << /0 1 /1 [ 1.0 0.0 0.0 0.0 ] >> >>"},
        {"54", "<< /99 /SimplePaint /0 << /0 1 /1 [ .5 1.0 .5 0.0 ] >> >>"},
        {"57", "true"},
        {"63", "2.0"},
        {"43", "<< /0 .5 >>"},
        {"6", "1.0"},
        {"7", "1.0"},
        {"11", "1"},
        {"35", "1"},
        {"49", "-1.0"},
        {"50", "-1.0"},
        {"55", "<< /99 /SimpleBlender >>"},
        {"79", "<< /99 /SimplePaint /0 << /0 1 /1 [ 1.0 1.0 1.0 0.0 ] >> >>"},
        {"86", "<< /99 /SimpleCustomFeature >>"},
        {"66", "[ ]"},
        {"87", "100.0"},
        {"71", "4"},
        {"88", "true"},
        {"84", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(compact(record.at(c.key)), c.written) << c.key;

    // Tracking is written by its value: 50 had no point above, and a fraction keeps its decimals.
    in.tracking = 12.5;
    EXPECT_EQ(compact(makeTextEngineDictionary(in).dictionary.at("8")), "12.5");
    struct Stroke {
        float width, alpha;
        bool shown;
    };
    // Key 57 is true only when width and alpha are both above zero. Key 63 keeps the width even
    // when the stroke is not shown, so the first row still expects 2 there.
    for (const Stroke& s : std::vector<Stroke>{{2, 0, false}, {0, 1, false}, {2, 0.5f, true}}) {
        in.strokeWidth = s.width, in.strokeAlpha = s.alpha;
        const TextEngineDictionary r = makeTextEngineDictionary(in).dictionary;
        EXPECT_EQ(r.at("57"), TextEngineDataNode::makeBoolean(s.shown)) << s.width << " " << s.alpha;
        EXPECT_EQ(r.at("63").number, double(s.width));
    }
}

}  // namespace
}  // namespace pemlark::psd::text_engine_style_test
