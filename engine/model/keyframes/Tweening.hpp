#pragma once
// The mixes of keyframe values that have no type of their own to hold them.
#include <cstdint>

namespace pemlark {

// Float(a)·(1 − t) + Float(b)·t truncated toward zero; beyond the Int range it saturates and
// a NaN mix keeps a.
[[nodiscard]] int64_t tweenInt(int64_t a, int64_t b, float t);

}  // namespace pemlark
