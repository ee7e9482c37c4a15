#pragma once
// Index operations on UTF-8 texts by character, where a character is an extended grapheme
// cluster ("e" plus a combining accent, a flag, a family emoji). A position is a byte offset
// into the text at the start of a character, or the text's size for the end. Bytes that are not
// valid UTF-8 count as characters of one byte and one UTF-16 unit each. Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

// True for the empty text. With includeNewlines every character must be whitespace; without it
// every character must be a line break (U+000A...U+000D, U+0085, U+2028, U+2029), so a space or a
// tab makes it false.
[[nodiscard]] bool isWhitespace(std::string_view text, bool includeNewlines);

// The position at that UTF-16 or UTF-8 offset: none when the offset is negative, past the end or
// inside a character; the count gives the end position.
[[nodiscard]] std::optional<size_t> sameIndexUtf16(std::string_view text, int64_t utf16Offset);
[[nodiscard]] std::optional<size_t> sameIndexUtf8(std::string_view text, int64_t utf8Offset);

// The length of the text in UTF-16 code units.
[[nodiscard]] int64_t utf16Length(std::string_view text);

// The neighbouring positions; the caller passes a position that has one.
[[nodiscard]] size_t previousIndex(std::string_view text, size_t index);
[[nodiscard]] size_t nextIndex(std::string_view text, size_t index);
// The position n characters after the start; 0 <= n <= character count is the caller's limit.
[[nodiscard]] size_t toIndex(std::string_view text, int64_t n);
// The position after index, or none at the end.
[[nodiscard]] std::optional<size_t> safeNext(std::string_view text, size_t index);
// Moves index one character on and answers true, or answers false at the end.
bool increment(std::string_view text, size_t& index);

// The n-th character; none when n is negative or not below the character count.
[[nodiscard]] std::optional<std::string> characterAt(std::string_view text, int64_t n);
// The character starting at that UTF-16 or UTF-8 offset; none when the offset is negative, at or
// past the end, or inside a character.
[[nodiscard]] std::optional<std::string> characterAtUtf16(std::string_view text, int64_t utf16Offset);
[[nodiscard]] std::optional<std::string> characterAtUtf8(std::string_view text, int64_t utf8Offset);
// The character at a position before the end, else none (a position inside a character reads
// the character it is in).
[[nodiscard]] std::optional<std::string> safeCharacter(std::string_view text, size_t index);

}  // namespace pemlark
