#pragma once
// What strokes take of the drawing guides and the ruler: the limit a stroke follows, decided from
// its first inputs (a line, an ellipse or a rectangle outline, or none), the moving of positions
// onto it, and the transform of each symmetry copy. Pure functions of a GuidesAndRulerState and
// their arguments; the brush calls them on its copy of the state for every stroke, wherever it
// processes inputs.
//
// Spaces: the guides and the ruler sit in world space; input positions are in surface space (the
// texture a stroke paints), reached by worldToSurface; screen space (view points) by
// surfaceToScreen, in which the ruler's 20-point reach is measured.
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace pemlark {

struct GuidesAndRulerState;

// The limit of one stroke, in surface space.
struct GuideLimit {
    // The straight line through origin along direction: a unit axis of the guide or shape frame
    // carried into surface space, so its length is the world-to-surface scale; it may be zero.
    struct Line {
        Float2 origin;
        Float2 direction;
        bool operator==(const Line&) const = default;
    };
    // The ellipse of the shape frame (centre and turn) with the full width and height size
    // (world units); the unit circle maps onto it.
    struct Ellipse {
        AffineTransform ellipseToSurface;
        AffineTransform surfaceToEllipse;
        AffineTransform surfaceToUnitCircle;
        AffineTransform unitCircleToSurface;
        Float2 size;
        bool operator==(const Ellipse&) const = default;
    };
    // The outline of the rectangle of full width and height size centred on the shape frame.
    struct Rectangle {
        AffineTransform rectangleToSurface;
        AffineTransform surfaceToRectangle;
        Float2 size;
        bool operator==(const Rectangle&) const = default;
    };
    // The stroke is free.
    struct None {
        bool operator==(const None&) const = default;
    };

    std::variant<None, Line, Ellipse, Rectangle> value;

    static GuideLimit none() { return {None{}}; }
    [[nodiscard]] bool isNone() const { return std::holds_alternative<None>(value); }
    bool operator==(const GuideLimit&) const = default;
};

// The selected guide's limit from the inputs so far (only the first and the last count): none
// with fewer than two, for the symmetry guide, and for an ellipse or rectangle guide of zero width
// or height.
[[nodiscard]] GuideLimit determineGuideDirectionLimit(const GuidesAndRulerState& state,
                                                      std::span<const PencilInput> inputs,
                                                      const AffineTransform& worldToSurface);
// The ruler's limit from a batch of new inputs (only the first counts): the ruler's edge, ellipse
// or rectangle when the first input lies less than 20 screen points from it, else none; no answer
// for an empty batch. A shape ruler of zero width or height gives none.
[[nodiscard]] std::optional<GuideLimit> determineRulerDirectionLimit(const GuidesAndRulerState& state,
                                                                     std::span<const PencilInput> inputs,
                                                                     const AffineTransform& worldToSurface,
                                                                     const AffineTransform& surfaceToScreen);
// Where a surface position lies from the ruler, in screen points: for the straight edge the signed
// distance from its centre line (positive on the side of its +y axis); for the ellipse the
// distance along the ray from its centre to the outline, for the rectangle the shortest distance
// to the outline, both negative inside. Not finite for a shape of zero width or height.
[[nodiscard]] float rulerScreenDistance(const GuidesAndRulerState& state, Float2 position,
                                        const AffineTransform& worldToSurface, const AffineTransform& surfaceToScreen);
// The straight edge's width in screen points.
[[nodiscard]] float rulerScreenLineWidth(const GuidesAndRulerState& state, const AffineTransform& worldToSurface,
                                         const AffineTransform& surfaceToScreen);
// The position moved onto the limit; unchanged for none, and wherever the move would not be
// finite (a zero direction, a degenerate shape). Allocates nothing.
[[nodiscard]] Float2 remapPositionToGuide(Float2 position, const GuideLimit& guideLimit);
// Every input's position moved onto the limit, in place; the other fields stay.
void remapInputsToGuide(std::span<PencilInput> inputs, const GuideLimit& guideLimit);
// Surface to surface: the stroke onto its copy number symmetryIndex (from 0) of the symmetry
// guide, whatever guide is selected.
[[nodiscard]] AffineTransform determineSymmetryTransform(const GuidesAndRulerState& state, int64_t symmetryIndex,
                                                         const AffineTransform& worldToSurface);

}  // namespace pemlark
