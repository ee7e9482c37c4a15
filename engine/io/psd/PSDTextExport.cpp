/*
 * Builds the text engine data of exported text layers as trees of TextNode, mostly fixed structure
 * with a few values from the layer's TextDescriptor. makeTextEngineData handles one layer and
 * returns its serialized dictionary together with a record of its text, line lengths and style.
 * makeGlobalTextEngineData takes such records and builds one document-wide dictionary with
 * numbered keys, holding a shared font list and, in the records' order, a text object and a frame
 * for each record. The te helpers only wrap values into nodes.
 */
#include "engine/io/psd/PSDTextExport.hpp"

#include "engine/foundation/StringIndexing.hpp"
#include "engine/io/psd/TextEngineStyle.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/text/PlatformFont.hpp"

#include <cmath>
#include <initializer_list>

namespace pemlark::psd {
namespace {

using TextHint = TextEngineNumberNodeEncodingHint;
using TextNode = TextEngineDataNode;

TextNode teNum(double v) { return TextNode::makeNumber(v); }
// Carries the same value as teNum but with the double_ encoding hint. The hint belongs to the
// output, so swapping the two helpers changes the node even where the number is equal.
TextNode teDbl(double v) { return TextNode::makeNumber(v, TextHint::double_); }
TextNode teBool(bool v) { return TextNode::makeBoolean(v); }
TextNode teStr(std::string s) { return TextNode::makeString(std::move(s)); }
TextNode teDict(std::map<std::string, TextNode> entries) { return TextNode::makeDictionary(std::move(entries)); }
TextNode teArr(std::vector<TextNode> elements) { return TextNode::makeArray(std::move(elements)); }
TextNode teNums(std::initializer_list<double> values, bool asDouble = false) {
    std::vector<TextNode> out;
    for (const double v : values) out.push_back(asDouble ? teDbl(v) : teNum(v));
    return teArr(std::move(out));
}
// [{"0": 0}, {"0": 1}, ... {"0": count - 1}]
TextNode teIndexList(int count) {
    std::vector<TextNode> out;
    for (int i = 0; i < count; ++i) out.push_back(teDict({{"0", teNum(i)}}));
    return teArr(std::move(out));
}

// The codes do not follow the order left, center, right: center is 2 and right is 1. Both the
// layer's own data and the global data take their code from here, so they agree.
double teJustification(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::left: return 0;
        case TextAlignment::center: return 2;
        case TextAlignment::right: return 1;
    }
    return 0;
}

TextNode teColorValue(const RGBAColor& color) {
    return teDict({{"Type", teNum(1)}, {"Values", makeTextEngineColorArray(color.rgb, color.a)}});
}

// Only the justification depends on the layer; the rest is constant. makeTextEngineData uses one
// result both for the paragraph runs and for the default paragraph sheet in the resources.
TextEngineDictionary teParagraphProperties(TextAlignment alignment) {
    return {{"Justification", teNum(teJustification(alignment))},
            {"FirstLineIndent", teNum(0)},
            {"StartIndent", teNum(0)},
            {"EndIndent", teNum(0)},
            {"SpaceBefore", teNum(0)},
            {"SpaceAfter", teNum(0)},
            {"AutoHyphenate", teBool(false)},
            {"HyphenatedWordSize", teNum(6)},
            {"PreHyphen", teNum(2)},
            {"PostHyphen", teNum(2)},
            {"ConsecutiveHyphens", teNum(8)},
            {"Zone", teNum(36)},
            {"WordSpacing", teNums({0.8, 1, 1.33})},
            {"LetterSpacing", teNums({0, 0, 0})},
            {"GlyphSpacing", teNums({1, 1, 1})},
            {"AutoLeading", teNum(1.2)},
            {"LeadingType", teNum(0)},
            {"Hanging", teBool(false)},
            {"Burasagari", teBool(false)},
            {"KinsokuOrder", teNum(0)},
            {"EveryLineComposer", teBool(false)}};
}

// Turns the descriptor's sizes into points, 72 to the inch, by way of the resolution, which must
// not be 0. A font size of 24 at resolution 144 gives 24 / 144 * 72 = 12. A line height of 30 with
// line spacing 1.2 gives a leading of 36 / 144 * 72 = 18. Letter spacing is scaled by 1000, so
// 0.05 becomes 50.
TextEngineDictionary teStyleSheetData(const TextDescriptor& d, float lineHeight, float resolution) {
    const float fontPoints = d.font.fontSize / resolution * 72;
    const float leading = lineHeight * d.layout.lineSpacing / resolution * 72;
    const float tracking = d.layout.letterSpacing * 1000;
    const RGBAColor& fill = d.style.color;
    const RGBAColor& stroke = d.style.outlineColor;
    // Font 0 is the layer's own font, which teResourceDict puts first in its font set. AutoLeading
    // is off because the leading is given as a number. The fill flag falls with a fully
    // transparent colour, and the stroke flag needs both a width and some opacity: a width of 2
    // with alpha 0 leaves it off.
    return {{"Font", teNum(0)},
            {"FontSize", teNum(double(fontPoints))},
            {"FauxBold", teBool(false)},
            {"FauxItalic", teBool(false)},
            {"AutoLeading", teBool(false)},
            {"Leading", teNum(double(leading))},
            {"HorizontalScale", teDbl(1)},
            {"VerticalScale", teDbl(1)},
            {"Tracking", teNum(double(tracking))},
            {"AutoKerning", teBool(true)},
            {"Kerning", teNum(0)},
            {"BaselineShift", teNum(0)},
            {"FontCaps", teNum(0)},
            {"FontBaseline", teNum(0)},
            {"Underline", teBool(false)},
            {"Strikethrough", teBool(false)},
            {"Ligatures", teBool(true)},
            {"DLigatures", teBool(false)},
            {"BaselineDirection", teNum(1)},
            {"Tsume", teNum(0)},
            {"StyleRunAlignment", teNum(2)},
            {"Language", teNum(14)},
            {"NoBreak", teBool(false)},
            {"FillColor", teColorValue(fill)},
            {"StrokeColor", teColorValue(stroke)},
            {"FillFlag", teBool(fill.a > 0)},
            {"StrokeFlag", teBool(d.style.outlineWidth > 0 && stroke.a > 0)},
            {"FillFirst", teBool(true)},
            {"OutlineWidth", teNum(double(d.style.outlineWidth))},
            {"YUnderline", teNum(1)},
            {"HindiNumbers", teBool(false)},
            {"Kashida", teNum(1)},
            {"DiacriticPos", teNum(2)}};
}

// A line-breaking rule set: noStart lists the characters that may not begin a line, noEnd those
// that may not end one. Keep and Hanging are the same for both sets built here.
TextNode teKinsokuSet(const char* name, const char* noStart, const char* noEnd) {
    return teDict({{"Name", teStr(name)},
                   {"NoStart", teStr(noStart)},
                   {"NoEnd", teStr(noEnd)},
                   {"Keep", teStr("\u2015\u2025")},
                   {"Hanging", teStr("\u3001\u3002.,")}});
}

// The sheets and fonts refer to one another by position. The paragraph sheet's default style 0 is
// the one style sheet below, and the style's font 0 is fontName, so fontName has to stay first in
// the font set, ahead of the two fixed fonts.
TextNode teResourceDict(const TextEngineDictionary& paragraph, const TextEngineDictionary& style,
                        const std::string& fontName) {
    const auto font = [](std::string name, int type) {
        return teDict({{"Name", teStr(std::move(name))}, {"Script", teNum(0)}, {"FontType", teNum(type)},
                       {"Synthetic", teNum(0)}});
    };
    std::vector<TextNode> moji;
    for (const char* name : {"Photoshop6MojiKumiSet1", "Photoshop6MojiKumiSet2", "Photoshop6MojiKumiSet3",
                             "Photoshop6MojiKumiSet4"})
        moji.push_back(teDict({{"InternalName", teStr(name)}}));
    return teDict(
        {{"KinsokuSet",
          teArr({teKinsokuSet("PhotoshopKinsokuHard",
                              "、。，．・：；？！ー―’”）〕］｝〉》」』】ヽヾゝゞ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ゛゜?!)]},.:;℃℉¢％‰",
                              "‘“（〔［｛〈《「『【([{￥＄£＠§〒＃"),
                 teKinsokuSet("PhotoshopKinsokuSoft", "、。，．・：；？！’”）〕］｝〉》」』】ヽヾゝゞ々",
                              "‘“（〔［｛〈《「『【")})},
         {"MojiKumiSet", teArr(std::move(moji))},
         {"TheNormalStyleSheet", teNum(0)},
         {"TheNormalParagraphSheet", teNum(0)},
         {"ParagraphSheetSet", teArr({teDict({{"Name", teStr("Normal RGB")},
                                              {"DefaultStyleSheet", teNum(0)},
                                              {"Properties", teDict(paragraph)}})})},
         {"StyleSheetSet", teArr({teDict({{"Name", teStr("Normal RGB")}, {"StyleSheetData", teDict(style)}})})},
         {"FontSet", teArr({font(fontName, 1), font("AdobeInvisFont", 0), font("MyriadPro-Regular", 0)})},
         {"SuperscriptSize", teNum(0.583)},
         {"SuperscriptPosition", teNum(0.333)},
         {"SubscriptSize", teNum(0.583)},
         {"SubscriptPosition", teNum(0.333)},
         {"SmallCapSize", teNum(0.7)}});
}

// Does not depend on the layer: one shape with an empty list of lines. The nodes are built from
// the inside out, since each is moved into the one around it.
TextNode teRendered() {
    TextNode base = teDict({{"ShapeType", teNum(0)},
                            {"TransformPoint0", teNums({1, 0})},
                            {"TransformPoint1", teNums({0, 1})},
                            {"TransformPoint2", teNums({0, 0})}});
    TextNode cookie =
        teDict({{"Photoshop", teDict({{"ShapeType", teNum(0)}, {"PointBase", teNums({0, 0})}, {"Base", std::move(base)}})}});
    TextNode child = teDict({{"ShapeType", teNum(0)},
                             {"Procession", teNum(0)},
                             {"Lines", teDict({{"WritingDirection", teNum(0)}, {"Children", teArr({})}})},
                             {"Cookie", std::move(cookie)}});
    return teDict({{"Version", teNum(1)},
                   {"Shapes", teDict({{"WritingDirection", teNum(0)}, {"Children", teArr({std::move(child)})}})}});
}

// The flag is 1 for fonts that the layers use and 0 for the two fixed fonts added after them.
TextNode teFontEntry(std::string name, int flag) {
    return teDict({{"0", teDict({{"99", TextNode::makeProperty("CoolTypeFont")},
                                 {"0", teDict({{"0", teStr(std::move(name))}, {"2", teNum(flag)}})}})}});
}

// Fills the keys 0 to 40, each exactly once, grouped by value instead of by key. When a key's
// value changes, it has to leave its old group, or the later put wins. The map orders its keys as
// text, so "10" comes before "2". Only key 35 differs between callers: 1 for the basic paragraph
// sheet and 2 elsewhere.
TextNode teParagraphDefaults(int key35) {
    TextEngineDictionary q;
    const auto put = [&](std::initializer_list<int> keys, const TextNode& node) {
        for (const int key : keys) q[std::to_string(key)] = node;
    };
    put({0, 8, 13, 22, 24, 25, 33, 37, 39}, teNum(0));
    put({1, 2, 3, 4, 5}, teDbl(0));
    put({6}, teNum(1));
    put({7}, teNum(1.2));
    put({9, 21, 26, 29, 38}, teBool(false));
    put({10, 20}, teNum(6));
    put({11, 12, 40}, teNum(2));
    put({14, 31}, teDbl(36));
    put({15, 23}, teBool(true));
    put({16}, teNum(0.5));
    // The spacing triples match those of teParagraphProperties but are written with the double
    // hint here.
    put({17}, teNums({0.8, 1, 1.33}, true));
    put({18}, teNums({0, 0, 0}, true));
    put({19}, teNums({1, 1, 1}, true));
    put({27, 28, 36}, TextNode::makeProperty("nil"));
    put({30, 32}, teDict({}));
    put({34}, teNum(7));
    put({35}, teNum(key35));
    return teDict(std::move(q));
}

TextNode teQuotes(int index, const char* a, const char* b, const char* c, const char* d) {
    TextEngineDictionary entry{{"0", teNum(index)}, {"1", teStr(a)}, {"2", teStr(b)}};
    // A null mark leaves its key out altogether, so the entry has no empty string in its place.
    // The entries 29 and 30 of the quotation table end after key 2 in this way.
    if (c) entry["3"] = teStr(c);
    if (d) entry["4"] = teStr(d);
    return teDict(std::move(entry));
}

// Lists the marks by the entries that share them and spreads them into a table by index. The rows
// together name each index from 0 to 45 once, so no default node remains in the table.
TextNode teQuotationTable() {
    struct Marks {
        std::initializer_list<int> entries;
        const char *open2, *close2, *open1, *close1;
    };
    const Marks marks[] = {
        {{0, 7, 10, 11, 12, 14, 15, 17, 26, 27, 32, 35, 43, 45}, "\u201C", "\u201D", "\u2018", "\u2019"},
        {{1, 13, 16}, "\u201D", "\u201D", "\u2019", "\u2019"},
        {{2, 3, 8, 9, 18, 19, 34, 37}, "\u00AB", "\u00BB", "\u2018", "\u2019"},
        {{4, 5, 20, 21, 22, 33, 36, 38, 40, 42}, "\u201E", "\u201C", "\u201A", "\u2018"},
        {{6, 25, 44}, "\u00AB", "\u00BB", "\u2039", "\u203A"},
        {{23}, "\u201E", "\u201D", "\u2018", "\u2019"},
        {{24}, "\u201E", "\u201D", "\u201A", "\u2019"},
        {{28}, "\u201E", "\u201D", "\u2019", "\u2019"},
        {{29}, "\u301D", "\u301E", nullptr, nullptr},
        {{30}, "\u300C", "\u300D", nullptr, nullptr},
        {{31}, "\u201E", "\u201C", "\u2018", "\u2019"},
        {{39, 41}, "\u00AB", "\u00BB", "<", ">"},
    };
    // The size has to match the highest index in the rows plus one, because the assignment below
    // does not check the index.
    std::vector<TextNode> table(46);
    for (const Marks& m : marks)
        for (const int i : m.entries) table[size_t(i)] = teQuotes(i, m.open2, m.close2, m.open1, m.close1);
    return teArr(std::move(table));
}

// Fixed settings that depend on no layer. The keys 3 to 7 hold the same numbers as the
// superscript, subscript and small cap entries at the end of teResourceDict, in the same order.
TextNode teDocumentSettings() {
    const auto special = [](TextNode text, const char* kind) { return teDict({{"0", std::move(text)}, {"1", teStr(kind)}}); };
    TextNode paragraphSeparator = teStr("\u205C)");
    // The node gets its bytes set beside its text: 20, then 5C, which is the backslash, and 29,
    // which is ')'. The ideographic space below gets 30 00, its UTF-16 form in big-endian order.
    paragraphSeparator.bytesForEncoding = std::vector<uint8_t>{0x20, 0x5C, 0x29};
    TextNode ideographicSpace = teStr("\u3000");
    ideographicSpace.bytesForEncoding = std::vector<uint8_t>{0x30, 0x00};
    TextNode table = teArr({special(teStr(" "), "1"), special(teStr("\r"), "6"), special(teStr("\t"), "0"),
                            special(std::move(paragraphSeparator), "5"), special(teStr("\x03"), "5"),
                            special(std::move(ideographicSpace), "1"), special(teStr("\u00AD"), "3")});
    return teDict({{"0", teDict({{"0", teNum(1)}, {"1", std::move(table)}})},
                   {"1", teNum(0)},
                   {"2", teNum(0)},
                   {"3", teNum(0.583)},
                   {"4", teNum(0.333)},
                   {"5", teNum(0.583)},
                   {"6", teNum(0.333)},
                   {"7", teNum(0.7)},
                   {"8", teBool(true)},
                   {"9", teQuotationTable()},
                   {"15", teDict({{"0", teStr("WinSoft")}})},
                   {"16", teBool(false)}});
}

// {"0": entries, "1": [{"0": 0} ...]}
TextNode teIndexedSet(std::vector<TextNode> entries) {
    // Counted before the entries are moved away on the next line; afterwards the size could no
    // longer be relied on.
    const int count = int(entries.size());
    return teDict({{"0", teArr(std::move(entries))}, {"1", teIndexList(count)}});
}

// s0 to s3 are stored under the keys 0 to 3 and n under 4, all inside key 5. The entry named None
// passes four empty strings and 0.
TextNode teKinsokuEntry(const char* name, const char* s0, const char* s1, const char* s2, const char* s3, int n) {
    return teDict({{"0", teDict({{"0", teStr(name)},
                                 {"5", teDict({{"0", teStr(s0)}, {"1", teStr(s1)}, {"2", teStr(s2)}, {"3", teStr(s3)},
                                               {"4", teNum(n)}})}})}});
}

// The style used where no layer supplies one: size 12, an opaque black fill and a fully
// transparent stroke. Members not set here keep the defaults of TextEngineStyleInputs.
TextEngineStyleInputs teDefaultStyle(int64_t fontIndex) {
    TextEngineStyleInputs in;
    in.fontIndex = fontIndex;
    in.count = 1;
    in.fontSize = 12;
    in.fillColor = RGBColor(0, 0, 0);
    in.fillAlpha = 1;
    in.strokeColor = RGBColor(0, 0, 0);
    in.strokeAlpha = 0;
    return in;
}

}  // namespace

