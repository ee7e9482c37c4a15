// A path layer's geometry for other consumers: the plain bezier outline of its vector path, its
// element of the vector fill, and the merge of two such elements.
#include "engine/model/layers/path/PathLayer.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "engine/geometry/VectorFill+Model.hpp"

#include <cmath>

namespace pemlark {
namespace {

constexpr float OUTLINE_HALF_TURN = 3.1415925f;
// Raising a quadratic to a cubic puts each handle two thirds of the way from its end point to the
// one control point.
constexpr float OUTLINE_QUADRATIC_TO_CUBIC = 0.6666667f;
constexpr float OUTLINE_SMALLEST_LAST_ARC_QUARTER = 0.0001f;  // of a quarter turn

using Command = VectorPathCommand;

// The walk of makeOutlinePath: the subpaths so far and the last point reached, whose outgoing
// handle is not decided yet.
class OutlineBuilder {
public:
    void moveTo(Float2 p) {
        // The old pending point must be stored before the new subpath is added, or it would land
        // in the wrong one.
        if (mPending && !mPath.subpaths.empty()) store();
        mPending.reset();
        mPath.subpaths.push_back({});
        mPending = PathControlPoint{p, {}, {}};
    }
    void lineTo(Float2 p) {
        if (mPending) store();
        mPending = PathControlPoint{p, {}, {}};
    }
    void curveTo(Float2 p, Float2 c1, Float2 c2) {
        if (!mPending) return;
        // Handles are kept relative to their point. From (0, 0) to (3, 0) with controls (1, 1) and
        // (2, 1), the pending point gets (1, 1) going out and the new one (-1, 1) coming in.
        mPending->outControl = c1 - mPending->position;
        store();
        mPending = PathControlPoint{p, c2 - p, {}};
    }
    void quadCurveTo(Float2 p, Float2 c) {
        if (!mPending) return;
        mPending->outControl = (c - mPending->position) * OUTLINE_QUADRATIC_TO_CUBIC;
        store();
        mPending = PathControlPoint{p, (c - p) * OUTLINE_QUADRATIC_TO_CUBIC, {}};
    }
    // Quarter cubics of the unit circle from the arc's start angle; the arc's own start point is
    // not inserted, the curves attach to the pending point.
    void circleArc(const Command::CircleArc& arc) {
        const float w = std::fabs(arc.sweep());
        if (w == 0 || std::isnan(w)) return;
        // q is the sweep in quarter turns. A sweep of 1.5 quarters gives two curves and f 0.5, so
        // the second is cut at half; a whole number gives f 0, which becomes 1 to keep the last
        // quarter entire. At most four quarters are drawn.
        const float q = w * 2 / OUTLINE_HALF_TURN;
        const int quarterCount = int(std::min(std::ceil(q), 4.0f));
        float f = q - std::floor(q);
        if (f == 0) f = 1;
        const float c = std::cos(arc.startAngle), s = std::sin(arc.startAngle);
        const float flip = arc.negativeDirection ? -1.0f : 1.0f;
        const auto map = [&](Float2 u) {
            // Mirroring before the rotation reverses the direction, while a point on the x axis,
            // where y is zero, stays put. Then come the turn to the start angle, the radius and
            // the centre.
            const Float2 v{u.x, u.y * flip};
            return arc.center + Float2{c * v.x - s * v.y, s * v.x + c * v.y} * arc.radius;
        };
        const auto& quarters = CubicBezier::unitCircle();
        for (int k = 0; k < quarterCount; ++k) {
            CubicBezier quarter = quarters[size_t(k)];
            if (k + 1 == quarterCount) {
                // A sweep a hair over a whole number, such as 2.00005 quarters, asks for a third
                // curve with f near 0.00005; it is dropped rather than added as a sliver.
                if (f <= OUTLINE_SMALLEST_LAST_ARC_QUARTER) break;
                quarter = quarter.split(f).first;
            }
            // curveTo() ignores calls with no pending point, so an arc with no point before it
            // adds nothing.
            curveTo(map(quarter.p3), map(quarter.p1), map(quarter.p2));
        }
    }
    void oval(const Rect& rect) {
        if (mPending && !mPath.subpaths.empty()) store();
        mPending.reset();
        mPath.subpaths.push_back({});
        const auto curves = CubicBezier::approximateEllipse(rect.center(), rect.width(), rect.height());
        mPending = PathControlPoint{curves[0].p0, {}, {}};
        for (const CubicBezier& curve : curves) curveTo(curve.p3, curve.p1, curve.p2);
        closePath();
    }
    // A pending point back on an unhandled first point merges into it.
    void closePath() {
        if (!mPath.subpaths.empty()) mPath.subpaths.back().closed = true;
        if (mPending) {
            auto* points = mPath.subpaths.empty() ? nullptr : &mPath.subpaths.back().controlPoints;
            const Float2 zero{};
            // The match is exact. A square drawn with a last line back to its start is stored as
            // four points, not five; an end point that misses the start is stored as a point of
            // its own.
            if (points && !points->empty() && mPending->outControl == zero && points->front().inControl == zero &&
                points->front().position == mPending->position)
                points->front().inControl = mPending->inControl;
            else
                store();
        }
        mPending.reset();
    }
    Path finish() {
        // The last point is still pending when no close came, and would be lost without this. The
        // path is then moved out, so the builder is spent.
        if (mPending) store();
        mPending.reset();
        return std::move(mPath);
    }

private:
    // Appends the pending point to the last subpath (to a new open one before any moveTo).
    void store() {
        if (mPath.subpaths.empty()) mPath.subpaths.push_back({});
        mPath.subpaths.back().controlPoints.push_back(*mPending);
    }

