#pragma once
// IEEE binary16 conversions: float to half rounds to nearest even (subnormals, infinities and
// NaNs kept); half to float is exact.
#include <cstdint>

namespace pemlark::gpu {

[[nodiscard]] uint16_t halfFromFloat(float value);
[[nodiscard]] float floatFromHalf(uint16_t half);

}  // namespace pemlark::gpu