float textEngineLineHeight(const std::string& fontName, float fontSize) {
    const std::shared_ptr<const text::PlatformFont> font = text::PlatformFont::named(fontName, double(fontSize));
    // A font that cannot be found still gets a usable height, its own size: 24 for a size of 24.
    if (!font) return fontSize;
    // The absolute value makes the sign of the descender irrelevant: an ascender of 18, a
    // descender of -5 and a leading of 1 give 24.
    return float(font->ascender() + std::abs(font->descender()) + font->leading());
}

// Wraps the properties as overrides over default sheet 0. With an empty dictionary it is the
// default run data, which overrides nothing.
TextNode makeParagraphRun(const TextEngineDictionary& paragraphProperties) {
    return teDict({{"ParagraphSheet", teDict({{"DefaultStyleSheet", teNum(0)}, {"Properties", teDict(paragraphProperties)}})},
                   {"Adjustments", teDict({{"Axis", teNums({1, 0, 1})}, {"XY", teNums({0, 0})}})}});
}

// The pair is the serialized data of this one layer and the record that makeGlobalTextEngineData
// needs later. The record copies the descriptor and the layout, so it does not depend on the
// arguments living on. Without layout lines the run arrays are empty, while the text still holds
// its final carriage return.
std::pair<std::vector<uint8_t>, PerLayerGlobalTextEngineData> makeTextEngineData(uint32_t layerId, const std::string& text,
                                                                                const TextDescriptor& descriptor,
                                                                                const TextLayoutData& layoutData,
                                                                                float resolution) {
    PerLayerGlobalTextEngineData record;
    record.layerId = layerId;
    record.text = text + "\r";
    for (const TextLine& line : layoutData.lines) record.lineUTF16Lengths.push_back(line.range.length);
    // The last line takes in the carriage return appended above, so that the runs cover the whole
    // text: lines of 3 and 2 units become 3 and 3, which is 6 for a text of 5 units and its
    // return. The test is needed because back() on an empty vector is undefined.
    if (!record.lineUTF16Lengths.empty()) record.lineUTF16Lengths.back() += 1;
    record.textData = descriptor;
    record.textLayoutData = layoutData;

    const float h = textEngineLineHeight(descriptor.font.font.fontName(), descriptor.font.fontSize);
    // Built once and copied into the runs, so the paragraphs and the default sheet in the
    // resources carry equal properties.
    const TextEngineDictionary paragraph = teParagraphProperties(descriptor.layout.alignment);
    const TextEngineDictionary style = teStyleSheetData(descriptor, h, resolution);

    // The three lists grow together, one entry per line. The reader of the data pairs runs with
    // lengths by position, so a run added without its length would shift those after it.
    std::vector<TextNode> paragraphRuns, styleRuns, lengths;
    for (const int64_t length : record.lineUTF16Lengths) {
        paragraphRuns.push_back(makeParagraphRun(paragraph));
        styleRuns.push_back(teDict({{"StyleSheet", teDict({{"StyleSheetData", teDict(style)}})}}));
        lengths.push_back(teNum(double(length)));
    }
    TextNode gridColor = teColorValue(RGBAColor(0, 0, 0, 1));
    // Both run lists use the same lengths, which is why lengths is copied into them while the run
    // lists themselves are moved.
    TextEngineDictionary engine{
        {"Editor", teDict({{"Text", teStr(record.text)}})},
        {"ParagraphRun", teDict({{"DefaultRunData", makeParagraphRun({})},
                                 {"RunArray", teArr(std::move(paragraphRuns))},
                                 {"RunLengthArray", teArr(lengths)},
                                 {"IsJoinable", teNum(1)}})},
        {"StyleRun", teDict({{"DefaultRunData", teDict({{"StyleSheet", teDict({{"StyleSheetData", teDict({})}})}})},
                             {"RunArray", teArr(std::move(styleRuns))},
                             {"RunLengthArray", teArr(lengths)},
                             {"IsJoinable", teNum(2)}})},
        {"GridInfo", teDict({{"GridIsOn", teBool(false)},
                             {"ShowGrid", teBool(false)},
                             {"GridSize", teNum(18)},
                             {"GridLeading", teNum(22)},
                             {"GridColor", gridColor},
                             {"GridLeadingFillColor", gridColor},
                             {"AlignLineHeightToGridFlags", teBool(false)}})},
        {"AntiAlias", teNum(4)},
        {"UseFractionalGlyphWidths", teBool(true)},
        {"Rendered", teRendered()}};
    // The same resources go into the root twice, under ResourceDict and under DocumentResources,
    // so one change here reaches both.
    const TextNode resources = teResourceDict(paragraph, style, descriptor.font.font.fontName());
    const TextEngineDictionary root{
        {"EngineDict", teDict(std::move(engine))}, {"ResourceDict", resources}, {"DocumentResources", resources}};

    BigEndianDataStream stream;
    writeTextEngineDictionary(root, stream, 0, true, false);
    std::vector<uint8_t> bytes(stream.data.size());
    // The stream's elements are converted one by one, because the result is a vector of uint8_t.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(stream.data[i]);
    return {std::move(bytes), std::move(record)};
}

