#pragma once
// The three string forms of layered image documents: Pascal strings (a length byte), Unicode
// strings (a count of UTF-16 units, big-endian) and key strings (a length, 0 standing for 4).
// Readers return nothing when the stream holds fewer bytes than the form needs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {
class StreamReader;
class BigEndianDataStream;

namespace psd {

// The code point's UTF-8 bytes after out.
void appendUtf8(std::string& out, char32_t c);

// The bytes from the reader's position to the end of its source (negative when past it).
[[nodiscard]] int64_t remainingBytes(StreamReader& reader);
// Whether count bytes lie between the position and the end of the source.
[[nodiscard]] bool hasBytes(StreamReader& reader, int64_t count);
// Whether a section of length bytes from the position ends within the source.
[[nodiscard]] inline bool lengthWithin(StreamReader& reader, int64_t length) { return hasBytes(reader, length); }

// A length byte and that many bytes of UTF-8; bytes that are not UTF-8 give the empty string.
[[nodiscard]] std::optional<std::string> readPascalString(StreamReader& reader);
// A UTF-16 count and its units; a trailing zero unit after more than one unit is dropped;
// units that are not well-formed UTF-16 give nothing.
[[nodiscard]] std::optional<std::string> readUnicodeString(StreamReader& reader);
// A length (0 meaning 4) and that many bytes of UTF-8, ill-formed sequences replaced by U+FFFD.
[[nodiscard]] std::optional<std::string> readKeyString(StreamReader& reader);

void writeUnicodeString(BigEndianDataStream& stream, std::string_view text, bool nullTerminated);
// A four-byte text, and the empty text as four zero bytes, are written with the length 0.
void writeKeyString(BigEndianDataStream& stream, std::string_view text);

// A four-character code as its big-endian number, and back.
[[nodiscard]] constexpr uint32_t fourCC(std::string_view code) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | (i < code.size() ? uint8_t(code[i]) : uint8_t(' '));
    return value;
}
[[nodiscard]] std::string fourCCText(uint32_t code);

}  // namespace psd
}  // namespace pemlark
