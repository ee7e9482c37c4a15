/*
 * Finds where the subpaths of a drawing cross or coincide, and answers connectivity and midpoint
 * questions on the result. A grid narrows down the candidates, then a parallel pass examines each
 * pair of subpaths from one side only and writes crossings to that side's list. If gap closing
 * produced bridging lines, they are appended as new elements and a second pass tests just the
 * pairs that involve them. Only after the passes are the crossings mirrored to the other side, and
 * sorting comes last, since it puts each list into the order of travel along its subpath.
 */
#include "engine/geometry/StrokeIntersectionGraph.hpp"

#include "engine/geometry/Bezier64+Intersection.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace pemlark::VectorFill {

namespace {

// Boxes of every subpath's control points, computed here so that the pre-tests do not depend on
// the boxes a caller supplied.
using SubpathBoxes = std::vector<std::vector<Rect64>>;

// The first box is taken as it is, so the default rectangle never enters the union. A subpath
// without curves yields that default rectangle.
Rect64 curvesBox(std::span<const Bezier64> curves) {
    Rect64 box;
    bool first = true;
    for (const Bezier64& c : curves) {
        Rect64 b = c.controlPolygonBounds();
        if (first) box = b;
        else box = Rect64::fromMinMax(min(box.origin, b.origin), max(box.maxPoint(), b.maxPoint()));
        first = false;
    }
    return box;
}

// Subpaths without curves get a box too, so that position j in the result stays the subpath index.
std::vector<Rect64> elementBoxes(const ShapeOrLine& element) {
    std::vector<Rect64> boxes;
    int64_t n = subpathCount(element);
    boxes.reserve(static_cast<size_t>(n));
    for (int64_t j = 0; j < n; ++j) boxes.push_back(curvesBox(subpathCurves(element, j)));
    return boxes;
}

// False only when the boxes are more than g apart along an axis (NaN boxes count as near).
bool near(const Rect64& a, const Rect64& b, double g) {
    // Written as the negation of "apart" because comparisons with NaN are false. Boxes exactly g
    // apart still count as near: a right edge at 10 and a left edge at 12 with g = 2.
    return !(a.minX() > b.maxX() + g || b.minX() > a.maxX() + g || a.minY() > b.maxY() + g || b.minY() > a.maxY() + g);
}

double lineWidth(const ShapeOrLine& e) {
    if (const auto* line = e.asLine()) return line->stroke.width;
    return 0;
}

// The width an element lends to a gap on its own side: a stroke's, or a filled shape's outline.
double ownGapWidth(const ShapeOrLine& e) {
    if (const auto* line = e.asLine()) return line->stroke.width;
    const auto* shape = e.asShape();
    return shape->stroke ? shape->stroke->width : 0;
}

// On an open line only the first and last curves have a free end; a subpath of one curve is both.
bool isFreeEnd(const ShapeOrLine& e, int64_t subpath, int64_t curve, int64_t curveCount) {
    if (!isLine(e) || isSubpathClosed(e, subpath)) return false;
    return curve == 0 || curve == curveCount - 1;
}

// A record of one crossing; none when its parameters or point cannot be stored.
std::optional<TraceIntersection> makeRecord(int64_t L, int64_t Q, int64_t M, int64_t k, int64_t n, int64_t m, double tA, double tB,
                                            Double2 p) {
    // Rejecting non-finite parameters here matters later: a NaN t would break the strict ordering
    // that the sort of the lists relies on. Finite values slightly outside the curve are clamped
    // onto it, while the point is kept as given.
    if (!std::isfinite(tA) || !std::isfinite(tB)) return std::nullopt;
    std::optional<Int2> id = pointIdIfRepresentable(p);
    if (!id) return std::nullopt;
    return TraceIntersection{L, Q, M, k, n, m, std::clamp(tA, 0.0, 1.0), std::clamp(tB, 0.0, 1.0), p, *id};
}

ClosedRange64 orderedRange(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

// A uniform grid over the subpath boxes: the subpaths whose boxes may lie within a margin of a
// given box, without looking at every subpath of the drawing.
class SubpathGrid {
public:
    explicit SubpathGrid(const SubpathBoxes& boxes) {
        std::vector<std::pair<SubpathIndex, Rect64>> items;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = 0; j < boxes[i].size(); ++j) {
                SubpathIndex index{static_cast<int64_t>(i), static_cast<int64_t>(j)};
                // Filled in element, then subpath order, so a query that returns mAll needs no
                // sorting.
                mAll.push_back(index);
                if (finite(boxes[i][j])) items.push_back({index, boxes[i][j]});
                else mEverywhere.push_back(index);
            }
        if (items.empty()) return;

        Double2 lo = items.front().second.origin, hi = items.front().second.maxPoint();
        std::vector<double> extents;
        extents.reserve(items.size());
        for (const auto& [_, b] : items) {
            lo = min(lo, b.origin);
            hi = max(hi, b.maxPoint());
            extents.push_back(std::max(b.width(), b.height()));
        }
        // The median of the larger box sides sets the cell size, so a few huge subpaths do not
        // make the cells too coarse for the rest. Only the middle element is needed, hence no full
        // sort.
        std::nth_element(extents.begin(), extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2), extents.end());
        Double2 span = hi - lo;
        if (!std::isfinite(span.x) || !std::isfinite(span.y)) {
            // Coordinates too far apart for a grid: every query answers every subpath.
            mEverywhere = mAll;
            return;
        }
        mOrigin = lo;
        mCell = std::max(extents[extents.size() / 2], 1.0);
        // Bounds the memory by the number of subpaths. With 10 boxes the limit is 104 cells; a
        // span of 1000 by 1000 and a cell of 10 would need 101 * 101, so the cell doubles to 160,
        // where 7 * 7 = 49 cells fit. The loop counts in doubles, so a huge span cannot overflow
        // an integer.
        auto maxCells = static_cast<double>(4 * items.size() + 64);
        while ((std::floor(span.x / mCell) + 1) * (std::floor(span.y / mCell) + 1) > maxCells) mCell *= 2;
        mColumns = static_cast<int64_t>(std::floor(span.x / mCell)) + 1;
        mRows = static_cast<int64_t>(std::floor(span.y / mCell)) + 1;
        mCells.resize(static_cast<size_t>(mColumns * mRows));
        for (const auto& [index, b] : items) {
            CellRange r = cellsOf(b, 0);
            // A box covering more than MAX_CELLS_PER_BOX cells goes to the list that every grid
            // query returns, which bounds the entries one subpath adds to the cells.
            if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > MAX_CELLS_PER_BOX) {
                mEverywhere.push_back(index);
                continue;
            }
            for (int64_t y = r.y0; y <= r.y1; ++y)
                for (int64_t x = r.x0; x <= r.x1; ++x) mCells[static_cast<size_t>(y * mColumns + x)].push_back(index);
        }
    }

    // Sorted by element, then subpath; a superset of the subpaths within margin of box.
    void query(const Rect64& box, double margin, std::vector<SubpathIndex>& out) const {
        // The cells are also empty when no box was finite or the span was not; every subpath is
        // then a candidate.
        if (!finite(box) || mCells.empty()) {
            out = mAll;
            return;
        }
        out = mEverywhere;
        CellRange r = cellsOf(box, margin);
        for (int64_t y = r.y0; y <= r.y1; ++y)
            for (int64_t x = r.x0; x <= r.x1; ++x) {
                const auto& cell = mCells[static_cast<size_t>(y * mColumns + x)];
                out.insert(out.end(), cell.begin(), cell.end());
            }
        auto order = [](const SubpathIndex& a, const SubpathIndex& b) {
            return a.shapeIndex != b.shapeIndex ? a.shapeIndex < b.shapeIndex : a.subpathIndex < b.subpathIndex;
        };
        // A box spanning several cells is collected once per cell, so duplicates must go, and
        // unique needs them adjacent. The order also matters to Pass::step, which takes the
        // candidates of one element as one consecutive run.
        std::sort(out.begin(), out.end(), order);
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    static constexpr int64_t MAX_CELLS_PER_BOX = 256;
    struct CellRange {
        int64_t x0, x1, y0, y1;
    };

    static bool finite(const Rect64& b) {
        return std::isfinite(b.origin.x) && std::isfinite(b.origin.y) && std::isfinite(b.size.x) && std::isfinite(b.size.y);
    }

    // Both flooring and clamping keep order, so two intervals that overlap before the conversion
    // still share a cell after it. That is why a box outside the grid can be mapped to its border
    // cells without losing a candidate; it may only gain some.
    [[nodiscard]] CellRange cellsOf(const Rect64& b, double margin) const {
        // Clamped as doubles first, so far-away coordinates never overflow the conversion.
        auto index = [&](double v, double origin, int64_t count) {
            double i = std::floor((v - origin) / mCell);
            return static_cast<int64_t>(std::clamp(i, 0.0, static_cast<double>(count - 1)));
        };
        return {index(b.minX() - margin, mOrigin.x, mColumns), index(b.maxX() + margin, mOrigin.x, mColumns),
                index(b.minY() - margin, mOrigin.y, mRows), index(b.maxY() + margin, mOrigin.y, mRows)};
    }

    // mEverywhere holds the subpaths that are not in the cells: those with non-finite boxes and
    // those covering too many cells.
    std::vector<SubpathIndex> mAll, mEverywhere;
    std::vector<std::vector<SubpathIndex>> mCells;
    Double2 mOrigin;
    double mCell = 1;
    int64_t mColumns = 0, mRows = 0;
};

