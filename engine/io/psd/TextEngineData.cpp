/*
 * Converts between the text form of type-layer styling and a tree of nodes, in both directions.
 * Reading is recursive descent over one shared cursor: parseValue picks a reader by the next byte,
 * the dictionary and array readers call it back for their contents, and a failure at any level
 * returns nothing all the way up. Writing walks the tree the same way and appends to one stream,
 * looking at the last byte already there to avoid doubling separators. The two halves depend on
 * each other's details: the whitespace the writer puts after names, numbers and strings is what
 * the reader needs to find their ends.
 */
#include "engine/io/psd/TextEngineData.hpp"

#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace pemlark::psd {

// Each maker sets its kind and the fields that kind uses, leaving the rest at their defaults. That
// matters for equality, which compares all fields, including those the kind ignores.
TextEngineDataNode TextEngineDataNode::makeProperty(std::string name) {
    TextEngineDataNode node;
    node.kind = Kind::property;
    node.text = std::move(name);
    return node;
}
TextEngineDataNode TextEngineDataNode::makeDictionary(std::map<std::string, TextEngineDataNode> entries) {
    TextEngineDataNode node;
    node.kind = Kind::dictionary;
    node.dictionary = std::move(entries);
    return node;
}
TextEngineDataNode TextEngineDataNode::makeArray(std::vector<TextEngineDataNode> elements) {
    TextEngineDataNode node;
    node.kind = Kind::array;
    node.array = std::move(elements);
    return node;
}
TextEngineDataNode TextEngineDataNode::makeString(std::string text) {
    TextEngineDataNode node;
    node.kind = Kind::string;
    node.text = std::move(text);
    return node;
}
TextEngineDataNode TextEngineDataNode::makeBoolean(bool value) {
    TextEngineDataNode node;
    node.kind = Kind::boolean;
    node.boolean = value;
    return node;
}
// The hint takes part in equality too, so 1 with auto_ and 1 with integer are different nodes
// although both are written as "1".
TextEngineDataNode TextEngineDataNode::makeNumber(double value, TextEngineNumberNodeEncodingHint hint) {
    TextEngineDataNode node;
    node.kind = Kind::number;
    node.number = value;
    node.hint = hint;
    return node;
}

