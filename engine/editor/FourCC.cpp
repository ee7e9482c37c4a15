/*
 * Packs text into a 32-bit code and unpacks it again, a byte at a time from the top down.
 */
#include "engine/editor/FourCC.hpp"

#include "platform/foundation/FileSystem.hpp"

#include <span>

namespace pemlark {

uint32_t fourCC(std::string_view string) {
    if (!fs::isValidUtf8(std::as_bytes(std::span(string.data(), string.size())))) return 0;
    uint32_t code = 0;
    // "AB" gives 0x41420000; bytes past the fourth are ignored.
    for (size_t i = 0; i < 4 && i < string.size(); ++i) code |= uint32_t(uint8_t(string[i])) << (24 - 8 * i);
    return code;
}

std::string fourCCToString(uint32_t code) {
    std::string out;
    out.reserve(8);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = uint8_t(code >> shift);
        if (byte < 0x80) {
            out.push_back(char(byte));
        } else {
            // Two-byte UTF-8: 0xE9 becomes 0xC3 0xA9, so four bytes yield at most eight.
            out.push_back(char(0xC0 | byte >> 6));
            out.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

}  // namespace pemlark