// One pass of the subpath steps over the work list.
struct Pass {
    // Steps run in parallel on one Pass. A step writes crossings only to the list of its own
    // subpath and so needs no lock there; the overlap flags are atomic, and the overlap table and
    // the gap lines each have a mutex. The outer vectors must not be resized while a pass runs.
    const std::vector<ShapeOrLine>& shapes;
    const SubpathBoxes& boxes;
    const SubpathGrid& grid;
    std::vector<ShapeIntersections>& intersections;
    std::atomic<bool>* overlapFlags;  // one per element of `shapes`
    TraceOverlaps& overlaps;
    std::mutex& overlapsMutex;
    std::vector<ShapeOrLine>& gapLines;
    std::mutex& gapLinesMutex;
    int64_t firstNewElement;  // a: elements below it were handled by pass 1
    bool closeGaps;
    int64_t onlyShapeIndex;
    bool allPairs;
    double pairMargin;  // the widest margin any curve pair of this pass is looked at with

    // True for exactly one side of each pair of different subpaths, and for a subpath with itself,
    // unless both elements are below `a`. Take (0,1) and (2,0) with a = 0: from (0,1) the first
    // test fails as 0 < 1 and the second as 2 > 0, while from (2,0) the second holds as 0 < 2 and
    // 1 > 0. Without this split, pairs would be recorded twice.
    [[nodiscard]] bool handles(int64_t L, int64_t M, int64_t Q, int64_t k) const {
        int64_t a = firstNewElement;
        return (Q >= L && k >= M && Q >= a) || (Q < L && k > M && !(L < a && Q < a));
    }