namespace {

// ---- reading

bool isWhitespace(uint8_t b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20 || b == 0x85 || b == 0xA0; }

// Stops at the first other byte or at the end of the input, and never fails. The value readers
// call it last, so a caller's next peek lands on a meaningful byte.
void skipWhitespace(StreamReader& reader) {
    while (hasBytes(reader, 1) && isWhitespace(reader.peekByte())) reader.skip(1);
}

std::optional<uint8_t> readCharacter(StreamReader& reader) {
    if (!hasBytes(reader, 1)) return std::nullopt;
    return reader.readByte();
}

std::optional<uint8_t> peekCharacter(StreamReader& reader) {
    if (!hasBytes(reader, 1)) return std::nullopt;
    return reader.peekByte();
}

// Consumes the byte even when it does not match, so a caller must give up on false rather than try
// another form. At the end of the input the empty optional equals no byte and the result is false.
bool readExpected(StreamReader& reader, uint8_t expected) { return readCharacter(reader) == expected; }

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = uint8_t(s[i]);
        int length = 0;
        char32_t c = 0, minimum = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is refused without reading past it.
        if (i + size_t(length) > s.size()) return false;
        for (int k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(s[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        // The minimum refuses overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte
        // sequence must reach. Surrogates and values above 0x10FFFF are not characters either.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += size_t(length);
    }
    return true;
}

// Declared ahead because the recursion is mutual: the dictionary and array readers call this, and
// it calls them.
std::optional<TextEngineDataNode> parseValue(StreamReader& reader, int depth);

std::optional<std::string> parseName(StreamReader& reader) {
    skipWhitespace(reader);
    if (!readExpected(reader, '/')) return std::nullopt;
    std::string name;
    for (;;) {
        const std::optional<uint8_t> b = readCharacter(reader);
        if (!b) return std::nullopt;
        // Only a space or a newline ends a name, and it is consumed. Other bytes join the name,
        // and input that ends before the terminator fails.
        if (*b == ' ' || *b == '\n') break;
        name += char(*b);
    }
    if (name.empty() || !isValidUtf8(name)) return std::nullopt;
    skipWhitespace(reader);
    return name;
}

// The depth is that of this dictionary, the outermost being 1. The limit bounds the recursion, so
// deeply nested input fails instead of exhausting the stack.
std::optional<TextEngineDictionary> parseDictionary(StreamReader& reader, int depth) {
    if (depth > MAX_TEXT_ENGINE_DEPTH) return std::nullopt;
    skipWhitespace(reader);
    if (!readExpected(reader, '<') || !readExpected(reader, '<')) return std::nullopt;
    skipWhitespace(reader);
    TextEngineDictionary map;
    while (hasBytes(reader, 2)) {
        // Looks at both bytes without consuming them. If fewer than two bytes remain, the loop
        // ends as well, and the check for ">>" after it then fails.
        if (reader.peekUI16() == ('>' << 8 | '>')) break;
        skipWhitespace(reader);
        std::optional<std::string> key = parseName(reader);
        if (!key) return std::nullopt;
        skipWhitespace(reader);
        std::optional<TextEngineDataNode> value = parseValue(reader, depth);
        if (!value) return std::nullopt;
        skipWhitespace(reader);
        // A repeated key replaces the earlier value, so the last one in the document wins.
        map.insert_or_assign(std::move(*key), std::move(*value));
    }
    if (!readExpected(reader, '>') || !readExpected(reader, '>')) return std::nullopt;
    skipWhitespace(reader);
    return map;
}

std::optional<std::vector<TextEngineDataNode>> parseArray(StreamReader& reader, int depth) {
    if (depth > MAX_TEXT_ENGINE_DEPTH) return std::nullopt;
    skipWhitespace(reader);
    if (!readExpected(reader, '[')) return std::nullopt;
    skipWhitespace(reader);
    std::vector<TextEngineDataNode> array;
    // Each element's reader has already skipped the whitespace after it, so this byte is either
    // the closing bracket or the start of the next element. At the end of the input the loop stops
    // and the check for ']' fails.
    while (const std::optional<uint8_t> next = peekCharacter(reader)) {
        if (*next == ']') break;
        std::optional<TextEngineDataNode> value = parseValue(reader, depth);
        if (!value) return std::nullopt;
        array.push_back(std::move(*value));
    }
    skipWhitespace(reader);
    if (!readExpected(reader, ']')) return std::nullopt;
    skipWhitespace(reader);
    return array;
}

// A string's bytes with escapes removed: a backslash stands for the byte after it.
class UnescapedBytes {
public:
    explicit UnescapedBytes(StreamReader& reader) : mReader(reader) {}

    // The flag lets parseString tell a ')' that is data from one that may close the string.
    struct Byte {
        uint8_t value = 0;
        bool escaped = false;
    };
    // A backslash as the very last byte of the input has nothing to escape and is returned as
    // itself, unescaped.
    std::optional<Byte> next() {
        if (!hasBytes(mReader, 1)) return std::nullopt;
        const uint8_t b = mReader.readByte();
        if (b != '\\') return Byte{b, false};
        if (!hasBytes(mReader, 1)) return Byte{b, false};
        return Byte{mReader.readByte(), true};
    }
    // Whether the raw byte at the cursor ends a string after its ')'.
    bool atTerminator() {
        const std::optional<uint8_t> b = peekCharacter(mReader);
        return b == ' ' || b == '\n';
    }

private:
    // Shared with parseString, so both move the same cursor, and its byte counts there are of raw
    // bytes, backslashes included.
    StreamReader& mReader;
};

std::optional<std::string> parseString(StreamReader& reader) {
    skipWhitespace(reader);
    // The byte-order mark is required and raw, without escapes. It fixes the order as high byte
    // first.
    if (!readExpected(reader, '(') || !readExpected(reader, 0xFE) || !readExpected(reader, 0xFF)) return std::nullopt;
    UnescapedBytes bytes(reader);
    std::string text;
    for (;;) {
        // At least the closing ')' and the space or newline after it must remain, so a string that
        // ends flush with the input is refused.
        if (!hasBytes(reader, 2)) return std::nullopt;
        const std::optional<UnescapedBytes::Byte> high = bytes.next();
        if (!high) return std::nullopt;
        // An unescaped ')' closes the string only when a space or newline follows; otherwise it is
        // taken as half of a unit. The terminator is only peeked at here and is skipped after the
        // loop.
        if (!high->escaped && high->value == ')' && bytes.atTerminator()) break;
        const std::optional<UnescapedBytes::Byte> low = bytes.next();
        if (!low) return std::nullopt;
        // The string closed halfway through a unit, so the single byte left over becomes a
        // character by its own value: 0x41 gives "A".
        if (!low->escaped && low->value == ')' && bytes.atTerminator()) {
            appendUtf8(text, char32_t(high->value));
            break;
        }
        char32_t unit = char32_t(high->value) << 8 | low->value;
        // A low surrogate may only come second in a pair, so one met here fails the string, as
        // does a high surrogate without a low one after it.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const std::optional<UnescapedBytes::Byte> h2 = bytes.next();
            const std::optional<UnescapedBytes::Byte> l2 = h2 ? bytes.next() : std::nullopt;
            if (!l2) return std::nullopt;
            const char32_t second = char32_t(h2->value) << 8 | l2->value;
            if (second < 0xDC00 || second > 0xDFFF) return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
        }
        appendUtf8(text, unit);
    }
    // The format breaks lines with '\r', nodes with '\n'; the writer does the reverse. Replacing
    // bytes is sound in UTF-8, where a byte below 0x80 is never part of a longer sequence.
    std::replace(text.begin(), text.end(), '\r', '\n');
    skipWhitespace(reader);
    return text;
}

std::optional<bool> parseBoolean(StreamReader& reader) {
    skipWhitespace(reader);
    const std::optional<uint8_t> first = peekCharacter(reader);
    // Any first byte but 't' is held against "false", so a wrong one, or the end of the input,
    // fails at the first letter.
    const std::string_view word = first == 't' ? "true" : "false";
    for (char c : word)
        if (!readExpected(reader, uint8_t(c))) return std::nullopt;
    skipWhitespace(reader);
    return word == "true";
}

std::optional<double> parseNumber(StreamReader& reader) {
    skipWhitespace(reader);
    std::string token;
    for (;;) {
        const std::optional<uint8_t> b = peekCharacter(reader);
        if (!b) return std::nullopt;  // a number must be followed by whitespace
        if (isWhitespace(*b)) break;
        token += char(*b);
        reader.skip(1);
    }
    if (token.empty() || !isValidUtf8(token)) return std::nullopt;
    // The C locale's conversion, whatever the process's locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    const double value = strtod_l(token.c_str(), &end, cLocale);
    // The conversion must use up the whole token. "12abc" stops after "12" and fails, and so does
    // "12]", which is why whitespace is needed before a closing bracket.
    if (end != token.c_str() + token.size()) return std::nullopt;
    skipWhitespace(reader);
    return value;
}

// The first byte decides the reader but is not consumed, since each reader checks its own opening.
// Only dictionaries and arrays add to the depth. A byte that starts no value, such as '>', fails.
std::optional<TextEngineDataNode> parseValue(StreamReader& reader, int depth) {
    skipWhitespace(reader);
    const std::optional<uint8_t> next = peekCharacter(reader);
    if (!next) return std::nullopt;
    switch (*next) {
        case '/': {
            std::optional<std::string> name = parseName(reader);
            if (!name) return std::nullopt;
            return TextEngineDataNode::makeProperty(std::move(*name));
        }
        case '<': {
            std::optional<TextEngineDictionary> map = parseDictionary(reader, depth + 1);
            if (!map) return std::nullopt;
            return TextEngineDataNode::makeDictionary(std::move(*map));
        }
        case '[': {
            std::optional<std::vector<TextEngineDataNode>> array = parseArray(reader, depth + 1);
            if (!array) return std::nullopt;
            return TextEngineDataNode::makeArray(std::move(*array));
        }
        case '(': {
            std::optional<std::string> text = parseString(reader);
            if (!text) return std::nullopt;
            return TextEngineDataNode::makeString(std::move(*text));
        }
        case 't':
        case 'f': {
            const std::optional<bool> value = parseBoolean(reader);
            if (!value) return std::nullopt;
            return TextEngineDataNode::makeBoolean(*value);
        }
        default: break;
    }
    if (*next == '-' || *next == '.' || (*next >= '0' && *next <= '9')) {
        const std::optional<double> value = parseNumber(reader);
        if (!value) return std::nullopt;
        // The hint stays auto_, so the written form is not remembered: "1.0" is read as 1 and
        // written back as "1".
        return TextEngineDataNode::makeNumber(*value);
    }
    return std::nullopt;
}

// ---- writing

void appendText(BigEndianDataStream& stream, std::string_view text) {
    stream.write(std::as_bytes(std::span(text.data(), text.size())));
}

// Adds the byte unless the stream already ends with it, so callers need not know what the previous
// value left behind. An empty stream gets the byte.
void ensureTrailing(BigEndianDataStream& stream, uint8_t byte) {
    if (stream.data.empty() || stream.data.back() != std::byte(byte)) stream.write(byte);
}
void ensureTrailingSpace(BigEndianDataStream& stream) { ensureTrailing(stream, ' '); }
void ensureTrailingNewline(BigEndianDataStream& stream) { ensureTrailing(stream, '\n'); }
void writeTabs(BigEndianDataStream& stream, int count) {
    for (int i = 0; i < count; ++i) stream.write(uint8_t('\t'));
}

// A number with one to five fraction digits, the single-precision value rounded to nearest.
std::string fractionText(double x) {
    // Narrowing shows in the digits: 1234.56789 becomes 1234.56787. The comparison with 0 below
    // also turns a negative zero into plain zero, dropping its sign.
    const double narrowed = double(float(x));
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", narrowed == 0 ? 0.0 : narrowed);
    std::string out = text;
    if (out.find('.') == std::string::npos) return out;  // not finite
    while (out.size() >= 2 && out.back() == '0' && out[out.size() - 2] != '.') out.pop_back();
    // Below 1 in magnitude: no integer digits (a value that rounds up to 1 keeps its digit).
    if (std::fabs(x) < 1 && x != 0) {
        // So 0.5 is trimmed from "0.50000" to "0.5" and ends as ".5", and -0.25 as "-.25", while
        // 0.999999 rounds to "1.0" and is left alone. Zero itself stays "0.0".
        if (out.starts_with("0.")) out.erase(0, 1);
        else if (out.starts_with("-0.")) out.erase(1, 1);
    }
    return out;
}

// The decimal digits of a at i, without leading zeros, and the index after them.
std::pair<std::string_view, size_t> digitRun(std::string_view s, size_t i) {
    size_t end = i;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // Keeps at least one digit: "007" gives "7" and "000" gives "0".
    size_t first = i;
    while (first + 1 < end && s[first] == '0') ++first;
    return {s.substr(first, end - first), end};
}

// Code point order (that of the UTF-8 bytes) with digit runs by value: negative, 0 or positive.
int naturalCompare(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const auto [da, ni] = digitRun(a, i);
            const auto [db, nj] = digitRun(b, j);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. No conversion to an integer takes place, so long runs cannot
            // overflow: "a2" comes before "a10".
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0) return c;
            i = ni, j = nj;
            continue;
        }
        // Compared unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
        if (a[i] != b[j]) return uint8_t(a[i]) < uint8_t(b[j]) ? -1 : 1;
        ++i, ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// The match is exact: "098" has the same value as "98" but ranks with the other keys.
