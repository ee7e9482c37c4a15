#pragma once
// Double-precision points, sizes, rectangles and affine transforms of the graphics layer.
// AffineTransform uses the column layout of the drawing back end: (x, y) maps to
// (a·x + c·y + tx, b·x + d·y + ty). The engine's row-major transforms exchange b and c when
// converting to or from this type.

namespace pemlark::graphics {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;

    [[nodiscard]] constexpr double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    [[nodiscard]] constexpr double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    [[nodiscard]] constexpr double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    [[nodiscard]] constexpr double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
    [[nodiscard]] constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
    [[nodiscard]] constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
};

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;

    static const AffineTransform identity;

    [[nodiscard]] constexpr Point apply(Point p) const {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
    }
    // The transform that applies this one first and then t.
    [[nodiscard]] constexpr AffineTransform concatenating(const AffineTransform& t) const {
        return {a * t.a + b * t.c,         a * t.b + b * t.d,
                c * t.a + d * t.c,         c * t.b + d * t.d,
                tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
};

inline constexpr AffineTransform AffineTransform::identity{};

}  // namespace pemlark::graphics
