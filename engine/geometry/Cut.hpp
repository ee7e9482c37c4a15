#pragma once
// The result of cutting an element of a vector drawing by a shape.
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/VectorFill.hpp"

#include <optional>

namespace pemlark {

struct BezierPath64::CutResult {
    bool modifiedShape = false;  // false: newShape is the element given, unchanged
    std::optional<VectorFill::ShapeOrLine> newShape;  // none when nothing of the element remains
};

}  // namespace pemlark
