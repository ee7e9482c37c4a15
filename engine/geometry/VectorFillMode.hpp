#pragma once
// What the fill tool does on vector content. Stored as the bare raw value.
#include <cstdint>

namespace pemlark {

enum class VectorFillMode : int64_t { recolorConnectedShapes = 0, recolorOnlyTappedShape = 1, addFillShapes = 2 };

}  // namespace pemlark
