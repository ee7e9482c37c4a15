#pragma once
// The ready-made shapes the path tool and the shape-preset popover offer. Every preset is drawn
// in the reference square (0, 0) to (100, 100), one closed subpath; users scale and place that
// square where the shape goes. The presets are immutable values, looked up through one table.
#include "engine/foundation/Rect.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "engine/model/values/Path.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace pemlark {

enum class ShapePresetType : uint8_t { rectangle, ellipse, roundedRect, triangle, diamond, pentagon, hexagon, star, heart };

inline constexpr std::array<ShapePresetType, 9> allShapePresetTypes{
    ShapePresetType::rectangle, ShapePresetType::ellipse, ShapePresetType::roundedRect,
    ShapePresetType::triangle,  ShapePresetType::diamond, ShapePresetType::pentagon,
    ShapePresetType::hexagon,   ShapePresetType::star,    ShapePresetType::heart};

class ShapePreset {
public:
    virtual ~ShapePreset() = default;
    [[nodiscard]] virtual ShapePresetType type() const = 0;
    // (0, 0, 100, 100) for every preset, even where the path pokes slightly outside it.
    [[nodiscard]] virtual Rect bounds() const { return Rect{{0, 0}, {100, 100}}; }
    [[nodiscard]] virtual const Path& path() const = 0;
};

// A preset of a kind and its path.
class PathShapePreset : public ShapePreset {
public:
    [[nodiscard]] ShapePresetType type() const override { return mType; }
    [[nodiscard]] const Path& path() const override { return mPath; }

protected:
    PathShapePreset(ShapePresetType type, Path path) : mType(type), mPath(std::move(path)) {}

private:
    ShapePresetType mType;
    Path mPath;
};

struct RectangleShapePreset final : PathShapePreset {
    RectangleShapePreset();
};
struct EllipseShapePreset final : PathShapePreset {
    EllipseShapePreset();
};
// The rectangle with a radius of 15 at each corner.
struct RoundedRectShapePreset final : PathShapePreset {
    RoundedRectShapePreset();
};
// Equilateral, side 100, centroid (50, 50).
struct TriangleShapePreset final : PathShapePreset {
    TriangleShapePreset();
};
struct DiamondShapePreset final : PathShapePreset {
    DiamondShapePreset();
};
// Regular, the first vertex straight up, clockwise on screen (y down).
struct PentagonShapePreset final : PathShapePreset {
    PentagonShapePreset();
};
struct HexagonShapePreset final : PathShapePreset {
    HexagonShapePreset();
};
// Five tips of radius 50 between inner points of radius 25; the first tip straight up.
struct StarShapePreset final : PathShapePreset {
    StarShapePreset();
};
// Also kept in the older path form: the same points, disconnected, the tip without handles.
struct HeartShapePreset final : PathShapePreset {
    HeartShapePreset();
    LegacyPath legacyPath;
};

// The table's preset of the kind, built once on first use (thread-safe).
[[nodiscard]] const std::shared_ptr<const ShapePreset>& shapePreset(ShapePresetType type);

}  // namespace pemlark
