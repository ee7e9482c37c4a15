// The conversions of one parsed SVG shape. Points arrive as cubic segments in drawing space with
// every SVG transform applied.
#include "engine/io/import/SVGShapes.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/geometry/Bezier64.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/ClosedBezierPath.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/support/SvgParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pemlark::svgshapes {
namespace {

// Red sits in the lowest byte and alpha in the highest: 0x80FF0000 gives red 0, green 0, blue 1
// and alpha 128/255, about 0.5.
RGBAColor unpack(uint32_t packed) {
    return RGBAColor(float(packed & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
                     float((packed >> 16) & 0xFF) / 255.0f, float((packed >> 24) & 0xFF) / 255.0f);
}

float length(Float2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The estimate of the curve from point i to the next: the chord and the control polygon mixed.
float segmentLength(const PathControlPoint& from, const PathControlPoint& to) {
    // Controls are stored as offsets from their point, so they are added to it to get positions.
    const Float2 q0 = from.position, q1 = from.position + from.outControl, q3 = to.position,
                 q2 = to.position + to.inControl;
    // The control polygon is never shorter than the chord. A straight segment of length 3 with
    // controls at its thirds gives 2 + 1 = 3; a loop back to its start still counts through its
    // controls.
    return 2.0f / 3.0f * length(q3 - q0) + 1.0f / 3.0f * (length(q1 - q0) + length(q2 - q1) + length(q3 - q2));
}

// Drops the first point of every segment whose estimate is under 0.001. An open path keeps at
// least its last point, while a closed one that collapses to a single point without controls ends
// up empty, which the caller must handle.
void removeDegenerateSegments(std::vector<PathControlPoint>& points, bool closed) {
    if (points.size() < 2) return;
    size_t i = 0;
    while (i < points.size()) {
        const bool last = i + 1 == points.size();
        if (last && !closed) break;
        // In a closed path the last point's segment runs back to point 0.
        const PathControlPoint& next = points[last ? 0 : i + 1];
        if (segmentLength(points[i], next) < 0.001f) {
            const Float2 in = points[i].inControl;
            points.erase(points.begin() + std::ptrdiff_t(i));
            if (points.empty()) break;
            // The segment before the erased point now ends at the next one, so that point takes
            // over the incoming control. When the last of 4 points goes, i is 3 and 3 % 3 wraps to
            // point 0.
            points[i % points.size()].inControl = in;
            // i stays put, as it now holds the following point, which has not been tested yet.
            continue;
        }
        ++i;
    }
}

}  // namespace

std::optional<Fill> fill(const NSVGpaint& paint) {
    if (paint.type == NSVG_PAINT_COLOR) return Fill::color(unpack(paint.color));
    if (paint.type != NSVG_PAINT_LINEAR_GRADIENT && paint.type != NSVG_PAINT_RADIAL_GRADIENT) return std::nullopt;
    const NSVGgradientPaint* g = paint.gradient;
    if (!g) return std::nullopt;
    const float a = g->xform[0], b = g->xform[1], c = g->xform[2], d = g->xform[3], e = g->xform[4], f = g->xform[5];
    float inverse[6] = {a, b, c, d, e, f};
    // NanoSVG stores the matrix from drawing space to gradient space, so the inverse is needed to
    // place the gradient in the drawing. A zero determinant skips the division and leaves the
    // values as copied.
    if (const float det = a * d - c * b; det != 0) {
        inverse[0] = d / det;
        inverse[1] = -b / det;
        inverse[2] = -c / det;
        inverse[3] = a / det;
        inverse[4] = (c * f - d * e) / det;
        inverse[5] = (b * e - a * f) / det;
    }
    GradientFill out;
    out.type = paint.type == NSVG_PAINT_LINEAR_GRADIENT ? GradientType::linear : GradientType::radial;
    // The gradient runs from (0,0) to (0,1) in its own space. With d = 0.01, f = -0.1, a = 1 and
    // the rest 0, the start lands at (0,10) and the end at (0,110).
    out.start = Float2{inverse[4], inverse[5]};
    out.end = Float2{inverse[2] + inverse[4], inverse[3] + inverse[5]};
    for (int32_t i = 0; i < g->stopCount; ++i)
        out.gradient.colors.push_back(GradientColor{unpack(g->stops[i].color), g->stops[i].offset});
    return Fill::gradient(std::move(out));
}

Path path(const NSVGshape& shape) {
    Path out;
    for (const NSVGpath* p = shape.paths; p; p = p->next) {
        if (p->npts <= 0 || !p->pts) continue;
        const auto point = [p](int32_t i) { return Float2{p->pts[2 * i], p->pts[2 * i + 1]}; };
        Path::Subpath subpath;
        subpath.closed = p->closed != 0;
        // A lone point is kept as it is and bypasses the degenerate check, which would erase it
        // from a closed subpath.
        if (p->npts == 1) {
            subpath.controlPoints.push_back(PathControlPoint{point(0), {}, {}});
            out.subpaths.push_back(std::move(subpath));
            continue;
        }
        // One start point plus three per cubic segment: 7 points make two segments, 8 fit none.
        if ((p->npts - 1) % 3 != 0) {
            Logger::shared().warning("SVG: Invalid path!");
            continue;
        }
        const int32_t n = (p->npts - 1) / 3;
        // When a closed path's last point repeats its first, it is left out. With 10 points n is
        // 3, giving 3 control points, or 4 if the path is open or its ends differ.
        const bool returns = subpath.closed && p->npts >= 4 && point(0) == point(p->npts - 1);
        const int32_t count = returns ? n : n + 1;
        for (int32_t k = 0; k < count; ++k) {
            PathControlPoint cp;
            cp.position = point(3 * k);
            if (k < n) cp.outControl = point(3 * k + 1) - cp.position;
            // The first point has an incoming control only when the path returns to it; it is then
            // the control just before the repeated end, point 8 of 10.
            if (k >= 1) cp.inControl = point(3 * k - 1) - cp.position;
            else if (returns) cp.inControl = point(p->npts - 2) - cp.position;
            subpath.controlPoints.push_back(cp);
        }
        removeDegenerateSegments(subpath.controlPoints, subpath.closed);
        if (subpath.controlPoints.empty()) continue;
        out.subpaths.push_back(std::move(subpath));
    }
    return out;
}

void applySVGShapeBasics(PathLayer& layer, const NSVGshape& shape, const std::string& name) {
    layer.visible = (shape.flags & NSVG_FLAGS_VISIBLE) != 0;
    // Clamped to 0 to 1; a NaN fails the comparison and becomes 0.
    layer.opacity = shape.opacity > 0 ? std::min(shape.opacity, 1.0f) : 0.0f;
    if (!name.empty()) layer.name = name;
}

void applySVGStroke(PathLayer& layer, const NSVGshape& shape, const std::optional<Fill>& stroke) {
    // Without a paint or a positive width the stroke turns fully transparent, while the width,
    // join and cap are still set.
    layer.strokeColor = shape.strokeWidth > 0 && stroke ? *stroke : Fill::color(RGBAColor(0, 0, 0, 0));
    layer.strokeWidth = shape.strokeWidth;
    switch (shape.strokeLineJoin) {
        case NSVG_JOIN_ROUND: layer.joinStyle = LineJoinStyle::round; break;
        case NSVG_JOIN_BEVEL: layer.joinStyle = LineJoinStyle::bevel; break;
        default: layer.joinStyle = LineJoinStyle::miter; break;
    }
    switch (shape.strokeLineCap) {
        case NSVG_CAP_SQUARE: layer.capStyle = LineCapStyle::square; break;
        case NSVG_CAP_ROUND: layer.capStyle = LineCapStyle::round; break;
        default: layer.capStyle = LineCapStyle::butt; break;
    }
}

bool isVisible(const std::optional<Fill>& fill) {
    if (!fill) return false;
    if (const RGBAColor* c = fill->asColor()) return c->a > 0;
    // One stop with some alpha is enough; a gradient without stops counts as invisible.
    if (const GradientFill* g = fill->asGradient())
        return std::any_of(g->gradient.colors.begin(), g->gradient.colors.end(),
                           [](const GradientColor& s) { return s.color.a > 0; });
    return false;
}

// Under the winding rule an area covered twice in the same direction is filled, under even-odd it
// is a hole, so the loops are converted before they become a path again.
Path overlapFreeOutline(const Path& path) {
    std::vector<ClosedBezierPath64> loops;
    for (const Path::Subpath& subpath : path.subpaths) {
        if (subpath.controlPoints.size() < 2) continue;
        ClosedBezierPath64 loop;
        for (const CubicBezier& c : subpath.getCubicBeziers(subpath.closed)) loop.curves.push_back(Bezier64::fromBezier32(c));
        loops.push_back(std::move(loop));
    }
    // A path of nothing but single points has no curves to unite and comes back unchanged.
    if (loops.empty()) return path;
    const BezierPath64 united = BezierPath64::windingToEvenOdd(BezierPath64(std::move(loops)));
    return Path::fromBezierPaths(std::span<const ClosedBezierPath64>(united.subpaths));
}

}  // namespace pemlark::svgshapes
