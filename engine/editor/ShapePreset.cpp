/*
 * Builds the preset shapes as closed single-subpath paths laid out around a square from 0 to 100.
 * The helpers turn corner lists or computed angles into points, the preset constructors pass the
 * finished path to PathShapePreset, and shapePreset hands out one shared instance of each. The
 * heart also fills a legacy form of its path from the same points.
 */
#include "engine/editor/ShapePreset.hpp"

#include <cmath>
#include <initializer_list>

namespace pemlark {
namespace {

Path closedShapePath(std::vector<PathControlPoint> points) {
    Path path;
    path.subpaths.push_back(Path::Subpath{std::move(points), true});
    return path;
}

Path cornerShapePath(std::initializer_list<Float2> positions) {
    std::vector<PathControlPoint> points;
    for (const Float2 p : positions) points.push_back({p, {0, 0}, {0, 0}});
    return closedShapePath(std::move(points));
}

Path rectangleShapePath() { return cornerShapePath({{0, 0}, {100, 0}, {100, 100}, {0, 100}}); }

// Angles in single precision, as the stored presets were computed.
Path regularPolygonShapePath(int n) {
    std::vector<PathControlPoint> points;
    for (int k = 0; k < n; ++k) {
        // Starts at (50, 0) and steps by a full turn over n. For n = 6, k = 1 gives about (93.3,
        // 25) and k = 3 about (50, 100).
        const float theta = 6.283185f / float(n) * float(k) - 1.5707963f;
        points.push_back({Float2{50, 50} + Float2{std::cos(theta), std::sin(theta)} * 50.0f, {0, 0}, {0, 0}});
    }
    return closedShapePath(std::move(points));
}

Path starShapePath() {
    std::vector<PathControlPoint> points;
    for (int i = 0; i < 10; ++i) {
        const float radius = i % 2 == 0 ? 50.0f : 25.0f;
        // Integer division pairs an outer point with the inner one half a step after it: i = 0
        // lands on (50, 0) at radius 50, i = 1 on about (64.7, 29.8) at radius 25, i = 2 on about
        // (97.6, 34.5).
        float theta = 6.283185f / 5.0f * float(i / 2) - 1.5707963f;
        if (i % 2 == 1) theta += 6.283185f / 5.0f * 0.5f;
        points.push_back({Float2{50, 50} + Float2{std::cos(theta), std::sin(theta)} * radius, {0, 0}, {0, 0}});
    }
    return closedShapePath(std::move(points));
}

// Handles are offsets from their point. The outline runs from the notch at (50, 13.74) through one
// lobe to the tip at index 3 and back through the mirrored lobe, where x offsets change sign and
// the in and out handles swap. HeartShapePreset tests for index 3, so the order matters.
const std::vector<PathControlPoint>& heartShapePoints() {
    static const std::vector<PathControlPoint> points{
        {{50, 13.74f}, {-4.88f, -7.68f}, {4.88f, -7.68f}},
        {{72.73f, 1}, {-9.49f, 0}, {14.83f, 0}},
        {{100, 28.78f}, {0, -15.41f}, {0, 20}},
        {{50, 99}, {0, 0}, {0, 0}},
        {{0, 28.78f}, {0, 20}, {0, -15.41f}},
        {{27.27f, 1}, {-14.83f, 0}, {9.49f, 0}},
    };
    return points;
}

}  // namespace

RectangleShapePreset::RectangleShapePreset() : PathShapePreset(ShapePresetType::rectangle, rectangleShapePath()) {}

EllipseShapePreset::EllipseShapePreset()
    : PathShapePreset(ShapePresetType::ellipse,
                      closedShapePath({
                          {{50, -0.0027580261f}, {-27.671343f, 0.063207746f}, {27.67134f, 0.063207746f}},
                          {{100.00276f, 50}, {0.06320953f, -27.671343f}, {0.06320953f, 27.67134f}},
                          {{50, 100.00276f}, {27.67134f, 0.06320953f}, {-27.671343f, 0.06320953f}},
                          {{-0.0027580261f, 50}, {0.063207746f, 27.67134f}, {0.063207746f, -27.671343f}},
                      })) {}

RoundedRectShapePreset::RoundedRectShapePreset()
    : PathShapePreset(ShapePresetType::roundedRect, [] {
          Path path = rectangleShapePath();
          for (int64_t k = 0; k < 4; ++k) path.cornerRadius[{0, k}] = 15;
          return path;
      }()) {}

// An equilateral triangle of side 100 with its centroid at (50, 50): the height is about 86.6, and
// two thirds of it, 57.7, puts the apex at y = -7.7, outside the square.
TriangleShapePreset::TriangleShapePreset()
    : PathShapePreset(ShapePresetType::triangle, cornerShapePath({{50, -7.7350273f}, {100, 78.86751f}, {0, 78.86751f}})) {}

DiamondShapePreset::DiamondShapePreset()
    : PathShapePreset(ShapePresetType::diamond, cornerShapePath({{50, 0}, {100, 50}, {50, 100}, {0, 50}})) {}

PentagonShapePreset::PentagonShapePreset() : PathShapePreset(ShapePresetType::pentagon, regularPolygonShapePath(5)) {}

HexagonShapePreset::HexagonShapePreset() : PathShapePreset(ShapePresetType::hexagon, regularPolygonShapePath(6)) {}

StarShapePreset::StarShapePreset() : PathShapePreset(ShapePresetType::star, starShapePath()) {}

HeartShapePreset::HeartShapePreset() : PathShapePreset(ShapePresetType::heart, closedShapePath(heartShapePoints())) {
    for (size_t i = 0; i < heartShapePoints().size(); ++i) {
        const PathControlPoint& p = heartShapePoints()[i];
        LegacyPathControlPoint legacy;
        legacy.position = p.position;
        // The tip has no handles at all rather than zero ones.
        if (i != 3) {
            legacy.inControl = p.inControl;
            legacy.outControl = p.outControl;
        }
        legacyPath.controlPoints.push_back(legacy);
    }
    legacyPath.closed = true;
}

const std::shared_ptr<const ShapePreset>& shapePreset(ShapePresetType type) {
    // Indexed by the enum value, so the order here must match ShapePresetType and the type must be
    // one of these nine. Built on the first call.
    static const std::array<std::shared_ptr<const ShapePreset>, 9> table{
        std::make_shared<RectangleShapePreset>(), std::make_shared<EllipseShapePreset>(),
        std::make_shared<RoundedRectShapePreset>(), std::make_shared<TriangleShapePreset>(),
        std::make_shared<DiamondShapePreset>(), std::make_shared<PentagonShapePreset>(),
        std::make_shared<HexagonShapePreset>(), std::make_shared<StarShapePreset>(),
        std::make_shared<HeartShapePreset>()};
    return table[size_t(type)];
}

}  // namespace pemlark
