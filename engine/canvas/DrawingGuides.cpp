/*
 * Each determine function does its geometry in an unrotated guide or shape frame, then bakes the
 * result into surface space as a GuideLimit with its matrices ready. The remap functions only
 * apply that limit to positions, so a limit fits just the worldToSurface it was built with.
 * Nothing is kept between calls. Values that go non-finite on the way end either as no limit or as
 * a position left where it was.
 */
#include "engine/canvas/DrawingGuides.hpp"

#include "engine/model/project/GuidesAndRulerState.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {

namespace {

// One float step below the value nearest to π, so angles built from it fall a hair short.
constexpr float PI = 3.1415925f;
// The isometric axis as single-precision constants: (cos 30°, sin 30°).
constexpr float ISO_X = 0.86602545f;
constexpr float ISO_Y = 0.49999997f;
// How close to the ruler, in screen points, a stroke must start to follow it (strictly less).
constexpr float RULER_REACH = 20;

// Zero and NaN both give 0, which is how gridAxis comes to return a zero direction for a stroke
// that has not moved.
float sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// The frame at origin turned by rotation (world units), into surface space.
AffineTransform shapeFrameToSurface(const AffineTransform& worldToSurface, Float2 origin, float rotation) {
    const float c = std::cos(rotation), s = std::sin(rotation);
    return worldToSurface * AffineTransform{c, -s, s, c, origin.x, origin.y};
}

// A non-finite payload would move positions to NaN: such a limit is no limit.
bool finite(const AffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// A zero direction is finite and passes; remapped then leaves positions alone, because the
// projection onto such a line divides 0 by 0.
GuideLimit lineLimit(Float2 origin, Float2 direction) {
    if (!origin.isFinite() || !direction.isFinite()) return GuideLimit::none();
    return {GuideLimit::Line{origin, direction}};
}

GuideLimit ellipseLimit(const AffineTransform& shapeToSurface, Float2 size) {
    // Half the size scales the unit circle: 200 × 100 gives factors 100 and 50. A non-finite size
    // shows up in this product, so it needs no test of its own.
    const AffineTransform unitCircleToSurface = shapeToSurface * AffineTransform{size.x / 2, 0, 0, size.y / 2, 0, 0};
    if (!finite(shapeToSurface) || !finite(unitCircleToSurface)) return GuideLimit::none();
    return {GuideLimit::Ellipse{shapeToSurface, shapeToSurface.inverted(), unitCircleToSurface.inverted(),
                                unitCircleToSurface, size}};
}

// The size enters no matrix here, unlike the ellipse's, so it has to be tested itself.
GuideLimit rectangleLimit(const AffineTransform& shapeToSurface, Float2 size) {
    if (!finite(shapeToSurface) || !size.isFinite()) return GuideLimit::none();
    return {GuideLimit::Rectangle{shapeToSurface, shapeToSurface.inverted(), size}};
}

// Callers test this before they divide by half the size, where the shape's centre would give 0/0.
bool hasZeroSide(Float2 size) { return size.x == 0 || size.y == 0; }

// The guide's axis for a stroke d (guide frame), as a unit vector of the frame.
Float2 gridAxis(Float2 d) {
    // The larger component wins and a tie goes to y: (3, -2) gives (1, 0), while (2, -2) gives (0,
    // -1).
    if (std::abs(d.y) < std::abs(d.x)) return {sign(d.x), 0};
    return {0, sign(d.y)};
}

Float2 isometricAxis(Float2 d) {
    // The axes are +30°, -30° and vertical. Slope 1.5 is about 56°, near the 60° halfway between a
    // slanted axis and the vertical. (4, 1) takes the rising axis, (4, -1) the other one, and (1,
    // 2) the vertical. A zero stroke passes this test too and gets the +30° axis. The sign of the
    // returned axis does not matter, as projecting onto a line gives the same point either way.
    if (std::abs(d.y) <= 1.5f * std::abs(d.x)) return {ISO_X, (sign(d.x) == sign(d.y) ? 1.0f : -1.0f) * ISO_Y};
    return {0, 1};
}

// Picks the candidate line best aligned with the stroke: towards one of the vanishing points in
// use, or the frame's vertical or horizontal through the first input. Alignment is the absolute
// cosine between the stroke and the candidate, so drawing towards a point and away from it count
// alike.
GuideLimit perspectiveLimit(const DrawingGuideSettings& s, const AffineTransform& guideToSurface, Float2 F, Float2 d,
                            Float2 firstInSurface) {
    // Vanishing points in the guide frame; the ones the mode does not use keep c = 0.
    const AffineTransform worldToGuide = AffineTransform::forRotation(-s.rotation, s.origin);
    const Float2 points[3] = {worldToGuide * s.origin, worldToGuide * s.origin2, worldToGuide * s.origin3};
    const int used = s.perspectiveMode == PerspectiveDrawingGuideMode::onePoint   ? 1
                     : s.perspectiveMode == PerspectiveDrawingGuideMode::twoPoint ? 2
                                                                                  : 3;
    const float len = length(d);
    // A stroke without length gets n = (0, 0): all scores are then 0, both strict tests below fail
    // and the first vanishing point is taken.
    const Float2 n = len == 0 ? Float2{0, 0} : d / len;
    float c[3] = {0, 0, 0};
    Float2 u[3];
    for (int i = 0; i < 3; ++i) {
        const Float2 toF = F - points[i];
        // Going through the angle keeps u finite when the stroke starts on the vanishing point
        // itself: atan2(0, 0) is 0, which gives (1, 0), where dividing by the length would give
        // NaN.
        const float angle = std::atan2(toF.y, toF.x);
        u[i] = {std::cos(angle), std::sin(angle)};
        if (i < used) c[i] = std::abs(dot(n, u[i]));
    }
    // Unused points score 0 and must be strictly greater to win, so best stays among the used
    // ones.
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (c[i] > c[best]) best = i;
    // The frame axes have to beat the vanishing point strictly: n = (0.6, 0.8) goes vertical
    // against a score of 0.7 but to the vanishing point against 0.9. An exact diagonal, h equal to
    // v, takes neither axis.
    const float h = std::abs(n.x), v = std::abs(n.y);
    if (v > c[best] && v > h) return lineLimit(firstInSurface, guideToSurface.transformVector({0, 1}));
    if (h > v && h > c[best]) return lineLimit(firstInSurface, guideToSurface.transformVector({1, 0}));
    // Anchored at the vanishing point rather than at the first input; u runs from one to the
    // other, so the line passes through both.
    return lineLimit(guideToSurface * points[best], guideToSurface.transformVector(u[best]));
}

}  // namespace

GuideLimit determineGuideDirectionLimit(const GuidesAndRulerState& state, std::span<const PencilInput> inputs,
                                        const AffineTransform& worldToSurface) {
    // One input gives no direction yet, and symmetry has no line or outline to follow.
    if (inputs.size() < 2 || state.guideType == DrawingGuideType::symmetry) return GuideLimit::none();
    const DrawingGuideSettings& s = state.settingsOf(state.guideType);
    const Float2 first = inputs.front().position;

    switch (state.guideType) {
    case DrawingGuideType::grid:
    case DrawingGuideType::isometric:
    case DrawingGuideType::perspective: {
        const AffineTransform guideToSurface = worldToSurface * AffineTransform::forRotation(s.rotation, s.origin);
        const AffineTransform surfaceToGuide = guideToSurface.inverted();
        const Float2 F = surfaceToGuide * first;
        // The difference of two points in the guide frame, so the guide's rotation is already
        // taken out and the axis choice can compare x with y directly.
        const Float2 d = surfaceToGuide * inputs.back().position - F;
        if (state.guideType == DrawingGuideType::perspective) return perspectiveLimit(s, guideToSurface, F, d, first);
        const Float2 axis = state.guideType == DrawingGuideType::grid ? gridAxis(d) : isometricAxis(d);
        return lineLimit(first, guideToSurface.transformVector(axis));
    }
    case DrawingGuideType::ellipse:
    case DrawingGuideType::rectangle: {
        if (hasZeroSide(s.shapeSize)) return GuideLimit::none();
        const AffineTransform shapeToSurface = shapeFrameToSurface(worldToSurface, s.origin, s.rotation);
        // The guide shape is not followed at its own size: it is scaled about its centre until its
        // outline passes through the first input, so a stroke can start anywhere.
        const Float2 P = shapeToSurface.inverted() * first;
        const Float2 half = s.shapeSize / 2;
        const Float2 q = P / half;
        const bool ellipse = state.guideType == DrawingGuideType::ellipse;
        // k is that scale. For a 200 × 100 shape and P = (120, 80), q is (1.2, 1.6): the ellipse
        // gets k = 2 and becomes 400 × 200, the rectangle gets k = 1.6 and becomes 320 × 160,
        // whose half height is 80.
        const float k = ellipse ? std::sqrt(q.x * q.x + q.y * q.y) : std::max(std::abs(q.x), std::abs(q.y));
        if (!std::isfinite(k)) return GuideLimit::none();
        const Float2 size = s.shapeSize * k;
        return ellipse ? ellipseLimit(shapeToSurface, size) : rectangleLimit(shapeToSurface, size);
    }
    case DrawingGuideType::symmetry: break;
    }
    return GuideLimit::none();
}

float rulerScreenDistance(const GuidesAndRulerState& state, Float2 position, const AffineTransform& worldToSurface,
                          const AffineTransform& surfaceToScreen) {
    const AffineTransform shapeToSurface = shapeFrameToSurface(worldToSurface, state.rulerOrigin, state.rulerRotation);
    const AffineTransform shapeToScreen = surfaceToScreen * shapeToSurface;
    if (state.rulerType == RulerType::line) {
        // Measured on screen itself, so a zoom by a power of two keeps the reach exact.
        const Float2 along = shapeToScreen.transformVector({1, 0});
        // Turned to the side of the shape's +y axis, so the sign of the distance keeps its meaning
        // in a view that mirrors. A ruler axis of zero length makes this NaN, which the reach test
        // treats as too far.
        Float2 normal = Float2{-along.y, along.x} / length(along);
        if (dot(normal, shapeToScreen.transformVector({0, 1})) < 0) normal = -normal;
        return dot(surfaceToScreen * position - shapeToScreen * Float2{0, 0}, normal);
    }
    // NaN fails the reach comparison in determineRulerDirectionLimit, which then returns no limit.
    if (hasZeroSide(state.rulerShapeSize)) return std::numeric_limits<float>::quiet_NaN();
    // Canvas transforms are similarities: shape-frame distances times this scale are screen ones.
    const float toScreen = std::sqrt(std::abs(shapeToScreen.a * shapeToScreen.d - shapeToScreen.b * shapeToScreen.c));
    const Float2 p = shapeToSurface.inverted() * position;
    const Float2 half = state.rulerShapeSize / 2;
    if (state.rulerType == RulerType::ellipse) {
        const Float2 q = p / half;
        // rho is 1 on the outline, so 1 - 1 / rho is the part of the ray beyond it. With half
        // sizes (100, 50), the point (0, 75) has rho 1.5 and lies 75 · (1 - 1/1.5) = 25 outside.
        // At the centre the formula would be 0 times infinity.
        const float rho = std::sqrt(q.x * q.x + q.y * q.y);
        // The centre measures along the x axis.
        const float along = rho == 0 ? -half.x : length(p) * (1 - 1 / rho);
        return along * toScreen;
    }
    // How far the point exceeds the half size on each axis. With half (50, 30), the point (53, 34)
    // gives (3, 4) and a corner distance of 5; (40, 0) gives (-10, -30), and the larger one, -10,
    // is the distance to the nearest side.
    const Float2 out = abs(p) - half;
    return (length(max(out, Float2::zero)) + std::min(std::max(out.x, out.y), 0.0f)) * toScreen;
}

float rulerScreenLineWidth(const GuidesAndRulerState& state, const AffineTransform& worldToSurface,
                           const AffineTransform& surfaceToScreen) {
    return surfaceToScreen.transformedLength(worldToSurface.transformedLength(state.rulerLineWidth));
}

std::optional<GuideLimit> determineRulerDirectionLimit(const GuidesAndRulerState& state,
                                                       std::span<const PencilInput> inputs,
                                                       const AffineTransform& worldToSurface,
                                                       const AffineTransform& surfaceToScreen) {
    // An empty batch leaves the question open, which the caller can tell apart from a stroke found
    // to be free.
    if (inputs.empty()) return std::nullopt;
    const AffineTransform shapeToSurface = shapeFrameToSurface(worldToSurface, state.rulerOrigin, state.rulerRotation);
    const float dist = rulerScreenDistance(state, inputs.front().position, worldToSurface, surfaceToScreen);
    switch (state.rulerType) {
    case RulerType::line: {
        const float w = rulerScreenLineWidth(state, worldToSurface, surfaceToScreen);
        // Measured from the band's edge: for a width of 40, a distance of -35 leaves 15 and
        // follows, while 40 leaves exactly 20 and does not. Written as a negated comparison so
        // that NaN also means no limit.
        if (!(std::abs(dist) - w / 2 < RULER_REACH)) return GuideLimit::none();
        // A stroke that starts inside the band takes the nearer edge; the centre line the negative one.
        const float edge = dist > 0 ? state.rulerLineWidth / 2 : -state.rulerLineWidth / 2;
        return lineLimit(shapeToSurface * Float2{0, edge}, shapeToSurface.transformVector({1, 0}));
    }
    case RulerType::ellipse:
        if (!(std::abs(dist) < RULER_REACH)) return GuideLimit::none();
        // The ruler's own size, unscaled: unlike a guide shape, the stroke is pulled onto the
        // outline as it stands.
        return ellipseLimit(shapeToSurface, state.rulerShapeSize);
    case RulerType::rectangle:
        if (!(std::abs(dist) < RULER_REACH)) return GuideLimit::none();
        return rectangleLimit(shapeToSurface, state.rulerShapeSize);
    }
    return GuideLimit::none();
}

namespace {

Float2 movedOnto(Float2 position, const GuideLimit::None&) { return position; }

Float2 movedOnto(Float2 position, const GuideLimit::Line& line) {
    const Float2 dir = line.direction;
    // Dividing by dot(dir, dir) makes up for a direction that is not of unit length: from origin
    // (0, 0) with dir (2, 0), position (6, 5) gives 12 / 4 = 3 and lands on (6, 0).
    return line.origin + dir * (dot(position - line.origin, dir) / dot(dir, dir));
}

Float2 movedOnto(Float2 position, const GuideLimit::Ellipse& ellipse) {
    // Moves along the ray from the centre, which is generally not the nearest point of the
    // ellipse. With half axes 100 and 50, the frame point (0, 75) becomes (0, 1.5), then (0, 1),
    // then (0, 50). The centre has no ray and takes the +x end.
    const Float2 q = ellipse.surfaceToUnitCircle * position;
    const float len = length(q);
    return ellipse.unitCircleToSurface * (len == 0 ? Float2{1, 0} : q / len);
}

Float2 movedOnto(Float2 position, const GuideLimit::Rectangle& rect) {
    // r·(cos φ, sin φ) with r = min((w/2)/|cos φ|, (h/2)/|sin φ|) is q scaled by
    // min((w/2)/|q.x|, (h/2)/|q.y|); the centre takes φ = 0.
    const Float2 q = rect.surfaceToRectangle * position;
    const Float2 half = rect.size / 2;
    Float2 onOutline;
    if (q.x == 0 && q.y == 0) {
        onOutline = {half.x, 0};
    } else {
        // A zero component gives infinity here, so the other axis decides. With half (50, 30), q =
        // (100, 30) gives u = 0.5 and v = 1 and lands on (50, 15).
        const float u = half.x / std::abs(q.x), v = half.y / std::abs(q.y);
        onOutline = q * (v < u ? v : u);
    }
    return rect.rectangleToSurface * onOutline;
}

template <class Kind>
Float2 remapped(Float2 position, const Kind& kind) {
    // The movedOnto overloads divide without checking; this one test covers them all, for single
    // positions and batches alike.
    const Float2 moved = movedOnto(position, kind);
    return moved.isFinite() ? moved : position;
}

}  // namespace

Float2 remapPositionToGuide(Float2 position, const GuideLimit& limit) {
    return std::visit([&](const auto& kind) { return remapped(position, kind); }, limit.value);
}

void remapInputsToGuide(std::span<PencilInput> inputs, const GuideLimit& guideLimit) {
    if (guideLimit.isNone()) return;
    // The kind is looked up once for the whole batch.
    std::visit(
        [&](const auto& kind) {
            for (PencilInput& input : inputs) input.position = remapped(input.position, kind);
        },
        guideLimit.value);
}

// The product reads from right to left: surface to world, into the frame of the symmetry axis,
// mirror, turn, and back out the same way. The mirror has to come before the turn, or the copies
// would land at other angles.
AffineTransform determineSymmetryTransform(const GuidesAndRulerState& state, int64_t symmetryIndex,
                                           const AffineTransform& worldToSurface) {
    const DrawingGuideSettings& s = state.symmetryGuideSettings();
    const float n = static_cast<float>(axisCount(s.symmetryMode));
    const float i = static_cast<float>(symmetryIndex);
    float phi;
    bool mirrored = false;
    if (s.rotationSymmetry) {
        // Copy 0 is already turned, so the stroke itself has no number: with n = 4 the copies turn
        // by 45°, 90°, 135° and so on.
        phi = (i + 1) * PI / n;
    } else {
        // Copies come in pairs sharing a turn of 2π/n steps. With n = 2, copy 0 is a plain mirror
        // image, copy 1 a half turn, and copy 2 a half turn of the mirror image.
        phi = 2 * std::floor((i + 1) / 2) * PI / n;
        mirrored = symmetryIndex % 2 == 0;
    }
    const float c = std::cos(s.rotation), sn = std::sin(s.rotation);
    const AffineTransform axisToWorld{c, -sn, sn, c, s.origin.x, s.origin.y};
    const float pc = std::cos(phi), ps = std::sin(phi);
    const AffineTransform turn{pc, -ps, ps, pc, 0, 0};
    // Flips y in the axis frame, a reflection across the line through the guide's origin at its
    // rotation.
    const AffineTransform mirror{1, 0, 0, mirrored ? -1.0f : 1.0f, 0, 0};
    return worldToSurface * axisToWorld * turn * mirror * axisToWorld.inverted() * worldToSurface.inverted();
}

}  // namespace pemlark
