// Text engine data: documents read with their tolerances and failures, the writer's exact bytes
// (layout, key order, numbers, strings), escaped string bytes both ways, seeded round trips and
// hostile bytes.
#include "engine/io/psd/PSDWriter.hpp"
#include "engine/io/psd/TextEngineData.hpp"
#include "engine/storage/StreamReader.hpp"
#include "tests/io/PSDTestDocument.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pemlark::psd::engine_data_test {
namespace {

using Bytes = std::vector<uint8_t>;
using psdtest::bytesOf;
using psdtest::concat;
using psdtest::text;
using Node = TextEngineDataNode;
using Hint = TextEngineNumberNodeEncodingHint;


std::optional<TextEngineData> parse(const Bytes& bytes) { return parseTextEngineData(bytes.data(), int64_t(bytes.size())); }

// Reads one value, not a whole document, and does not check that the data ends there. Bytes after
// the value go unnoticed, which the string cases below rely on when a string ends before its data
// does.
std::optional<Node> value(const Bytes& bytes) {
    StreamReader reader{BigEndianPointerStream(bytes.data(), int64_t(bytes.size()))};
    return parseTextEngineValue(reader);
}

// The defaults give the indented form with its outer << and >>. Compact replaces the line breaks
// and tabs by single spaces, and delimited false leaves out the outer pair only, not those of
// nested dictionaries.
Bytes written(const TextEngineDictionary& root, bool delimited = true, bool compact = false, int depth = 0) {
    BigEndianDataStream s;
    writeTextEngineDictionary(root, s, depth, delimited, compact);
    return bytesOf(s);
}

// Passing no explicit bytes makes the writer encode and escape the text itself. In this compact
// form nothing follows the closing parenthesis, so a test that reads the result back has to add
// the byte after it.
Bytes stringBytes(std::string_view t) {
    BigEndianDataStream s;
    writeTextEngineString(t, std::nullopt, s, true);
    return bytesOf(s);
}

TEST(TextEngineData, DocumentsReadIntoTrees) {
    const std::optional<TextEngineData> simple = parse(text("<<\n\t/A 1\n>>"));
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->rootDict, (TextEngineDictionary{{"A", Node::makeNumber(1)}}));

    // Numbers may lack the digit before the point or carry an exponent: -.5 reads as -0.5 and 1e3
    // as 1000. The array also mixes a boolean, a property and numbers, since elements need not
    // share a kind.
    const std::optional<TextEngineData> nested = parse(
        text("<< /A 1 /A 2 /B << /C [ true /P -.5 1e3 ] >> /D false /Key\t<< 0 >>"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->rootDict.at("A"), Node::makeNumber(2)) << "the last of a repeated key";
    EXPECT_EQ(nested->rootDict.at("B"),
              Node::makeDictionary({{"C", Node::makeArray({Node::makeBoolean(true), Node::makeProperty("P"),
                                                           Node::makeNumber(-0.5), Node::makeNumber(1000)})}}));
    EXPECT_EQ(nested->rootDict.at("D"), Node::makeBoolean(false));
    // A name runs to the next space or line feed, tab and all.
    EXPECT_EQ(nested->rootDict.at("Key\t<<"), Node::makeNumber(0));
}

TEST(TextEngineData, MalformedValuesAndDocumentsFail) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // A number counts only once a space or line feed ends it, so both "1" at the end of the data
    // and "1>>" fail, while "1 >>" reads. That is why the well-formed inputs in these tests keep
    // white space after each number.
    const std::vector<Case> values = {
        {"a plus sign", text("+1 ")},
        {"a word", text("abc ")},
        {"a number ending the data", text("1")},
        {"a number running into >>", text("<< /A 1>>")},
        {"a boolean misspelt", text("tru ")},
        {"a string without its mark", text("() ")},
        {"a lone low surrogate", concat({text("("), {0xFE, 0xFF, 0xDC, 0x00}, text(") ")})},
        {"a high surrogate without its pair", concat({text("("), {0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41}, text(") ")})},
        {"a string cut short", concat({text("("), {0xFE, 0xFF, 0x00}})},
        {"an empty name", text("<< / 1 >>")},
        {"a name of invalid UTF-8", concat({text("<< /"), {0xC3}, text(" 1 >>")})},
        {"an unclosed array", text("[ 1 ")},
        {"an unclosed dictionary", text("<< /A 1 ")},
        {"a closing bracket as a value", text("<< /A ] >>")},
    };
    // A fault deep inside a container must fail the whole value, with no partial tree returned.
    for (const Case& c : values) EXPECT_FALSE(value(c.bytes)) << c.what;
    EXPECT_FALSE(parse(text("< /A 1 >>")));
    // The data pointer of an empty vector may be null, so this also covers a length of zero with
    // nothing to point at.
    EXPECT_FALSE(parse({}));