    void step(SubpathIndex index) const {
        int64_t L = index.shapeIndex, M = index.subpathIndex;
        const ShapeOrLine& lhs = shapes[static_cast<size_t>(L)];
        const std::vector<Bezier64>& A = subpathCurves(lhs, M);
        if (A.empty()) return;
        std::vector<TraceIntersection>& list = intersections[static_cast<size_t>(L)].subpathIntersections[static_cast<size_t>(M)];
        const Rect64& lhsBox = boxes[static_cast<size_t>(L)][static_cast<size_t>(M)];
        auto nA = static_cast<int64_t>(A.size());

        std::vector<SubpathIndex> candidates;
        grid.query(lhsBox, pairMargin, candidates);
        // The grid returns a superset, so the exact box test is still needed. Unless allPairs is
        // set, a pair is kept only when one of its elements is onlyShapeIndex.
        std::erase_if(candidates, [&](const SubpathIndex& c) {
            return !(allPairs || c.shapeIndex == onlyShapeIndex || L == onlyShapeIndex) || !handles(L, M, c.shapeIndex, c.subpathIndex) ||
                   !near(lhsBox, boxes[static_cast<size_t>(c.shapeIndex)][static_cast<size_t>(c.subpathIndex)], pairMargin);
        });

        // Element by element; within one, curve by curve of this subpath, then its subpaths.
        for (size_t first = 0; first < candidates.size();) {
            int64_t Q = candidates[first].shapeIndex;
            size_t last = first;
            while (last < candidates.size() && candidates[last].shapeIndex == Q) ++last;
            const ShapeOrLine& rhs = shapes[static_cast<size_t>(Q)];
            for (int64_t n = 0; n < nA; ++n) {
                const Bezier64& An = A[static_cast<size_t>(n)];
                // A second, tighter test: a curve far from the other subpath's box skips all of
                // that subpath's curves at once.
                Rect64 curveBox = An.controlPolygonBounds();
                for (size_t ci = first; ci < last; ++ci) {
                    int64_t k = candidates[ci].subpathIndex;
                    const std::vector<Bezier64>& B = subpathCurves(rhs, k);
                    if (B.empty() || !near(curveBox, boxes[static_cast<size_t>(Q)][static_cast<size_t>(k)], pairMargin)) continue;
                    for (int64_t m = 0; m < static_cast<int64_t>(B.size()); ++m) examine(L, M, n, An, Q, k, m, B, list);
                }
            }
            first = last;
        }
    }

