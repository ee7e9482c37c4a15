#pragma once
// A vector path with an optional fill and an optional stroke: what vector and text content
// hands to the renderers.
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/geometry/VectorPath.hpp"

#include <optional>

namespace pemlark {

struct VectorShape {
    VectorPath path;
    std::optional<Fill> fill;
    std::optional<PathStroke> stroke;
    bool operator==(const VectorShape&) const = default;
};

}  // namespace pemlark
