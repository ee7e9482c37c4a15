/*
 * Removes from a drawing element the part a shape covers, or keeps only that part when inverted.
 * Filled shapes go through the boolean operations. Lines are handled one subpath at a time:
 * crossings with the shape are collected, cleared of duplicates and sorted along the stroke, then
 * each stretch between neighbours is kept or dropped by testing one point. Neighbouring stretches
 * that survive are gathered into open subpaths, and an element that did not change is handed back
 * as given.
 */
#include "engine/geometry/Cut.hpp"

#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/geometry/PathBoolean+Private.hpp"

#include <algorithm>

namespace pemlark {

using namespace path_boolean;

namespace {

using StrokeSubpath = VectorFill::StrokeShape::Subpath;

// The stroke between two locations along its curves: one piece of a curve when both lie on it
// in order, else the rest of the first curve, the whole curves after it (wrapping past the
// last curve when the end lies before the start) and the start of the last curve.
void appendStroke(const std::vector<Bezier64>& curves, Location from, Location to, std::vector<Bezier64>& run) {
    int64_t n = static_cast<int64_t>(curves.size());
    auto curve = [&](int64_t i) -> const Bezier64& { return curves[static_cast<size_t>(((i % n) + n) % n)]; };
    if (from.curve == to.curve && from.t <= to.t) {
        run.push_back(cutOut(curve(from.curve), from.t, to.t));
        return;
    }
    // From curve 3 to curve 1 in a loop of four, 4 − 3 − 1 + 1 = 1 whole curve lies between,
    // number 0. An end earlier on the same curve also lands here and passes the other n − 1
    // curves.
    int64_t whole = to.curve > from.curve ? to.curve - from.curve - 1 : n - from.curve - 1 + to.curve;
    run.push_back(curve(from.curve).split(from.t).second);
    for (int64_t i = 1; i <= whole; ++i) run.push_back(curve(from.curve + i));
    run.push_back(curve(to.curve).split(to.t).first);
}

// Appends what survives of one stroke subpath; returns whether the subpath changed.
bool cutBody(const BezierPath64::Shape& shape, const std::vector<Bezier64>& curves, bool closed, bool inverted,
             std::vector<StrokeSubpath>& out, const Rect64& aabb) {
    if (curves.empty()) return false;
    // A plain cut keeps points outside the shape, an inverted one keeps points inside.
    auto survives = [&](Double2 p) { return shape.contains(p) == inverted; };
    if (!aabb.overlaps(shape.aabb)) {
        // Disjoint boxes put the whole stroke outside the shape, so an inverted cut reports a
        // change and appends nothing.
        if (inverted) return true;
        out.push_back({curves, aabb, closed});
        return false;
    }

    IntersectionList crossings;
    for (size_t i = 0; i < shape.subpaths.size(); ++i) {
        if (!shape.polygonAABBs[i].inset(-5).overlaps(aabb)) continue;
        const std::vector<Bezier64>& cutting = shape.subpaths[i].curves;
        for (size_t k = 0; k < cutting.size(); ++k) {
            for (size_t l = 0; l < curves.size(); ++l) {
                Bezier64::IntersectionResult r = curves[l].intersect(cutting[k], 5, true, std::nullopt);
                if (r.overlap) continue;
                for (const auto& [tl, tr] : r.t) {
                    auto x = std::make_shared<Intersection>();
                    // The stroke is the lhs and the shape the rhs; the walk below reads only lhs
                    // locations. Subpaths come one at a time, hence index 0.
                    x->lhsSubpathIndex = 0;
                    x->rhsSubpathIndex = static_cast<int64_t>(i);
                    x->lhsCurveIndex = static_cast<int64_t>(l);
                    x->rhsCurveIndex = static_cast<int64_t>(k);
                    x->lhsT = tl;
                    x->rhsT = tr;
                    x->point = curves[l].point(tl);
                    crossings.push_back(std::move(x));
                }
            }
        }
    }
    // Two records of one crossing would form a stretch of almost no length, whose midpoint says
    // nothing reliable, so duplicates go before the walk.
    BezierPath64::markDuplicateIntersections(crossings, closed);
    std::erase_if(crossings, [](const auto& x) { return x->isDuplicate; });
    std::stable_sort(crossings.begin(), crossings.end(), [](const auto& a, const auto& b) {
        if (a->lhsSubpathIndex != b->lhsSubpathIndex) return a->lhsSubpathIndex < b->lhsSubpathIndex;
        if (a->lhsCurveIndex != b->lhsCurveIndex) return a->lhsCurveIndex < b->lhsCurveIndex;
        return a->lhsT < b->lhsT;
    });

    if (crossings.empty()) {
        // Without crossings the stroke lies on one side of the shape, so its first point decides
        // for all of it.
        if (!survives(curves.front().p0)) return true;
        out.push_back({curves, aabb, closed});
        return false;
    }

    std::vector<Bezier64> run;
    auto finish = [&] {
        if (run.empty()) return;
        // The box has to be computed before run is moved away.
        Rect64 box = controlPolygonAABB(run);
        out.push_back({std::move(run), box, false});
        run.clear();
    };
    const Location start{0, 0}, end{static_cast<int64_t>(curves.size()) - 1, 1};
    size_t n = crossings.size();
    // An open stroke has a part before its first crossing, judged by its start point. A closed one
    // has none, because its last stretch wraps round to crossing 0.
    if (!closed && survives(curves.front().p0)) appendStroke(curves, start, locationOn(*crossings[0], Side::lhs), run);
    for (size_t k = 0; k < n; ++k) {
        Location x = locationOn(*crossings[k], Side::lhs);
        Location y = locationOn(*crossings[(k + 1) % n], Side::lhs);
        // With three crossings an open stroke has the stretches start–0, 0–1, 1–2 and 2–end; a
        // closed one has 0–1, 1–2 and 2–0.
        if (!closed && k + 1 == n) {
            if (survives(curves.back().p3)) appendStroke(curves, x, end, run);
            finish();
            continue;
        }
        // No crossing lies between x and y, so one point speaks for the stretch, and the middle
        // keeps clear of the boundary, where the inside test is least certain.
        Location mid = ClosedBezierPath64::midLocationInClosedRange(curves, x, y);
        if (survives(curves[static_cast<size_t>(mid.curve)].point(mid.t))) appendStroke(curves, x, y, run);
        else finish();
    }
    finish();
    return true;
}

}  // namespace

BezierPath64::CutResult BezierPath64::cut(const Shape& shape, const VectorFill::ShapeOrLine& from, bool inverted) {
    // An empty shape covers nothing: inverted, nothing remains; otherwise the element stays as it
    // is.
    if (shape.subpaths.empty()) {
        if (inverted) return {true, std::nullopt};
        return {false, from};
    }
    if (const VectorFill::ShapeOrLine::Shape* filled = from.asShape()) {
        if (!filled->shape) return {false, from};
        auto [path, changed] = performBooleanOperation(*filled->shape, shape,
                                                       inverted ? BooleanOperation::intersect : BooleanOperation::subtract, {});
        // Returning the given element here also keeps its outline stroke, which a rebuilt shape
        // does not have.
        if (!changed) return {false, from};
        if (path.subpaths.empty()) return {true, std::nullopt};
        // A cut filled shape loses its outline stroke.
        auto result = std::make_shared<const Shape>(std::move(path.subpaths), FillRule::evenOdd);
        return {true, VectorFill::ShapeOrLine::shape(std::move(result), filled->fillId)};
    }
    const VectorFill::ShapeOrLine::Line& line = *from.asLine();
    std::vector<StrokeSubpath> out;
    bool changed = false;
    // cutBody stands before the || so that it runs for every subpath. In the other order, the
    // first change would short-circuit the rest and their strokes would be missing from out.
    for (const StrokeSubpath& s : line.stroke.subpaths)
        changed = cutBody(shape, s.curves, s.closed, inverted, out, s.aabb) || changed;
    if (!changed) return {false, from};
    if (out.empty()) return {true, std::nullopt};
    return {true, VectorFill::ShapeOrLine::line(VectorFill::StrokeShape(std::move(out), line.stroke.width), line.fillId)};
}

}  // namespace pemlark
