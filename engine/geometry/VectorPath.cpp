/*
 * Interprets a list of drawing commands in which a command holds its end but not its start. Code
 * that needs the start carries a current point along the list: calculatePreciseAABB keeps its own,
 * while nextTargetPoint, calculateLength and split take it from the caller. The work per kind of
 * command is done by visiting the variant, so a new kind has to be considered in each visit. Arcs
 * are the special case: sweep gives their signed turn and onCircle turns their angles into points.
 */
#include "engine/geometry/VectorPath.hpp"

#include "engine/geometry/Bezier64.hpp"
#include "engine/geometry/ClosedBezierPath.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "engine/geometry/QuadraticBezier.hpp"
#include "platform/graphics/Path.hpp"

#include <bit>
#include <cmath>

namespace pemlark {

namespace {

constexpr float TWO_PI = 6.283185f;
constexpr float PI = 3.1415925f;
constexpr float HALF_PI = 1.5707963f;
constexpr float THREE_HALVES_PI = 4.712389f;

// Merges several lambdas into one callable, so std::visit picks the handler by the alternative's
// type. The handlers of one visit must share a return type, and an alternative that no handler
// accepts fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without deduction from aggregate initialisation (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Angle 0 points towards +x and HALF_PI towards +y; arcBox relies on this when it pairs quarter
// angles with sides of the box.
Float2 onCircle(Float2 center, float radius, float angle) {
    return center + Float2(std::cos(angle), std::sin(angle)) * radius;
}

// The box is spanned by the arc's two end points, then pushed out to the full radius on each side
// whose extreme angle the arc passes. With centre (0, 0), radius 10 and angles 0 to HALF_PI, it
// passes 0 and HALF_PI but neither PI nor THREE_HALVES_PI, giving about (0, 0) to (10, 10).
Rect arcBox(const VectorPathCommand::CircleArc& arc) {
    // Swapping the ends of a negative arc lets the test below treat both directions as running
    // upwards from a to b.
    float a = arc.negativeDirection ? arc.endAngle : arc.startAngle;
    float b = arc.negativeDirection ? arc.startAngle : arc.endAngle;
    auto normalized = [](float angle) {
        // The remainder lies between -PI and PI, so negative results are lifted by a turn to be
        // comparable with the quarter angles. An arc from 5.5 to 1 keeps a above b: it wraps
        // through 0, and the test accepts 0 but not PI.
        float r = std::remainder(angle, TWO_PI);
        return r < 0 ? r + TWO_PI : r;
    };
    a = normalized(a);
    b = normalized(b);
    // Equal normalised angles count as the whole circle.
    auto contains = [&](float theta) { return a < b ? (a <= theta && theta <= b) : (a <= theta || theta <= b); };
    Float2 p = onCircle(arc.center, arc.radius, arc.startAngle), q = onCircle(arc.center, arc.radius, arc.endAngle);
    Float2 lo{contains(PI) ? arc.center.x - arc.radius : std::min(p.x, q.x),
              contains(THREE_HALVES_PI) ? arc.center.y - arc.radius : std::min(p.y, q.y)};
    Float2 hi{contains(0) ? arc.center.x + arc.radius : std::max(p.x, q.x),
              contains(HALF_PI) ? arc.center.y + arc.radius : std::max(p.y, q.y)};
    return Rect::fromMinMax(lo, hi);
}

// A running hash over 64-bit words.
struct Hasher {
    uint64_t state = 0xcbf29ce484222325ull;
    // The old state is mixed into each step, so the result depends on the order of the words and
    // not just on their values.
    void feed(uint64_t v) {
        state ^= v + 0x9e3779b97f4a7c15ull + (state << 6) + (state >> 2);
        state *= 0x100000001b3ull;
    }
    // The two zeros compare equal but differ in their bits; without folding them, equal paths
    // could get different hashes.
    void feed(float f) { feed(static_cast<uint64_t>(std::bit_cast<uint32_t>(f == 0 ? 0.0f : f))); }
    void feed(Float2 p) {
        feed(p.x);
        feed(p.y);
    }
};

}  // namespace

// When the end lies behind the start in the arc's direction, one turn is added: from 5 to 1 the
// sweep is 1 + 6.283 - 5 = 2.283, and from 1 to 5 in the negative direction it is -2.283. A single
// turn is all that is added, so the angles must lie within one turn of each other.
float VectorPathCommand::CircleArc::sweep() const {
    if (!negativeDirection) return startAngle <= endAngle ? endAngle - startAngle : endAngle + TWO_PI - startAngle;
    return startAngle >= endAngle ? -(startAngle - endAngle) : -(startAngle + TWO_PI - endAngle);
}

Float2 VectorPathCommand::nextTargetPoint(Float2 currentPoint) const {
    return std::visit(Overloaded{
                          [](const MoveTo& c) { return c.point; },
                          [](const LineTo& c) { return c.point; },
                          [](const CurveTo& c) { return c.point; },
                          [](const QuadCurveTo& c) { return c.point; },
                          [](const CircleArc& c) { return onCircle(c.center, c.radius, c.endAngle); },
                          [](const Oval& c) { return c.inRect.origin; },
                          [&](const ClosePath&) { return currentPoint; },
                      },
                      value);
}

// Curves share one estimate, for which a quadratic is first raised to the equivalent cubic. An
// oval counts as the perimeter of its rectangle, which is more than the ellipse itself: a circle
// of radius 1 answers 8, not 6.283.
float VectorPathCommand::calculateLength(Float2 currentPoint) const {
    return std::visit(Overloaded{
                          [](const MoveTo&) { return 0.0f; },
                          [&](const LineTo& c) { return distance(currentPoint, c.point); },
                          [&](const CurveTo& c) {
                              return CubicBezier(currentPoint, c.c1, c.c2, c.point).weightedChordAndControlLength();
                          },
                          [&](const QuadCurveTo& c) {
                              return CubicBezier::fromQuadratic(currentPoint, c.c, c.point).weightedChordAndControlLength();
                          },
                          [](const CircleArc& c) { return std::fabs(c.sweep()) * c.radius; },
                          [](const Oval& c) { return 2 * (c.inRect.width() + c.inRect.height()); },
                          [](const ClosePath&) { return 0.0f; },
                      },
                      value);
}

// Neither half stores its start, so the second is only right when run from the end point of the
// first. Kinds without a handler of their own (moves, ovals and closes) cannot be divided and come
// back whole in both places; a new kind would silently join them.
std::pair<VectorPathCommand, VectorPathCommand> VectorPathCommand::split(float t, Float2 currentPoint) const {
    auto splitCubic = [&](const CubicBezier& cubic) {
        // The cut is made in double precision at a share of the length, which on a curve generally
        // differs from the same curve parameter.
        auto [a, b] = Bezier64::fromBezier32(cubic).splitAtLengthPercentage(t, 0.001);
        CubicBezier first = CubicBezier::fromBezier64(a), second = CubicBezier::fromBezier64(b);
        return std::pair{curveTo(first.p3, first.p1, first.p2), curveTo(second.p3, second.p1, second.p2)};
    };
    return std::visit(Overloaded{
                          [&](const LineTo& c) {
                              return std::pair{lineTo(currentPoint * (1 - t) + c.point * t), lineTo(c.point)};
                          },
                          [&](const CurveTo& c) { return splitCubic(CubicBezier(currentPoint, c.c1, c.c2, c.point)); },
                          [&](const QuadCurveTo& c) { return splitCubic(CubicBezier::fromQuadratic(currentPoint, c.c, c.point)); },
                          [&](const CircleArc& c) {
                              // The angle may leave the range of one turn, which sweep tolerates:
                              // halving 5 to 1 gives about 6.14, and both halves then sweep about
                              // 1.14.
                              float at = c.startAngle + c.sweep() * t;
                              CircleArc first = c, second = c;
                              first.endAngle = at;
                              second.startAngle = at;
                              return std::pair{VectorPathCommand{first}, VectorPathCommand{second}};
                          },
                          [&](const auto&) { return std::pair{*this, *this}; },
                      },
                      value);
}

VectorPath VectorPath::fromClosedPaths(std::span<const ClosedBezierPath> closedPaths) {
    VectorPath path;
    for (const ClosedBezierPath& closed : closedPaths) {
        // A closed path without curves has no start point, and front() on an empty list is
        // undefined.
        if (closed.curves.empty()) continue;
        path.commands.push_back(VectorPathCommand::moveTo(closed.curves.front().p0));
        // Only the first curve's p0 is used, so the curves must join end to start.
        for (const CubicBezier& c : closed.curves) path.commands.push_back(VectorPathCommand::curveTo(c.p3, c.p1, c.p2));
        path.commands.push_back(VectorPathCommand::closePath());
    }
    return path;
}

// The kind of a command is not fed, so a move and a line to the same point hash alike; operator==
// still tells such paths apart.
size_t VectorPath::hash() const {
    Hasher h;
    for (const VectorPathCommand& command : commands) {
        std::visit(Overloaded{
                       [&](const VectorPathCommand::MoveTo& c) { h.feed(c.point); },
                       [&](const VectorPathCommand::LineTo& c) { h.feed(c.point); },
                       [&](const VectorPathCommand::CurveTo& c) {
                           h.feed(c.point);
                           h.feed(c.c1);
                           h.feed(c.c2);
                       },
                       [&](const VectorPathCommand::QuadCurveTo& c) {
                           h.feed(c.point);
                           h.feed(c.c);
                       },
                       [&](const VectorPathCommand::CircleArc& c) {
                           h.feed(c.center);
                           h.feed(c.radius);
                           h.feed(c.startAngle);
                           h.feed(c.endAngle);
                           // The cast picks the integer overload; a plain bool converts equally
                           // well to uint64_t and float, and the call would be ambiguous.
                           h.feed(static_cast<uint64_t>(c.negativeDirection));
                       },
                       [&](const VectorPathCommand::Oval& c) {
                           h.feed(c.inRect.origin);
                           h.feed(c.inRect.size);
                       },
                       [&](const VectorPathCommand::ClosePath&) { h.feed(static_cast<uint64_t>(99999999)); },
                   },
                   command.value);
    }
    return static_cast<size_t>(h.state);
}

std::optional<Rect> VectorPath::calculatePreciseAABB() const {
    std::optional<Rect> box;
    // A path that does not open with a move is measured as if it started at the origin.
    Float2 current = Float2::zero;
    auto addPoint = [&](Float2 p) { box = Rect::expandToInclude(box, p); };
    auto addRect = [&](const Rect& r) { box = Rect::unionWith(box, r); };
    for (const VectorPathCommand& command : commands) {
        std::visit(Overloaded{
                       [&](const VectorPathCommand::MoveTo& c) {
                           addPoint(c.point);
                           current = c.point;
                       },
                       [&](const VectorPathCommand::LineTo& c) {
                           // The end is enough for a line, since its start entered the box with
                           // the command that set the current point.
                           addPoint(c.point);
                           current = c.point;
                       },
                       [&](const VectorPathCommand::CurveTo& c) {
                           // Control points may lie far outside the curve, so the box comes from
                           // the curve itself, which needs the current point as its start.
                           addRect(CubicBezier(current, c.c1, c.c2, c.point).calculatePreciseAABB());
                           current = c.point;
                       },
                       [&](const VectorPathCommand::QuadCurveTo& c) {
                           addRect(QuadraticBezier(current, c.c, c.point).calculatePreciseAABB());
                           current = c.point;
                       },
                       [&](const VectorPathCommand::CircleArc& c) {
                           addRect(arcBox(c));
                           current = onCircle(c.center, c.radius, c.endAngle);
                       },
                       [&](const VectorPathCommand::Oval& c) { addRect(c.inRect); },
                       [&](const VectorPathCommand::ClosePath&) {},
                   },
                   command.value);
    }
    return box;
}

// No current point is tracked here, because the platform path keeps its own; the commands must
// therefore be passed on in list order.
graphics::Path VectorPath::toCGPath() const {
    graphics::Path path;
    auto p = [](Float2 v) { return graphics::Point{v.x, v.y}; };
    for (const VectorPathCommand& command : commands) {
        std::visit(Overloaded{
                       [&](const VectorPathCommand::MoveTo& c) { path.moveTo(p(c.point)); },
                       [&](const VectorPathCommand::LineTo& c) { path.addLineTo(p(c.point)); },
                       [&](const VectorPathCommand::CurveTo& c) { path.addCurveTo(p(c.point), p(c.c1), p(c.c2)); },
                       [&](const VectorPathCommand::QuadCurveTo& c) { path.addQuadCurveTo(p(c.point), p(c.c)); },
                       [&](const VectorPathCommand::CircleArc& c) {
                           path.addArc(p(c.center), c.radius, c.startAngle, c.endAngle, c.negativeDirection);
                       },
                       [&](const VectorPathCommand::Oval& c) { path.addEllipse(c.inRect.cgRect()); },
                       [&](const VectorPathCommand::ClosePath&) { path.closeSubpath(); },
                   },
                   command.value);
    }
    return path;
}

}  // namespace pemlark
