#include "engine/geometry/PathBoolean+Private.hpp"

#include "engine/geometry/Bezier64+Intersection.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace pemlark {

using namespace path_boolean;

namespace path_boolean {

bool atSamePlace(const Intersection& a, const Intersection& b, Side side) {
    int64_t ca = curveOn(a, side), cb = curveOn(b, side);
    double ta = tOn(a, side), tb = tOn(b, side);
    if (ca == cb && ta == tb) return true;
    if (!(distance(a.point, b.point) < SAME_POINT)) return false;
    if (ca == cb && std::fabs(ta - tb) < SAME_PARAMETER) return true;
    if (cb == ca + 1 && std::fabs(ta - 1) < CURVE_END && tb < CURVE_END) return true;
    if (ca == cb + 1 && ta < CURVE_END && std::fabs(tb - 1) < CURVE_END) return true;
    return false;
}

bool atClosingJoint(const Intersection& last, const Intersection& first, Side side) {
    if (!(distance(last.point, first.point) < SAME_POINT)) return false;
    double tl = tOn(last, side), tf = tOn(first, side);
    return (curveOn(last, side) == 0 && tl < CURVE_END && std::fabs(tf - 1) < CURVE_END) ||
           (curveOn(first, side) == 0 && tf < CURVE_END && std::fabs(tl - 1) < CURVE_END);
}

Double2 unitNormal(const Bezier64& curve, double t) {
    Double2 tangent = curve.tangent(t);
    double len = length(tangent);
    if (len == 0) return Double2::zero;
    return Double2(-tangent.y, tangent.x) / len;
}

}  // namespace path_boolean