    void examine(int64_t L, int64_t M, int64_t n, const Bezier64& An, int64_t Q, int64_t k, int64_t m, const std::vector<Bezier64>& B,
                 std::vector<TraceIntersection>& list) const {
        const Bezier64& Bm = B[static_cast<size_t>(m)];
        bool sameSubpath = Q == L && k == M;
        // intersect would be comparing a curve with itself here, so self-crossings get their own
        // test.
        if (sameSubpath && m == n) {
            loopTest(L, M, n, An, list);
            return;
        }
        Bezier64::IntersectionResult r = An.intersect(Bm, 9, true, std::nullopt);
        // Coinciding curves are noted as an overlap and add no crossing points to the list.
        if (r.overlap) {
            recordOverlap(L, M, n, Q, k, m, r);
            return;
        }
        if (r.t.count > 0) {
            for (const auto& [tA, tB] : r.t) {
                // Within one subpath both (n, m) and (m, n) come by, so only n > m is kept. For
                // neighbours such as n = 2 and m = 1, a hit at the very start of curve 2 is just
                // the joint with the end of curve 1, not a crossing.
                if (sameSubpath && (n < m || (n == m + 1 && tA < MAX_ACCURACY))) continue;
                std::optional<TraceIntersection> rec = makeRecord(L, Q, M, k, n, m, tA, tB, An.point(tA));
                if (!rec) continue;
                list.push_back(*rec);
                // Both sides of this crossing belong in the same list, which this step owns, so
                // the partner is added now. The mirroring step later leaves such records out.
                if (sameSubpath) list.push_back(rec->swapped());
            }
            return;
        }
        // Reached only when the curves neither overlap nor meet, so a gap line is never laid
        // across a pair that already touches.
        if (closeGaps && !sameSubpath) closeGap(L, M, n, An, Q, k, m, Bm, static_cast<int64_t>(B.size()));
    }

    // A single curve crossing itself: its head against its tail, accepting exactly one crossing.
    static void loopTest(int64_t L, int64_t M, int64_t n, const Bezier64& A, std::vector<TraceIntersection>& list) {
        // The head covers 0 to 0.4 of the curve and the tail 0.6 to 1. Leaving out the middle
        // keeps the two parts from sharing an end point, which would count as a crossing.
        Bezier64 head = A.split(0.4).first, tail = A.split(0.6).second;
        Bezier64::IntersectionParameters p = head.bezierClipping(tail, 2, std::nullopt);
        if (p.count != 1) return;
        // Maps the parameters of the two parts back to the whole curve: 0.5 on each becomes 0.2
        // and 0.8.
        double t1 = 0.4 * p.t[0].first, t2 = 0.6 + 0.4 * p.t[0].second;
        std::optional<TraceIntersection> rec = makeRecord(L, L, M, M, n, n, t1, t2, A.point(t1));
        if (!rec) return;
        list.push_back(*rec);
        list.push_back(rec->swapped());
    }

