#pragma once
// How one vector shape meets what the shapes before it drew: over it, keeping it only where the
// shape is opaque (subtract), or cutting the shape out of it (erase).
#include <cstdint>

namespace pemlark {

enum class VectorShapeBlendMode : uint8_t { normal = 0, subtract = 1, erase = 2 };

}  // namespace pemlark