// The numbered-key counterpart of makeParagraphRun, with the run's length kept beside it instead
// of in a separate list. It sets only some of the keys that teParagraphDefaults fills; key 0
// carries the layer's justification, which is 0 in those defaults.
TextNode makeGlobalParagraphRun(int64_t runLength, double justification) {
    TextNode properties = teDict({{"0", teDbl(justification)},
                                  {"1", teDbl(0)},
                                  {"2", teDbl(0)},
                                  {"3", teDbl(0)},
                                  {"4", teDbl(0)},
                                  {"5", teDbl(0)},
                                  {"7", teDbl(1.2)},
                                  {"9", teBool(false)},
                                  {"33", teNum(0)}});
    return teDict({{"0", teDict({{"0", teDict({{"0", teStr("")}, {"5", std::move(properties)}, {"6", teNum(1)}})}})},
                   {"1", teNum(double(runLength))}});
}

// Describes one record's text in the global data, with the numbers taken from the copied
// descriptor. fontIndices has to be the map built along with the font list that is written, since
// the index is a position in that list.
TextNode makeGlobalTextObject(const PerLayerGlobalTextEngineData& record, const std::map<std::string, int64_t>& fontIndices) {
    const TextDescriptor& d = record.textData;
    const auto found = fontIndices.find(d.font.font.fontName());
    const float h = textEngineLineHeight(d.font.font.fontName(), d.font.fontSize);
    TextEngineStyleInputs in;
    // A font name that is not in the map falls back to the first font of the list.
    in.fontIndex = found == fontIndices.end() ? 0 : found->second;
    in.count = int64_t(record.lineUTF16Lengths.size());
    in.firstFlag = true;
    in.secondFlag = true;
    in.fontSize = d.font.fontSize / 72 * 72;
    in.leading = double(d.layout.lineSpacing * h / 72 * 72);
    in.tracking = double(d.layout.letterSpacing * 1000);
    in.fillColor = d.style.color.rgb;
    in.fillAlpha = d.style.color.a;
    in.strokeColor = d.style.outlineColor.rgb;
    in.strokeAlpha = d.style.outlineColor.a;
    in.strokeWidth = d.style.outlineWidth;
    const double j = teJustification(d.layout.alignment);

    std::vector<TextNode> paragraphRuns;
    // Paragraphs get one run per line, as in the layer's own data, all with the same
    // justification.
    for (const int64_t length : record.lineUTF16Lengths) paragraphRuns.push_back(makeGlobalParagraphRun(length, j));
    // The style is a single run over the whole text. Its length is counted from record.text, so it
    // includes the carriage return, just as the last paragraph run does.
    TextNode styleRun = teDict({{"0", teDict({{"0", teDict({{"0", teStr("")}, {"5", teNum(1)}, {"6", makeTextEngineDictionary(in)}})}})},
                                {"1", teNum(double(utf16Length(record.text)))}});
    return teDict({{"0", teDict({{"0", teStr(record.text)},
                                 {"5", teDict({{"0", teArr(std::move(paragraphRuns))}})},
                                 {"6", teDict({{"0", teArr({std::move(styleRun)})}})},
                                 {"10", teDict({{"0", teNum(4)}, {"2", teBool(true)}})}})},
                   {"1", teDict({{"0", teArr({teDict({{"0", teNum(0)}})})}})}});
}