int keyRank(std::string_view key) { return key == "98" ? 0 : key == "99" ? 1 : 2; }

}  // namespace

std::optional<TextEngineDictionary> parseTextEngineDictionary(StreamReader& reader) { return parseDictionary(reader, 1); }

// Starts at 0 because parseValue adds one for a container, which puts an outermost dictionary at
// depth 1 here too.
std::optional<TextEngineDataNode> parseTextEngineValue(StreamReader& reader) { return parseValue(reader, 0); }

std::optional<TextEngineData> parseTextEngineData(const uint8_t* bytes, int64_t count) {
    StreamReader reader{BigEndianPointerStream(bytes, count)};
    std::optional<TextEngineDictionary> root = parseTextEngineDictionary(reader);
    if (!root) return std::nullopt;
    return TextEngineData{std::move(*root)};
}

bool textEngineKeyPrecedes(std::string_view a, std::string_view b) {
    if (keyRank(a) != keyRank(b)) return keyRank(a) < keyRank(b);
    if (const int c = naturalCompare(a, b); c != 0) return c < 0;
    // "a02" and "a2" tie by value, so their bytes decide and "a02" goes first. This keeps the
    // order of distinct keys fixed, which the sort alone would not promise for ties.
    return a < b;
}

// The map's own order is by bytes and would put "10" before "2", so the keys are sorted again for
// writing.
std::vector<std::string> sortedTextEngineKeys(const TextEngineDictionary& dictionary) {
    std::vector<std::string> keys;
    keys.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary) keys.push_back(key);
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return textEngineKeyPrecedes(a, b); });
    return keys;
}

