#pragma once
// A stroke held still at its end, recognised as a clean shape that replaces it: a line, a curve
// of two cubic halves, a polyline (open or closed) or an ellipse (whole or an arc). The shape
// holds its geometry, the control points an editing gizmo shows and a list of synthetic pencil
// samples along it, which the brush renders in place of the freehand stroke with the stroke's
// pressure profile and stylus angles. Every edit (following the pencil, a dragged control point,
// a transform of the whole shape) makes the samples anew. Geometry that comes out non-finite
// (a sample at an ellipse's centre, coincident corners) is no shape. A plain value; positions
// are in drawing space, toScreen maps them to the samples' screen positions.
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "engine/model/values/Path.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

struct AutoShape {
    enum class ShapeType : uint8_t { line, curve, polyline, ellipse };

    // Angles are parameter angles from the direction centre → majorAxisEnd.
    struct Ellipse {
        Float2 majorAxisStart, majorAxisEnd, minorAxisStart, minorAxisEnd, center;
        float startAngle = 0;
        std::optional<float> endAngle;  // none for a closed ellipse
        bool positiveDirection = true;  // drawn with increasing angle
        bool operator==(const Ellipse&) const = default;
    };

    // The angle constants of recognition and sampling (not the nearest floats of π).
    static constexpr float HALF_TURN = 3.1415925f;
    static constexpr float FULL_TURN = 6.283185f;
    static constexpr float QUARTER_TURN = 1.5707963f;
    static constexpr float THREE_QUARTER_TURN = 4.712389f;
    static constexpr float ANGLE_STEP = 0.031415924f;

    ShapeType type = ShapeType::line;
    // line [start, end]; curve [start, middle, end]; polyline one per vertex; ellipse
    // [majorAxisStart, minorAxisStart, majorAxisEnd, minorAxisEnd].
    std::vector<Float2> controlPoints;
    PencilInputSet inputs;  // never with predicted samples
    PencilInput lastInput;  // the stroke's last sample; follows the pencil
    std::optional<CubicBezier> curve1, curve2;
    std::optional<std::vector<PencilInput>> corners;  // polyline vertices
    Float2 initialAABBCenter;                         // polyline only
    std::optional<Ellipse> ellipse;
    std::vector<float> forces;  // the pressure profile, one value per recorded sample
    float avgForce = 0;
    bool isClosedPolyline = false;

    // The shape the samples make; none for fewer than two samples or non-finite geometry.
    [[nodiscard]] static std::optional<AutoShape> recognize(std::span<const PencilInput> inputs,
                                                            const AffineTransform& toScreen);
    // Axes from the farthest and the nearest sample around center, coverage and direction from
    // the walk along the stroke; none without samples.
    [[nodiscard]] static std::optional<Ellipse> fitEllipse(std::span<const PencilInput> inputs, Float2 center);
    [[nodiscard]] static float parameterAngle(float polarAngle, float axisAngle, float semiMajor, float semiMinor);
    // 101 samples per segment between consecutive corners; none for fewer than two corners.
    [[nodiscard]] static PencilInputSet makeInputs(std::span<const PencilInput> corners, std::span<const float> forces,
                                                   float defaultForce);

    // Editing. Each leaves the shape unchanged when it lacks the parts its kind needs.
    // The newest sample while the stylus stays down; snap makes a closed polyline regular and
    // an ellipse a circle.
    void followPencil(const PencilInput& input, bool snap, const AffineTransform& toScreen);
    void moveControlPoint(int64_t index, Float2 position, const AffineTransform& toScreen);
    void apply(const AffineTransform& transform, const AffineTransform& toScreen);
    // The shape as path control points; none for an ellipse or curve that is missing.
    [[nodiscard]] std::optional<Path::Subpath> fitShape() const;

    // Every position, force and angle the shape holds is finite.
    [[nodiscard]] bool isFinite() const;
};

}  // namespace pemlark
