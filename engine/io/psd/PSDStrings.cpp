/*
 * Reads and writes the string forms at a StreamReader's position or on a BigEndianDataStream, with
 * UTF-8 std::string on the program's side. The readers peek at the length, check that the whole
 * string lies in the source and only then move, so a string that is cut short leaves the position
 * where it was. Both UTF-16 directions meet in code points: reading appends them with appendUtf8,
 * writing takes them from forEachCodePoint. Key strings tolerate ill-formed bytes, while
 * ill-formed UTF-16 refuses the whole string.
 */
#include "engine/io/psd/PSDStrings.hpp"

#include "engine/storage/StreamReader.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <span>
#include <vector>

namespace pemlark::psd {
namespace {

// UTF-8 with each ill-formed sequence replaced by U+FFFD.
std::string lenientUtf8(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t b = bytes[i];
        int length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        // Bytes 80 to C1 and F5 to FF match no case and keep length 0, which marks them
        // ill-formed.
        if (b >= 0xC2 && b <= 0xDF) length = 2, c = b & 0x1F, minimum = 0x80;
        else if (b >= 0xE0 && b <= 0xEF) length = 3, c = b & 0x0F, minimum = 0x800;
        else if (b >= 0xF0 && b <= 0xF4) length = 4, c = b & 0x07, minimum = 0x10000;
        bool good = length > 0 && i + size_t(length) <= bytes.size();
        for (int k = 1; good && k < length; ++k) {
            const uint8_t next = bytes[i + size_t(k)];
            good = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        // The minimum refuses overlong forms: E0 80 80 decodes to 0, which is below 0x800.
        good = good && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (good) {
            out.append(reinterpret_cast<const char*>(&bytes[i]), size_t(length));
            i += size_t(length);
        } else {
            appendUtf8(out, 0xFFFD);
            // Only one byte is passed over, so a good character right after a bad lead byte
            // survives: C3 28 gives U+FFFD and then '('.
            ++i;
        }
    }
    return out;
}

// Each code point of UTF-8 text (the text is well-formed: it is ours).
template <class Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = uint8_t(text[i]);
        int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the text is clamped, so the loop reads no byte past it.
        if (i + size_t(length) > text.size()) length = int(text.size() - i);
        for (int k = 1; k < length; ++k) c = c << 6 | (uint8_t(text[i + size_t(k)]) & 0x3F);
        visit(c);
        i += size_t(length);
    }
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

int64_t remainingBytes(StreamReader& reader) { return reader.getByteCount() - reader.nextByte; }

bool hasBytes(StreamReader& reader, int64_t count) {
    // The count is compared with what remains rather than added to the position, since that sum
    // could overflow for a huge count.
    return count >= 0 && reader.nextByte >= 0 && remainingBytes(reader) >= count;
}

std::optional<std::string> readPascalString(StreamReader& reader) {
    if (!hasBytes(reader, 1)) return std::nullopt;
    const int64_t length = reader.peekByte();
    if (!hasBytes(reader, 1 + length)) return std::nullopt;
    reader.skip(1);
    return reader.readString(length);
}

std::optional<std::string> readUnicodeString(StreamReader& reader) {
    if (!hasBytes(reader, 4)) return std::nullopt;
    const int64_t count = reader.peekUI32();
    if (!hasBytes(reader, 4 + 2 * count)) return std::nullopt;
    reader.skip(4);
    std::vector<uint8_t> bytes = reader.read(2 * count);
    if (bytes.size() > 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0) bytes.resize(bytes.size() - 2);
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t unit = char32_t(bytes[i]) << 8 | bytes[i + 1];
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t low = char32_t(bytes[i + 2]) << 8 | bytes[i + 3];
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 below
            // passes the low unit, and the loop's own step the high one.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
            continue;
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::optional<std::string> readKeyString(StreamReader& reader) {
    if (!hasBytes(reader, 4)) return std::nullopt;
    int64_t length = reader.peekUI32();
    if (length == 0) length = 4;
    if (!hasBytes(reader, 4 + length)) return std::nullopt;
    reader.skip(4);
    return lenientUtf8(reader.read(length));
}

// The count comes before the units and includes the terminator, so the units are gathered first. A
// code point from 0x10000 up counts as two: U+1F600 becomes D83D DE00.
void writeUnicodeString(BigEndianDataStream& stream, std::string_view text, bool nullTerminated) {
    std::vector<uint16_t> units;
    forEachCodePoint(text, [&](char32_t c) {
        if (c >= 0x10000) {
            units.push_back(uint16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(uint16_t(c));
        }
    });
    if (nullTerminated) units.push_back(0);
    stream.write(uint32_t(units.size()));
    for (const uint16_t unit : units) stream.write(unit);
}

void writeKeyString(BigEndianDataStream& stream, std::string_view text) {
    if (text.empty()) {
        // After a length of 0 readKeyString takes four bytes, so four must follow even for the
        // empty text.
        stream.write(uint32_t(0));
        stream.write(uint32_t(0));
        return;
    }
    stream.write(uint32_t(text.size() == 4 ? 0 : text.size()));
    stream.write(std::as_bytes(std::span(text.data(), text.size())));
}

std::string fourCCText(uint32_t code) {
    // The highest byte comes first: 0x3842494D gives "8BIM".
    return {char(code >> 24), char(code >> 16 & 0xFF), char(code >> 8 & 0xFF), char(code & 0xFF)};
}

}  // namespace pemlark::psd
