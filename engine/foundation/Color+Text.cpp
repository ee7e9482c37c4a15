#include "engine/foundation/Color.hpp"

#include <cstdio>

namespace pemlark {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A base-16 integer with an optional leading '+' or '-' and at least one digit.
std::optional<int> parseHexGroup(std::string_view group) {
    bool negative = false;
    if (!group.empty() && (group.front() == '+' || group.front() == '-')) {
        negative = group.front() == '-';
        group.remove_prefix(1);
    }
    if (group.empty()) return std::nullopt;
    int value = 0;
    for (char c : group) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<RGBColor> RGBColor::fromHex(std::string_view text) {
    // Spaces are dropped; any other whitespace stays and fails as a non-digit.
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    std::string_view rest = digits;
    if (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    // Only ASCII can be a digit or a sign; longer texts are no colour in any reading.
    for (char c : rest)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (rest.size() != 3 && rest.size() != 6) return std::nullopt;

    const size_t width = rest.size() / 3;
    int channels[3];
    for (size_t i = 0; i < 3; ++i) {
        std::string group(rest.substr(i * width, width));
        if (width == 1) group += group;  // "F" reads as "FF"
        const auto value = parseHexGroup(group);
        if (!value) return std::nullopt;
        channels[i] = *value;
    }
    return RGBColor(static_cast<float>(channels[0]) / 255.0f, static_cast<float>(channels[1]) / 255.0f,
                    static_cast<float>(channels[2]) / 255.0f);
}

std::string RGBColor::hexString() const {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rI(), gI(), bI());
    return text;
}

}  // namespace pemlark
