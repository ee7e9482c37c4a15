#pragma once
// Float constants the tests of several areas use; one definition, so test files can share a
// translation unit.
#include <limits>
#include <numbers>

namespace pemlark::test {

inline constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float INF = std::numeric_limits<float>::infinity();
inline constexpr float PI = std::numbers::pi_v<float>;

}  // namespace pemlark::test
