#pragma once
// Extended grapheme cluster boundaries (what a reader sees as one character). Any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

// Offsets in UTF-16 code units of every character boundary of text, from 0 to text.size()
// inclusive (just {0} for the empty text). Unpaired surrogates count as characters of their own.
[[nodiscard]] std::vector<size_t> graphemeBoundaries(std::u16string_view text);

// UTF-8 to UTF-16 and back; invalid sequences and unpaired surrogates become U+FFFD.
[[nodiscard]] std::u16string utf16FromUtf8(std::string_view text);
[[nodiscard]] std::string utf8FromUtf16(std::u16string_view text);

// The UTF-8 text with its first character upper-cased by the full case mapping of the root locale
// ("ß" becomes "SS"); the rest unchanged. Text that is not valid UTF-8 comes back unchanged.
[[nodiscard]] std::string upperCasingFirstCharacter(std::string_view text);
// The whole UTF-8 text upper-cased the same way; text that is not valid UTF-8 comes back unchanged.
[[nodiscard]] std::string upperCasingText(std::string_view text);

}  // namespace pemlark
