/*
 * Answers character questions about UTF-8 text by decoding it to UTF-16, passing that to
 * graphemeBoundaries, and keeping each boundary as both a byte and a UTF-16 offset. The queries
 * then binary-search those sorted tables or index them by character number. Nothing is cached
 * between calls: each query that needs boundaries segments the whole text again, so stepping
 * through a long text with nextIndex repeats that work at every step. utf16Length needs only the
 * decoder.
 */
#include "engine/foundation/StringIndexing.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Graphemes.hpp"

#include <algorithm>
#include <vector>

namespace pemlark {
namespace {

struct Scalar {
    char32_t value;
    size_t byteLength;
};

// One code point at text[pos]; an invalid or cut-off sequence is one byte standing for U+FFFD.
Scalar decode(std::string_view text, size_t pos) {
    // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and pass
    // the ASCII test below.
    const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(pos);
    if (lead < 0x80) return {lead, 1};
    size_t length;
    char32_t value, minimum;
    // minimum is the smallest code point that needs this length, used below to reject overlong
    // forms. C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; minimum = 0x10000; }
    else return {0xFFFD, 1};
    if (pos + length > text.size()) return {0xFFFD, 1};
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = at(pos + i);
        // Only the lead byte is consumed, so decoding resumes at the byte that broke the sequence:
        // E2 41 reads as U+FFFD, then "A".
        if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
        value = (value << 6) | (c & 0x3F);
    }
    // Overlong forms (C0 80 would give 0), values past the Unicode range and lone surrogates are
    // refused even though their bit patterns fit.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0xFFFD, 1};
    return {value, length};
}

// Character boundaries of a text as byte offsets and as UTF-16 offsets, and the first code point
// of each character.
struct Characters {
    // For "e", U+0301, "a" (bytes 65 CC 81 61), bytes is {0, 3, 4}, utf16 is {0, 2, 3} and first
    // is {"e", "a"}. Both offset tables hold one entry more than first, for the end.
    std::vector<size_t> bytes;   // 0 ... text.size()
    std::vector<size_t> utf16;   // same boundaries in UTF-16 units
    std::vector<char32_t> first;  // one per character
    [[nodiscard]] size_t count() const { return first.size(); }
};

Characters segment(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    std::vector<size_t> unitToByte;  // byte offset of each unit's code point; SIZE_MAX inside a pair
    std::vector<char32_t> scalarAtUnit;
    unitToByte.reserve(text.size() + 1);
    for (size_t pos = 0; pos < text.size();) {
        const Scalar s = decode(text, pos);
        if (s.value >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            const char32_t v = s.value - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
            unitToByte.push_back(pos);
            unitToByte.push_back(SIZE_MAX);
            // Entered once per unit so this table stays aligned with units.
            scalarAtUnit.push_back(s.value);
            scalarAtUnit.push_back(s.value);
        } else {
            units.push_back(static_cast<char16_t>(s.value));
            unitToByte.push_back(pos);
            scalarAtUnit.push_back(s.value);
        }
        pos += s.byteLength;
    }
    // Lets the boundary at the end of units map to the end of the text.
    unitToByte.push_back(text.size());

    Characters out;
    for (size_t b : graphemeBoundaries(units)) {
        if (b > units.size() || unitToByte[b] == SIZE_MAX) continue;  // never split a code point
        // Keeps both tables strictly increasing, which the binary searches rely on, and drops
        // repeated boundaries.
        if (!out.utf16.empty() && b <= out.utf16.back()) continue;
        out.utf16.push_back(b);
        out.bytes.push_back(unitToByte[b]);
        if (b < units.size()) out.first.push_back(scalarAtUnit[b]);
    }
    // The end must always be present, because callers read the entry after a character's start.
    // Empty text therefore ends up with the single boundary 0 and no characters.
    if (out.utf16.empty() || out.utf16.back() != units.size()) {
        out.utf16.push_back(units.size());
        out.bytes.push_back(text.size());
    }
    return out;
}

// Index of the boundary at exactly value, or none.
std::optional<size_t> findBoundary(const std::vector<size_t>& boundaries, size_t value) {
    const auto it = std::lower_bound(boundaries.begin(), boundaries.end(), value);
    if (it == boundaries.end() || *it != value) return std::nullopt;
    return static_cast<size_t>(it - boundaries.begin());
}

// Index of the character containing byte position index (index < text size).
size_t characterContaining(const Characters& c, size_t index) {
    // The first boundary beyond index ends the character, so its start is one entry back. With
    // boundaries {0, 3, 4}, index 1 finds 3 and yields character 0. Relies on the first boundary
    // being 0.
    const auto it = std::upper_bound(c.bytes.begin(), c.bytes.end(), index);
    return static_cast<size_t>(it - c.bytes.begin()) - 1;
}

// k must be below c.count(), so that entry k + 1 exists.
std::string characterText(std::string_view text, const Characters& c, size_t k) {
    return std::string(text.substr(c.bytes[k], c.bytes[k + 1] - c.bytes[k]));
}

bool isWhitespaceScalar(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isLineBreakScalar(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

// Only the first code point of each character is tested, so a space carrying a combining accent
// still passes, and CR LF as one character is judged by its CR.
bool isWhitespace(std::string_view text, bool includeNewlines) {
    const Characters c = segment(text);
    return std::all_of(c.first.begin(), c.first.end(),
                       [&](char32_t first) { return includeNewlines ? isWhitespaceScalar(first) : isLineBreakScalar(first); });
}

std::optional<size_t> sameIndexUtf16(std::string_view text, int64_t utf16Offset) {
    if (utf16Offset < 0) return std::nullopt;
    const Characters c = segment(text);
    // The end boundary is found too, so the text's full UTF-16 length maps to text.size().
    const auto k = findBoundary(c.utf16, static_cast<size_t>(utf16Offset));
    if (!k) return std::nullopt;
    return c.bytes[*k];
}

std::optional<size_t> sameIndexUtf8(std::string_view text, int64_t utf8Offset) {
    if (utf8Offset < 0 || static_cast<uint64_t>(utf8Offset) > text.size()) return std::nullopt;
    const Characters c = segment(text);
    if (!findBoundary(c.bytes, static_cast<size_t>(utf8Offset))) return std::nullopt;
    return static_cast<size_t>(utf8Offset);
}

size_t previousIndex(std::string_view text, size_t index) {
    precondition(index > 0 && index <= text.size(), "previousIndex: no character before the position");
    const Characters c = segment(text);
    // Finds the first boundary at or after index and steps back one. With {0, 3, 4}, index 3 gives
    // 0, and so does index 2, inside the first character.
    const auto it = std::lower_bound(c.bytes.begin(), c.bytes.end(), index);
    return *(it - 1);
}

size_t nextIndex(std::string_view text, size_t index) {
    precondition(index < text.size(), "nextIndex: position at or past the end");
    const Characters c = segment(text);
    // Dereferencing is sound because the last boundary is text.size(), which the precondition
    // keeps above index.
    return *std::upper_bound(c.bytes.begin(), c.bytes.end(), index);
}

size_t toIndex(std::string_view text, int64_t n) {
    const Characters c = segment(text);
    // n equal to the count is allowed and selects the end boundary.
    precondition(n >= 0 && static_cast<uint64_t>(n) <= c.count(), "toIndex: offset outside the text");
    return c.bytes[static_cast<size_t>(n)];
}

std::optional<size_t> safeNext(std::string_view text, size_t index) {
    // Tested first, since nextIndex treats the end as a broken precondition.
    if (index >= text.size()) return std::nullopt;
    return nextIndex(text, index);
}

bool increment(std::string_view text, size_t& index) {
    // index is left as it was at the end, so a loop can stop on the false result.
    if (index >= text.size()) return false;
    index = nextIndex(text, index);
    return true;
}

std::optional<std::string> characterAt(std::string_view text, int64_t n) {
    if (n < 0) return std::nullopt;
    const Characters c = segment(text);
    if (static_cast<uint64_t>(n) >= c.count()) return std::nullopt;
    return characterText(text, c, static_cast<size_t>(n));
}

std::optional<std::string> characterAtUtf16(std::string_view text, int64_t utf16Offset) {
    if (utf16Offset < 0) return std::nullopt;
    const Characters c = segment(text);
    const auto k = findBoundary(c.utf16, static_cast<size_t>(utf16Offset));
    // findBoundary also matches the end boundary, where no character starts. characterAtUtf8 rules
    // that case out by its size check instead.
    if (!k || *k >= c.count()) return std::nullopt;
    return characterText(text, c, *k);
}

std::optional<std::string> characterAtUtf8(std::string_view text, int64_t utf8Offset) {
    if (utf8Offset < 0 || static_cast<uint64_t>(utf8Offset) >= text.size()) return std::nullopt;
    const Characters c = segment(text);
    const auto k = findBoundary(c.bytes, static_cast<size_t>(utf8Offset));
    if (!k) return std::nullopt;
    return characterText(text, c, *k);
}

std::optional<std::string> safeCharacter(std::string_view text, size_t index) {
    if (index >= text.size()) return std::nullopt;
    const Characters c = segment(text);
    // Searches for the containing character rather than an exact boundary, so an index in
    // mid-character still finds one.
    return characterText(text, c, characterContaining(c, index));
}

int64_t utf16Length(std::string_view text) {
    int64_t units = 0;
    for (size_t pos = 0; pos < text.size();) {
        const Scalar s = decode(text, pos);
        // Matches the units segment() builds: two for a surrogate pair, one otherwise, including
        // the U+FFFD that replaces an invalid byte.
        units += s.value >= 0x10000 ? 2 : 1;
        pos += s.byteLength;
    }
    return units;
}

}  // namespace pemlark