    void recordOverlap(int64_t L, int64_t M, int64_t n, int64_t Q, int64_t k, int64_t m, const Bezier64::IntersectionResult& r) const {
        ClosedRange64 lhsRange{0, 1}, rhsRange{0, 1};
        // Without both ends the whole curve counts as covered. Ends within 0.0005 of the full
        // range also stay at 0 to 1, so 0.0003 to 0.9998 is treated as complete. Otherwise the
        // range is put in ascending order, so 0.8 to 0.3 on a curve running the other way becomes
        // 0.3 to 0.8.
        if (r.overlapStart && r.overlapEnd) {
            auto [s0, s1] = *r.overlapStart;
            auto [e0, e1] = *r.overlapEnd;
            if (!(s0 <= 0.0005 && e0 >= 0.9995)) lhsRange = orderedRange(s0, e0);
            if (!(s1 <= 0.0005 && e1 >= 0.9995)) rhsRange = orderedRange(s1, e1);
        }
        // Relaxed order is enough: flags are only ever set to true during a pass and are read
        // after it has ended.
        overlapFlags[L].store(true, std::memory_order_relaxed);
        overlapFlags[Q].store(true, std::memory_order_relaxed);
        TraceCurveIndex a{L, M, n}, b{Q, k, m};
        // Stored under both curves with the ranges exchanged, so a lookup from either one finds
        // its own range on the lhs.
        std::lock_guard lock(overlapsMutex);
        overlaps[a].push_back({a, b, lhsRange, rhsRange});
        overlaps[b].push_back({b, a, rhsRange, lhsRange});
    }

    void closeGap(int64_t L, int64_t M, int64_t n, const Bezier64& An, int64_t Q, int64_t k, int64_t m, const Bezier64& Bm,
                  int64_t curveCountB) const {
        const ShapeOrLine& lhs = shapes[static_cast<size_t>(L)];
        const ShapeOrLine& rhs = shapes[static_cast<size_t>(Q)];
        auto curveCountA = static_cast<int64_t>(subpathCurves(lhs, M).size());
        if (!isFreeEnd(lhs, M, n, curveCountA) && !isFreeEnd(rhs, k, m, curveCountB)) return;
        // The reach grows with the stroke widths: lines of width 10 and 5 give 0.6 * 15 = 9. An
        // outline counts only for the lhs element; a filled shape on the rhs adds 0. Without any
        // width there is no gap to close.
        double D = 0.6 * (ownGapWidth(lhs) + lineWidth(rhs));
        if (!(D > 0) || !std::isfinite(D)) return;
        Bezier64::IntersectionResult r = An.intersect(Bm, 2, true, D);
        for (const auto& [tA, tB] : r.t) {
            Bezier64 line = Bezier64::fromLine(An.point(tA), Bm.point(tB));
            StrokeShape::Subpath subpath{{line}, line.controlPolygonBounds(), false};
            // The bridge takes its width from the rhs line, or 0 if the rhs is a filled shape, and
            // its colour from the lhs element.
            ShapeOrLine gap = ShapeOrLine::line(StrokeShape({subpath}, isLine(rhs) ? lineWidth(rhs) : 0), fillIdOf(lhs));
            std::lock_guard lock(gapLinesMutex);
            gapLines.push_back(std::move(gap));
        }
    }
};

// The caller takes 1.2 times this as its margin, because closeGap reaches at most 0.6 * (w + w).
// Non-finite widths can be left out, since closeGap rejects the distances they lead to.
double widestGapWidth(const std::vector<ShapeOrLine>& shapes) {
    double w = 0;
    for (const ShapeOrLine& e : shapes) {
        double v = ownGapWidth(e);
        if (std::isfinite(v)) w = std::max(w, v);
    }
    return w;
}

// Keeps the lists, the work items and the boxes in step. `index` must equal the element's position
// in the shape list, and elements must be appended in that order, as all three are addressed by
// it.
void appendElement(const ShapeOrLine& e, int64_t index, std::vector<ShapeIntersections>& intersections, std::vector<SubpathIndex>& work,
                   SubpathBoxes& boxes) {
    int64_t n = subpathCount(e);
    intersections.push_back({false, std::vector<std::vector<TraceIntersection>>(static_cast<size_t>(n))});
    for (int64_t j = 0; j < n; ++j) work.push_back({index, j});
    boxes.push_back(elementBoxes(e));
}

}  // namespace