// With one entry a = 1 at depth 0, the compact form is "<< /a 1 >>" and the other is "<<", a line
// with a tab and "/a 1", then ">>". Without delimiters a space stands in for each bracket pair,
// and the reader, which insists on "<<", does not accept that form by itself.
void writeTextEngineDictionary(const TextEngineDictionary& dictionary, BigEndianDataStream& stream, int depth,
                               bool delimited, bool compact) {
    if (delimited) {
        appendText(stream, compact ? "<< " : "<<\n");
    } else {
        stream.write(uint8_t(' '));
    }
    for (const std::string& key : sortedTextEngineKeys(dictionary)) {
        const TextEngineDataNode& value = dictionary.at(key);
        if (compact) ensureTrailingSpace(stream);
        else writeTabs(stream, depth + 1);
        stream.write(uint8_t('/'));
        appendText(stream, key);
        // A nested dictionary starts on its own line under its key, indented like the key; other
        // values follow the key after a space.
        if (value.kind == TextEngineDataNode::Kind::dictionary && !compact) {
            ensureTrailingNewline(stream);
            writeTabs(stream, depth + 1);
        } else {
            stream.write(uint8_t(' '));
        }
        writeTextEngineNode(value, stream, depth + 1, compact);
        if (!compact) ensureTrailingNewline(stream);
    }
    if (delimited && compact) {
        ensureTrailingSpace(stream);
        appendText(stream, ">>");
    } else if (delimited) {
        ensureTrailingNewline(stream);
        writeTabs(stream, depth);
        appendText(stream, ">>");
    } else {
        stream.write(uint8_t(' '));
    }
}

