#include "engine/geometry/VectorTrim.hpp"

#include "engine/geometry/Cut.hpp"
#include "engine/geometry/StrokeIntersectionGraph.hpp"
#include "engine/geometry/VectorRegionFill.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace pemlark::VectorFill {

namespace {

// Leftover subpaths whose box is smaller than this both ways are dropped.
constexpr double TINY_SUBPATH = 0.0001;
// Crossings closer than this on the cut have no seed between them.
constexpr double SEED_GAP = 0.0001;

struct Location {
    int64_t curve = 0;
    double t = 0;
    auto operator<=>(const Location&) const = default;
};

Rect64 boxOfAllControlPoints(const std::vector<Bezier64>& curves) {
    if (curves.empty()) return Rect64::zero;
    Double2 lo = curves.front().p0, hi = lo;
    for (const Bezier64& c : curves) {
        for (Double2 p : {c.p0, c.p1, c.p2, c.p3}) {
            lo = min(lo, p);
            hi = max(hi, p);
        }
    }
    return Rect64::fromMinMax(lo, hi);
}

// The curves from a to b (a before b) appended to `into`.
void appendStretch(const std::vector<Bezier64>& curves, Location a, Location b, std::vector<Bezier64>& into) {
    if (a.curve == b.curve) {
        if (a.t >= b.t) return;
        into.push_back(curves[static_cast<size_t>(a.curve)].clip({a.t, b.t}));
        return;
    }
    if (a.curve > b.curve) return;
    const Bezier64& first = curves[static_cast<size_t>(a.curve)];
    if (a.t <= 0) into.push_back(first);
    else if (a.t < 1) into.push_back(first.split(a.t).second);
    for (int64_t i = a.curve + 1; i < b.curve; ++i) into.push_back(curves[static_cast<size_t>(i)]);
    const Bezier64& last = curves[static_cast<size_t>(b.curve)];
    if (b.t >= 1) into.push_back(last);
    else if (b.t > 0) into.push_back(last.split(b.t).first);
}

// Where the cut crosses a stroke, and the pointId of that place.
struct CutPoint {
    Location location;
    std::optional<Int2> id;
};

// One end of a stretch: a crossing (with its pointId) or an end of the subpath.
struct StretchEnd {
    Location location;
    std::optional<Int2> id;
};

// What is left of subpath Z of a stroke once every stretch between its crossings that holds a
// cut point is taken out. A cut point at the same place as a crossing (the same pointId) holds
// both stretches that meet there, whatever rounding put its parameter on one side.
void trimSubpath(const StrokeShape::Subpath& Z, const std::vector<TraceIntersection>& crossings, const std::vector<CutPoint>& cutPoints,
                 std::vector<StrokeShape::Subpath>& out) {
    const std::vector<Bezier64>& curves = Z.curves;
    auto n = static_cast<int64_t>(curves.size());
    std::vector<Bezier64> piece;
    auto flush = [&] {
        if (piece.empty()) return;
        out.push_back({piece, boxOfAllControlPoints(piece), false});
        piece.clear();
    };
    auto atEnd = [](const CutPoint& p, const StretchEnd& e) { return p.id && e.id && *p.id == *e.id; };
    auto holdsCut = [&](const StretchEnd& a, const StretchEnd& b) {
        return std::any_of(cutPoints.begin(), cutPoints.end(), [&](const CutPoint& p) {
            return (a.location <= p.location && p.location <= b.location) || atEnd(p, a) || atEnd(p, b);
        });
    };
    auto stretch = [&](const StretchEnd& a, const StretchEnd& b) {
        if (holdsCut(a, b)) flush();
        else appendStretch(curves, a.location, b.location, piece);
    };

    std::vector<StretchEnd> c;
    c.reserve(crossings.size());
    for (const TraceIntersection& x : crossings) c.push_back({{x.lhsCurveIndex, x.lhsT}, x.pointId});
    StretchEnd start{{0, 0}, std::nullopt}, end{{n - 1, 1}, std::nullopt};
    if (!Z.closed) stretch(start, c.front());
    for (size_t i = 0; i + 1 < c.size(); ++i) stretch(c[i], c[i + 1]);
    if (!Z.closed) {
        stretch(c.back(), end);
    } else {
        // Around the joint from the last crossing back to the first.
        bool cut = std::any_of(cutPoints.begin(), cutPoints.end(), [&](const CutPoint& p) {
            return p.location >= c.back().location || p.location <= c.front().location || atEnd(p, c.back()) || atEnd(p, c.front());
        });
        if (cut) {
            flush();
        } else {
            appendStretch(curves, c.back().location, end.location, piece);
            appendStretch(curves, start.location, c.front().location, piece);
        }
    }
    flush();
}

// The record a closed subpath's last curve makes where it meets its first: no crossing, just
// the joint, so a trim runs across it.
bool isClosingJoint(const TraceIntersection& x, const StrokeShape::Subpath& Z) {
    if (x.rhsShapeIndex != x.lhsShapeIndex || x.rhsSubpathIndex != x.lhsSubpathIndex) return false;
    auto last = static_cast<int64_t>(Z.curves.size()) - 1;
    auto atStart = [&](int64_t curve, double t) { return curve == 0 && t < MAX_ACCURACY; };
    auto atEnd = [&](int64_t curve, double t) { return curve == last && t > 1 - MAX_ACCURACY; };
    return (atStart(x.lhsCurveIndex, x.lhsT) && atEnd(x.rhsCurveIndex, x.rhsT)) ||
           (atEnd(x.lhsCurveIndex, x.lhsT) && atStart(x.rhsCurveIndex, x.rhsT));
}

ShapeOrLine trimStroke(int64_t S, const std::set<int64_t>& crossedSubpaths, const std::vector<ShapeOrLine>& shapes,
                       const std::vector<TraceIntersection>& cutCrossings) {
    const StrokeShape& stroke = shapes[static_cast<size_t>(S)].asLine()->stroke;
    TraceIntersections own = computeTraceIntersections(shapes, false, S, false);
    std::vector<StrokeShape::Subpath> subpaths;
    for (size_t z = 0; z < stroke.subpaths.size(); ++z) {
        const StrokeShape::Subpath& Z = stroke.subpaths[z];
        if (!crossedSubpaths.contains(static_cast<int64_t>(z))) {
            subpaths.push_back(Z);
            continue;
        }
        std::vector<TraceIntersection> crossings = own.intersections[static_cast<size_t>(S)].subpathIntersections[z];
        if (Z.closed) std::erase_if(crossings, [&](const TraceIntersection& x) { return isClosingJoint(x, Z); });
        if (crossings.empty() || Z.curves.empty()) continue;
        std::vector<CutPoint> cutPoints;
        for (const TraceIntersection& x : cutCrossings)
            if (x.rhsShapeIndex == S && x.rhsSubpathIndex == static_cast<int64_t>(z)) cutPoints.push_back({{x.rhsCurveIndex, x.rhsT}, x.pointId});
        trimSubpath(Z, crossings, cutPoints, subpaths);
    }
    std::erase_if(subpaths, [](const StrokeShape::Subpath& s) { return s.aabb.width() < TINY_SUBPATH && s.aabb.height() < TINY_SUBPATH; });
    return ShapeOrLine::line(StrokeShape(std::move(subpaths), stroke.width), 0);
}

// Points on the cut that lie inside filled shapes: its ends and the midpoints between crossings.
std::vector<Double2> seedPoints(const std::vector<Bezier64>& cut, const std::vector<TraceIntersection>& cutCrossings,
                                const std::vector<ShapeOrLine>& shapes) {
    std::vector<Double2> candidates{cut.front().p0, cut.back().p3};
    for (size_t i = 0; i + 1 < cutCrossings.size(); ++i) {
        const TraceIntersection& a = cutCrossings[i];
        const TraceIntersection& b = cutCrossings[i + 1];
        if (!(length(a.point - b.point) > SEED_GAP)) continue;
        TraceIntersection::Info mid = midLocation(a.lhsInfo(), b.lhsInfo(), cut);
        auto n = static_cast<int64_t>(cut.size());
        candidates.push_back(cut[static_cast<size_t>(((mid.curveIndex % n) + n) % n)].point(mid.t));
    }
    std::vector<Double2> seeds;
    for (Double2 p : candidates) {
        bool inside = false;
        for (size_t i = shapes.size(); i-- > 0 && !inside;) {
            const auto* shape = shapes[i].asShape();
            inside = shape && shape->shape && shape->shape->contains(p);
        }
        if (inside) seeds.push_back(p);
    }
    return seeds;
}

// Every filled shape as a stroke of its outlines, so the fill sees all boundaries alike.
std::vector<ShapeOrLine> boundaryList(const std::vector<ShapeOrLine>& shapes) {
    std::vector<ShapeOrLine> list;
    list.reserve(shapes.size());
    for (const ShapeOrLine& e : shapes) {
        const auto* shape = e.asShape();
        if (!shape) {
            list.push_back(e);
            continue;
        }
        std::vector<StrokeShape::Subpath> subpaths;
        if (shape->shape)
            for (const ClosedBezierPath64& s : shape->shape->subpaths) subpaths.push_back({s.curves, boxOfAllControlPoints(s.curves), true});
        list.push_back(ShapeOrLine::line(StrokeShape(std::move(subpaths), 1), 0));
    }
    return list;
}

}  // namespace

