#pragma once
// Deleting control points of a path, as the path tools do: the points go with their corner radii,
// and a subpath left with fewer than two points goes with it.
#include "engine/model/values/Path.hpp"

#include <span>

namespace pemlark {

// Indices that name no point are passed over.
[[nodiscard]] Path pathWithoutControlPoints(const Path& path, std::span<const Path::ControlPointIndex> points);

}  // namespace pemlark