    Path mPath;
    std::optional<PathControlPoint> mPending;
};

bool isVisible(const Fill& fill) {
    if (const RGBAColor* c = fill.asColor()) return c->a > 0;
    // What is not a colour is taken to be a gradient, and one stop with some alpha is enough.
    const GradientFill* g = fill.asGradient();
    for (const GradientColor& stop : g->gradient.colors)
        if (stop.color.a > 0) return true;
    return false;
}

Bezier64 transformed64(const CubicBezier& c, const AffineTransform64& t) {
    const Bezier64 b = Bezier64::fromBezier32(c);
    return {t * b.p0, t * b.p1, t * b.p2, t * b.p3};
}

int64_t subpathsOf(const VectorFill::ShapeOrLine& element) {
    if (const auto* shape = element.asShape()) return shape->shape ? int64_t(shape->shape->subpaths.size()) : 0;
    return int64_t(element.asLine()->stroke.subpaths.size());
}

}  // namespace

// A command that matches no branch ends in closePath(), so a new command type needs its own branch
// here or it will close subpaths.
Path PathLayer::makeOutlinePath(const VectorPath& vectorPath) {
    OutlineBuilder builder;
    for (const Command& command : vectorPath.commands) {
        if (const auto* c = std::get_if<Command::MoveTo>(&command.value)) builder.moveTo(c->point);
        else if (const auto* c = std::get_if<Command::LineTo>(&command.value)) builder.lineTo(c->point);
        else if (const auto* c = std::get_if<Command::CurveTo>(&command.value)) builder.curveTo(c->point, c->c1, c->c2);
        else if (const auto* c = std::get_if<Command::QuadCurveTo>(&command.value)) builder.quadCurveTo(c->point, c->c);
        else if (const auto* c = std::get_if<Command::CircleArc>(&command.value)) builder.circleArc(*c);
        else if (const auto* c = std::get_if<Command::Oval>(&command.value)) builder.oval(c->inRect);
        else builder.closePath();
    }
    return builder.finish();
}

VectorFill::ShapeOrLine PathLayer::toShapeOrLine(const AffineTransform& transform, const Fill& fill,
                                                 const Fill& strokeColor, float strokeWidth, const Path& path,
                                                 const std::optional<VectorShape>& vectorShape) {
    const float transformedWidth = transform.transformedLength(strokeWidth);
    const AffineTransform64 t{transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty};
    // The vector shape carries the rounding and the trim over.
    std::optional<Path> outline;
    // Only a path with corner radii goes through the outline; otherwise its own control points are
    // used as they stand.
    if (!path.cornerRadius.empty() && vectorShape) outline = makeOutlinePath(vectorShape->path);
    const std::vector<Path::Subpath>& subpaths = outline ? outline->subpaths : path.subpaths;

    // The fill decides the kind of element. With some alpha in it the result is a filled shape
    // with an optional stroke; otherwise it is a line, even if the stroke is transparent too.
    if (isVisible(fill)) {
        std::vector<ClosedBezierPath64> closed;
        closed.reserve(subpaths.size());
        for (const Path::Subpath& subpath : subpaths) {
            ClosedBezierPath64 loop;
            for (const CubicBezier& c : subpath.getCubicBeziers(subpath.closed)) loop.curves.push_back(transformed64(c, t));
            if (!loop.curves.empty()) closed.push_back(std::move(loop));
        }
        auto shape = std::make_shared<const BezierPath64::Shape>(std::move(closed), BezierFillRule::evenOdd);
        std::optional<VectorFill::FilledShapeStroke> stroke;
        if (isVisible(strokeColor) && strokeWidth > 0)
            stroke = VectorFill::FilledShapeStroke{double(strokeWidth), VectorFill::fillToFillId(strokeColor)};
        return VectorFill::ShapeOrLine::shape(std::move(shape), VectorFill::fillToFillId(fill), stroke);
    }

    std::vector<VectorFill::StrokeShape::Subpath> lines;
    lines.reserve(subpaths.size());
    for (const Path::Subpath& subpath : subpaths) {
        // Asked for with the closing curve, which an open subpath then loses: three points give
        // three curves, and two once the last is dropped.
        std::vector<CubicBezier> curves = subpath.getCubicBeziers(true);
        if (!subpath.closed && !curves.empty()) curves.pop_back();  // open subpaths stay open
        if (curves.empty()) continue;
        VectorFill::StrokeShape::Subpath line;
        line.closed = subpath.closed;
        line.curves.reserve(curves.size());
        // The box spans all four control points of each curve, so it holds the curve but can
        // exceed it: (0, 0), (0, 4), (4, 4), (4, 0) peaks at y 3 in a box 4 high. The stroke width
        // is not in it.
        Double2 lo = transformed64(curves[0], t).p0, hi = lo;
        for (const CubicBezier& c : curves) {
            const Bezier64 b = transformed64(c, t);
            for (Double2 p : {b.p0, b.p1, b.p2, b.p3}) {
                lo = min(lo, p);
                hi = max(hi, p);
            }
            line.curves.push_back(b);
        }
        line.aabb = Rect64::fromMinMax(lo, hi);
        lines.push_back(std::move(line));
    }
    return VectorFill::ShapeOrLine::line(VectorFill::StrokeShape(std::move(lines), double(transformedWidth)),
                                         VectorFill::fillToFillId(strokeColor));
}

std::optional<VectorFill::ShapeOrLine> PathLayer::toShapeOrLine(const AffineTransform& transform, bool checkVisibility,
                                                                bool checkOpacity, RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [&](RenderData& d) -> std::optional<VectorFill::ShapeOrLine> {
        // checkOpacity counts only together with checkVisibility. Without checkVisibility even a
        // hidden layer or an empty path gives an element.
        if (checkVisibility && (!visible || (checkOpacity && !(d.opacity > 0)) || d.path.subpaths.empty()))
            return std::nullopt;
        return toShapeOrLine(transform, d.fill, d.strokeColor, d.strokeWidth, d.path, d.vectorShape);
    });
}

