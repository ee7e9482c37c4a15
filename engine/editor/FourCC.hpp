#pragma once
// Four-character codes as the tagged blocks of PSD files and brush packs hold them: four bytes in
// a 32-bit integer, the first byte the most significant. Stateless; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

// The code of a string literal of exactly four UTF-8 bytes; none for any other length.
// (A literal picks this overload; a string_view picks the one below.)
template <size_t N>
[[nodiscard]] constexpr std::optional<uint32_t> fourCC(const char (&constant)[N]) {
    if (N != 5 || constant[4] != '\0') return std::nullopt;
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) code = code << 8 | uint8_t(constant[i]);
    return code;
}

// The code of any text: its first four bytes from the most significant down, the missing low
// bytes of a shorter text zero; 0 for text that is not valid UTF-8.
[[nodiscard]] uint32_t fourCC(std::string_view string);

// The four bytes as four characters, most significant first: a byte from 128 to 255 is the
// character of that code point (U+0080 to U+00FF, two bytes of UTF-8), a zero byte a NUL.
[[nodiscard]] std::string fourCCToString(uint32_t code);

}  // namespace pemlark