    // Nesting: 32 levels read, 33 fail.
    const auto nestedArrays = [](int levels) {
        // The loops start at 1 because the root dictionary is itself the first level: 32 levels
        // are the root and 31 arrays, and one more array must fail.
        std::string s = "<< /A ";
        for (int i = 1; i < levels; ++i) s += "[ ";
        for (int i = 1; i < levels; ++i) s += "] ";
        return text(s + ">>");
    };
    EXPECT_TRUE(parse(nestedArrays(32)));
    EXPECT_FALSE(parse(nestedArrays(33)));
}

TEST(TextEngineData, NumbersAreWrittenInTheirForms) {
    struct Case {
        double x;
        Hint hint;
        const char* written;
    };
    // Auto writes a whole number without a point, while double keeps one decimal, so 2 gives 2 or
    // 2.0. Both drop the zero before the point of a fraction. At most five decimals are written
    // and trailing zeros go: 1.2345678 gives 1.23457, and 0.999999 rounds to 1.00000 and is cut to
    // 1.0. The last row is -2 to the power 32, which a 32-bit integer could not hold.
    const std::vector<Case> cases = {
        {0, Hint::auto_, "0"},         {0, Hint::integer, "0"},        {12, Hint::auto_, "12"},
        {-3, Hint::integer, "-3"},     {2, Hint::double_, "2.0"},      {0, Hint::double_, "0.0"},
        {36, Hint::double_, "36.0"},   {12.5, Hint::auto_, "12.5"},    {12.5, Hint::double_, "12.5"},
        {1.2345678, Hint::double_, "1.23457"}, {0.5, Hint::auto_, ".5"}, {0.5, Hint::double_, ".5"},
        {-0.25, Hint::double_, "-.25"}, {0.583, Hint::double_, ".583"}, {0.75, Hint::auto_, ".75"},
        {2, Hint::auto_, "2"},         {2, Hint::integer, "2"},
        // A tie at the fifth digit goes to even; a value rounding to 1 keeps its integer digit.
        {0.015625, Hint::double_, ".01562"}, {0.999999, Hint::double_, "1.0"},
        {-4294967296.0, Hint::auto_, "-4294967296"},
    };
    for (const Case& c : cases) {
        BigEndianDataStream s;
        // The number is written on its own here, so the exact comparison also shows that it brings
        // no separator; the space or line feed around it comes from the container's layout.
        writeTextEngineNumber(c.x, c.hint, s);
        EXPECT_EQ(bytesOf(s), text(c.written)) << c.x << " hint " << int(c.hint);
    }
}

TEST(TextEngineData, DictionariesAndArraysAreLaidOutByDepth) {
    const TextEngineDictionary root = {{"A", Node::makeNumber(1)},
                                       {"B", Node::makeDictionary({{"C", Node::makeString("x")}})}};
    // The letter x is U+0078, written as two big-endian bytes after the mark FE FF.
    const Bytes x = {'(', 0xFE, 0xFF, 0x00, 0x78, ')'};
    // A nested dictionary opens on the line below its key, at the key's own indentation, and its
    // entries go one tab deeper. A number or string stays on the line of its key.
    EXPECT_EQ(written(root), concat({text("<<\n\t/A 1\n\t/B\n\t<<\n\t\t/C "), x, text("\n\t>>\n>>")}));
    EXPECT_EQ(written(root, true, true), concat({text("<< /A 1 /B << /C "), x, text(" >> >>")}));
    // Without the outer delimiters the compact form still begins and ends with a space, so the
    // last value stays terminated.
    EXPECT_EQ(written(root, false, true), concat({text(" /A 1 /B << /C "), x, text(" >> ")}));
    // Depth indents the closing >> but not the opening <<, because whoever writes the opening has
    // already placed it on its line.
    EXPECT_EQ(written({}, true, false, 2), text("<<\n\t\t>>"));
    EXPECT_EQ(written({}, true, true), text("<< >>"));

    // An array of numbers stays on one line and an empty one is "[ ]", but an array holding a
    // dictionary or property gives each element a line of its own, at the indentation of the
    // array's key. The keys are listed here as N, E, D and come out as D, E, N.
    const TextEngineDictionary arrays = {
        {"N", Node::makeArray({Node::makeNumber(1, Hint::double_), Node::makeNumber(0.5, Hint::double_),
                               Node::makeNumber(2, Hint::double_)})},
        {"E", Node::makeArray({})},
        {"D", Node::makeArray({Node::makeDictionary({{"K", Node::makeBoolean(true)}}), Node::makeProperty("P")})},
    };
    EXPECT_EQ(written(arrays), text("<<\n"
                                    "\t/D [\n"
                                    "\t<<\n"
                                    "\t\t/K true\n"
                                    "\t>>\n"
                                    "\t/P\n"
                                    "\t]\n"
                                    "\t/E [ ]\n"
                                    "\t/N [ 1.0 .5 2.0 ]\n"
                                    ">>"));
}