std::optional<VectorFill::ShapeOrLine> PathLayer::union_(const VectorFill::ShapeOrLine& lhs,
                                                         const VectorFill::ShapeOrLine& rhs) {
    if (subpathsOf(rhs) == 0) return lhs;
    const auto* leftLine = lhs.asLine();
    const auto* rightLine = rhs.asLine();
    if (leftLine && rightLine) {
        // Copying the left stroke keeps its width for the whole; the right one's width and fill
        // are dropped. The copied box covers the left subpaths only, so it has to be joined with
        // the right one.
        VectorFill::StrokeShape stroke = leftLine->stroke;
        stroke.subpaths.insert(stroke.subpaths.end(), rightLine->stroke.subpaths.begin(), rightLine->stroke.subpaths.end());
        stroke.aabb = leftLine->stroke.aabb.unionWith(rightLine->stroke.aabb);
        return VectorFill::ShapeOrLine::line(std::move(stroke), leftLine->fillId);
    }
    const auto* leftShape = lhs.asShape();
    const auto* rightShape = rhs.asShape();
    // The right shape is known to be there, as subpathsOf() counted subpaths in it; the left one
    // still needs its own test.
    if (leftShape && rightShape && leftShape->shape) {
        BezierPath64 sum = BezierPath64::add(*leftShape->shape, *rightShape->shape);
        auto shape = std::make_shared<const BezierPath64::Shape>(std::move(sum.subpaths), BezierFillRule::evenOdd);
        return VectorFill::ShapeOrLine::shape(std::move(shape), leftShape->fillId);
    }
    // A line and a filled shape have no common element, and a left element without its shape
    // cannot take in a filled one.
    return std::nullopt;
}

// Filled subpaths come back from closed loops, lines with the closed flag they had; widths and
// fills are not part of the result.
Path PathLayer::pathOf(const VectorFill::ShapeOrLine& element) {
    if (const auto* filled = element.asShape())
        return filled->shape ? Path::fromBezierPaths(std::span<const ClosedBezierPath64>(filled->shape->subpaths)) : Path{};
    std::vector<Path::BezierSegments> pieces;
    for (const VectorFill::StrokeShape::Subpath& subpath : element.asLine()->stroke.subpaths)
        pieces.push_back({subpath.curves, subpath.closed});
    return Path::fromBezierPaths(std::span<const Path::BezierSegments>(pieces));
}

}  // namespace pemlark
