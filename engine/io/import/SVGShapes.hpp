#pragma once
// One parsed SVG shape turned into path-layer values: its paints as fills, its point lists as a
// path, and its visibility, opacity, name and stroke style copied onto a path layer. Pure; any
// thread.
#include "engine/geometry/Fill.hpp"
#include "engine/model/values/Path.hpp"

#include <optional>
#include <string>

struct NSVGpaint;
struct NSVGshape;

namespace pemlark {

class PathLayer;

namespace svgshapes {

// None for no paint, an unknown type or a gradient type without its gradient; a colour with its
// components from the packed bytes (red lowest, alpha highest) over 255; a gradient (2 linear, 3
// radial) whose start and end are (0, 0) and (0, 1) of its unit space carried back into the
// drawing (the stored transform used as it is when it cannot be inverted), one colour per stop.
[[nodiscard]] std::optional<Fill> fill(const NSVGpaint& paint);
// One subpath per point list of the shape, in order: cubic segments become control points with
// handles relative to them, a closed list that returns to its start drops its copy of the start,
// segments shorter than 0.001 go; empty lists, and lists that are not 1 + 3n points long (with
// the console line "SVG: Invalid path!"), are left out.
[[nodiscard]] Path path(const NSVGshape& shape);
// visible from the shape's visible flag, opacity clamped into 0...1 (NaN as 0), and the name
// when it is not empty.
void applySVGShapeBasics(PathLayer& layer, const NSVGshape& shape, const std::string& name);
// The stroke colour (clear when the width is not above 0 or there is no paint), the width as it
// is, joins miter, round, bevel (unknown: miter) and caps butt, round, square (unknown: butt).
void applySVGStroke(PathLayer& layer, const NSVGshape& shape, const std::optional<Fill>& stroke);
// Whether a fill shows anything: a colour with alpha above 0, or a gradient with such a colour.
[[nodiscard]] bool isVisible(const std::optional<Fill>& fill);
// The region the path covers under the non-zero rule as outlines that do not overlap (open
// subpaths closed by a straight line); the path itself when it has nothing to fill.
[[nodiscard]] Path overlapFreeOutline(const Path& path);

}  // namespace svgshapes
}  // namespace pemlark