TrimResult trim(const std::vector<Bezier64>& cut, const std::vector<ShapeOrLine>& shapes) {
    TrimResult result;
    if (cut.empty() || shapes.empty()) return result;
    auto c = static_cast<int64_t>(shapes.size());

    std::vector<ShapeOrLine> withCut = shapes;
    withCut.push_back(ShapeOrLine::line(StrokeShape({{cut, boxOfAllControlPoints(cut), false}}, 1), 0));
    TraceIntersections data = computeTraceIntersections(withCut, false, c, false);
    const std::vector<TraceIntersection>& cutCrossings = data.intersections[static_cast<size_t>(c)].subpathIntersections[0];
    if (cutCrossings.empty()) return result;

    std::map<int64_t, std::set<int64_t>> crossedStrokes;
    bool crossesFilledShape = false;
    for (const TraceIntersection& x : cutCrossings) {
        if (x.rhsShapeIndex >= c) continue;
        if (isLine(shapes[static_cast<size_t>(x.rhsShapeIndex)])) crossedStrokes[x.rhsShapeIndex].insert(x.rhsSubpathIndex);
        else crossesFilledShape = true;
    }

    for (const auto& [S, subpaths] : crossedStrokes) result.trimmedShapes[S] = trimStroke(S, subpaths, shapes, cutCrossings);
    if (!crossesFilledShape) return result;

    std::vector<Double2> seeds = seedPoints(cut, cutCrossings, shapes);
    if (seeds.empty()) return result;
    std::vector<ShapeOrLine> boundaries = boundaryList(shapes);
    std::optional<BezierPath64> region;
    for (Double2 seed : seeds) {
        // A seed inside the region found so far lies in one of its faces: nothing new to find.
        if (region && BezierPath64::Shape(region->subpaths, BezierFillRule::evenOdd).contains(seed)) continue;
        std::optional<FillResult> found = fill(seed, boundaries, false, VectorFillMode::addFillShapes);
        const FillResult::NewShape* newShape = found ? found->asNewShape() : nullptr;
        if (!newShape) continue;
        if (!region) {
            region = newShape->path;
            continue;
        }
        BezierPath64::Shape lhs(region->subpaths, BezierFillRule::evenOdd);
        BezierPath64::Shape rhs(newShape->path.subpaths, BezierFillRule::evenOdd);
        region = BezierPath64::performBooleanOperation(lhs, rhs, BezierPath64::BooleanOperation::add, {}).first;
    }
    if (!region) return result;

    BezierPath64::Shape cutter(region->subpaths, BezierFillRule::evenOdd);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const auto* shape = shapes[i].asShape();
        if (shape && !shape->shape) continue;
        BezierPath64::CutResult r = BezierPath64::cut(cutter, shapes[i], false);
        if (r.modifiedShape) result.trimmedShapes[static_cast<int64_t>(i)] = r.newShape;
    }
    return result;
}

}  // namespace pemlark::VectorFill
