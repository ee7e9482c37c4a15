#pragma once
// Text engine data: the textual dictionary format that keeps the styling of type layers. A tree
// of nodes, a byte-level reader that yields nothing for a document it cannot read, and a writer
// with a fixed layout, key order and number and string forms.
//
// Strings hold UTF-16 units after a byte-order mark; each byte 0x28, 0x29 or 0x5C of a unit is
// written after a backslash, and the reader takes any byte after a backslash as it is.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {
class StreamReader;
class BigEndianDataStream;

namespace psd {

enum class TextEngineNumberNodeEncodingHint : uint8_t { auto_, integer, double_ };

struct TextEngineDataNode {
    enum class Kind : uint8_t { property, dictionary, array, string, boolean, number };
    Kind kind = Kind::dictionary;
    std::string text;  // a property's name, a string's text
    std::map<std::string, TextEngineDataNode> dictionary;
    std::vector<TextEngineDataNode> array;
    // Written in place of the encoded text when set; the reader never sets them.
    std::optional<std::vector<uint8_t>> bytesForEncoding;
    bool boolean = false;
    double number = 0;
    TextEngineNumberNodeEncodingHint hint = TextEngineNumberNodeEncodingHint::auto_;

    bool operator==(const TextEngineDataNode&) const = default;

    static TextEngineDataNode makeProperty(std::string name);
    static TextEngineDataNode makeDictionary(std::map<std::string, TextEngineDataNode> entries);
    static TextEngineDataNode makeArray(std::vector<TextEngineDataNode> elements);
    static TextEngineDataNode makeString(std::string text);
    static TextEngineDataNode makeBoolean(bool value);
    static TextEngineDataNode makeNumber(double value,
                                         TextEngineNumberNodeEncodingHint hint = TextEngineNumberNodeEncodingHint::auto_);
};

using TextEngineDictionary = std::map<std::string, TextEngineDataNode>;

struct TextEngineData {
    TextEngineDictionary rootDict;
    bool operator==(const TextEngineData&) const = default;
};

// Dictionaries and arrays nest at most this deep in a document read; deeper ones fail it.
inline constexpr int MAX_TEXT_ENGINE_DEPTH = 32;

// Reading: each reader starts at the cursor, advances past what it read and any whitespace
// after it, and yields nothing when the input does not match.
[[nodiscard]] std::optional<TextEngineDictionary> parseTextEngineDictionary(StreamReader& reader);
[[nodiscard]] std::optional<TextEngineDataNode> parseTextEngineValue(StreamReader& reader);
// A whole document's bytes.
[[nodiscard]] std::optional<TextEngineData> parseTextEngineData(const uint8_t* bytes, int64_t count);

// Writing appends to the stream and cannot fail.
void writeTextEngineDictionary(const TextEngineDictionary& dictionary, BigEndianDataStream& stream, int depth,
                               bool delimited, bool compact);
void writeTextEngineNode(const TextEngineDataNode& node, BigEndianDataStream& stream, int depth, bool compact);
void writeTextEngineArray(const std::vector<TextEngineDataNode>& array, BigEndianDataStream& stream, int depth,
                          bool compact);
void writeTextEngineNumber(double value, TextEngineNumberNodeEncodingHint hint, BigEndianDataStream& stream);
void writeTextEngineString(std::string_view text, const std::optional<std::vector<uint8_t>>& bytes,
                           BigEndianDataStream& stream, bool compact);

// Whether key a is written before key b: "98", then "99", then the rest by code point with runs of
// digits by their value; keys equal by that order follow their bytes.
[[nodiscard]] bool textEngineKeyPrecedes(std::string_view a, std::string_view b);
[[nodiscard]] std::vector<std::string> sortedTextEngineKeys(const TextEngineDictionary& dictionary);

}  // namespace psd
}  // namespace pemlark
