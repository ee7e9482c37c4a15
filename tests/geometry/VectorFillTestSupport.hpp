#pragma once
// Strokes and filled shapes for the vector fill and trim tests, built in code.
#include "engine/geometry/VectorFill+Model.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark::test {

// An open (or closed) stroke of straight cubics through the points.
VectorFill::ShapeOrLine polylineStroke(const std::vector<Double2>& points, double width = 1, uint32_t fillId = 1, bool closed = false);
// A stroke of the given curves as one subpath.
VectorFill::ShapeOrLine curveStroke(const std::vector<Bezier64>& curves, double width = 1, uint32_t fillId = 1, bool closed = false);
// A filled shape of the subpaths under the even-odd rule.
VectorFill::ShapeOrLine filledShape(std::vector<ClosedBezierPath64> subpaths, uint32_t fillId,
                                    std::optional<VectorFill::FilledShapeStroke> outline = std::nullopt);

// Four strokes along the sides of the square (x, y, side), each running `overshoot` past the
// corners so that neighbours cross near every corner.
std::vector<VectorFill::ShapeOrLine> squareOfStrokes(double x, double y, double side, double overshoot = 2, uint32_t fillId = 1);

// Straight curves from p to q.
std::vector<Bezier64> lineCurves(Double2 p, Double2 q);

}  // namespace pemlark::test
