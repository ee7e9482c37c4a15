/*
 * Combines two filled shapes into one path by add, subtract, intersect or xor. The overlap data
 * cuts each boundary at its crossings into pieces labelled inside, outside or overlap. Subpaths
 * without crossings, or lying wholly on the other shape's boundary, are kept or dropped whole; the
 * rest is stitched from the pieces the operation uses. Stitching follows one boundary from
 * crossing to crossing, changes to the other where no unused piece is left, and stops when it is
 * back at its start. Sets of unvisited positions, shared by all walks, ensure that a piece is used
 * once.
 */
#include "engine/geometry/PathBoolean+Private.hpp"

#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>

namespace pemlark {

using namespace path_boolean;

namespace path_boolean {

// After the split at lower, the remaining curve runs from 0 to 1 over the old [lower, 1], so upper
// has to be rescaled: for [0.25, 0.75] the second split is at 0.5 / 0.75, about 0.667.
Bezier64 cutOut(const Bezier64& curve, double lower, double upper) {
    Bezier64 rest = curve.split(lower).second;
    // With lower = 1 and upper = 1 the division would be 0 / 0, a NaN; the tiny floor makes the
    // split parameter 0 instead.
    double denom = std::max(1 - lower, std::numeric_limits<double>::denorm_min());
    return rest.split((upper - lower) / denom).first;
}

void appendSubpathPiece(Location from, Location to, bool reversed, const std::vector<Bezier64>& curves,
                        std::vector<Bezier64>& into) {
    int64_t n = static_cast<int64_t>(curves.size());
    // The second remainder is needed because % keeps the sign of a negative index: with n = 4,
    // index -1 becomes 3 and index 4 becomes 0.
    auto curve = [&](int64_t i) -> const Bezier64& { return curves[static_cast<size_t>(((i % n) + n) % n)]; };
    auto push = [&](const Bezier64& c) {
        if (!c.isDegenerate()) into.push_back(reversed ? c.reversed() : c);
    };
    if (!reversed) {
        // Forwards wraps past the last curve unless the end lies strictly after the start, so
        // equal locations give the whole subpath.
        bool wraps = !(from < to);
        if (!wraps && from.curve == to.curve) {
            push(cutOut(curve(from.curve), from.t, to.t));
            return;
        }
        // Counts the curves passed from end to end, without the two that are cut. With 4 curves,
        // going from curve 3 to curve 1 gives (1 - 3 - 1) % 4 = -3, and adding 4 gives 1: curve 0
        // alone lies whole between them.
        int64_t whole = wraps ? ((to.curve - from.curve - 1) % n + n) % n : to.curve - from.curve - 1;
        if (wraps && from.curve == to.curve) whole = n - 1;
        push(curve(from.curve).split(from.t).second);
        for (int64_t i = 1; i <= whole; ++i) push(curve(from.curve + i));
        push(curve(to.curve).split(to.t).first);
        return;
    }
    // Backwards wraps past curve 0 when the end lies strictly after the start; equal
    // locations give nothing.
    if (from == to) return;
    bool wraps = from < to;
    if (!wraps && from.curve == to.curve) {
        push(cutOut(curve(from.curve), to.t, from.t));
        return;
    }
    int64_t whole = wraps ? ((from.curve - to.curve - 1) % n + n) % n : from.curve - to.curve - 1;
    if (wraps && from.curve == to.curve) whole = n - 1;
    // Pieces are added in walking order and push reverses each one, so the part before from.t
    // comes first and the part after to.t last, and the output runs on head to tail.
    push(curve(from.curve).split(from.t).first);
    for (int64_t i = 1; i <= whole; ++i) push(curve(from.curve - i));
    push(curve(to.curve).split(to.t).second);
}

}  // namespace path_boolean

namespace {

using OverlapData = BezierPath64::OverlapData;
using Operation = BezierPath64::BooleanOperation;

// The fate of subpaths handled whole: the first four go by side and by whether the subpath lies in
// the other shape, the last two by the both-sides flag of a left subpath that lies fully on a
// right one.
struct Keep {
    bool leftOutside, leftInside, rightOutside, rightInside, fullOverlapFalse, fullOverlapTrue;
};

// Subtract keeps right subpaths inside the left shape because they become the edges of holes. For
// even-odd operands a false overlap flag means both fills lie on the same side of the shared
// boundary, so two equal squares give one square for add and intersect and nothing for subtract. A
// true flag means the fills face each other across it; add then fills both sides and the boundary
// vanishes.
Keep keepTable(Operation op) {
    switch (op) {
        case Operation::add: return {true, false, true, false, true, false};
        case Operation::subtract: return {true, false, false, true, false, true};
        case Operation::intersect: return {false, true, false, true, true, false};
        case Operation::xor_: return {true, true, true, true, false, false};
    }
    fatalError("BooleanOperation without a case");
}

// Applies the rules of keepTable to one piece between two crossings. An overlap stretch exists on
// both boundaries, so the right copy is refused; using it too would emit the stretch twice.
bool pieceUsed(Operation op, Side side, SegmentType type, bool bothSides) {
    if (side == Side::rhs) {
        if (type == SegmentType::overlap) return false;
        bool inside = type == SegmentType::inside;
        switch (op) {
            case Operation::add: return !inside;
            case Operation::subtract: return inside;
            case Operation::intersect: return inside;
            case Operation::xor_: return true;
        }
    }
    switch (type) {
        case SegmentType::inside: return op == Operation::intersect || op == Operation::xor_;
        case SegmentType::outside: return op == Operation::add || op == Operation::subtract || op == Operation::xor_;
        case SegmentType::overlap:
            if (op == Operation::add || op == Operation::intersect) return !bothSides;
            if (op == Operation::subtract) return bothSides;
            return false;
    }
    fatalError("IntersectionSegmentType without a case");
}

// Majority vote of the shape's containment at the subpath's three test points.
bool insideShape(const ClosedBezierPath64& subpath, const Shape& shape) {
    // One misread point is outvoted, and the third is tested only when the first two disagree. A
    // subpath that yields no test points counts as outside.
    std::optional<ClosedBezierPath64::ThreePoints> points = subpath.getThreePointsOnPath();
    if (!points) return false;
    bool a = shape.contains(points->p0), b = shape.contains(points->p1);
    return a == b ? a : shape.contains(points->p2);
}

// Closes a walked boundary: a straight curve across a gap of 0.1 or more, else the last
// point is moved; joints are made exact and near-empty curves removed.
void closeSubpath(std::vector<Bezier64>& curves) {
    if (curves.empty()) return;
    Double2 f = curves.front().p0, l = curves.back().p3;
    if (f != l) {
        if (distance(f, l) >= 0.1) curves.push_back(Bezier64::fromLine(l, f));
        else curves.back().p3 = f;
    }
    // Each end takes over the next curve's start, the last one wrapping round to curve 0, so
    // neighbouring curves share exactly equal points.
    for (size_t i = 0; i < curves.size(); ++i) curves[i].p3 = curves[(i + 1) % curves.size()].p0;
    // Going from the back keeps the indices still to be visited valid after an erase. The curve
    // following the erased one then sits at i, or at 0 if the last was erased, hence i % m: with 3
    // curves and i = 2, m is 2 and curve 1 is made to end at the start of curve 0. The list may
    // end up empty, in which case run() drops it.
    for (size_t i = curves.size(); i-- > 0;) {
        if (curves[i].controlPolygonLength() >= 0.00015) continue;
        curves.erase(curves.begin() + static_cast<std::ptrdiff_t>(i));
        if (curves.empty()) break;
        size_t m = curves.size();
        size_t previous = i == 0 ? m - 1 : i - 1;
        curves[previous].p3 = curves[i % m].p0;
    }
}

// The root of a group is its smallest index, because join hangs the larger root under the smaller.
// thinCoincidentPieces relies on this to pick the one piece that survives.
struct UnionFind {
    std::vector<size_t> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    size_t find(size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    }
    void join(size_t a, size_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

// The two records of one crossing of a shape with itself lie at most this far apart.
constexpr double MIRROR_DISTANCE = 0.01;

// A piece is named by its side, its subpath and the position of the crossing it starts at; it runs
// to the next crossing in that list, the last one wrapping to the first. Positions and orderOn
// values are used interchangeably as indices, so the lists in data must keep their order and
// length while this object lives.
class Walk {
public:
    Walk(const Shape& lhs, const Shape& rhs, Operation op, bool sameShape, OverlapData& data)
        : mLhs(lhs), mRhs(rhs), mData(data) {
        for (Side side : {Side::lhs, Side::rhs}) {
            for (const auto& [subpath, list] : lists(side)) {
                std::set<int64_t>& set = unvisited(side)[subpath];
                for (size_t p = 0; p < list.size(); ++p) {
                    const Intersection& x = *list[p];
                    bool both = side == Side::lhs ? x.bothSidesOfNextLHSOverlapAreWithinShapes
                                                  : x.bothSidesOfNextRHSOverlapAreWithinShapes;
                    if (pieceUsed(op, side, typeOn(x, side), both)) set.insert(static_cast<int64_t>(p));
                }
                // mRemaining starts as the total size of all sets, and take() lowers both
                // together, so zero means nothing is left to walk.
                mRemaining += set.size();
            }
        }
        if (sameShape) {
            // Thinning removes pieces through take(), so the sets have to be filled before it
            // runs.
            thinCoincidentPieces();
            findMirrors();
        }
        // The left and right lists share their records, so a crossing linked on both sides ends up
        // with its right-side link.
        for (Side side : {Side::lhs, Side::rhs})
            for (auto& [subpath, list] : lists(side)) linkPartialDuplicates(list, side);
    }

    void run(std::vector<ClosedBezierPath64>& out) {
        // The start is an unvisited piece, so the first step of walkFrom takes it and mRemaining
        // drops in every round; that is what ends this loop.
        while (std::optional<State> start = firstUnvisited()) {
            std::vector<Bezier64> curves = walkFrom(*start);
            closeSubpath(curves);
            if (!curves.empty()) out.push_back(ClosedBezierPath64{std::move(curves)});
        }
    }

private:
    struct State {
        Side side;
        int64_t subpath;
        int64_t position;
        bool operator==(const State&) const = default;
    };

    std::map<int64_t, IntersectionList>& lists(Side s) {
        return s == Side::lhs ? mData.intersectionsSortedOnLHS : mData.intersectionsSortedOnRHS;
    }
    std::map<int64_t, std::set<int64_t>>& unvisited(Side s) { return s == Side::lhs ? mUnvisitedLHS : mUnvisitedRHS; }
    const Shape& shape(Side s) const { return s == Side::lhs ? mLhs : mRhs; }

    // Searches left before right, then the lowest subpath and position, so the order of the
    // resulting subpaths is fixed by the input.
    std::optional<State> firstUnvisited() {
        if (mRemaining == 0) return std::nullopt;
        for (Side side : {Side::lhs, Side::rhs})
            for (const auto& [subpath, set] : unvisited(side))
                if (!set.empty()) return State{side, subpath, *set.begin()};
        return std::nullopt;
    }

    // Claims a piece; true only for the first claim. Removals from the sets have to go through
    // here, or mRemaining no longer matches them.
    bool take(Side side, int64_t subpath, int64_t position) {
        auto it = unvisited(side).find(subpath);
        if (it == unvisited(side).end() || it->second.erase(position) == 0) return false;
        --mRemaining;
        return true;
    }

    std::vector<Bezier64> walkFrom(State start) {
        std::vector<Bezier64> curves;
        State state = start;
        // Two changes of boundary in a row without a piece mean that both boundaries were tried in
        // vain. The twin record is then tried once: switches stays at 2 while the limit rises to
        // 4, which allows two more changes before the walk gives up. Taking a piece resets both
        // numbers.
        int switches = 0, maxSwitches = 2;
        for (;;) {
            auto found = lists(state.side).find(state.subpath);
            if (found == lists(state.side).end()) break;
            const IntersectionList& list = found->second;
            int64_t n = static_cast<int64_t>(list.size());
            if (state.position < 0 || state.position >= n) break;
            const std::shared_ptr<Intersection>& x = list[static_cast<size_t>(state.position)];
            const std::vector<Bezier64>& subpathCurves = shape(state.side).subpaths[static_cast<size_t>(state.subpath)].curves;
            // With a single crossing in the list both are the position itself, and the piece is
            // the whole subpath, as equal locations wrap once round.
            int64_t next = (state.position + 1) % n, previous = (state.position - 1 + n) % n;
            // The piece that starts at this crossing is preferred; failing that, the one that ends
            // here is walked backwards. Subtracting a shape of the same orientation needs the
            // second case, since the right pieces inside the left shape then run against the
            // result's direction.
            if (take(state.side, state.subpath, state.position)) {
                appendSubpathPiece(locationOn(*x, state.side), locationOn(*list[static_cast<size_t>(next)], state.side), false,
                                   subpathCurves, curves);
                state.position = next;
                switches = 0;
                maxSwitches = 2;
            } else if (take(state.side, state.subpath, previous)) {
                appendSubpathPiece(locationOn(*x, state.side), locationOn(*list[static_cast<size_t>(previous)], state.side),
                                   true, subpathCurves, curves);
                state.position = previous;
                switches = 0;
                maxSwitches = 2;
            } else {
                ++switches;
                state = switchedAt(*x, state.side);
                if (switches >= maxSwitches) {
                    // x still refers to the crossing where the switch was made, while state is
                    // already on the other boundary, so the twin's position is looked up on the
                    // side that state has now.
                    std::shared_ptr<Intersection> twin = x->otherPartialDuplicate.lock();
                    if (maxSwitches != 2 || !twin || state == start) break;
                    state = {state.side, subpathOn(*twin, state.side), orderOn(*twin, state.side)};
                    maxSwitches = 4;
                }
            }
            // Back at the start, the boundary is closed. The walk also stops when no piece is left
            // anywhere, and closeSubpath then joins the remaining gap.
            if (state == start || mRemaining == 0) break;
        }
        return curves;
    }

    // The state on the other boundary through x. A shape combined with itself is walked on its
    // left side only, and every crossing is recorded there twice, once from each of the two
    // curves: the other boundary is the left list of the crossing curve, at the mirror record.
    // (Its right side holds the same boundaries, but none of their pieces is ever used, so a
    // walk that switched there could never leave the subpath it started on.)
    State switchedAt(const Intersection& x, Side side) const {
        // mMirrors is filled only for a shape combined with itself; otherwise, or when a crossing
        // has no mirror, the walk changes sides below.
        if (side == Side::lhs) {
            auto mirror = mMirrors.find(&x);
            if (mirror != mMirrors.end()) return mirror->second;
        }
        Side other = opposite(side);
        return {other, subpathOn(x, other), orderOn(x, other)};
    }

    // Pairs each crossing of a shape with itself with the record of the same crossing seen from
    // the other curve: the nearest one with the subpaths exchanged.
    void findMirrors() {
        // A crossing of subpaths 0 and 2 has one record under {0, 2} and the other under {2, 0}.
        // Where a subpath crosses itself both records share one key, so a record has to skip
        // itself in the search.
        std::map<std::pair<int64_t, int64_t>, std::vector<const Intersection*>> byPair;
        for (const auto& [subpath, list] : mData.intersectionsSortedOnLHS)
            for (const auto& x : list) byPair[{x->lhsSubpathIndex, x->rhsSubpathIndex}].push_back(x.get());
        for (const auto& [pair, records] : byPair) {
            auto candidates = byPair.find({pair.second, pair.first});
            if (candidates == byPair.end()) continue;
            for (const Intersection* x : records) {
                const Intersection* best = nullptr;
                // Starting from the limit means a candidate must be strictly closer than that; if
                // none is, x gets no entry.
                double bestDistance = MIRROR_DISTANCE;
                for (const Intersection* y : candidates->second) {
                    if (y == x) continue;
                    double d = distance(x->point, y->point);
                    if (d < bestDistance) {
                        best = y;
                        bestDistance = d;
                    }
                }
                if (best) mMirrors[x] = {Side::lhs, best->lhsSubpathIndex, best->orderOnLHSSubpath};
            }
        }
    }

    // Of several coincident left pieces of a shape combined with itself, one stays unvisited.
    void thinCoincidentPieces() {
        const IntersectionList& all = mData.intersections;
        size_t n = all.size();
        if (n < 2) return;
        std::unordered_map<const Intersection*, size_t> position;
        for (size_t i = 0; i < n; ++i) position[all[i].get()] = i;
        auto successor = [&](const Intersection& x) -> const Intersection& {
            const IntersectionList& list = mData.intersectionsSortedOnLHS.at(x.lhsSubpathIndex);
            return *list[static_cast<size_t>(x.orderOnLHSSubpath + 1) % list.size()];
        };
        auto middle = [&](const Intersection& x, Location& location) {
            const std::vector<Bezier64>& curves = mLhs.subpaths[static_cast<size_t>(x.lhsSubpathIndex)].curves;
            location = ClosedBezierPath64::midLocationInClosedRange(curves, locationOn(x, Side::lhs),
                                                                    locationOn(successor(x), Side::lhs));
            return curves[static_cast<size_t>(location.curve)].point(location.t);
        };
        UnionFind groups(n);
        std::vector<bool> grouped(n, false);
        for (size_t a = 0; a < n; ++a) {
            const Intersection& x = *all[a];
            Location mx;
            Double2 px = middle(x, mx);
            auto overlaps = mData.overlapsPerLHSSubpath.find(x.lhsSubpathIndex);
            bool overlapping = false;
            if (overlaps != mData.overlapsPerLHSSubpath.end()) {
                BezierPath64::Shape::CurveIndex c{x.lhsSubpathIndex, mx.curve};
                // Only a piece whose middle lies on a curve that overlaps another curve can have a
                // double; a curve's overlap with itself does not count.
                for (const auto& o : overlaps->second) overlapping = overlapping || (o.lhsCurve == c && o.rhsCurve != c);
            }
            if (!overlapping) continue;
            for (size_t b = 0; b < n; ++b) {
                if (b == a) continue;
                const Intersection& y = *all[b];
                // Start, end and middle all have to agree. Two different arcs between the same
                // crossings share their ends but not their middle, and pieces running in opposite
                // directions have their ends exchanged.
                if (!(distance(x.point, y.point) < SAME_POINT)) continue;
                if (!(distance(successor(x).point, successor(y).point) < SAME_POINT)) continue;
                Location my;
                if (!(distance(px, middle(y, my)) < SAME_POINT)) continue;
                groups.join(a, b);
                grouped[a] = grouped[b] = true;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            // All members but the root are claimed without being emitted: of a group 1, 4 and 6,
            // piece 1 stays and the others are taken. For a piece the operation does not use,
            // take() changes nothing.
            if (!grouped[i] || groups.find(i) == i) continue;
            const Intersection& x = *all[i];
            take(Side::lhs, x.lhsSubpathIndex, x.orderOnLHSSubpath);
        }
    }

    // Compares each record with its successor in the sorted list, and the last with the first
    // across the closing joint. Links are written both ways and later ones overwrite earlier ones,
    // so in a run of three the middle record ends up pointing to the third.
    static void linkPartialDuplicates(IntersectionList& list, Side side) {
        size_t n = list.size();
        if (n < 2) return;
        for (size_t i = 0; i < n; ++i) {
            bool closing = i + 1 == n;
            if (closing && n == 1) break;
            Intersection& a = *list[i];
            Intersection& b = *list[(i + 1) % n];
            bool same = atSamePlace(a, b, side) || (closing && atClosingJoint(a, b, side));
            if (!same) continue;
            a.otherPartialDuplicate = list[(i + 1) % n];
            b.otherPartialDuplicate = list[i];
        }
    }

    const Shape& mLhs;
    const Shape& mRhs;
    // Not const, because linking writes into the shared crossing records.
    OverlapData& mData;
    // Per subpath, the start positions of the pieces still to be walked.
    std::map<int64_t, std::set<int64_t>> mUnvisitedLHS, mUnvisitedRHS;
    std::unordered_map<const Intersection*, State> mMirrors;
    size_t mRemaining = 0;
};

// Sets no options, so the operands are treated as two separate shapes, and drops the changed flag.
BezierPath64 combine(const Shape& lhs, const Shape& rhs, Operation op) {
    return BezierPath64::performBooleanOperation(lhs, rhs, op, {}).first;
}

Shape evenOdd(const BezierPath64& path) { return Shape(path.subpaths, BezierFillRule::evenOdd); }

}  // namespace

// The returned flag stays false when the result is just the left operand, empty subpaths aside:
// nothing of it dropped, nothing of the right added and no crossings left. Subtracting a distant
// shape gives false, adding it gives true.
std::pair<BezierPath64, bool> BezierPath64::performBooleanOperation(const Shape& lhs, const Shape& rhs, BooleanOperation operation,
                                                                    ShapeCombineOptions options) {
    OverlapData data = calculateOverlapData(lhs, rhs, options);
    Keep keep = keepTable(operation);
    std::vector<ClosedBezierPath64> out;
    bool changed = false;

    auto untouched = [&](const std::unordered_set<int64_t>& indices, const Shape& self, const Shape& other, bool outsideKept,
                         bool insideKept, bool keptChanges) {
        // An unordered set has no dependable order; sorting makes the output follow the operand's
        // own subpath order.
        std::vector<int64_t> sorted(indices.begin(), indices.end());
        std::sort(sorted.begin(), sorted.end());
        for (int64_t i : sorted) {
            const ClosedBezierPath64& subpath = self.subpaths[static_cast<size_t>(i)];
            if (subpath.curves.empty()) continue;
            // With disjoint bounding boxes nothing can lie inside the other shape, so the point
            // tests are skipped.
            bool inside = data.aabbOverlap && insideShape(subpath, other);
            bool kept = inside ? insideKept : outsideKept;
            if (kept) out.push_back(subpath);
            // For the left operand keptChanges is false, as dropping a subpath is the change; for
            // the right it is true, as keeping one is.
            if (kept == keptChanges) changed = true;
        }
    };
    untouched(data.lhsSubpathsWithoutIntersections, lhs, rhs, keep.leftOutside, keep.leftInside, false);
    untouched(data.rhsSubpathsWithoutIntersections, rhs, lhs, keep.rightOutside, keep.rightInside, true);

    std::vector<OverlapData::SubpathWithFullOverlap> full = data.lhsSubpathsWithFullOverlap;
    std::stable_sort(full.begin(), full.end(), [](const auto& a, const auto& b) { return a.lhsIndex < b.lhsIndex; });
    for (const auto& f : full) {
        bool kept = f.bothSidesInsideShape ? keep.fullOverlapTrue : keep.fullOverlapFalse;
        if (kept) out.push_back(lhs.subpaths[static_cast<size_t>(f.lhsIndex)]);
        else changed = true;
    }

    if (!data.intersections.empty()) {
        Walk walk(lhs, rhs, operation, options.contains(ShapeCombineOptions::sameShape), data);
        walk.run(out);
        changed = true;
    }
    return {BezierPath64(std::move(out)), changed};
}

// Path operands are read as even-odd, while a Shape operand keeps its own fill rule in the
// overloads below.
BezierPath64 BezierPath64::add(const BezierPath64& other) const { return combine(evenOdd(*this), evenOdd(other), BooleanOperation::add); }
BezierPath64 BezierPath64::subtract(const BezierPath64& other) const {
    return combine(evenOdd(*this), evenOdd(other), BooleanOperation::subtract);
}
BezierPath64 BezierPath64::intersect(const BezierPath64& other) const {
    return combine(evenOdd(*this), evenOdd(other), BooleanOperation::intersect);
}
BezierPath64 BezierPath64::xor_(const BezierPath64& other) const {
    return combine(evenOdd(*this), evenOdd(other), BooleanOperation::xor_);
}
BezierPath64 BezierPath64::add(const Shape& other) const { return combine(evenOdd(*this), other, BooleanOperation::add); }
BezierPath64 BezierPath64::subtract(const Shape& other) const { return combine(evenOdd(*this), other, BooleanOperation::subtract); }
BezierPath64 BezierPath64::intersect(const Shape& other) const { return combine(evenOdd(*this), other, BooleanOperation::intersect); }
BezierPath64 BezierPath64::xor_(const Shape& other) const { return combine(evenOdd(*this), other, BooleanOperation::xor_); }
BezierPath64 BezierPath64::add(const Shape& lhs, const Shape& rhs) { return combine(lhs, rhs, BooleanOperation::add); }
BezierPath64 BezierPath64::subtract(const Shape& lhs, const Shape& rhs) { return combine(lhs, rhs, BooleanOperation::subtract); }
BezierPath64 BezierPath64::intersect(const Shape& lhs, const Shape& rhs) { return combine(lhs, rhs, BooleanOperation::intersect); }
BezierPath64 BezierPath64::xor_(const Shape& lhs, const Shape& rhs) { return combine(lhs, rhs, BooleanOperation::xor_); }

BezierPath64 BezierPath64::windingToEvenOdd(const BezierPath64& path) {
    // One object serves as both operands, which lets the overlap analysis share a single
    // containment index. Add drops a boundary that has fill on both sides: a square inside a
    // larger one of the same direction separates winding 1 from winding 2, so its flag is true and
    // it is left out.
    Shape shape(path.subpaths, FillRule::winding);
    return performBooleanOperation(shape, shape, BooleanOperation::add, ShapeCombineOptions::sameShape).first;
}

BezierPath64 BezierPath64::removeSelfOverlaps(const BezierPath64& path) {
    BezierPath64 result;
    // Folding with xor keeps the even-odd parity: a point inside two of the subpaths is toggled
    // twice and ends up outside, one inside three ends up inside. The first round runs against an
    // empty result.
    for (const ClosedBezierPath64& s : path.subpaths) result = combine(Shape({s}, FillRule::evenOdd), evenOdd(result), BooleanOperation::xor_);
    return result;
}

}  // namespace pemlark
