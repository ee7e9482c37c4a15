#pragma once
// The element values of the vector fill, trim and cut: a drawing's strokes and filled shapes
// as one list of boundaries. The index of an element in that list is its identity.
#include "engine/geometry/BezierPath.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pemlark::VectorFill {

// One stroke used as a boundary.
struct StrokeShape {
    struct Subpath {
        std::vector<Bezier64> curves;  // consecutive curves join
        Rect64 aabb;                   // supplied by the builder: the box of all control points
        bool closed = false;           // the last curve ends where the first begins
    };

    std::vector<Subpath> subpaths;
    Rect64 aabb;       // union of the subpaths' boxes; zero without subpaths
    double width = 0;  // in drawing units

    StrokeShape() = default;
    // Stores both and computes aabb.
    StrokeShape(std::vector<Subpath> subpaths_, double width_);
};

// The outline stroke of a filled shape.
struct FilledShapeStroke {
    double width = 0;
    uint32_t fillId = 0;  // id of the stroke's colour
};

// One element of the shape list: a filled closed shape or a stroke.
struct ShapeOrLine {
    struct Shape {
        std::shared_ptr<const BezierPath64::Shape> shape;  // shared, never modified here
        uint32_t fillId = 0;
        std::optional<FilledShapeStroke> stroke;
    };
    struct Line {
        StrokeShape stroke;
        uint32_t fillId = 0;  // id of the stroke colour
    };

    std::variant<Shape, Line> value;

    static ShapeOrLine shape(std::shared_ptr<const BezierPath64::Shape> s, uint32_t fillId,
                             std::optional<FilledShapeStroke> stroke = std::nullopt) {
        return {Shape{std::move(s), fillId, stroke}};
    }
    static ShapeOrLine line(StrokeShape stroke, uint32_t fillId) { return {Line{std::move(stroke), fillId}}; }

    [[nodiscard]] const Shape* asShape() const { return std::get_if<Shape>(&value); }
    [[nodiscard]] const Line* asLine() const { return std::get_if<Line>(&value); }
};

}  // namespace pemlark::VectorFill