// Ascending along the subpath itself, descending in the other side's indices. At one and the same
// position, a crossing with element 5 therefore comes before one with element 2. Neighbours in a
// sorted list are neighbours on the path, which the trace graph relies on for its edges.
bool compareTraceIntersections(const TraceIntersection& a, const TraceIntersection& b) {
    if (a.lhsShapeIndex != b.lhsShapeIndex) return a.lhsShapeIndex < b.lhsShapeIndex;
    if (a.lhsSubpathIndex != b.lhsSubpathIndex) return a.lhsSubpathIndex < b.lhsSubpathIndex;
    if (a.lhsCurveIndex != b.lhsCurveIndex) return a.lhsCurveIndex < b.lhsCurveIndex;
    if (a.lhsT != b.lhsT) return a.lhsT < b.lhsT;
    if (a.rhsShapeIndex != b.rhsShapeIndex) return a.rhsShapeIndex > b.rhsShapeIndex;
    if (a.rhsSubpathIndex != b.rhsSubpathIndex) return a.rhsSubpathIndex > b.rhsSubpathIndex;
    if (a.rhsCurveIndex != b.rhsCurveIndex) return a.rhsCurveIndex > b.rhsCurveIndex;
    return a.rhsT > b.rhsT;
}

TraceIntersections computeTraceIntersections(const std::vector<ShapeOrLine>& shapes, bool closeStrokeGaps, int64_t onlyShapeIndex,
                                             bool allPairs) {
    TraceIntersections result;
    // Works on a copy, because gap lines are added behind the given elements; the caller's indices
    // stay valid in the result.
    result.shapes = shapes;
    std::vector<SubpathIndex> work;
    SubpathBoxes boxes;
    for (size_t i = 0; i < shapes.size(); ++i) appendElement(shapes[i], static_cast<int64_t>(i), result.intersections, work, boxes);

    // The intersection search looks at curves whose boxes, each grown by 0.5 plus the gap
    // distance, touch; the pre-tests use a wider margin so they never change its answer.
    double gapMargin = closeStrokeGaps ? 1.2 * widestGapWidth(shapes) : 0;
    auto flags = std::make_unique<std::atomic<bool>[]>(shapes.size());
    std::mutex overlapsMutex, gapLinesMutex;
    std::vector<ShapeOrLine> gapLines;

    SubpathGrid grid1(boxes);
    // With a first new element of 0 no pair counts as already handled. The margin is generous: a
    // widest stroke of 10 gives a gap margin of 12 and a pair margin of 2 * 12.5 + 1 = 26.
    Pass pass1{result.shapes, boxes, grid1, result.intersections, flags.get(), result.overlaps, overlapsMutex, gapLines, gapLinesMutex,
               0, closeStrokeGaps, onlyShapeIndex, allPairs, 2 * (0.5 + gapMargin) + 1};
    dispatch::concurrentPerform(work.size(), [&](size_t i) { pass1.step(work[i]); });

    size_t elementCount = shapes.size();
    if (!gapLines.empty()) {
        auto a = static_cast<int64_t>(elementCount);
        for (ShapeOrLine& g : gapLines) {
            result.shapes.push_back(std::move(g));
            appendElement(result.shapes.back(), static_cast<int64_t>(result.shapes.size() - 1), result.intersections, work, boxes);
        }
        elementCount = result.shapes.size();
        // The flag array cannot grow in place because atomics are not copyable, so the values are
        // carried over one by one and the entries of the gap lines start as false.
        auto wider = std::make_unique<std::atomic<bool>[]>(elementCount);
        for (size_t i = 0; i < shapes.size(); ++i) wider[i].store(flags[i].load());
        flags = std::move(wider);
        std::vector<ShapeOrLine> noGapLines;
        SubpathGrid grid2(boxes);
        // The old work items run again, since a pair of an old and a new subpath may fall to the
        // old side. Gap closing is off, so gap lines never produce further ones, and the empty
        // list only fills the member.
        Pass pass2{result.shapes, boxes, grid2, result.intersections, flags.get(), result.overlaps, overlapsMutex, noGapLines, gapLinesMutex,
                   a, false, onlyShapeIndex, allPairs, 2 * 0.5 + 1};
        dispatch::concurrentPerform(work.size(), [&](size_t i) { pass2.step(work[i]); });
    }

    // Mirror: every record made by one side of a pair is copied, exchanged, to the other side.
    // Only the records each step made itself are read, so copies are never copied back.
    std::vector<std::vector<size_t>> ownCounts(elementCount);
    // The counts must be taken before the first copy is added, as the loop below appends to lists
    // it has yet to visit.
    for (size_t i = 0; i < elementCount; ++i)
        for (const auto& list : result.intersections[i].subpathIntersections) ownCounts[i].push_back(list.size());
    for (size_t k = 0; k < elementCount; ++k) {
        auto& lists = result.intersections[k].subpathIntersections;
        for (size_t l = 0; l < lists.size(); ++l) {
            for (size_t r = 0; r < ownCounts[k][l]; ++r) {
                const TraceIntersection& rec = lists[l][r];
                // Crossings of a subpath with itself already have their partner in this list.
                // Skipping them also means that the push below never goes to the list `rec` refers
                // into.
                if (rec.rhsShapeIndex == static_cast<int64_t>(k) && rec.rhsSubpathIndex == static_cast<int64_t>(l)) continue;
                TraceIntersection copy = rec.swapped();
                result.intersections[static_cast<size_t>(rec.rhsShapeIndex)]
                    .subpathIntersections[static_cast<size_t>(rec.rhsSubpathIndex)]
                    .push_back(copy);
            }
        }
    }

    for (size_t i = 0; i < elementCount; ++i) result.intersections[i].hasOverlap = flags[i].load();

    // Each subpath occurs once in the work list, so no two tasks sort the same list.
    dispatch::concurrentPerform(work.size(), [&](size_t i) {
        auto& list = result.intersections[static_cast<size_t>(work[i].shapeIndex)]
                         .subpathIntersections[static_cast<size_t>(work[i].subpathIndex)];
        std::stable_sort(list.begin(), list.end(), compareTraceIntersections);
    });
    return result;
}

