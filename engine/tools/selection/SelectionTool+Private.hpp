#pragma once
// What the selection tool's files share.
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/foundation/Simd.hpp"

#include <cmath>
#include <optional>

namespace pemlark::selection_tool {

// Some area is being drawn: a freehand outline, a rectangle or an ellipse.
inline bool hasOpenArea(const std::optional<Selection>& s) {
    return s && (s->unfinishedFreehandArea || s->unfinishedRectArea || s->unfinishedEllipseArea);
}

inline float distance(Float2 a, Float2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace pemlark::selection_tool
