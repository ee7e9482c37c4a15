#include "engine/io/import/ABRHardness.hpp"

#include "engine/toolkit/inputs/ValueFormat.hpp"

#include <charconv>
#include <cmath>

namespace pemlark::abr {

namespace {

// The shortest decimal text that reads back as the same float, a whole number with ".0".
std::string shortestText(float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace

HardnessTip hardnessTip(float hardness) {
    const float e = std::pow(10.0f, 1.0f - hardness);
    const float a = (e - 1.0f) / 9.0f;
    const float q = std::pow(a, 0.7f);
    const float s = 0.4f * q + (1.0f - q);
    AbsoluteFloatFormatOptions options;
    options.decimals = 2;
    return HardnessTip{"pemlark.brush_texture.shape.hardness_" + shortestText(hardness),
                       "Hardness " + AbsoluteFloatFormat(options).format(hardness), s,
                       a * s * float(HARDNESS_TEXTURE_SIDE) * 0.5f};
}

}  // namespace pemlark::abr
