#include "engine/geometry/Bezier64+Intersection.hpp"

#include "engine/foundation/EquationSolver.hpp"
#include "engine/support/ScratchMemory.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/NumberText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>

namespace pemlark {

namespace {

using Pair = Bezier64::IntersectionParameters::Pair;

constexpr double DEFAULT_ACCURACY = Bezier64::INTERSECT_ACCURACY;
constexpr int64_t MAX_RECORDS = 100;
// The pieces one search looks at, at most. A crossing takes a few dozen; curves that run close
// together, not within the accuracy, over a stretch many times the accuracy long would be divided
// past any wait, and the search ends with the pairs found by then.
constexpr int64_t MAX_SEARCH_STEPS = 1 << 13;
constexpr uint32_t STACK_BYTES = 20800;
// Clipping iterations of one record; sane input settles within a few dozen.
constexpr int64_t MAX_CLIP_ITERATIONS = 1000;
// How far, in parameter, refining may move a pair found by clipping.
constexpr double REFINE_REACH = 0.01;

// One entry of the search stack: two pieces and where they lie on the two curves.
struct SearchRecord {
    Bezier64 self;
    Bezier64 other;
    ClosedRange64 selfRange;
    ClosedRange64 otherRange;
    int64_t uncleIndex;  // the parent's pending sibling
    bool hasNoUncle;
    int64_t siblingIndex;  // this record's pending sibling
    bool hasNoSibling;
    int64_t budget;  // how many more pairs this pair of pieces may yield
};
static_assert(std::is_trivially_copyable_v<SearchRecord>);
static_assert(sizeof(SearchRecord) * MAX_RECORDS <= STACK_BYTES);

// Frees the thread's scratch block when the thread ends.
struct ScratchRelease {
    ScratchRelease() = default;
    ScratchRelease(const ScratchRelease&) = delete;
    ScratchRelease& operator=(const ScratchRelease&) = delete;
    ~ScratchRelease() { pemlark_bezier_intersection_free_tls_stack_memory(); }
};

SearchRecord* scratchStack() {
    if (!pemlark_bezier_intersection_tls_stack_memory_is_initialized()) {
        thread_local ScratchRelease release;
        (void)release;
    }
    void* block = pemlark_bezier_intersection_get_tls_stack_memory(STACK_BYTES);
    if (!block) fatalError("bezier intersection: no scratch memory for the search stack");
    return static_cast<SearchRecord*>(block);
}

bool isFinite(const Bezier64& c) { return c.p0.isFinite() && c.p1.isFinite() && c.p2.isFinite() && c.p3.isFinite(); }

// Truncation of a non-negative quotient that saturates instead of overflowing.
int64_t floorToInt(double v) {
    if (!(v >= 0)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

double at(ClosedRange64 r, double u) { return (1 - u) * r.lower + u * r.upper; }

// Nearest pair of end points closer than e, ties preferring (0, 0), (1, 1), (0, 1), (1, 0);
// else the midpoints when closer than e.
std::optional<Pair> endPointTest(const Bezier64& p, const Bezier64& q, double e) {
    const double d[4] = {length(p.p0 - q.p0), length(p.p3 - q.p3), length(p.p0 - q.p3), length(p.p3 - q.p0)};
    static constexpr Pair ENDS[4] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    int best = -1;
    for (int i = 0; i < 4; ++i)
        if (d[i] < e && (best < 0 || d[i] < d[best])) best = i;
    if (best >= 0) return ENDS[best];
    Double2 mp = (p.p0 + (p.p1 + p.p2) * 3.0 + p.p3) * 0.125;
    Double2 mq = (q.p0 + (q.p1 + q.p2) * 3.0 + q.p3) * 0.125;
    if (length(mp - mq) < e) return Pair{0.5, 0.5};
    return std::nullopt;
}

// First sample of the curve within g of p.
std::optional<double> pointNear(const Bezier64& c, Double2 p, double g) {
    double q = c.weightedChordAndControlLength() / g;
    int64_t n = 3;
    if (q >= 28) n = 30;  // also a gap of 0
    else if (q >= 1) n = std::max<int64_t>(3, static_cast<int64_t>(q) + 2);
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / static_cast<double>(n - 1);
        if (length(c.point(t) - p) <= g) return t;
    }
    return std::nullopt;
}

// The parameter interval of p that can lie inside the fat line, or nothing.
std::optional<ClosedRange64> clipToFatLine(const Bezier64& p, const Bezier64::FatLine& f, double minWidth, double acc) {
    double n = std::sqrt(f.a * f.a + f.b * f.b);
    auto dist = [&](Double2 v) { return (f.a * v.x + f.b * v.y + f.c) / n; };
    double d0 = dist(p.p0), d3 = dist(p.p3);
    if ((std::isnan(d0) || std::isnan(d3)) && f.curve.weightedChordAndControlLength() > 2 * acc)
        return ClosedRange64{0, 1};

    double g = (std::min(0.01 * length(p.p0 - p.p3) / length(f.p0 - f.p1), 10.0) + 1) * 0.0001;
    double lo = f.dMin - g, hi = f.dMax + g;
    bool in0 = d0 >= lo && d0 <= hi, in3 = d3 >= lo && d3 <= hi;
    bool have = in0 || in3;
    double tmin = in0 ? 0 : 1, tmax = in3 ? 1 : 0;
    auto join = [&](double t) {
        if (!(t >= 0 && t <= 1)) return;
        if (!have) {
            tmin = tmax = t;
            have = true;
        } else {
            tmin = std::min(tmin, t);
            tmax = std::max(tmax, t);
        }
    };

    Bezier64::GeometricInterval gi(p);
    const double e[2] = {dist(gi.p1_0), dist(gi.p1_1)};
    const double bounds[2] = {f.dMin, f.dMax};
    for (double ei : e) {
        for (double bound : bounds) {
            QuadraticEquationSolver::Roots roots =
                QuadraticEquationSolver::solve(d0 - 2 * ei + d3, 2 * ei - 2 * d0, d0 - bound);
            if (roots.x1) join(*roots.x1);
            if (roots.x2) join(*roots.x2);
        }
    }
    if (!have) return std::nullopt;
    if (tmax - tmin < minWidth) {
        double mid = (tmin + tmax) * 0.5;
        return ClosedRange64{mid - minWidth * 0.5, mid + minWidth * 0.5}.clamped({0, 1});
    }
    return ClosedRange64{tmin, tmax};
}

struct Piece {
    Bezier64 curve;
    ClosedRange64 range{0, 1};  // within the record's piece
};

// One run of the bezier-clipping search on the calling thread's scratch stack.
class Search {
public:
    Search(int64_t limit, std::optional<double> gap, double lenS, double lenO)
        : mLimit(limit), mHasGap(gap.has_value()), mGap(gap.value_or(0)) {
        mAcc = mHasGap ? std::max(2 * mGap, DEFAULT_ACCURACY) : DEFAULT_ACCURACY;
        mEps = mHasGap ? mGap : DEFAULT_ACCURACY;
        mTolS = lenS == 0 ? 1 : std::min(1.0, 2.5 * mAcc / lenS);
        mTolO = lenO == 0 ? 1 : std::min(1.0, 2.5 * mAcc / lenO);
        mStack = scratchStack();
    }

    Bezier64::IntersectionParameters run(const Bezier64& s, const Bezier64& o) {
        mS = s;
        mO = o;
        mStack[0] = SearchRecord{s, o, {0, 1}, {0, 1}, 0, true, 0, true, mLimit};
        mSize = 1;
        for (int64_t steps = 0; mSize > 0 && steps < MAX_SEARCH_STEPS; ++steps) {
            int64_t slot = mSize - 1;
            SearchRecord record = mStack[slot];
            mSize = slot;
            process(record, slot);
        }
        return mResult;
    }

private:
    [[nodiscard]] bool small(const Bezier64& c) const { return c.controlPolygonLength() < mAcc; }

    // u on the self piece, v on the other piece, each within its piece range of the record.
    void record(const SearchRecord& r, double u, double v, ClosedRange64 selfPiece, ClosedRange64 otherPiece) {
        double tS = at(r.selfRange, at(selfPiece, u));
        double tO = at(r.otherRange, at(otherPiece, v));
        if (!mHasGap) refineCrossing(tS, tO);
        int64_t count = mResult.count;
        if (mLimit < Bezier64::IntersectionParameters::MAX_CAPACITY ? count >= mLimit : count >= 9) return;
        if (!r.hasNoSibling) mStack[r.siblingIndex].budget -= 1;
        for (const Pair& p : mResult)
            if (std::fabs(p.first - tS) <= mTolS && std::fabs(p.second - tO) <= mTolO) return;
        mResult.insertSorted({tS, tO});
        if (!r.hasNoSibling) {
            int64_t current = r.siblingIndex;
            while (!mStack[current].hasNoUncle) {
                current = mStack[current].uncleIndex;
                mStack[current].budget -= 1;
            }
        }
    }

    // Moves a pair onto the crossing it stands for. Where the curves cross at a shallow angle
    // they stay within the accuracy of each other over a stretch, and pieces anywhere on that
    // stretch report the crossing; refined, those reports coincide and count once. Pairs at
    // tangent or coincident places (no well-defined crossing) are kept as found.
    void refineCrossing(double& tS, double& tO) const {
        double a = tS, b = tO;
        for (int i = 0; i < 8; ++i) {
            Double2 f = mS.point(a) - mO.point(b);
            Double2 ds = mS.tangent(a), dO = mO.tangent(b);
            double det = cross(ds, dO);
            if (!(std::fabs(det) > 1e-3 * length(ds) * length(dO))) return;
            double da = -cross(f, dO) / det, db = cross(ds, f) / det;
            a += da;
            b += db;
            if (std::fabs(da) < 1e-15 && std::fabs(db) < 1e-15) break;
        }
        if (!(std::fabs(a - tS) <= REFINE_REACH && std::fabs(b - tO) <= REFINE_REACH)) return;
        if (!(a >= -1e-9 && a <= 1 + 1e-9 && b >= -1e-9 && b <= 1 + 1e-9)) return;
        Double2 miss = mS.point(a) - mO.point(b);
        double scale = 1 + std::max(reduceMax(abs(mS.point(a))), reduceMax(abs(mO.point(b))));
        if (!(length(miss) <= 1e-9 * scale)) return;
        tS = std::clamp(a, 0.0, 1.0);
        tO = std::clamp(b, 0.0, 1.0);
    }

    // A pair found between the clipped piece p and the fat-line piece q.
    void recordFrom(const SearchRecord& r, const Piece* p, const Piece& selfPiece, const Piece& otherPiece, Pair local) {
        if (p == &selfPiece) record(r, local.first, local.second, selfPiece.range, otherPiece.range);
        else record(r, local.second, local.first, selfPiece.range, otherPiece.range);
    }

    Bezier64::FatLine fatLine(const Bezier64& q, bool perpendicular) const {
        Bezier64::FatLine f = perpendicular ? Bezier64::FatLine::perpendicular(q) : Bezier64::FatLine::along(q);
        if (mHasGap) {
            f.dMin -= mGap;
            f.dMax += mGap;
        }
        return f;
    }

    void process(const SearchRecord& r, int64_t slot) {
        const ClosedRange64 whole{0, 1};
        bool degenerateA = r.self.isDegenerate(), degenerateB = r.other.isDegenerate();
        if (degenerateA || degenerateB) {
            if (!mHasGap) return;
            if (degenerateA && degenerateB) {
                if (length(r.self.p0 - r.other.p0) <= mGap) record(r, 0, 0, whole, whole);
            } else if (degenerateB) {
                if (auto t = pointNear(r.self, r.other.p0, mGap)) record(r, *t, 0, whole, whole);
            } else if (auto t = pointNear(r.other, r.self.p0, mGap)) {
                record(r, 0, *t, whole, whole);
            }
            return;
        }

        int64_t budget = std::min(std::max<int64_t>(mLimit - mResult.count, 0), r.budget);
        if (budget < 1) return;

        bool smallA = small(r.self), smallB = small(r.other);
        if (smallA && smallB) {
            if (auto p = endPointTest(r.self, r.other, mEps)) record(r, p->first, p->second, whole, whole);
            return;
        }
        if (mHasGap) {
            if (auto p = endPointTest(r.self, r.other, mGap)) {
                record(r, p->first, p->second, whole, whole);
                return;
            }
        }

        Piece pa{r.self}, pb{r.other};
        Piece* P = smallA ? &pb : &pa;  // the piece that is clipped
        Piece* Q = smallA ? &pa : &pb;  // the piece whose fat line clips it
        double lastWidth = 1;
        for (int64_t k = 0; k < MAX_CLIP_ITERATIONS; ++k) {
            // Far-away or very unequal pairs are moved and swapped to keep the arithmetic sound.
            Rect64 box = P->curve.controlPolygonBounds().unionWith(Q->curve.controlPolygonBounds());
            Double2 c = box.center();
            if (length(c) > 100) {
                for (Piece* x : {P, Q}) {
                    x->curve.p0 -= c;
                    x->curve.p1 -= c;
                    x->curve.p2 -= c;
                    x->curve.p3 -= c;
                }
            }
            bool large = box.size.x > 1000 || box.size.y > 1000;
            Piece* clipped = P;
            Piece* fat = Q;
            double lenP = clipped->curve.controlPolygonLength(), lenQ = fat->curve.controlPolygonLength();
            bool exchanged = false;
            if (large && 10000 * lenP < lenQ) {
                std::swap(clipped, fat);
                std::swap(lenP, lenQ);
                exchanged = true;
            }
            bool smallP = lenP < mAcc, smallQ = lenQ < mAcc;

            Bezier64::FatLine line = fatLine(fat->curve, (smallP || smallQ) && k % 2 == 1);
            double minWidth = std::max(lenP * 1e-12, 1e-9);
            const Bezier64 before = clipped->curve;
            const ClosedRange64 beforeRange = clipped->range;
            std::optional<ClosedRange64> clip = clipToFatLine(before, line, minWidth, mAcc);
            if (!clip) {
                if (mHasGap)
                    if (auto p = endPointTest(clipped->curve, fat->curve, mGap)) recordFrom(r, clipped, pa, pb, *p);
                return;
            }
            ClosedRange64 interval = *clip;
            clipped->curve = before.clip(interval);
            clipped->range = beforeRange.relativeSegment(interval);

            if (clipped == &pb || smallQ || exchanged) {
                if (interval.upper - interval.lower >= 0.7 && lastWidth >= 0.7) {
                    subdivide(r, slot, budget, before, clipped, fat, pa, pb);
                    return;
                }
            }

            double lenAfter = clipped->curve.controlPolygonLength();
            if (!smallQ && lenAfter < mAcc && lenAfter <= 0.1 * mAcc) {
                // Too short for the tolerance: widen the clip back to about 0.9·acc.
                double pad = std::max(0.9 * mAcc - lenAfter, 0.0) / lenP;
                interval = ClosedRange64{interval.lower - pad, interval.upper + pad}.clamped({0, 1});
                clipped->curve = before.clip(interval);
                clipped->range = beforeRange.relativeSegment(interval);
            }

            if (smallQ) {
                P = clipped;
                Q = fat;
                if (small(clipped->curve)) {
                    if (auto p = endPointTest(pa.curve, pb.curve, mEps)) record(r, p->first, p->second, pa.range, pb.range);
                    return;
                }
            } else {
                P = fat;
                Q = clipped;
            }
            lastWidth = interval.upper - interval.lower;
        }
    }

    void subdivide(const SearchRecord& r, int64_t slot, int64_t budget, const Bezier64& before, Piece* clipped, Piece* fat,
                   const Piece& pa, const Piece& pb) {
        Bezier64::FatLine line = fatLine(fat->curve, true);
        double lenBefore = before.controlPolygonLength();
        if (!clipToFatLine(before, line, std::max(lenBefore * 1e-12, 1e-9), mAcc)) {
            if (mHasGap)
                if (auto p = endPointTest(clipped->curve, fat->curve, mGap)) recordFrom(r, clipped, pa, pb, *p);
            return;
        }
        double lenClipped = clipped->curve.controlPolygonLength(), lenFat = fat->curve.controlPolygonLength();
        bool splitSelf = (lenClipped >= lenFat ? clipped : fat) == &pa;
        double longest = std::max(lenClipped, lenFat);
        int64_t quota = floorToInt(longest / (2 * mAcc));
        int64_t childBudget = quota > 1 ? std::min(budget, quota) : 1;
        if (slot + 2 > MAX_RECORDS) return;  // dropped: the stack is full

        ClosedRange64 selfRange = r.selfRange.relativeSegment(pa.range);
        ClosedRange64 otherRange = r.otherRange.relativeSegment(pb.range);
        SearchRecord upper{pa.curve, pb.curve, selfRange, otherRange, r.siblingIndex, r.hasNoSibling, 0, true, childBudget};
        SearchRecord lower = upper;
        lower.siblingIndex = slot;
        lower.hasNoSibling = false;
        const Bezier64& toSplit = splitSelf ? pa.curve : pb.curve;
        ClosedRange64 range = splitSelf ? selfRange : otherRange;
        auto [first, second] = toSplit.split(0.5);
        double mid = 0.5 * (range.lower + range.upper);
        if (splitSelf) {
            upper.self = second;
            upper.selfRange = {mid, range.upper};
            lower.self = first;
            lower.selfRange = {range.lower, mid};
        } else {
            upper.other = second;
            upper.otherRange = {mid, range.upper};
            lower.other = first;
            lower.otherRange = {range.lower, mid};
        }
        mStack[slot] = upper;
        mStack[slot + 1] = lower;
        mSize = slot + 2;
    }

    Bezier64 mS, mO;
    int64_t mLimit;
    bool mHasGap;
    double mGap;
    double mAcc = DEFAULT_ACCURACY;
    double mEps = DEFAULT_ACCURACY;
    double mTolS = 1, mTolO = 1;
    SearchRecord* mStack = nullptr;
    int64_t mSize = 0;
    Bezier64::IntersectionParameters mResult;
};

// Straight curves far enough apart, or crossing clearly, are decided by the lines alone; the
// search would find the same (nothing, or the one crossing that refining settles on).
// Anything closer to the accuracy (near-parallel, near an end, near touching) is left to it.
constexpr double CLEAR_DISTANCE = 0.01;  // well beyond every tolerance of the search
constexpr double CLEAR_SINE = 0.1;       // crossing angle of about 6° or more

// A curve whose controls lie on its chord, in order: it runs once along the segment p0–p3.
// Gives the controls' positions along the chord, in units of its length.
std::optional<std::pair<double, double>> straightControls(const Bezier64& c) {
    Double2 d = c.p3 - c.p0;
    double l2 = dot(d, d);
    if (!(l2 >= CLEAR_DISTANCE * CLEAR_DISTANCE * 25)) return std::nullopt;
    Double2 v1 = c.p1 - c.p0, v2 = c.p2 - c.p0;
    if (!(std::fabs(cross(v1, d)) <= 1e-9 * l2 && std::fabs(cross(v2, d)) <= 1e-9 * l2)) return std::nullopt;
    double a = dot(v1, d) / l2, b = dot(v2, d) / l2;
    if (!(a >= 0 && a <= 1 && b >= 0 && b <= 1)) return std::nullopt;
    return std::pair{a, b};
}

double segmentDistance(Double2 p, Double2 a, Double2 b) {
    Double2 d = b - a;
    double t = std::clamp(dot(p - a, d) / dot(d, d), 0.0, 1.0);
    return length(p - (a + d * t));
}

// The crossings of a straight curve with a curved one, when each is clear: the curve's ends
// and its turning points keep away from the line, it crosses at an angle, and not near an
// end of the straight curve. Pairs are (t on the straight curve, t on the other).
std::optional<Bezier64::IntersectionParameters> lineCurveIntersection(const Bezier64& line, std::pair<double, double> controls,
                                                                      const Bezier64& curve, int64_t limit) {
    if (!(curve.controlPolygonLength() >= CLEAR_DISTANCE * 5)) return std::nullopt;
    Double2 d = line.p3 - line.p0;
    double l = length(d);
    auto dist = [&](Double2 p) { return cross(d, p - line.p0) / l; };
    double e0 = dist(curve.p0), e1 = dist(curve.p1), e2 = dist(curve.p2), e3 = dist(curve.p3);
    if ((e0 > CLEAR_DISTANCE && e1 > CLEAR_DISTANCE && e2 > CLEAR_DISTANCE && e3 > CLEAR_DISTANCE) ||
        (e0 < -CLEAR_DISTANCE && e1 < -CLEAR_DISTANCE && e2 < -CLEAR_DISTANCE && e3 < -CLEAR_DISTANCE))
        return Bezier64::IntersectionParameters{};
    // Signed distance from the line: a t³ + b t² + c t + e0.
    double a = -e0 + 3 * e1 - 3 * e2 + e3, b = 3 * e0 - 6 * e1 + 3 * e2, c = -3 * e0 + 3 * e1;
    auto value = [&](double t) { return ((a * t + b) * t + c) * t + e0; };
    double cuts[4] = {0, 0, 0, 1};
    int n = 1;
    {
        // Turning points: 3a t² + 2b t + c = 0.
        double qa = 3 * a, qb = 2 * b, qc = c;
        double roots[2];
        int m = 0;
        if (std::fabs(qa) > 1e-12 * (std::fabs(qb) + std::fabs(qc))) {
            double disc = qb * qb - 4 * qa * qc;
            if (disc >= 0) {
                double r = std::sqrt(disc), q = -0.5 * (qb + (qb >= 0 ? r : -r));
                if (q != 0) roots[m++] = qc / q;
                roots[m++] = q / qa;
            }
        } else if (qb != 0) {
            roots[m++] = -qc / qb;
        }
        if (m == 2 && roots[0] > roots[1]) std::swap(roots[0], roots[1]);
        for (int i = 0; i < m; ++i)
            if (roots[i] > 0 && roots[i] < 1) cuts[n++] = roots[i];
        cuts[n++] = 1;
    }
    Bezier64::IntersectionParameters result;
    double margin = CLEAR_DISTANCE / l;  // along the line, as a fraction
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(value(cuts[i])) >= CLEAR_DISTANCE)) return std::nullopt;
    for (int i = 0; i + 1 < n; ++i) {
        double lo = cuts[i], hi = cuts[i + 1], vlo = value(lo), vhi = value(hi);
        if ((vlo > 0) == (vhi > 0)) continue;
        // Newton's steps, bisecting whenever one leaves the bracket.
        double t = 0.5 * (lo + hi);
        for (int k = 0; k < 100; ++k) {
            double v = value(t);
            if (v == 0) break;
            if ((v > 0) == (vlo > 0)) lo = t;
            else hi = t;
            double slope = (3 * a * t + 2 * b) * t + c;
            double next = t - v / slope;
            if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
            bool done = std::fabs(next - t) <= 1e-15 || next <= lo || next >= hi;
            t = next;
            if (done) break;
        }
        Double2 tangent = curve.tangent(t);
        double slope = ((3 * a * t + 2 * b) * t + c);
        if (!(std::fabs(slope) >= CLEAR_SINE * length(tangent))) return std::nullopt;
        // The stretch of the curve nearer the line than CLEAR_DISTANCE (|distance| is monotonic
        // on each side of the crossing) must lie clearly inside the segment or clearly beyond it.
        auto reach = [&](double from, double to) {
            double vFrom = value(from);
            for (int k = 0; k < 30; ++k) {  // to within 1e-9 of t; always on the far side
                double mid = 0.5 * (from + to);
                if (mid == from || mid == to) break;
                if (std::fabs(value(mid)) >= CLEAR_DISTANCE && (value(mid) > 0) == (vFrom > 0)) from = mid;
                else to = mid;
            }
            return from;
        };
        double t1 = reach(cuts[i], t), t2 = reach(cuts[i + 1], t);
        Bezier64 near = curve.clip({std::min(t1, t2), std::max(t1, t2)});
        double fmin = INFINITY, fmax = -INFINITY;
        for (Double2 q : {near.p0, near.p1, near.p2, near.p3}) {
            double f = dot(q - line.p0, d) / (l * l);
            fmin = std::min(fmin, f);
            fmax = std::max(fmax, f);
        }
        bool inside = fmin > margin && fmax < 1 - margin;
        bool beyond = fmax < -margin || fmin > 1 + margin;
        if (!inside && !beyond) return std::nullopt;
        if (beyond) continue;
        if (result.count >= limit) return std::nullopt;
        double f = dot(curve.point(t) - line.p0, d) / (l * l);
        result.insertSorted({parameterAlongChord(controls.first, controls.second, f), t});
    }
    return result;
}

// Two straight curves decided by their lines alone: one clear crossing, clearly apart, or
// nothing when the search must run (near-parallel, near an end, nearly touching).
std::optional<StraightMeeting> meetingOfStraightCurves(const Bezier64& s, std::pair<double, double> cs, const Bezier64& o,
                                                       std::pair<double, double> co) {
    StraightMeeting m{false, false, 0, 0, cs, co, 0};
    Double2 d1 = s.p3 - s.p0, d2 = o.p3 - o.p0, w = o.p0 - s.p0;
    double l1 = length(d1), l2 = length(d2);
    double denom = cross(d1, d2);
    if (std::fabs(denom) > CLEAR_SINE * l1 * l2) {
        // Curves joined end to end at an angle meet at the joint alone.
        for (auto [ends, fs, fo] : {std::tuple{s.p3 == o.p0, 1.0, 0.0}, std::tuple{s.p0 == o.p3, 0.0, 1.0},
                                    std::tuple{s.p0 == o.p0, 0.0, 0.0}, std::tuple{s.p3 == o.p3, 1.0, 1.0}}) {
            if (!ends) continue;
            m.crosses = m.atSharedEnd = true;
            m.selfFraction = fs;
            m.otherFraction = fo;
            m.chordCross = denom;
            return m;
        }
        double fs = cross(w, d2) / denom, fo = cross(w, d1) / denom;
        double es = CLEAR_DISTANCE / CLEAR_SINE / l1, eo = CLEAR_DISTANCE / CLEAR_SINE / l2;
        if (fs > es && fs < 1 - es && fo > eo && fo < 1 - eo) {
            m.crosses = true;
            m.selfFraction = fs;
            m.otherFraction = fo;
            m.chordCross = denom;
            return m;
        }
    }
    // Segments that do not cross are closest at an end of one of them.
    double o1 = cross(d1, o.p0 - s.p0), o2 = cross(d1, o.p3 - s.p0);
    double o3 = cross(d2, s.p0 - o.p0), o4 = cross(d2, s.p3 - o.p0);
    bool mayCross = !((o1 > 0 && o2 > 0) || (o1 < 0 && o2 < 0) || (o3 > 0 && o4 > 0) || (o3 < 0 && o4 < 0));
    if (mayCross) return std::nullopt;
    double gap = std::min({segmentDistance(s.p0, o.p0, o.p3), segmentDistance(s.p3, o.p0, o.p3), segmentDistance(o.p0, s.p0, s.p3),
                           segmentDistance(o.p3, s.p0, s.p3)});
    if (gap > CLEAR_DISTANCE) return m;
    return std::nullopt;
}

Bezier64::IntersectionParameters swapped(const Bezier64::IntersectionParameters& p) {
    Bezier64::IntersectionParameters result;
    for (const auto& [a, b] : p) result.insertSorted({b, a});
    return result;
}

// Nothing, the crossings, or no decision (the search must run).
std::optional<Bezier64::IntersectionParameters> straightIntersection(const Bezier64& s, const Bezier64& o, int64_t limit) {
    auto cs = straightControls(s);
    auto co = straightControls(o);
    if (cs && !co) return lineCurveIntersection(s, *cs, o, limit);
    if (co && !cs) {
        std::optional<Bezier64::IntersectionParameters> r = lineCurveIntersection(o, *co, s, limit);
        if (r) return swapped(*r);
        return std::nullopt;
    }
    if (!cs) return std::nullopt;
    std::optional<StraightMeeting> m = meetingOfStraightCurves(s, *cs, o, *co);
    if (!m) return std::nullopt;
    Bezier64::IntersectionParameters result;
    if (m->crosses) result.insertSorted({m->selfParameter(), m->otherParameter()});
    return result;
}

// Every coordinate within ±StraightMeeting::MAX_COORDINATE (so not NaN).
bool moderate(const Bezier64& c) {
    for (Double2 p : {c.p0, c.p1, c.p2, c.p3})
        if (!(std::fabs(p.x) <= StraightMeeting::MAX_COORDINATE && std::fabs(p.y) <= StraightMeeting::MAX_COORDINATE)) return false;
    return true;
}

// The largest magnitude of any coordinate of the curve.
double largestCoordinate(const Bezier64& c) {
    double m = 0;
    for (Double2 p : {c.p0, c.p1, c.p2, c.p3}) m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
    return m;
}

Bezier64 scaledBy(const Bezier64& c, double s) {
    Bezier64 r = c;
    r.p0 = c.p0 * s;
    r.p1 = c.p1 * s;
    r.p2 = c.p2 * s;
    r.p3 = c.p3 * s;
    return r;
}

// A gap distance that is NaN or negative means no gap.
std::optional<double> sanitizedGap(std::optional<double> gap) {
    if (gap && !(*gap >= 0)) return std::nullopt;
    return gap;
}

}  // namespace

