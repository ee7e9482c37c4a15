/*
 * Finds the boundaries of user-perceived characters with ICU, converts text between UTF-8 and
 * UTF-16, and upper-cases it. The two upper-casing functions take a strict path: to UTF-16,
 * through ICU's case mapping and back, returning the input as it came when a step fails. The
 * public converters walk the text themselves and replace malformed parts, so they have no failure
 * result. The state kept between calls is one break iterator per thread, which graphemeBoundaries
 * points at its text and lets go of again before returning.
 */
#include "platform/foundation/Graphemes.hpp"

#include <unicode/ubrk.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace pemlark {
namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// One character break iterator per thread; opening one loads the break rules.
UBreakIterator* threadBreakIterator() {
    // Owned by the thread and closed when the thread ends, so no lock is needed. The pointer
    // handed out must stay on this thread.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator;
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        // After a failed open the slot stays empty: the caller gets null, and the next call tries
        // to open again.
        if (U_FAILURE(status)) iterator.reset();
    }
    return iterator.get();
}

// Strict counterpart of utf16FromUtf8: malformed UTF-8 gives nullopt, which lets the upper-casing
// functions hand back the original bytes instead of text with replacement characters.
std::optional<std::u16string> utf16(std::string_view text) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Measuring pass: without a buffer ICU only reports the length needed, so the overflow status
    // is the expected result here. The three bytes of "aé" measure as two units.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<size_t>(length), u'\0');
    // ICU functions do nothing when status already holds a failure, so the overflow of the
    // measuring pass must be cleared first.
    status = U_ZERO_ERROR;
    // The buffer has no room for a terminating zero. ICU reports that as a warning, which
    // U_FAILURE does not count.
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

std::optional<std::string> utf8(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

std::optional<std::u16string> upperCased(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // Measured rather than assumed, because upper-casing can change the length: the single unit
    // "ß" needs two for "SS".
    const int32_t length = u_strToUpper(nullptr, 0, text.data(), static_cast<int32_t>(text.size()), "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strToUpper(out.data(), length, text.data(), static_cast<int32_t>(text.size()), "", &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace

std::string upperCasingFirstCharacter(std::string_view text) {
    const std::optional<std::u16string> wide = utf16(text);
    if (!wide || wide->empty()) return std::string(text);
    // Index 1 exists because the text is not empty, so at least one boundary follows the leading
    // 0. For "e", a combining accent and "a" the boundaries are {0, 2, 3}, and the letter is
    // upper-cased together with its accent.
    const size_t first = graphemeBoundaries(*wide)[1];
    const std::optional<std::u16string> upper = upperCased(std::u16string_view(*wide).substr(0, first));
    if (!upper) return std::string(text);
    const std::optional<std::string> out = utf8(*upper + wide->substr(first));
    return out ? *out : std::string(text);
}

std::string upperCasingText(std::string_view text) {
    const std::optional<std::u16string> wide = utf16(text);
    if (!wide) return std::string(text);
    const std::optional<std::u16string> upper = upperCased(*wide);
    if (!upper) return std::string(text);
    const std::optional<std::string> out = utf8(*upper);
    return out ? *out : std::string(text);
}

std::vector<size_t> graphemeBoundaries(std::u16string_view text) {
    std::vector<size_t> boundaries{0};
    if (text.empty()) return boundaries;
    // The break iterator takes 32-bit lengths; longer texts fall back to code points.
    UBreakIterator* it = text.size() <= static_cast<size_t>(INT32_MAX) ? threadBreakIterator() : nullptr;
    UErrorCode status = U_ZERO_ERROR;
    if (it) ubrk_setText(it, text.data(), static_cast<int32_t>(text.size()), &status);
    if (!it || U_FAILURE(status)) {
        // Without break rules every code point is a character of its own.
        for (size_t i = 0; i < text.size();) {
            // The mask keeps the top six bits, which tell a lead surrogate (D800 to DBFF) from a
            // trail (DC00 to DFFF). The units 0061 D83D DE00 give the boundaries {0, 1, 3}; a
            // surrogate without its partner advances by one.
            const bool pair = i + 1 < text.size() && (text[i] & 0xFC00) == 0xD800 && (text[i + 1] & 0xFC00) == 0xDC00;
            i += pair ? 2 : 1;
            boundaries.push_back(i);
        }
        return boundaries;
    }
    // Position 0 is already in the list, so the loop adds what follows it, ending with
    // text.size().
    ubrk_first(it);
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) boundaries.push_back(static_cast<size_t>(b));
    // Leave no pointer to this text behind.
    status = U_ZERO_ERROR;
    ubrk_setText(it, u"", 0, &status);
    return boundaries;
}

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: a byte yields at most one unit, as four bytes make a surrogate pair
    // and a malformed byte one U+FFFD.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT reads at most four bytes; the index stays within an int32 window.
        int32_t at = 0;
        const int32_t window = static_cast<int32_t>(std::min<int64_t>(4, length - i));
        U8_NEXT(s + i, at, window, c);
        i += at;
        // U8_NEXT gives a negative value for an ill-formed sequence but still moves at least one
        // byte on, so the loop ends.
        if (c < 0) c = 0xFFFD;
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // Above U+FFFF a character takes two units: U+1F600 becomes D83D DE00.
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    // Only a starting size: a unit from U+0800 up takes three bytes, so the string may still grow.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, text[i + 1]);
            // Steps over the trail unit, which is already part of c; the loop's own increment
            // passes the lead.
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC. Surrogates cannot get
            // here, being combined or replaced above.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace pemlark
