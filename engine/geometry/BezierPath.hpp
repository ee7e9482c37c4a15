#pragma once
// Regions bounded by closed cubic subpaths. BezierPath64 holds the subpaths; its Shape adds
// cached control polygons, their boxes and a fill rule, and is what the booleans, the cut and
// the vector fill pass around. Boolean results are meant to be filled with the even-odd rule.
#include "engine/foundation/Forward.hpp"
#include "engine/geometry/ClosedBezierPath.hpp"
#include "engine/geometry/Polygon.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pemlark {

namespace VectorFill {
struct ShapeOrLine;
}

struct BezierPath {
    std::vector<ClosedBezierPath> subpaths;
    bool operator==(const BezierPath&) const = default;
};

struct BezierPath64 {
    using FillRule = BezierFillRule;
    class Shape;
    struct Intersection;
    struct OverlapData;
    struct CutResult;
    enum class BooleanOperation : uint8_t { add = 0, subtract = 1, intersect = 2, xor_ = 3 };
    // Option bits of a combination; sameShape marks a shape combined with itself.
    struct ShapeCombineOptions {
        uint32_t rawValue = 0;
        static const ShapeCombineOptions sameShape;
        bool operator==(const ShapeCombineOptions&) const = default;
        [[nodiscard]] constexpr bool contains(ShapeCombineOptions o) const { return (rawValue & o.rawValue) == o.rawValue; }
    };

    // Length of the normal offset of the both-sides tests.
    static constexpr double BOOLEAN_ACCURACY = 0.0001;

    std::vector<ClosedBezierPath64> subpaths;

    BezierPath64() = default;
    explicit BezierPath64(std::vector<ClosedBezierPath64> subpaths_) : subpaths(std::move(subpaths_)) {}
    // Every control point widened; subpaths and curves keep their order.
    static BezierPath64 fromPath32(const BezierPath& path);

    bool operator==(const BezierPath64&) const = default;

    // Every control point mapped by the transform.
    [[nodiscard]] BezierPath64 applying(const AffineTransform64& t) const;

    // Booleans with self as the left operand (an even-odd Shape of self).
    [[nodiscard]] BezierPath64 add(const BezierPath64& other) const;
    [[nodiscard]] BezierPath64 subtract(const BezierPath64& other) const;
    [[nodiscard]] BezierPath64 intersect(const BezierPath64& other) const;
    [[nodiscard]] BezierPath64 xor_(const BezierPath64& other) const;
    [[nodiscard]] BezierPath64 add(const Shape& other) const;
    [[nodiscard]] BezierPath64 subtract(const Shape& other) const;
    [[nodiscard]] BezierPath64 intersect(const Shape& other) const;
    [[nodiscard]] BezierPath64 xor_(const Shape& other) const;
    static BezierPath64 add(const Shape& lhs, const Shape& rhs);
    static BezierPath64 subtract(const Shape& lhs, const Shape& rhs);
    static BezierPath64 intersect(const Shape& lhs, const Shape& rhs);
    static BezierPath64 xor_(const Shape& lhs, const Shape& rhs);
    // The even-odd outline of the region a winding-filled path covers.
    static BezierPath64 windingToEvenOdd(const BezierPath64& path);
    // Merges all subpaths by successive xor.
    static BezierPath64 removeSelfOverlaps(const BezierPath64& path);

    // The boolean core: the result and whether anything changed (a left subpath dropped, a
    // right subpath added or a boundary walked).
    static std::pair<BezierPath64, bool> performBooleanOperation(const Shape& lhs, const Shape& rhs, BooleanOperation operation,
                                                                 ShapeCombineOptions options);
    static OverlapData calculateOverlapData(const Shape& lhs, const Shape& rhs, ShapeCombineOptions options);
    // Flags intersections at the same place as their predecessor; reports whether any was.
    static bool markDuplicateIntersections(std::vector<std::shared_ptr<Intersection>>& intersections, bool wrapsAround);

    // Removes the part of the element inside the shape, or keeps only that part when inverted.
    static CutResult cut(const Shape& shape, const VectorFill::ShapeOrLine& from, bool inverted);
};

inline constexpr BezierPath64::ShapeCombineOptions BezierPath64::ShapeCombineOptions::sameShape{1};

// Not synchronised: one thread at a time. Not updated when its subpaths change; build a new one.
class BezierPath64::Shape {
public:
    struct CurveIndex;

    std::vector<ClosedBezierPath64> subpaths;
    std::vector<Polygon> polygons;      // per subpath: its control polygon
    std::vector<Rect64> polygonAABBs;   // per subpath: the box of its polygon
    Rect64 aabb;                        // the union of the polygon boxes
    FillRule fillRule = FillRule::evenOdd;

    // Stores the values unchanged.
    Shape(std::vector<ClosedBezierPath64> subpaths_, std::vector<Polygon> polygons_, std::vector<Rect64> polygonAABBs_,
          Rect64 aabb_, FillRule fillRule_);
    // Builds polygons and boxes from the subpaths.
    Shape(std::vector<ClosedBezierPath64> subpaths_, FillRule fillRule_);
    // A new Shape holding the same values; nothing is recomputed.
    static std::shared_ptr<Shape> copy(const Shape& other);

    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    Shape(Shape&&) = default;
    Shape& operator=(Shape&&) = default;

    // Point-in-shape test under the fill rule.
    [[nodiscard]] bool contains(Double2 p) const;
};

}  // namespace pemlark