// Collects what is joined to `start` through elements of the colour, walking crossings and
// overlaps with an explicit stack, and then adds enclosed elements. `start` belongs to the result
// even if it does not have the colour itself. A filled shape matches by its fill or by its
// outline.
std::unordered_set<int64_t> connectedShapeIndices(int64_t start, uint32_t fillId, const std::vector<ShapeOrLine>& shapes,
                                                  const std::vector<ShapeIntersections>& intersections, const TraceOverlaps& overlaps) {
    precondition(start >= 0 && start < static_cast<int64_t>(shapes.size()), "connectedShapeIndices: start index out of range");
    auto matches = [&](int64_t i) {
        const ShapeOrLine& e = shapes[static_cast<size_t>(i)];
        if (const auto* line = e.asLine()) return line->fillId == fillId;
        const auto* shape = e.asShape();
        return shape->fillId == fillId || (shape->stroke && shape->stroke->fillId == fillId);
    };

    std::unordered_set<int64_t> set{start};
    std::vector<int64_t> stack{start};
    auto visit = [&](int64_t r) {
        if (r < 0 || r >= static_cast<int64_t>(shapes.size()) || set.contains(r) || !matches(r)) return;
        // Marked when pushed, not when popped, so an element reached over several crossings is
        // processed once.
        set.insert(r);
        stack.push_back(r);
    };
    while (!stack.empty()) {
        int64_t e = stack.back();
        stack.pop_back();
        // An element without crossing lists stays in the set but leads no further.
        if (e >= static_cast<int64_t>(intersections.size())) continue;
        const auto& lists = intersections[static_cast<size_t>(e)].subpathIntersections;
        for (const auto& list : lists)
            for (const TraceIntersection& rec : list) visit(rec.rhsShapeIndex);
        const ShapeOrLine& element = shapes[static_cast<size_t>(e)];
        // Coinciding curves leave no crossing record, so these neighbours have to be looked up
        // curve by curve in the overlap table.
        for (int64_t j = 0; j < subpathCount(element); ++j) {
            auto curves = static_cast<int64_t>(subpathCurves(element, j).size());
            for (int64_t c = 0; c < curves; ++c) {
                auto it = overlaps.find({e, j, c});
                if (it == overlaps.end()) continue;
                for (const TraceCurveOverlap& o : it->second) visit(o.rhsCurveIndex.shapeIndex);
            }
        }
    }

    // Elements of the colour lying inside a connected filled shape join without touching it.
    Rect64 U = bounds(shapes[static_cast<size_t>(start)]);
    for (int64_t m : set) U = U.unionWith(bounds(shapes[static_cast<size_t>(m)]));
    std::vector<int64_t> containers;
    for (int64_t m : set)
        if (shapes[static_cast<size_t>(m)].asShape()) containers.push_back(m);
    std::sort(containers.begin(), containers.end());
    for (size_t xi = 0; xi < shapes.size(); ++xi) {
        auto x = static_cast<int64_t>(xi);
        if (set.contains(x)) continue;
        const ShapeOrLine& e = shapes[xi];
        // The bounds test is a cheap filter before the exact one. U need not grow when an element
        // joins, because its bounds already lie within U.
        if (fillIdOf(e) != fillId || !U.contains(bounds(e))) continue;
        std::optional<Double2> p = firstPoint(e);
        if (!p) continue;
        // Only the first point is tested against the containers, so one point inside is enough to
        // join.
        bool inside = std::any_of(containers.begin(), containers.end(), [&](int64_t m) {
            const auto& shape = shapes[static_cast<size_t>(m)].asShape()->shape;
            return shape && shape->contains(*p);
        });
        if (!inside) continue;
        set.insert(x);
        // A filled shape that joins can itself enclose elements that come later in the list.
        if (e.asShape()) containers.push_back(x);
    }
    return set;
}

