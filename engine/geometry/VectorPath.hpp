#pragma once
// Renderer-neutral vector artwork: a path is a list of drawing commands in single precision,
// each starting at the point where the previous one ended. Rebuilt from the document model
// whenever needed, never stored.
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace pemlark {

namespace graphics {
class Path;
}
struct ClosedBezierPath;

struct VectorPathCommand {
    struct MoveTo {
        Float2 point;
        bool operator==(const MoveTo&) const = default;
    };
    struct LineTo {
        Float2 point;
        bool operator==(const LineTo&) const = default;
    };
    // Cubic from the current point to `point`.
    struct CurveTo {
        Float2 point, c1, c2;
        bool operator==(const CurveTo&) const = default;
    };
    // Quadratic from the current point to `point`.
    struct QuadCurveTo {
        Float2 point, c;
        bool operator==(const QuadCurveTo&) const = default;
    };
    // Radians; increasing angle unless negativeDirection.
    struct CircleArc {
        Float2 center;
        float radius = 0, startAngle = 0, endAngle = 0;
        bool negativeDirection = false;
        bool operator==(const CircleArc&) const = default;
        // The signed angle the arc turns through (negative for negativeDirection).
        [[nodiscard]] float sweep() const;
    };
    // A closed ellipse inscribed in the rectangle, a subpath of its own.
    struct Oval {
        Rect inRect;
        bool operator==(const Oval&) const = default;
    };
    struct ClosePath {
        bool operator==(const ClosePath&) const = default;
    };

    std::variant<MoveTo, LineTo, CurveTo, QuadCurveTo, CircleArc, Oval, ClosePath> value;

    static VectorPathCommand moveTo(Float2 p) { return {MoveTo{p}}; }
    static VectorPathCommand lineTo(Float2 p) { return {LineTo{p}}; }
    static VectorPathCommand curveTo(Float2 p, Float2 c1, Float2 c2) { return {CurveTo{p, c1, c2}}; }
    static VectorPathCommand quadCurveTo(Float2 p, Float2 c) { return {QuadCurveTo{p, c}}; }
    static VectorPathCommand circleArc(Float2 center, float radius, float startAngle, float endAngle, bool negativeDirection) {
        return {CircleArc{center, radius, startAngle, endAngle, negativeDirection}};
    }
    static VectorPathCommand oval(Rect inRect) { return {Oval{inRect}}; }
    static VectorPathCommand closePath() { return {ClosePath{}}; }

    bool operator==(const VectorPathCommand&) const = default;

    [[nodiscard]] bool isMoveTo() const { return std::holds_alternative<MoveTo>(value); }
    // The current point after this command.
    [[nodiscard]] Float2 nextTargetPoint(Float2 currentPoint) const;
    // Estimated length of what the command draws from the current point.
    [[nodiscard]] float calculateLength(Float2 currentPoint) const;
    // Cut at the fraction t of the command's length; curves come back as two curveTo commands.
    [[nodiscard]] std::pair<VectorPathCommand, VectorPathCommand> split(float t, Float2 currentPoint) const;
};

struct VectorPath {
    std::vector<VectorPathCommand> commands;

    // For each closed path with curves: a move to its start, a curve per cubic, a close.
    static VectorPath fromClosedPaths(std::span<const ClosedBezierPath> closedPaths);

    bool operator==(const VectorPath&) const = default;
    // Feeds every float payload (negative zero as zero); closePath feeds 99999999.
    [[nodiscard]] size_t hash() const;

    // The exact bounds of everything the commands draw; nothing when no command contributes.
    [[nodiscard]] std::optional<Rect> calculatePreciseAABB() const;
    [[nodiscard]] graphics::Path toCGPath() const;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::VectorPath> {
    size_t operator()(const pemlark::VectorPath& p) const noexcept { return p.hash(); }
};