TEST(TextEngineData, KeysAreWrittenInTheirOrder) {
    TextEngineDictionary root;
    // The keys go in shuffled to show three groups in the result: 98 and 99 come first, then the
    // other numeric keys by value, so 2 precedes 10, then the names in byte order, capitals before
    // small letters and Font before FontSize. 01 and 1 have the same value, and 01 goes first.
    for (const char* key : {"10", "2", "B", "a", "99", "0", "98", "FontSize", "Font", "EngineDict",
                            "ResourceDict", "DocumentResources", "01", "1"})
        root[key] = Node::makeNumber(0);
    EXPECT_EQ(sortedTextEngineKeys(root),
              (std::vector<std::string>{"98", "99", "0", "01", "1", "2", "10", "B", "DocumentResources", "EngineDict",
                                        "Font", "FontSize", "ResourceDict", "a"}));
    // A key must not precede itself, as a sort needs a strict ordering; the special pair also
    // keeps 98 before 99.
    EXPECT_FALSE(textEngineKeyPrecedes("99", "99"));
    EXPECT_FALSE(textEngineKeyPrecedes("99", "98"));
}

TEST(TextEngineData, StringsEscapeEachDelimiterByte) {
    struct Case {
        const char* what;
        std::string text;
        Bytes units;  // between the mark and the closing parenthesis
    };
    // Escaping works on the bytes of the UTF-16 units, not on characters. 小 is U+5C0F, whose first
    // byte equals a backslash, so it becomes 5C 5C 0F; ĩ is U+0129, whose second byte equals a
    // closing parenthesis, so it becomes 01 5C 29. An escape thus shifts the bytes after it by
    // one, and the reader has to remove it before pairing bytes into units. 😀 becomes the
    // surrogates D83D DE00, with no byte to escape.
    const std::vector<Case> cases = {
        {"a parenthesis", "(", {0x00, 0x5C, 0x28}},
        {"a backslash", "\\", {0x00, 0x5C, 0x5C}},
        {"a line feed becomes a return", "a\n", {0x00, 0x61, 0x00, 0x0D}},
        {"a high byte 0x5C", "小", {0x5C, 0x5C, 0x0F}},
        {"a low byte 0x29", "ĩ", {0x01, 0x5C, 0x29}},
        {"a pair", "😀", {0xD8, 0x3D, 0xDE, 0x00}},
        {"a mixed text", "小ĩ… (x)",
         {0x5C, 0x5C, 0x0F, 0x01, 0x5C, 0x29, 0x20, 0x26, 0x00, 0x20, 0x00, 0x5C, 0x28, 0x00, 0x78, 0x00, 0x5C, 0x29}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = stringBytes(c.text);
        EXPECT_EQ(bytes, concat({{'(', 0xFE, 0xFF}, c.units, {')'}})) << c.what;
        // The added space follows the closing parenthesis, which the reader takes as the end of
        // the string only by what comes after it.
        const std::optional<Node> back = value(concat({bytes, {' '}}));
        ASSERT_TRUE(back) << c.what;
        // A return reads back as a line feed, so even the text written with 0D comes back as it
        // was.
        EXPECT_EQ(back->text, c.text == "a\n" ? "a\n" : c.text) << c.what;
    }
    // Unescaped, the bytes 01 29 followed by a space would end the string early.
    const std::optional<Node> early = value(concat({{'(', 0xFE, 0xFF, 0x01, 0x29, 0x20, 0x26}, text(") ")}));
    // The 0x29 followed by 0x20 is taken for the end, which leaves the single byte 01. The bytes
    // after it are not looked at, because value() stops with the string.
    ASSERT_TRUE(early);
    EXPECT_EQ(early->text, "\x01");

    // The reader's end tests and its forms.
    const std::optional<Node> empty = value({'(', 0xFE, 0xFF, ')', ' '});
    // The mark alone makes a valid empty string, unlike "() " in the failing cases above, which
    // has no mark.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "");
    const std::optional<Node> odd = value({'(', 0xFE, 0xFF, 0x00, 0x41, 0x42, ')', '\n'});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->text, "AB") << "a last odd byte stands for itself";
    const std::optional<Node> returns = value({'(', 0xFE, 0xFF, 0x00, 0x0D, ')', ' '});
    ASSERT_TRUE(returns);
    EXPECT_EQ(returns->text, "\n");
    // A backslash before any byte is dropped.
    const std::optional<Node> escaped = value({'(', 0xFE, 0xFF, 0x00, 0x5C, 0x41, ')', ' '});
    ASSERT_TRUE(escaped);
    // Of the bytes 00 5C 41 the backslash goes first, and the remaining 00 41 pair up as A.
    EXPECT_EQ(escaped->text, "A");

    // Explicit bytes go out unchanged, whatever the text.
    BigEndianDataStream s;
    writeTextEngineString("ignored", Bytes{0x00, 0x29}, s, false);
    // The 0x29 stays without a backslash, since explicit bytes are expected to be escaped already.
    // The last argument, false, adds the line feed after the parenthesis, which the compact form
    // lacks.
    EXPECT_EQ(bytesOf(s), (Bytes{'(', 0xFE, 0xFF, 0x00, 0x29, ')', '\n'}));
}