// The parameter at which a straight curve with controls at a and b (along the chord) reaches
// the fraction f of its chord; the position is monotonic in t for such controls.
double parameterAlongChord(double a, double b, double f) {
    auto s = [&](double t) {
        double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double lo = 0, hi = 1, t = f;
    for (int i = 0; i < 100; ++i) {
        double u = 1 - t;
        double v = s(t) - f;
        if (v == 0) return t;
        if (v < 0) lo = t;
        else hi = t;
        double slope = 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
        double next = slope > 0 ? t - v / slope : -1;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - t) <= 1e-15) return next;
        t = next;
    }
    return t;
}

double StraightMeeting::selfParameter() const { return parameterAlongChord(selfControls.first, selfControls.second, selfFraction); }

double StraightMeeting::otherParameter() const { return parameterAlongChord(otherControls.first, otherControls.second, otherFraction); }

std::optional<StraightMeeting> straightMeeting(const Bezier64& self, const Bezier64& other) {
    if (!moderate(self) || !moderate(other)) return std::nullopt;
    std::optional<std::pair<double, double>> cs = straightControls(self), co = straightControls(other);
    if (!cs || !co) return std::nullopt;
    return meetingOfStraightCurves(self, *cs, other, *co);
}

bool runsSteadilyAlongChord(const Bezier64& c) {
    constexpr double MIN_SPACING = 0.1, MAX_CHORD_SQUARED = 1e8;
    if (!moderate(c)) return false;
    std::optional<std::pair<double, double>> controls = straightControls(c);
    if (!controls) return false;
    auto [a, b] = *controls;
    Double2 d = c.p3 - c.p0;
    return a >= MIN_SPACING && b - a >= MIN_SPACING && 1 - b >= MIN_SPACING && dot(d, d) <= MAX_CHORD_SQUARED;
}