void writeTextEngineNode(const TextEngineDataNode& node, BigEndianDataStream& stream, int depth, bool compact) {
    using Kind = TextEngineDataNode::Kind;
    switch (node.kind) {
        case Kind::property:
            stream.write(uint8_t('/'));
            appendText(stream, node.text);
            break;
        case Kind::dictionary: writeTextEngineDictionary(node.dictionary, stream, depth, true, compact); break;
        case Kind::array: writeTextEngineArray(node.array, stream, depth, compact); break;
        case Kind::string: writeTextEngineString(node.text, node.bytesForEncoding, stream, compact); break;
        case Kind::boolean: appendText(stream, node.boolean ? "true" : "false"); break;
        case Kind::number: writeTextEngineNumber(node.number, node.hint, stream); break;
    }
}

void writeTextEngineArray(const std::vector<TextEngineDataNode>& array, BigEndianDataStream& stream, int depth,
                          bool compact) {
    // Empty arrays and arrays of numbers alone stay on one line even in the spaced-out form, such
    // as "[ 1 2 ]"; a single element of another kind puts each element on its own line.
    const bool inline_ = compact || array.empty() ||
                         std::all_of(array.begin(), array.end(), [](const TextEngineDataNode& node) {
                             return node.kind == TextEngineDataNode::Kind::number;
                         });
    stream.write(uint8_t('['));
    if (inline_) {
        stream.write(uint8_t(' '));
    } else {
        stream.write(uint8_t('\n'));
        writeTabs(stream, depth);
    }
    for (const TextEngineDataNode& element : array) {
        writeTextEngineNode(element, stream, depth, compact);
        if (inline_) {
            stream.write(uint8_t(' '));
        } else {
            ensureTrailingNewline(stream);
            writeTabs(stream, depth);
        }
    }
    // Adds nothing after the opening or an element, both of which already left a space, so an
    // empty array is "[ ]".
    if (inline_) ensureTrailingSpace(stream);
    stream.write(uint8_t(']'));
}

