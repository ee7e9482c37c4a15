#pragma once
// Canonical (NFC) composition of UTF-8 text, so texts that differ only in how accents are encoded
// compare and sort alike. Any thread.
#include <string>
#include <string_view>

namespace pemlark::text {

// The text in normalisation form C; an invalid UTF-8 sequence becomes U+FFFD.
[[nodiscard]] std::string canonicallyComposed(std::string_view utf8);

}  // namespace pemlark::text