const Bezier64::IntersectionParameters::Pair& Bezier64::IntersectionParameters::operator[](int64_t i) const {
    if (i < 0 || i >= MAX_CAPACITY) fatalError("Index out of bounds");
    return t[static_cast<size_t>(i)];
}

void Bezier64::IntersectionParameters::insertSorted(Pair pair) {
    if (count >= MAX_CAPACITY) return;
    int64_t at = count;
    while (at > 0 && t[static_cast<size_t>(at - 1)].first > pair.first) {
        t[static_cast<size_t>(at)] = t[static_cast<size_t>(at - 1)];
        --at;
    }
    t[static_cast<size_t>(at)] = pair;
    ++count;
}

std::string Bezier64::IntersectionParameters::debugDescription() const {
    std::string s = "[";
    for (int64_t i = 0; i < count; ++i) {
        if (i > 0) s += ", ";
        const Pair& p = t[static_cast<size_t>(i)];
        s += '(';
        s += shortestText(p.first);
        s += ", ";
        s += shortestText(p.second);
        s += ')';
    }
    return s + "]";
}

Bezier64::FatLine Bezier64::FatLine::along(const Bezier64& q) {
    FatLine f;
    f.a = q.p0.y - q.p3.y;
    f.b = q.p3.x - q.p0.x;
    f.c = q.p0.x * q.p3.y - q.p3.x * q.p0.y;
    double n = std::sqrt(f.a * f.a + f.b * f.b);
    double d1 = (f.a * q.p1.x + f.b * q.p1.y + f.c) / n;
    double d2 = (f.a * q.p2.x + f.b * q.p2.y + f.c) / n;
    double factor = d1 * d2 > 0 ? 3.0 / 4.0 : 4.0 / 9.0;
    f.dMin = factor * std::min({0.0, d1, d2});
    f.dMax = factor * std::max({0.0, d1, d2});
    f.p0 = q.p0;
    f.p1 = q.p3;
    f.curve = q;
    return f;
}