// Keeps the order of the records, as makeGlobalTextFrames does, so the text object and the frame
// of a record share one position.
std::vector<TextNode> makeGlobalTextObjects(const std::vector<PerLayerGlobalTextEngineData>& records,
                                            const std::map<std::string, int64_t>& fontIndices) {
    std::vector<TextNode> out;
    for (const PerLayerGlobalTextEngineData& record : records) out.push_back(makeGlobalTextObject(record, fontIndices));
    return out;
}

// The frames are identical and take nothing from the records but their number.
std::vector<TextNode> makeGlobalTextFrames(const std::vector<PerLayerGlobalTextEngineData>& records) {
    std::vector<TextNode> out;
    for (size_t i = 0; i < records.size(); ++i)
        out.push_back(teDict({{"0", teDict({{"2", teDict({{"6", teNums({-1, -1}, true)},
                                                          {"11", teDict({{"7", teBool(false)}, {"4", teNum(-1)}})}})}})}}));
    return out;
}

// Collects the fonts first, because the default style and the text objects refer to them by index,
// and assembles the tree last. With no records the font list holds just the two fixed fonts, and
// the lists of frames and text objects are empty.
TextEngineDictionary makeGlobalTextEngineData(const std::vector<PerLayerGlobalTextEngineData>& records) {
    std::vector<TextNode> fonts;
    std::map<std::string, int64_t> fontIndices;
    for (const PerLayerGlobalTextEngineData& record : records) {
        const std::string& name = record.textData.font.font.fontName();
        // A name gets its index at its first appearance and is listed once: layers in fonts A, B
        // and A give A index 0 and B index 1.
        if (fontIndices.count(name)) continue;
        fontIndices[name] = int64_t(fonts.size());
        fonts.push_back(teFontEntry(name, 1));
    }
    fonts.push_back(teFontEntry("AdobeInvisFont", 0));
    fonts.push_back(teFontEntry("MyriadPro-Regular", 0));
    // Points at the last font, MyriadPro-Regular: with two layer fonts the list has 4 entries and
    // the index is 3. A font appended after it would change the default style's font. This also
    // has to come before the list is moved into the resources.
    const TextNode defaultStyle = makeTextEngineDictionary(teDefaultStyle(int64_t(fonts.size()) - 1));
    const TextNode paragraphDefaults = teParagraphDefaults(2);

    // Builds name entries with a number whose place depends on the key: under "5" it is wrapped as
    // {"0": 0, "3": n}, under another key it stands there directly. The MojiKumi names use the
    // first form, the list styles the second.
    const auto named = [](std::vector<std::pair<const char*, int>> entries, const char* countKey) {
        std::vector<TextNode> out;
        for (const auto& [name, n] : entries) {
            TextEngineDictionary inner{{"0", teStr(name)}};
            // Made a std::string for the comparison, since comparing the two pointers would
            // compare addresses and not text.
            if (std::string(countKey) == "5") inner["5"] = teDict({{"0", teNum(0)}, {"3", teNum(n)}});
            else inner[countKey] = teNum(n);
            out.push_back(teDict({{"0", teDict(std::move(inner))}}));
        }
        return out;
    };
    const char* hard0 = "!),.:;?]}¢—’”‰℃℉、。々〉》《』】〕ぁぃぅぇぉっゃゅょゎ゛゜ゝゞァィゥェォッャュョヮヵヶ・ーヽヾ！％），．：；？］｝";
    const char* hard1 = "([{£§‘“〈《「『【〒〔＃＄（＠［｛￥";
    const char* soft0 = "’”、。々〉》《』】〕ゝゞ・ヽヾ！），．：；？］｝";
    const char* soft1 = "‘“〈《「『【〔（［｛";
    const char* s2 = "\u2014\u2025\u2026";
    const char* s3 = "\u3001\u3002\uFF0C\uFF0E";
    // The entries Hard and Soft repeat the two Photoshop-named ones with the same strings and
    // numbers. They share the variables above, so an edited character list stays equal in both.
    std::vector<TextNode> kinsoku{teKinsokuEntry("None", "", "", "", "", 0),
                                  teKinsokuEntry("PhotoshopKinsokuHard", hard0, hard1, s2, s3, 1),
                                  teKinsokuEntry("PhotoshopKinsokuSoft", soft0, soft1, s2, s3, 2),
                                  teKinsokuEntry("Hard", hard0, hard1, s2, s3, 1),
                                  teKinsokuEntry("Soft", soft0, soft1, s2, s3, 2)};

    // The two style sheets and two paragraph sheets below are closed by teIndexedSet, whose index
    // list follows from the number of entries. The sheets called Normal RGB carry the same
    // defaultStyle and paragraphDefaults nodes that the returned dictionary holds again under its
    // key 1.
    TextEngineDictionary resources{
        {"1", teDict({{"0", teArr(std::move(fonts))}})},
        {"2", teDict({{"0", teArr({teDict({{"0", teDict({{"0", teStr("")}})}})})}, {"1", teArr({teDict({{"0", teNum(0)}})})}})},
        {"3", teIndexedSet(named({{"Photoshop6MojiKumiSet4", 2},
                                  {"Photoshop6MojiKumiSet3", 4},
                                  {"Photoshop6MojiKumiSet2", 3},
                                  {"Photoshop6MojiKumiSet1", 1},
                                  {"YakumonoHankaku", 1},
                                  {"GyomatsuYakumonoHankaku", 3},
                                  {"GyomatsuYakumonoZenkaku", 4},
                                  {"YakumonoZenkaku", 2}},
                                 "5"))},
        {"4", teIndexedSet(std::move(kinsoku))},
        {"5", teIndexedSet({teDict({{"0", teDict({{"0", teStr("Normal RGB")}, {"6", defaultStyle}})}}),
                            teDict({{"0", teDict({{"0", teStr("None")}, {"5", teNum(0)}, {"6", teDict({})}})}})})},
        {"6", teIndexedSet({teDict({{"0", teDict({{"0", teStr("Normal RGB")}, {"5", paragraphDefaults}})}}),
                            teDict({{"0", teDict({{"0", teStr("Basic Paragraph")}, {"5", teParagraphDefaults(1)},
                                                  {"6", teNum(0)}})}})})},
        {"8", teDict({{"0", teArr(makeGlobalTextFrames(records))}})},
        {"9", teIndexedSet(named({{"kPredefinedNumericListStyleTag", 1},
                                  {"kPredefinedUppercaseAlphaListStyleTag", 2},
                                  {"kPredefinedLowercaseAlphaListStyleTag", 3},
                                  {"kPredefinedUppercaseRomanNumListStyleTag", 4},
                                  {"kPredefinedLowercaseRomanNumListStyleTag", 5},
                                  {"kPredefinedBulletListStyleTag", 6}},
                                 "6"))}};
    // The font list has been moved away by now, but fontIndices is untouched and still gives the
    // text objects the positions their fonts have in it.
    return {{"98", teDict({{"0", teNum(7)}})},
            {"0", teDict(std::move(resources))},
            {"1", teDict({{"0", teDocumentSettings()},
                          {"1", teArr(makeGlobalTextObjects(records, fontIndices))},
                          {"2", defaultStyle},
                          {"3", paragraphDefaults}})}};
}

}  // namespace pemlark::psd
