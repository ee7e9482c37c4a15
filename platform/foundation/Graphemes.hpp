#pragma once
// Extended grapheme cluster boundaries (what a reader sees as one character). Any thread.
#include <cstddef>
#include <string_view>
#include <vector>

namespace pemlark {

// Offsets in UTF-16 code units of every character boundary of text, from 0 to text.size()
// inclusive (just {0} for the empty text). Unpaired surrogates count as characters of their own.
[[nodiscard]] std::vector<size_t> graphemeBoundaries(std::u16string_view text);

}  // namespace pemlark
