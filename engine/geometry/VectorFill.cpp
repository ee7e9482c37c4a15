/*
 * Unites the subpaths' boxes into the stroke's aabb without adding width; with no subpaths, aabb
 * keeps its default.
 */
#include "engine/geometry/VectorFill.hpp"

namespace pemlark::VectorFill {

StrokeShape::StrokeShape(std::vector<Subpath> subpaths_, double width_) : subpaths(std::move(subpaths_)), width(width_) {
    if (subpaths.empty()) return;
    aabb = subpaths.front().aabb;
    for (size_t i = 1; i < subpaths.size(); ++i) aabb = aabb.unionWith(subpaths[i].aabb);
}

}  // namespace pemlark::VectorFill