// Approximates the middle by averaging curve numbers weighted by control polygon length. For a
// stretch past the subpath's start, `to` should carry an unwrapped curve index, such as 5 for
// curve 1 of 4; the returned index may then also be n or more, and the caller has to reduce it.
TraceIntersection::Info midLocation(const TraceIntersection::Info& from, const TraceIntersection::Info& to,
                                    std::span<const Bezier64> curves) {
    int64_t c = from.curveIndex, d = to.curveIndex;
    double g = from.t, h = to.t;
    if (c == d) return {to.shapeIndex, to.subpathIndex, c, (g + h) / 2};
    auto n = static_cast<int64_t>(curves.size());
    precondition(n > 0, "midLocation on a subpath without curves");
    auto len = [&](int64_t i) { return curves[static_cast<size_t>(((i % n) + n) % n)].controlPolygonLength(); };

    // m counts the curves touched, both ends included, so m - 2 is the number of whole curves
    // between them.
    int64_t m = d >= c ? d - c + 1 : n - c + d + 1;
    int64_t o = midCurveIndexInClosedRange(curves, c + 1, d - 1);
    double r = m - 2 >= 1 ? len(o) : 0;
    double u = (1 - g) * len(c);
    double v = h * len(d);
    // The inner curves are not measured one by one: the length of curve o stands for each of them.
    double R = r * static_cast<double>(std::max<int64_t>(m - 2, 0));
    double W = R + u + v;
    if (W == 0) return from;
    double q = std::round((R * static_cast<double>(o) + u * static_cast<double>(c) + v * static_cast<double>(d)) / W);
    // Non-finite curves give no weighted position; the start stands in for it.
    if (!std::isfinite(q) || std::abs(q) > 9.0e18) return from;
    // The bound of 9.0e18 above keeps this conversion within the range of int64_t.
    auto i = static_cast<int64_t>(q);
    int64_t iMod = ((i % n) + n) % n;
    // On an end curve the middle of its covered part is used. With two curves of length 10, g =
    // 0.2 and h = 0.4, the weights are 8 and 4, q = round(4 / 12) = 0, and the result is curve 0
    // at 0.2 / 2 + 0.5 = 0.6, halfway from 0.2 to 1.
    if (iMod == c) return {to.shapeIndex, to.subpathIndex, i, g / 2 + 0.5};
    if (i == d || iMod == d) return {to.shapeIndex, to.subpathIndex, i, h / 2};
    return {to.shapeIndex, to.subpathIndex, i, 0.5};
}

}  // namespace pemlark::VectorFill