// A random tree of every kind, with numbers the writer prints exactly.
Node randomNode(std::mt19937& rng, int depth) {
    // Gives 0 to n - 1, and n must be above zero. Taking the remainder of the generator's own
    // output keeps a seed's tree the same on each platform; the standard distributions may differ
    // between libraries.
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const auto randomText = [&] {
        // The pieces mix plain letters with delimiters, characters that hold a delimiter byte in
        // UTF-16, a surrogate pair and a line feed, so that escapes meet each other at random
        // positions.
        static const std::vector<std::string> pieces = {"a", "Z", "小", "ĩ", "…", "(", ")", "\\", " ", "\n", "😀", "0", "\t"};
        std::string out;
        for (int i = pick(6); i > 0; --i) out += pieces[size_t(pick(int(pieces.size())))];
        return out;
    };
    const auto randomKey = [&] {
        // No key holds a space or line feed, because either would end the name when it is read
        // back. Properties draw from the same list.
        static const std::vector<std::string> keys = {"A", "b", "99", "10", "2", "Font", "FontSize", "小", "x1y"};
        return keys[size_t(pick(int(keys.size())))];
    };
    // From depth 4 on only strings, booleans and numbers are drawn, which ends the recursion. The
    // root's values start at depth 1, so at most three containers nest below the root, far under
    // the 32 levels the reader takes.
    switch (depth >= 4 ? 3 + pick(3) : pick(6)) {
        case 0: return Node::makeProperty(randomKey());
        case 1: {
            std::map<std::string, Node> entries;
            // A key drawn twice replaces its earlier value, so the dictionary may end up with
            // fewer entries than the loop runs.
            for (int i = pick(4); i > 0; --i) entries[randomKey()] = randomNode(rng, depth + 1);
            return Node::makeDictionary(std::move(entries));
        }
        case 2: {
            std::vector<Node> elements;
            for (int i = pick(4); i > 0; --i) elements.push_back(randomNode(rng, depth + 1));
            return Node::makeArray(std::move(elements));
        }
        case 3: return Node::makeString(randomText());
        case 4: return Node::makeBoolean(pick(2) == 1);
        default: {
            // No value needs more than the five decimals that are written; 0.03125 uses them all.
            // The 9 below is the length of this list and must change with it.
            const double values[] = {0, 1, -7, 12.5, 0.25, -0.75, 36, 1234567, 0.03125};
            return Node::makeNumber(values[pick(9)]);
        }
    }
}