namespace {

using OverlapData = BezierPath64::OverlapData;
using CurveIndex = OverlapData::CurveIndex;

// The axis direction nearest to v: a ray that way leaves a boundary whose normal is v at 45° or
// more.
RayDirection rayLeaving(Double2 v) {
    if (std::fabs(v.x) >= std::fabs(v.y)) return v.x >= 0 ? RayDirection::positiveX : RayDirection::negativeX;
    return v.y >= 0 ? RayDirection::positiveY : RayDirection::negativeY;
}

// Both-sides flag at p with normal n: winding left operand: its containment agrees on both
// sides of the boundary; even-odd: exactly one operand contains the point just off it.
//
// The two points lie a hair off the boundary through p. A ray along that boundary meets its
// curves at grazing angles: on a nearly straight stretch that wavers by more than the offset (a
// smoothed freehand outline), the two rays of contains() along it miscount alike and outvote the
// one across it, and a whole outline can be dropped as if both its sides were inside. So each
// point is read first by the one ray that leaves the boundary, and that reading is taken when
// every operand's count changes by exactly one across p, as it does where one boundary curve is
// crossed; elsewhere (coincident curves, a point at a crossing) contains() decides as before.
bool bothSidesWithinShapes(const ShapeContainment& lhs, const ShapeContainment& rhs, Double2 p, Double2 n) {
    Double2 o = n * BezierPath64::BOOLEAN_ACCURACY;
    Double2 front = p + o, back = p - o;
    RayDirection ahead = rayLeaving(n), behind = rayLeaving(-n);
    auto across = [&](const ShapeContainment& shape) -> std::optional<std::pair<bool, bool>> {
        int64_t a = shape.depthAlong(front, ahead), b = shape.depthAlong(back, behind);
        if (std::abs(a - b) != 1) return std::nullopt;
        return std::pair{shape.insideAt(a), shape.insideAt(b)};
    };
    if (lhs.shape().fillRule == BezierFillRule::winding) {
        if (n != Double2::zero)
            if (const auto sides = across(lhs)) return sides->first == sides->second;
        return lhs.contains(front) == lhs.contains(back);
    }
    if (n != Double2::zero) {
        const auto left = across(lhs), right = across(rhs);
        if (left && right) return left->first != right->first;
    }
    return lhs.contains(front) != rhs.contains(front);
}

bool inAnyRange(const std::unordered_map<CurveIndex, std::vector<ClosedRange64>>& ranges, CurveIndex c, double t) {
    auto it = ranges.find(c);
    if (it == ranges.end()) return false;
    for (const ClosedRange64& r : it->second)
        if (r.contains(t)) return true;
    return false;
}

bool nearAnyRange(const std::unordered_map<CurveIndex, std::vector<ClosedRange64>>& ranges, CurveIndex c, double t) {
    auto it = ranges.find(c);
    if (it == ranges.end()) return false;
    for (const ClosedRange64& r : it->second)
        if (t >= r.lower - CURVE_END && t <= r.upper + CURVE_END) return true;
    return false;
}

void sortAndGroup(OverlapData& data) {
    std::stable_sort(data.intersections.begin(), data.intersections.end(), [](const auto& a, const auto& b) {
        if (a->lhsSubpathIndex != b->lhsSubpathIndex) return a->lhsSubpathIndex < b->lhsSubpathIndex;
        if (a->lhsCurveIndex != b->lhsCurveIndex) return a->lhsCurveIndex < b->lhsCurveIndex;
        return a->lhsT < b->lhsT;
    });
    data.intersectionsSortedOnLHS.clear();
    data.intersectionsSortedOnRHS.clear();
    for (const auto& x : data.intersections) data.intersectionsSortedOnLHS[x->lhsSubpathIndex].push_back(x);
    IntersectionList byRHS = data.intersections;
    std::stable_sort(byRHS.begin(), byRHS.end(), [](const auto& a, const auto& b) {
        if (a->rhsSubpathIndex != b->rhsSubpathIndex) return a->rhsSubpathIndex < b->rhsSubpathIndex;
        if (a->rhsCurveIndex != b->rhsCurveIndex) return a->rhsCurveIndex < b->rhsCurveIndex;
        return a->rhsT < b->rhsT;
    });
    for (const auto& x : byRHS) data.intersectionsSortedOnRHS[x->rhsSubpathIndex].push_back(x);
}

void assignOrders(OverlapData& data) {
    for (auto& [subpath, list] : data.intersectionsSortedOnLHS)
        for (size_t i = 0; i < list.size(); ++i) list[i]->orderOnLHSSubpath = static_cast<int64_t>(i);
    for (auto& [subpath, list] : data.intersectionsSortedOnRHS)
        for (size_t i = 0; i < list.size(); ++i) list[i]->orderOnRHSSubpath = static_cast<int64_t>(i);
}

void removeFlagged(IntersectionList& list, bool Intersection::*flag) {
    std::erase_if(list, [flag](const auto& x) { return (*x).*flag; });
}

// The kind of each boundary piece on one side: overlap, inside or outside the other shape.
// Without overlapFlags the both-sides flags of overlap pieces stay false (nothing reads them).
void classifyIntersectionSegments(const ShapeContainment& lhs, const ShapeContainment& rhs, OverlapData& data, Side side,
                                  bool overlapFlags = true) {
    const Shape& self = (side == Side::lhs ? lhs : rhs).shape();
    const ShapeContainment& other = side == Side::lhs ? rhs : lhs;
    const auto& lists = side == Side::lhs ? data.intersectionsSortedOnLHS : data.intersectionsSortedOnRHS;
    const auto& ranges = side == Side::lhs ? data.overlappingCurvesOnLHS : data.overlappingCurvesOnRHS;
    for (const auto& [subpath, list] : lists) {
        const std::vector<Bezier64>& curves = self.subpaths[static_cast<size_t>(subpath)].curves;
        auto pointAt = [&](Location l) { return curves[static_cast<size_t>(l.curve)].point(l.t); };
        for (size_t i = 0; i < list.size(); ++i) {
            Intersection& a = *list[i];
            const Intersection& b = *list[(i + 1) % list.size()];
            Location la = locationOn(a, side), lb = locationOn(b, side);
            Location m = ClosedBezierPath64::midLocationInClosedRange(curves, la, lb);
            Double2 s = pointAt(la), p = pointAt(m), e = pointAt(lb);
            bool collapsed = distance(s, p) <= BezierPath64::BOOLEAN_ACCURACY && distance(p, e) <= BezierPath64::BOOLEAN_ACCURACY;
            SegmentType type;
            bool bothSides = false;
            if (collapsed || inAnyRange(ranges, {subpath, m.curve}, m.t)) {
                type = SegmentType::overlap;
                if (overlapFlags)
                    bothSides = bothSidesWithinShapes(lhs, rhs, p, unitNormal(curves[static_cast<size_t>(m.curve)], m.t));
            } else {
                type = other.shape().aabb.contains(p) && other.contains(p) ? SegmentType::inside : SegmentType::outside;
            }
            if (side == Side::lhs) {
                a.nextLHSIntersectionSegmentType = type;
                a.bothSidesOfNextLHSOverlapAreWithinShapes = bothSides;
            } else {
                a.nextRHSIntersectionSegmentType = type;
                a.bothSidesOfNextRHSOverlapAreWithinShapes = bothSides;
            }
        }
    }
}

// Touching points where neither side changes between inside and outside.
bool markTangentialIntersections(OverlapData& data) {
    bool any = false;
    for (const auto& xp : data.intersections) {
        Intersection& x = *xp;
        const IntersectionList& left = data.intersectionsSortedOnLHS.at(x.lhsSubpathIndex);
        const IntersectionList& right = data.intersectionsSortedOnRHS.at(x.rhsSubpathIndex);
        int64_t nl = static_cast<int64_t>(left.size()), nr = static_cast<int64_t>(right.size());
        bool tangential = nl == 1 || nr == 1;
        if (!tangential) {
            const Intersection& pl = *left[static_cast<size_t>((x.orderOnLHSSubpath - 1 + nl) % nl)];
            const Intersection& pr = *right[static_cast<size_t>((x.orderOnRHSSubpath - 1 + nr) % nr)];
            tangential = (pl.nextLHSIntersectionSegmentType == x.nextLHSIntersectionSegmentType &&
                          x.nextLHSIntersectionSegmentType != SegmentType::overlap) ||
                         (pr.nextRHSIntersectionSegmentType == x.nextRHSIntersectionSegmentType &&
                          x.nextRHSIntersectionSegmentType != SegmentType::overlap);
        }
        x.isTangential = tangential;
        any = any || tangential;
    }
    return any;
}

// A curve's control box grown by the margin the curve intersection rejects pairs with.
struct CurveBox {
    double minX, maxX, minY, maxY;
    uint32_t subpath, curve;
};

// The margin of Bezier64::intersect without a gap distance: it finds nothing on two curves whose
// control boxes, each grown by this, are apart.
constexpr double INTERSECT_MARGIN = 0.5;

std::vector<CurveBox> curveBoxes(const Shape& shape) {
    std::vector<CurveBox> boxes;
    for (size_t i = 0; i < shape.subpaths.size(); ++i) {
        const std::vector<Bezier64>& curves = shape.subpaths[i].curves;
        for (size_t k = 0; k < curves.size(); ++k) {
            Rect64 b = curves[k].controlPolygonBounds();
            CurveBox box{b.minX() - INTERSECT_MARGIN, b.maxX() + INTERSECT_MARGIN, b.minY() - INTERSECT_MARGIN,
                         b.maxY() + INTERSECT_MARGIN, static_cast<uint32_t>(i), static_cast<uint32_t>(k)};
            // A box with a NaN edge touches nothing by that test either.
            if (box.minX <= box.maxX && box.minY <= box.maxY) boxes.push_back(box);
        }
    }
    std::sort(boxes.begin(), boxes.end(), [](const CurveBox& a, const CurveBox& b) { return a.minX < b.minX; });
    return boxes;
}

struct CurvePair {
    uint32_t lhsSubpath, rhsSubpath, lhsCurve, rhsCurve;
    auto operator<=>(const CurvePair&) const = default;
};

// Every left–right curve pair whose grown boxes touch (edges included), found by a sweep along x,
// in the order of (left subpath, right subpath, left curve, right curve). All other pairs have
// no crossing and no overlap.
std::vector<CurvePair> candidatePairs(const Shape& lhs, const Shape& rhs) {
    std::vector<CurveBox> left = curveBoxes(lhs), right = curveBoxes(rhs);
    std::vector<CurvePair> pairs;
    std::vector<const CurveBox*> activeLeft, activeRight;
    auto touchY = [](const CurveBox& a, const CurveBox& b) { return b.maxY >= a.minY && a.maxY >= b.minY; };
    auto prune = [](std::vector<const CurveBox*>& active, double x) {
        std::erase_if(active, [x](const CurveBox* b) { return b->maxX < x; });
    };
    size_t l = 0, r = 0;
    while (l < left.size() || r < right.size()) {
        bool takeLeft = r == right.size() || (l < left.size() && left[l].minX <= right[r].minX);
        if (takeLeft) {
            const CurveBox& b = left[l++];
            prune(activeRight, b.minX);
            for (const CurveBox* o : activeRight)
                if (touchY(b, *o)) pairs.push_back({b.subpath, o->subpath, b.curve, o->curve});
            activeLeft.push_back(&b);
        } else {
            const CurveBox& b = right[r++];
            prune(activeLeft, b.minX);
            for (const CurveBox* o : activeLeft)
                if (touchY(*o, b)) pairs.push_back({o->subpath, b.subpath, o->curve, b.curve});
            activeRight.push_back(&b);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

struct SubpathPair {
    int64_t lhs, rhs;
    bool operator<(const SubpathPair& o) const { return lhs != o.lhs ? lhs < o.lhs : rhs < o.rhs; }
};

}  // namespace

bool BezierPath64::markDuplicateIntersections(IntersectionList& list, bool wrapsAround) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (a->lhsSubpathIndex != b->lhsSubpathIndex) return a->lhsSubpathIndex < b->lhsSubpathIndex;
        if (a->rhsSubpathIndex != b->rhsSubpathIndex) return a->rhsSubpathIndex < b->rhsSubpathIndex;
        if (a->lhsCurveIndex != b->lhsCurveIndex) return a->lhsCurveIndex < b->lhsCurveIndex;
        return a->lhsT < b->lhsT;
    });
    bool any = false;
    size_t runStart = 0;
    while (runStart < list.size()) {
        size_t runEnd = runStart + 1;
        while (runEnd < list.size() && list[runEnd]->lhsSubpathIndex == list[runStart]->lhsSubpathIndex &&
               list[runEnd]->rhsSubpathIndex == list[runStart]->rhsSubpathIndex)
            ++runEnd;
        for (size_t i = runStart + 1; i < runEnd; ++i) {
            if (atSamePlace(*list[i - 1], *list[i], Side::lhs)) {
                list[i]->isDuplicate = true;
                any = true;
            }
        }
        if (wrapsAround && runEnd - runStart >= 2) {
            Intersection& last = *list[runEnd - 1];
            Intersection& first = *list[runStart];
            if (!atSamePlace(last, first, Side::lhs) && atClosingJoint(last, first, Side::lhs)) {
                first.isDuplicate = true;
                any = true;
            }
        }
        runStart = runEnd;
    }
    return any;
}