Bezier64::FatLine Bezier64::FatLine::perpendicular(const Bezier64& q) {
    FatLine f;
    Double2 m = q.p0 * 0.5 + q.p3 * 0.5;
    Double2 m2 = m + Double2(-(q.p3.y - q.p0.y), q.p3.x - q.p0.x);
    f.a = m.y - m2.y;
    f.b = m2.x - m.x;
    f.c = m.x * m2.y - m2.x * m.y;
    double n = std::sqrt(f.a * f.a + f.b * f.b);
    const Double2 points[4] = {q.p0, q.p1, q.p2, q.p3};
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    bool nan = false;
    for (Double2 p : points) {
        double d = (f.a * p.x + f.b * p.y + f.c) / n;
        if (std::isnan(d)) nan = true;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    f.dMin = nan ? 0 : lo;
    f.dMax = nan ? 0 : hi;
    f.p0 = q.p0;
    f.p1 = q.p3;
    f.curve = q;
    return f;
}

Bezier64::IntersectionParameters Bezier64::bezierClipping(const Bezier64& other, int64_t intersectionLimit,
                                                          std::optional<double> gapCloseDistance) const {
    // Non-finite pieces never become small and would subdivide without end.
    if (!isFinite(*this) || !isFinite(other)) return {};
    double lenS = controlPolygonLength(), lenO = other.controlPolygonLength();
    if (!std::isfinite(lenS) || !std::isfinite(lenO)) return {};
    std::optional<double> gap = sanitizedGap(gapCloseDistance);
    // Far out, the doubles' spacing exceeds the search's accuracy and the pieces of two curves
    // that run close together would be divided without end: such a pair is searched scaled down
    // (halfway into the moderate range, so the scaled pair is searched directly); the
    // parameters do not change with the scale, the gap scales with the curves.
    if (const double extent = std::max(largestCoordinate(*this), largestCoordinate(other));
        extent > StraightMeeting::MAX_COORDINATE) {
        const double scale = 0.5 * StraightMeeting::MAX_COORDINATE / extent;
        return scaledBy(*this, scale).bezierClipping(scaledBy(other, scale), intersectionLimit,
                                                     gap ? std::optional<double>(*gap * scale) : std::nullopt);
    }
    if (!gap && intersectionLimit >= 1)
        if (std::optional<IntersectionParameters> straight = straightIntersection(*this, other, intersectionLimit)) return *straight;
    Search search(intersectionLimit, gap, lenS, lenO);
    return search.run(*this, other);
}

Bezier64::IntersectionResult Bezier64::intersect(const Bezier64& other, int64_t intersectionLimit, bool calculateOverlapRange,
                                                 std::optional<double> gapCloseDistance) const {
    IntersectionResult result;
    if (*this == other) {
        result.overlap = true;
        result.overlapStart = Pair{0, 0};
        result.overlapEnd = Pair{1, 1};
        return result;
    }
    if (*this == other.reversed()) {
        result.overlap = true;
        result.overlapStart = Pair{0, 1};
        result.overlapEnd = Pair{1, 0};
        return result;
    }

    std::optional<double> gap = sanitizedGap(gapCloseDistance);
    double grow = gap ? *gap + 0.5 : 0.5;
    Rect64 bs = controlPolygonBounds(), bo = other.controlPolygonBounds();
    if (!(bo.maxX() + grow >= bs.minX() - grow && bs.maxX() + grow >= bo.minX() - grow &&
          bo.maxY() + grow >= bs.minY() - grow && bs.maxY() + grow >= bo.minY() - grow))
        return result;

    result.t = bezierClipping(other, intersectionLimit, gap);
    double lenS = controlPolygonLength(), lenO = other.controlPolygonLength();
    if (!std::isfinite(lenS) || !std::isfinite(lenO)) return {};
    double m = std::min(lenS, lenO);
    int64_t cap = std::min(std::max<int64_t>(intersectionLimit - 1, 4), std::max<int64_t>(floorToInt(m / 0.0001), 1));
    if (result.t.count < cap) return result;

    result.overlap = true;
    if (!calculateOverlapRange) return result;

    // Where the coincident stretch begins and ends: search short head and tail pieces of each
    // curve against the other curve.
    auto headLength = [](double len) {
        double h = 0.00009 / len;
        if (!(h < 0.1)) return 0.1;
        return h < 0.00001 ? 0.00001 : h;
    };
    double hS = headLength(lenS), hO = headLength(lenO);
    auto firstPair = [](const IntersectionParameters& p) -> std::optional<Pair> {
        if (p.count == 0) return std::nullopt;
        return p.t[0];
    };
    std::optional<Pair> c1 = firstPair(clip({0, hS}).bezierClipping(other, 1, std::nullopt));
    std::optional<Pair> c2 = firstPair(clip({1 - hS, 1}).bezierClipping(other, 1, std::nullopt));
    std::optional<Pair> start, end;
    bool found = c1 || c2;
    if (c1) start = Pair{0, c1->second};
    if (c2) end = Pair{1, c2->second};
    if (!(c1 && c2)) {
        std::optional<Pair> c3 = firstPair(bezierClipping(other.clip({0, hO}), 1, std::nullopt));
        std::optional<Pair> c4 = firstPair(bezierClipping(other.clip({1 - hO, 1}), 1, std::nullopt));
        found = found || c3 || c4;
        auto widen = [&](std::optional<Pair> c, double tOther) {
            if (!c) return;
            double t = c->first;
            if (!start || t < start->first) start = Pair{t, tOther};
            if (!end || t > end->first) end = Pair{t, tOther};
        };
        widen(c3, 0);
        widen(c4, 1);
    }
    if (!found) {
        IntersectionResult single;
        single.t.insertSorted(result.t.t[0]);
        return single;
    }
    auto unit = [](double v) { return v > 0 ? (v < 1 ? v : 1.0) : 0.0; };
    if (start) start = Pair{unit(start->first), unit(start->second)};
    if (end) end = Pair{unit(end->first), unit(end->second)};
    result.overlapStart = start;
    result.overlapEnd = end;
    return result;
}

}  // namespace pemlark