TEST(TextEngineData, SeededTreesRoundTripByteForByte) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // Each seed starts its own generator, so a failing seed can be run again without those
        // before it.
        std::mt19937 rng(seed);
        TextEngineDictionary root;
        // One to five entries, K1 to K5, so the root is never empty.
        for (int i = int(rng() % 5) + 1; i > 0; --i) root["K" + std::to_string(i)] = randomNode(rng, 1);
        for (const bool compact : {false, true}) {
            const Bytes first = written(root, true, compact);
            const std::optional<TextEngineData> back = parse(first);
            ASSERT_TRUE(back) << "seed " << seed << " compact " << compact;
            // Texts come back with returns as line feeds, which the writer turns back again.
            EXPECT_EQ(written(back->rootDict, true, compact), first) << "seed " << seed << " compact " << compact;
        }
    }
}

TEST(TextEngineData, HandMadeDocumentsAreWrittenBackAsTheyWere) {
    // The document has to follow the writer's own layout and key order, since the tree keeps
    // neither: with Runs placed before Editor, say, the bytes written back would differ.
    const Bytes document = concat({text("<<\n\t/EngineDict\n\t<<\n\t\t/Editor\n\t\t<<\n\t\t\t/Text "),
                                   {'(', 0xFE, 0xFF, 0x5C, 0x5C, 0x0F, 0x01, 0x5C, 0x29, 0x00, 0x0D, ')'},
                                   text("\n\t\t>>\n\t\t/Runs [ 2 1 ]\n\t\t/StyleRun\n\t\t<<\n\t\t\t/RunArray [\n"
                                        "\t\t\t<<\n\t\t\t\t/StyleSheet\n\t\t\t\t<<\n\t\t\t\t\t/Font 0\n"
                                        "\t\t\t\t\t/FontSize 36.5\n\t\t\t\t>>\n\t\t\t>>\n\t\t\t]\n\t\t>>\n"
                                        "\t>>\n\t/ResourceDict\n\t<<\n\t\t/FontSet [\n\t\t/Name\n\t\t]\n\t>>\n>>")});
    const std::optional<TextEngineData> read = parse(document);
    ASSERT_TRUE(read);
    // The bytes 5C 5C 0F read as 小, 01 5C 29 as ĩ and 00 0D as a line feed.
    EXPECT_EQ(read->rootDict.at("EngineDict").dictionary.at("Editor").dictionary.at("Text").text, "小ĩ\n");
    EXPECT_EQ(written(read->rootDict), document);
}

TEST(TextEngineData, TheDocumentBlockIsWrittenCompactWithoutDelimiters) {
    AdditionalLayerInfo info;
    info.kind = AdditionalLayerInfo::Kind::textEngineData;
    info.textEngineData.rootDict = {{"A", Node::makeNumber(1)}};
    BigEndianDataStream s;
    ASSERT_TRUE(writeAdditionalLayerInfo(s, info, {1, 1}).ok());
    // " /A 1 " is 6 bytes, padded with 2.
    EXPECT_EQ(bytesOf(s), concat({text("8BIMTxt2"), {0, 0, 0, 8}, text(" /A 1 "), {0, 0}}));
}

TEST(TextEngineData, HostileBytesNeverCrashTheReader) {
    // A fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng(7);
    // Three bytes in four come from the format's own characters, so that many inputs get past the
    // first token and reach the nested readers; the fourth is any byte at all.
    const Bytes alphabet = text("<>[]()/ \n\ttf-.0123456789e\\") ;
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = text("<< /A ");
        const int length = int(rng() % 40);
        for (int i = 0; i < length; ++i)
            bytes.push_back(rng() % 4 == 0 ? uint8_t(rng()) : alphabet[rng() % alphabet.size()]);
        if (rng() % 2) bytes.insert(bytes.end(), {0xFE, 0xFF});
        // A tree and a failure are both accepted here; a round only has to return.
        if (parse(bytes)) ++read;
    }
    // Deep nesting fails rather than recursing without end.
    Bytes deep = text("<< /A ");
    for (int i = 0; i < 100000; ++i) deep.push_back('[');
    EXPECT_FALSE(parse(deep));
    EXPECT_GE(read, 0);
}

}  // namespace
}  // namespace pemlark::psd::engine_data_test