BezierPath64::OverlapData BezierPath64::calculateOverlapData(const Shape& lhs, const Shape& rhs, ShapeCombineOptions options) {
    ShapeContainment left(lhs);
    if (&lhs == &rhs) return overlapData(left, left, options, true);
    ShapeContainment right(rhs);
    return overlapData(left, right, options, true);
}

BezierPath64::OverlapData path_boolean::overlapData(const ShapeContainment& lhsContainment, const ShapeContainment& rhsContainment,
                                                    BezierPath64::ShapeCombineOptions options, bool rightOverlapFlags) {
    using ShapeCombineOptions = BezierPath64::ShapeCombineOptions;
    const Shape& lhs = lhsContainment.shape();
    const Shape& rhs = rhsContainment.shape();
    OverlapData data;
    for (size_t i = 0; i < lhs.subpaths.size(); ++i) data.lhsSubpathsWithoutIntersections.insert(static_cast<int64_t>(i));
    for (size_t j = 0; j < rhs.subpaths.size(); ++j) data.rhsSubpathsWithoutIntersections.insert(static_cast<int64_t>(j));
    data.aabbOverlap = lhs.aabb.overlaps(rhs.aabb);
    if (!data.aabbOverlap) return data;
    bool sameShape = options.contains(ShapeCombineOptions::sameShape);

    IntersectionList all;
    bool anyOverlap = false;
    // Curve pairs of subpaths whose polygon boxes, grown by 5, overlap; the pairs with touching
    // curve boxes lie within those.
    for (const CurvePair& pair : candidatePairs(lhs, rhs)) {
        size_t k = pair.lhsCurve, l = pair.rhsCurve;
        const std::vector<Bezier64>& left = lhs.subpaths[pair.lhsSubpath].curves;
        const std::vector<Bezier64>& right = rhs.subpaths[pair.rhsSubpath].curves;
        Bezier64::IntersectionResult r = left[k].intersect(right[l], 5, true, std::nullopt);
        CurveIndex lc{static_cast<int64_t>(pair.lhsSubpath), static_cast<int64_t>(k)};
        CurveIndex rc{static_cast<int64_t>(pair.rhsSubpath), static_cast<int64_t>(l)};
        if (r.overlap) {
            anyOverlap = true;
            data.overlapsPerLHSSubpath[lc.subpath].push_back({lc, rc});
            ClosedRange64 lr{0, 1}, rr{0, 1};
            if (r.overlapStart && r.overlapEnd) {
                auto [ls, rs] = *r.overlapStart;
                auto [le, re] = *r.overlapEnd;
                if (!(ls <= 0.0005 && le >= 0.9995)) {
                    // Imprecise crossings on near-degenerate geometry (tangent
                    // curves, coincident edges) can report the ends in reverse
                    // order; the stretch is the same either way.
                    lr = ls <= le ? ClosedRange64{ls, le} : ClosedRange64{le, ls};
                }
                if (!(rs <= 0.0005 && re >= 0.9995)) rr = rs <= re ? ClosedRange64{rs, re} : ClosedRange64{re, rs};
            }
            data.overlappingCurvesOnLHS[lc].push_back(lr);
            data.overlappingCurvesOnRHS[rc].push_back(rr);
            continue;
        }
        for (const auto& [tl, tr] : r.t) {
            auto x = std::make_shared<Intersection>();
            x->lhsSubpathIndex = lc.subpath;
            x->rhsSubpathIndex = rc.subpath;
            x->lhsCurveIndex = lc.curve;
            x->rhsCurveIndex = rc.curve;
            x->lhsT = tl;
            x->rhsT = tr;
            x->point = left[k].point(tl);
            all.push_back(std::move(x));
        }
    }

    std::set<SubpathPair> fullOverlaps;
    if (anyOverlap) {
        for (const auto& [i, overlaps] : data.overlapsPerLHSSubpath) {
            const std::vector<Bezier64>& curves = lhs.subpaths[static_cast<size_t>(i)].curves;
            std::set<int64_t> distinct;
            int64_t j = overlaps.front().rhsCurve.subpath;
            bool oneRight = true;
            for (const auto& o : overlaps) {
                distinct.insert(o.lhsCurve.curve);
                oneRight = oneRight && o.rhsCurve.subpath == j;
            }
            if (!oneRight || distinct.size() != curves.size()) continue;
            bool covered = true;
            for (int64_t k : distinct) {
                double lo = std::numeric_limits<double>::infinity(), hi = -lo;
                for (const ClosedRange64& r : data.overlappingCurvesOnLHS[{i, k}]) {
                    lo = std::min(lo, r.lower);
                    hi = std::max(hi, r.upper);
                }
                covered = covered && lo <= 0 && hi >= 1;
            }
            if (!covered) continue;
            Location mid = ClosedBezierPath64::midLocationInClosedRange(
                curves, {0, 0}, {static_cast<int64_t>(curves.size()) - 1, 1});
            const Bezier64& c = curves[static_cast<size_t>(mid.curve)];
            bool flag = bothSidesWithinShapes(lhsContainment, rhsContainment, c.point(mid.t), unitNormal(c, mid.t));
            data.lhsSubpathsWithFullOverlap.push_back({i, flag});
            data.lhsSubpathsWithoutIntersections.erase(i);
            data.rhsSubpathsWithoutIntersections.erase(j);
            fullOverlaps.insert({i, j});
        }
    }

    // Keep the crossings that matter to the walk.
    auto isDegenerate = [](const Shape& s, int64_t subpath, int64_t curve) {
        return s.subpaths[static_cast<size_t>(subpath)].curves[static_cast<size_t>(curve)].isDegenerate();
    };
    std::erase_if(all, [&](const std::shared_ptr<Intersection>& xp) {
        const Intersection& x = *xp;
        if (sameShape) {
            if (x.lhsSubpathIndex != x.rhsSubpathIndex) return false;
            int64_t last = static_cast<int64_t>(lhs.subpaths[static_cast<size_t>(x.lhsSubpathIndex)].curves.size()) - 1;
            int64_t lo = std::min(x.lhsCurveIndex, x.rhsCurveIndex), hi = std::max(x.lhsCurveIndex, x.rhsCurveIndex);
            if (hi - lo < 2 || (lo == 0 && hi == last)) return true;
            auto it = data.overlapsPerLHSSubpath.find(x.lhsSubpathIndex);
            if (it != data.overlapsPerLHSSubpath.end()) {
                CurveIndex lc{x.lhsSubpathIndex, x.lhsCurveIndex}, rc{x.rhsSubpathIndex, x.rhsCurveIndex};
                for (const auto& o : it->second)
                    if (o.lhsCurve == lc && o.rhsCurve == rc) return true;
            }
            return isDegenerate(lhs, x.lhsSubpathIndex, x.lhsCurveIndex) || isDegenerate(rhs, x.rhsSubpathIndex, x.rhsCurveIndex);
        }
        if (fullOverlaps.contains({x.lhsSubpathIndex, x.rhsSubpathIndex})) return true;
        // A crossing where both curves lie on the other shape's boundary. Only crossings
        // within (or at the end of) those coincident stretches are dropped: a curve that
        // touches something elsewhere keeps its real crossings.
        return nearAnyRange(data.overlappingCurvesOnLHS, {x.lhsSubpathIndex, x.lhsCurveIndex}, x.lhsT) &&
               nearAnyRange(data.overlappingCurvesOnRHS, {x.rhsSubpathIndex, x.rhsCurveIndex}, x.rhsT);
    });

    BezierPath64::markDuplicateIntersections(all, true);
    removeFlagged(all, &Intersection::isDuplicate);
    data.intersections = std::move(all);
    sortAndGroup(data);
    classifyIntersectionSegments(lhsContainment, rhsContainment, data, Side::lhs);
    classifyIntersectionSegments(lhsContainment, rhsContainment, data, Side::rhs, rightOverlapFlags);
    assignOrders(data);
    if (markTangentialIntersections(data)) {
        removeFlagged(data.intersections, &Intersection::isTangential);
        sortAndGroup(data);
        // Each remaining piece may now extend over a removed one whose type differed on the
        // other side (a shallow crossing reported twice), so the pieces are classified afresh.
        classifyIntersectionSegments(lhsContainment, rhsContainment, data, Side::lhs);
        classifyIntersectionSegments(lhsContainment, rhsContainment, data, Side::rhs, rightOverlapFlags);
        assignOrders(data);
    }

    // A left subpath that lies on a right one but also crosses another subpath is walked (its
    // pieces are overlap pieces); kept whole as well, it would be emitted twice.
    for (const auto& x : data.intersections) {
        fullOverlaps.erase({x->lhsSubpathIndex, x->rhsSubpathIndex});
        int64_t i = x->lhsSubpathIndex;
        std::erase_if(data.lhsSubpathsWithFullOverlap, [i](const auto& f) { return f.lhsIndex == i; });
    }
    for (const auto& x : data.intersections) {
        data.lhsSubpathsWithoutIntersections.erase(x->lhsSubpathIndex);
        data.rhsSubpathsWithoutIntersections.erase(x->rhsSubpathIndex);
    }
    return data;
}

}  // namespace pemlark
