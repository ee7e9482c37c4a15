#pragma once
// What the path gizmo's files share.
#include "engine/foundation/Simd.hpp"
#include "platform/ui/core/View.hpp"

namespace pemlark::path_gizmo {

inline bool isZero(Float2 v) { return v.x == 0 && v.y == 0; }

// The centre of a view's frame.
inline Float2 centreOf(const ui::View& v) {
    const graphics::Rect f = v.frame();
    return {float(f.origin.x + f.size.width / 2), float(f.origin.y + f.size.height / 2)};
}

}  // namespace pemlark::path_gizmo
