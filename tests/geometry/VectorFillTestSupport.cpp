/*
 * Builds the strokes and shapes that the fill and trim tests use as input. Point lists become
 * straight curves, and curves become a stroke with one subpath whose box is computed here, so
 * tests need not supply it. Nothing is validated: NaN and infinite coordinates pass through, which
 * the damage tests depend on.
 */
#include "tests/geometry/VectorFillTestSupport.hpp"

#include <algorithm>
#include <memory>

namespace pemlark::test {

namespace {

// Takes in the control points too. A cubic stays within the hull of its four points, so the box
// encloses the curve but can be larger than it.
Rect64 boxOf(const std::vector<Bezier64>& curves) {
    if (curves.empty()) return {};
    Double2 lo = curves.front().p0, hi = lo;
    for (const Bezier64& c : curves)
        for (Double2 p : {c.p0, c.p1, c.p2, c.p3}) {
            lo = min(lo, p);
            hi = max(hi, p);
        }
    return Rect64::fromMinMax(lo, hi);
}

}  // namespace

VectorFill::ShapeOrLine curveStroke(const std::vector<Bezier64>& curves, double width, uint32_t fillId, bool closed) {
    VectorFill::StrokeShape::Subpath subpath{curves, boxOf(curves), closed};
    return VectorFill::ShapeOrLine::line(VectorFill::StrokeShape({subpath}, width), fillId);
}

VectorFill::ShapeOrLine polylineStroke(const std::vector<Double2>& points, double width, uint32_t fillId, bool closed) {
    std::vector<Bezier64> curves;
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
    for (size_t i = 0; i + 1 < points.size(); ++i) curves.push_back(Bezier64::fromLine(points[i], points[i + 1]));
    if (closed && points.size() > 2) curves.push_back(Bezier64::fromLine(points.back(), points.front()));
    return curveStroke(curves, width, fillId, closed);
}

VectorFill::ShapeOrLine filledShape(std::vector<ClosedBezierPath64> subpaths, uint32_t fillId, std::optional<VectorFill::FilledShapeStroke> outline) {
    auto shape = std::make_shared<BezierPath64::Shape>(std::move(subpaths), BezierFillRule::evenOdd);
    return VectorFill::ShapeOrLine::shape(std::move(shape), fillId, outline);
}

std::vector<VectorFill::ShapeOrLine> squareOfStrokes(double x, double y, double side, double overshoot, uint32_t fillId) {
    double o = overshoot, x1 = x + side, y1 = y + side;
    return {
        polylineStroke({{x - o, y}, {x1 + o, y}}, 1, fillId),
        polylineStroke({{x1, y - o}, {x1, y1 + o}}, 1, fillId),
        polylineStroke({{x1 + o, y1}, {x - o, y1}}, 1, fillId),
        polylineStroke({{x, y1 + o}, {x, y - o}}, 1, fillId),
    };
}

std::vector<Bezier64> lineCurves(Double2 p, Double2 q) { return {Bezier64::fromLine(p, q)}; }

}  // namespace pemlark::test
