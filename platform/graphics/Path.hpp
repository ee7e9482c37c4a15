#pragma once
// A mutable 2-D path of the graphics layer: subpaths of lines, quadratic and cubic curves.
// Arcs and ellipses are stored as cubic curves, as the drawing back end expects. Angles are
// radians; clockwise means decreasing angle.
#include "platform/graphics/Geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark::graphics {

class Path {
public:
    enum class ElementType : uint8_t { moveToPoint, addLineToPoint, addQuadCurveToPoint, addCurveToPoint, closeSubpath };
    // points[0] is the end point; curves keep their controls in points[1] (and points[2]).
    struct Element {
        ElementType type = ElementType::moveToPoint;
        std::array<Point, 3> points{};
        bool operator==(const Element&) const = default;
    };

    void moveTo(Point p, const AffineTransform& t = AffineTransform::identity);
    void addLineTo(Point p, const AffineTransform& t = AffineTransform::identity);
    void addQuadCurveTo(Point p, Point control, const AffineTransform& t = AffineTransform::identity);
    void addCurveTo(Point p, Point control1, Point control2, const AffineTransform& t = AffineTransform::identity);
    // A line from the current point to the arc's start (a move when there is none), then the
    // arc. The sweep is taken in the given direction and limited to one full turn.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
                const AffineTransform& t = AffineTransform::identity);
    // A tangent arc: a line from the current point to where a circle of the radius touches the
    // line towards tangent1End, then the arc to where it touches the line from tangent1End to
    // tangent2End. A line to tangent1End when the points lie on one line or the radius is 0; a
    // move there when there is no current point. The points are transformed, the radius is not.
    void addArcToPoint(Point tangent1End, Point tangent2End, double radius,
                       const AffineTransform& t = AffineTransform::identity);
    // A closed subpath of its own: four curves starting at the right-hand extreme.
    void addEllipse(const Rect& rect, const AffineTransform& t = AffineTransform::identity);
    void closeSubpath();

    [[nodiscard]] const std::vector<Element>& elements() const { return mElements; }
    [[nodiscard]] bool isEmpty() const { return mElements.empty(); }
    // The end point of the last element (the subpath start after a close); none when empty.
    [[nodiscard]] std::optional<Point> currentPoint() const;

    bool operator==(const Path&) const = default;

private:
    std::vector<Element> mElements;
    Point mSubpathStart;
    Point mCurrent;
};

}  // namespace pemlark::graphics