void writeTextEngineNumber(double value, TextEngineNumberNodeEncodingHint hint, BigEndianDataStream& stream) {
    if (!std::isfinite(value)) {
        // No form reads back as a non-finite value; the builders never make one.
        appendText(stream, "0");
        return;
    }
    const bool whole = std::floor(value) == value;
    // An integer hint on a fractional value drops the fraction toward zero: 2.7 is written as "2"
    // and -2.7 as "-2". With double_, a whole 2 becomes "2.0".
    if (hint == TextEngineNumberNodeEncodingHint::integer ||
        (hint == TextEngineNumberNodeEncodingHint::auto_ && whole)) {
        constexpr double limit = 9223372036854775808.0;  // 2^63
        // Converting a double outside the int64_t range is undefined, so such values are clamped
        // first. The tests differ because -2^63 is itself an int64_t while 2^63 is one past the
        // maximum.
        const int64_t integer = value >= limit    ? std::numeric_limits<int64_t>::max()
                                : value < -limit ? std::numeric_limits<int64_t>::min()
                                                  : int64_t(value);
        appendText(stream, std::to_string(integer));
        return;
    }
    appendText(stream, fractionText(value));
}

void writeTextEngineString(std::string_view text, const std::optional<std::vector<uint8_t>>& bytes,
                           BigEndianDataStream& stream, bool compact) {
    stream.write(uint8_t('('));
    stream.write(uint8_t(0xFE));
    stream.write(uint8_t(0xFF));
    if (bytes) {
        // These bytes go out exactly as given, with no escapes added and no line breaks converted,
        // between the same mark and closing ')'.
        stream.write(std::as_bytes(std::span(*bytes)));
    } else {
        const auto writeByte = [&](uint8_t b) {
            // Escaping works on bytes, not characters, so either half of a unit may need it:
            // U+2829 becomes 5C 28 5C 29. Left bare, a 0x29 followed by a space or newline would
            // end the string early for the reader.
            if (b == 0x28 || b == 0x29 || b == 0x5C) stream.write(uint8_t('\\'));
            stream.write(b);
        };
        const auto writeUnit = [&](char32_t unit) {
            writeByte(uint8_t(unit >> 8));
            writeByte(uint8_t(unit));
        };
        size_t i = 0;
        while (i < text.size()) {
            // Decode one scalar of UTF-8; an ill-formed byte stands for U+FFFD.
            const uint8_t b = uint8_t(text[i]);
            int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
            char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
            bool valid = length > 0 && i + size_t(length) <= text.size();
            for (int k = 1; valid && k < length; ++k) {
                const uint8_t next = uint8_t(text[i + size_t(k)]);
                valid = (next & 0xC0) == 0x80;
                c = c << 6 | (next & 0x3F);
            }
            // Only one byte is consumed, so decoding resumes at the next. A text ending in the
            // cut-off sequence E2 82 therefore yields two U+FFFD.
            if (!valid) c = 0xFFFD, length = 1;
            i += size_t(length);
            if (c == '\n') c = '\r';
            if (c > 0xFFFF) {
                writeUnit(0xD800 + ((c - 0x10000) >> 10));
                writeUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                writeUnit(c);
            }
        }
    }
    stream.write(uint8_t(')'));
    // The reader needs a space or newline after ')'. In compact form the enclosing dictionary or
    // array supplies the space, so a direct caller has to add one for the string to be readable.
    if (!compact) stream.write(uint8_t('\n'));
}

}  // namespace pemlark::psd
