#include "platform/gpu/Half.hpp"

#include <bit>

namespace pemlark::gpu {

uint16_t halfFromFloat(float value) {
    const uint32_t x = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const uint32_t absx = x & 0x7FFFFFFFu;
    if (absx >= 0x7F800000u) {  // infinity or NaN; NaNs stay quiet NaNs
        if (absx == 0x7F800000u)
            return uint16_t(sign | 0x7C00u);
        return uint16_t(sign | 0x7E00u | ((absx >> 13) & 0x3FFu));
    }
    if (absx >= 0x47800000u)  // 65536 and above: beyond rounding range
        return uint16_t(sign | 0x7C00u);
    if (absx < 0x38800000u) {  // below the smallest normal half: subnormal or zero
        if (absx < 0x33000000u)
            return uint16_t(sign);
        const uint32_t exponent = absx >> 23;
        const uint32_t mantissa = (absx & 0x7FFFFFu) | 0x800000u;
        const uint32_t shift = 126u - exponent;  // 14 to 24
        uint32_t r = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1u);
        const uint32_t halfway = 1u << (shift - 1u);
        if (rest > halfway || (rest == halfway && (r & 1u)))
            ++r;
        return uint16_t(sign | r);
    }
    uint32_t r = absx - 0x38000000u;  // rebias the exponent from 127 to 15
    const uint32_t rest = r & 0x1FFFu;
    r >>= 13;
    if (rest > 0x1000u || (rest == 0x1000u && (r & 1u)))
        ++r;  // a carry into the exponent is the correct rounding, up to infinity
    return uint16_t(sign | r);
}

float floatFromHalf(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) {
        const float magnitude = float(mantissa) * 0x1p-24f;  // exact: at most 10 significant bits
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

}  // namespace pemlark::gpu
