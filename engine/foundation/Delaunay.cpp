#include "engine/foundation/Delaunay.hpp"

#include "platform/json/Codec.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace pemlark {

namespace {

constexpr double EPSILON = 1.1102230246251565e-16;             // 2^−53
constexpr double ORIENT_BOUND = 3.3306690738754716e-16;        // (3 + 16ε)ε
constexpr double IN_CIRCLE_BOUND = 1.1102230246251577e-15;     // (10 + 96ε)ε
constexpr double INF = std::numeric_limits<double>::infinity();

// l − r when the filter is sure of its sign (NaN never is), else 0.
inline double orientIfSure(double l, double r) {
    double d = l - r;
    return std::abs(d) >= ORIENT_BOUND * std::abs(l + r) ? d : 0;
}

// Whether p lies to the left of e→q (x to the right, y up), trying three equivalent forms of
// the determinant until one is sure.
inline bool orientationPositive(double ex, double ey, double qx, double qy, double px, double py) {
    double d = orientIfSure((qx - ex) * (py - ey), (px - ex) * (qy - ey));
    if (d != 0) return d > 0;
    d = orientIfSure((qy - py) * (ex - px), (qx - px) * (ey - py));
    if (d != 0) return d > 0;
    return orientIfSure((px - qx) * (ey - qy), (py - qy) * (ex - qx)) > 0;
}

// Squared circumradius of a, b, p; +∞ for coincident or collinear points.
inline double circumradius(double ax, double ay, double bx, double by, double px, double py) {
    double dx = bx - ax, dy = by - ay, fx = px - ax, fy = py - ay;
    double bl = dx * dx + dy * dy, cl = fx * fx + fy * fy;
    if (std::abs(bl) <= EPSILON || std::abs(cl) <= EPSILON) return INF;
    double k = 0.5 / (dx * fy - dy * fx);
    if (std::abs(k) <= EPSILON) return INF;
    double x = (fy * bl - dy * cl) * k, y = (dx * cl - fx * bl) * k;
    return x * x + y * y;
}

// Sortable bit pattern of a double: unsigned order equals the IEEE total order, so NaN keys
// sort to an end instead of breaking the comparison.
inline uint64_t sortKey(double d) {
    uint64_t bits = std::bit_cast<uint64_t>(d);
    return (bits >> 63) ? ~bits : bits | 0x8000000000000000ULL;
}

// Buffers of one triangulation, kept per thread between calls (see triangulate) so that
// repeated triangulations do not fault in fresh pages for their working state.
template <class I>
struct Scratch {
    struct Entry { uint64_t key; uint64_t id; };
    std::vector<double> dists;
    std::vector<Entry> entries, sortBuffer;
    std::vector<uint32_t> counts;
    std::vector<I> ids;        // input index of each point in insertion order
    std::vector<double> coords;  // insertion order
    std::vector<I> triangles, halfEdges, hullTri, hullPrev, hullNext, hash, edgeStack;

    size_t bytes() const {
        return dists.capacity() * sizeof(double) + (entries.capacity() + sortBuffer.capacity()) * sizeof(Entry) +
               counts.capacity() * sizeof(uint32_t) + coords.capacity() * sizeof(double) +
               (ids.capacity() + triangles.capacity() + halfEdges.capacity() + hullTri.capacity() +
                hullPrev.capacity() + hullNext.capacity() + hash.capacity() + edgeStack.capacity()) * sizeof(I);
    }
};

// Sorts 0 … n−1 by dists into s.ids; equal keys keep index order.
template <class I>
void sortIds(Scratch<I>& s) {
    using Entry = typename Scratch<I>::Entry;
    const size_t n = s.dists.size();
    s.entries.resize(n);
    for (size_t i = 0; i < n; ++i) s.entries[i] = {sortKey(s.dists[i]), i};
    if (n < 4096) {
        std::sort(s.entries.begin(), s.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.key < b.key || (a.key == b.key && a.id < b.id); });
    } else {
        // LSD radix sort, 16 bits a pass; stable, and a pass whose digit never changes is skipped.
        s.sortBuffer.resize(n);
        s.counts.resize(65537);
        for (int shift = 0; shift < 64; shift += 16) {
            std::fill(s.counts.begin(), s.counts.end(), 0);
            for (const auto& e : s.entries) ++s.counts[((e.key >> shift) & 0xFFFF) + 1];
            if (s.counts[((s.entries[0].key >> shift) & 0xFFFF) + 1] == n) continue;
            for (size_t d = 1; d < s.counts.size(); ++d) s.counts[d] += s.counts[d - 1];
            for (const auto& e : s.entries) s.sortBuffer[s.counts[(e.key >> shift) & 0xFFFF]++] = e;
            s.entries.swap(s.sortBuffer);
        }
    }
    s.ids.resize(n);
    for (size_t i = 0; i < n; ++i) s.ids[i] = static_cast<I>(s.entries[i].id);
}

// Works in insertion order: point k of the working arrays is the k-th point of the sorted
// order, so the hull and the triangles touched by each insertion lie close together in
// memory. I is the working index type (32 bits unless the input is huge). The result is
// mapped back to input indices at the end; every decision is the same as in input order.
template <class I>
class Builder {
public:
    Builder(DelaunayTriangulator& out, Scratch<I>& scratch)
        : mOut(out), mScratch(scratch), mCoords(scratch.coords), mTriangles(scratch.triangles),
          mHalfEdges(scratch.halfEdges), mHullTri(scratch.hullTri), mHullPrev(scratch.hullPrev),
          mHullNext(scratch.hullNext), mHash(scratch.hash), mEdgeStack(scratch.edgeStack) {}

    void run(std::span<const DelaunayTriangulator::Point> points);

private:
    DelaunayTriangulator& mOut;
    Scratch<I>& mScratch;
    std::vector<double>& mCoords;  // insertion order
    std::vector<I>& mTriangles;    // insertion-order point indices
    std::vector<I>& mHalfEdges;
    std::vector<I>& mHullTri;
    std::vector<I>& mHullPrev;
    std::vector<I>& mHullNext;
    std::vector<I>& mHash;
    std::vector<I>& mEdgeStack;
    I mTrianglesLen = 0;
    int64_t mHashSize = 0;
    double mHashFactor = 0;
    double mCx = 0, mCy = 0;

    double x(I i) const { return mCoords[2 * static_cast<size_t>(i)]; }
    double y(I i) const { return mCoords[2 * static_cast<size_t>(i) + 1]; }

    bool sees(I a, I b, double px, double py) const {
        return orientationPositive(x(a), y(a), x(b), y(b), px, py);
    }

    size_t hashKey(double px, double py) const {
        double dx = px - mCx, dy = py - mCy;
        double p = dx / (std::abs(dx) + std::abs(dy));
        double angle = dy > 0 ? 3 - p : 1 + p;
        double slot = std::floor(angle * mHashFactor);
        // A point at the centre or with non-finite coordinates has no angle.
        if (!(slot >= 0 && slot < static_cast<double>(mHashSize))) return 0;
        return static_cast<size_t>(slot);
    }

    void link(I a, I b) {
        mHalfEdges[static_cast<size_t>(a)] = b;
        if (b != -1) mHalfEdges[static_cast<size_t>(b)] = a;
    }

    I add(I p0, I p1, I p2, I a, I b, I c);
    I flip(I a);
};

template <class I>
I Builder<I>::add(I p0, I p1, I p2, I a, I b, I c) {
    const I t = mTrianglesLen;
    // 2n − 5 triangles hold every triangulation; grow only if rounding in pathological
    // input ever produced more, rather than write past the end.
    if (static_cast<size_t>(t) + 3 > mTriangles.size()) {
        mTriangles.resize((static_cast<size_t>(t) + 3) * 2);
        mHalfEdges.resize((static_cast<size_t>(t) + 3) * 2);
    }
    mTriangles[static_cast<size_t>(t)] = p0;
    mTriangles[static_cast<size_t>(t) + 1] = p1;
    mTriangles[static_cast<size_t>(t) + 2] = p2;
    link(t, a);
    link(t + 1, b);
    link(t + 2, c);
    mTrianglesLen += 3;
    return t;
}

template <class I>
I Builder<I>::flip(I a) {
    I* triangles = mTriangles.data();
    I* halfEdges = mHalfEdges.data();
    for (;;) {
        const I b = halfEdges[a];
        const I a0 = a - a % 3;
        const I ar = a0 + (a + 2) % 3;
        if (b == -1) {
            if (mEdgeStack.empty()) return ar;
            a = mEdgeStack.back();
            mEdgeStack.pop_back();
            continue;
        }
        const I b0 = b - b % 3;
        const I al = a0 + (a + 1) % 3;
        const I bl = b0 + (b + 2) % 3;
        const I p0 = triangles[ar], pr = triangles[a], pl = triangles[al], p1 = triangles[bl];

        // In-circle test of p1 against p0, pr, pl, relative to p1.
        const double x1 = x(p1), y1 = y(p1);
        const double px = x(p0) - x1, py = y(p0) - y1;
        const double rx = x(pr) - x1, ry = y(pr) - y1;
        const double lx = x(pl) - x1, ly = y(pl) - y1;
        const double p2 = px * px + py * py, r2 = rx * rx + ry * ry, l2 = lx * lx + ly * ly;
        const double det = r2 * (lx * py - ly * px) + l2 * (px * ry - py * rx) + p2 * (rx * ly - ry * lx);
        const double perm = r2 * (std::abs(lx * py) + std::abs(px * ly)) +
                            l2 * (std::abs(px * ry) + std::abs(rx * py)) +
                            p2 * (std::abs(rx * ly) + std::abs(lx * ry));

        if (det < -IN_CIRCLE_BOUND * perm) {
            triangles[a] = p1;
            triangles[b] = p0;
            const I hbl = halfEdges[bl];
            if (hbl == -1) mHullTri[static_cast<size_t>(p1)] = a;
            link(a, hbl);
            link(b, halfEdges[ar]);
            link(ar, bl);
            mEdgeStack.push_back(b0 + (b + 1) % 3);
            continue;
        }
        if (mEdgeStack.empty()) return ar;
        a = mEdgeStack.back();
        mEdgeStack.pop_back();
    }
}

template <class I>
void Builder<I>::run(std::span<const DelaunayTriangulator::Point> points) {
    const int64_t n = static_cast<int64_t>(points.size());
    const size_t count = points.size();
    auto& out = mOut;
    out.numberPoints = n;
    if (n == 0) return;

    out.coords.resize(2 * count);
    for (size_t i = 0; i < count; ++i) {
        out.coords[2 * i] = points[i].x;
        out.coords[2 * i + 1] = points[i].y;
    }
    const double* coords = out.coords.data();
    auto px = [coords](int64_t i) { return coords[2 * i]; };
    auto py = [coords](int64_t i) { return coords[2 * i + 1]; };
    out.maxTriangles = 2 * n >= 6 ? 2 * n - 5 : 0;
    out.hashSize = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    out.hashFactor = static_cast<double>(out.hashSize) / 4;
    mHashSize = out.hashSize;
    mHashFactor = out.hashFactor;
    out.hullPrev.assign(count, 0);
    out.hullTri.assign(count, 0);

    // Centre of the bounding box; NaN coordinates take no part.
    double minX = INF, minY = INF, maxX = -INF, maxY = -INF;
    for (int64_t i = 0; i < n; ++i) {
        if (px(i) < minX) minX = px(i);
        if (py(i) < minY) minY = py(i);
        if (px(i) > maxX) maxX = px(i);
        if (py(i) > maxY) maxY = py(i);
    }
    const double bx = (minX + maxX) * 0.5, by = (minY + maxY) * 0.5;

    // Seed: the point nearest the centre, its nearest distinct neighbour, and the point that
    // makes the smallest circumcircle with them. Strict comparisons: the first one wins.
    int64_t i0 = 0, i1 = 0, i2 = 0;
    double best = INF;
    for (int64_t i = 0; i < n; ++i) {
        double dx = px(i) - bx, dy = py(i) - by, d = dx * dx + dy * dy;
        if (d < best) {
            i0 = i;
            best = d;
        }
    }
    best = INF;
    for (int64_t i = 0; i < n; ++i) {
        if (i == i0) continue;
        double dx = px(i) - px(i0), dy = py(i) - py(i0), d = dx * dx + dy * dy;
        if (d < best && d > EPSILON) {
            i1 = i;
            best = d;
        }
    }
    double minRadius = INF;
    for (int64_t i = 0; i < n; ++i) {
        if (i == i0 || i == i1) continue;
        double r = circumradius(px(i0), py(i0), px(i1), py(i1), px(i), py(i));
        if (r < minRadius) {
            i2 = i;
            minRadius = r;
        }
    }

    if (minRadius == INF) {
        // Collinear or coincident: no triangles, the hull lists every point along the line.
        mScratch.dists.resize(count);
        for (int64_t i = 0; i < n; ++i) {
            double d = px(i) - px(0);
            mScratch.dists[static_cast<size_t>(i)] = std::abs(d) <= EPSILON ? py(i) - py(0) : d;
        }
        sortIds(mScratch);
        out.hull.assign(mScratch.ids.begin(), mScratch.ids.end());
        out.centre = {0, 0};
        return;
    }
    if (!orientationPositive(px(i2), py(i2), px(i1), py(i1), px(i0), py(i0))) std::swap(i1, i2);

    // Circumcentre of the seed triangle: the origin of the insertion order and the hull hash.
    {
        const double ax = px(i0), ay = py(i0), bx1 = px(i1), by1 = py(i1), cx = px(i2), cy = py(i2);
        const double d = ax * (by1 - cy) + bx1 * (cy - ay) + cx * (ay - by1);
        const double s0 = ax * ax + ay * ay, s1 = bx1 * bx1 + by1 * by1, s2 = cx * cx + cy * cy;
        mCx = (s0 * (by1 - cy) + s1 * (cy - ay) + s2 * (ay - by1)) * 0.5 / d;
        mCy = (s0 * (cx - bx1) + s1 * (ax - cx) + s2 * (bx1 - ax)) * 0.5 / d;
        out.centre = {mCx, mCy};
    }
    mScratch.dists.resize(count);
    for (int64_t i = 0; i < n; ++i) {
        double dx = px(i) - mCx, dy = py(i) - mCy;
        mScratch.dists[static_cast<size_t>(i)] = dx * dx + dy * dy;
    }
    sortIds(mScratch);
    const std::vector<I>& ids = mScratch.ids;

    // Working arrays in insertion order.
    mCoords.resize(2 * count);
    I s0 = 0, s1 = 0, s2 = 0;
    for (size_t k = 0; k < count; ++k) {
        const int64_t i = static_cast<int64_t>(ids[k]);
        mCoords[2 * k] = px(i);
        mCoords[2 * k + 1] = py(i);
        if (i == i0) s0 = static_cast<I>(k);
        if (i == i1) s1 = static_cast<I>(k);
        if (i == i2) s2 = static_cast<I>(k);
    }
    const size_t capacity = 3 * static_cast<size_t>(out.maxTriangles);
    mTriangles.resize(capacity);
    mHalfEdges.resize(capacity);
    mHullTri.assign(count, 0);
    mHullPrev.assign(count, -1);  // −1: never on the hull
    mHullNext.assign(count, 0);
    mHash.assign(static_cast<size_t>(mHashSize), -1);
    mEdgeStack.reserve(256);
    I* hullNext = mHullNext.data();
    I* hullPrev = mHullPrev.data();
    I* hullTri = mHullTri.data();
    I* hash = mHash.data();

    I hullStart = s0;
    int64_t hullSize = 3;
    hullNext[s0] = hullPrev[s2] = s1;
    hullNext[s1] = hullPrev[s0] = s2;
    hullNext[s2] = hullPrev[s1] = s0;
    hullTri[s0] = 0;
    hullTri[s1] = 1;
    hullTri[s2] = 2;
    hash[hashKey(x(s0), y(s0))] = s0;
    hash[hashKey(x(s1), y(s1))] = s1;
    hash[hashKey(x(s2), y(s2))] = s2;
    mTrianglesLen = 0;
    add(s0, s1, s2, -1, -1, -1);

    double xp = 0, yp = 0;
    for (size_t k = 0; k < count; ++k) {
        const I i = static_cast<I>(k);
        const double qx = x(i), qy = y(i);
        // Skip a near-duplicate of the previous point.
        if (k > 0 && std::abs(qx - xp) <= EPSILON && std::abs(qy - yp) <= EPSILON) continue;
        xp = qx;
        yp = qy;
        if (i == s0 || i == s1 || i == s2) continue;

        // A hull point near the new point's angle to start the search from.
        const size_t key = hashKey(qx, qy);
        I start = -1;
        for (int64_t j = 0; j < mHashSize; ++j) {
            start = hash[(key + static_cast<size_t>(j)) % static_cast<size_t>(mHashSize)];
            if (start != -1 && start != hullNext[start]) break;
        }
        if (start == -1) start = hullStart;
        start = hullPrev[start];
        if (start == -1) start = hullStart;

        // A hull edge the point sees.
        I e = start, q;
        bool visible = true;
        while (!sees(e, q = hullNext[e], qx, qy)) {
            e = q;
            if (e == start) {
                visible = false;
                break;
            }
        }
        // No edge visible: a duplicate of a hull point met out of turn, or a point that
        // rounding puts inside the hull. Skip it and go on with the rest.
        if (!visible) continue;

        I t = add(e, i, hullNext[e], -1, -1, hullTri[e]);
        hullTri[i] = flip(t + 2);
        hullTri[e] = t;
        ++hullSize;

        I next = hullNext[e];
        while (sees(next, q = hullNext[next], qx, qy)) {
            t = add(next, i, q, hullTri[i], -1, hullTri[next]);
            hullTri[i] = flip(t + 2);
            hullNext[next] = next;
            --hullSize;
            next = q;
        }
        if (e == start) {
            while (sees(q = hullPrev[e], e, qx, qy)) {
                t = add(q, i, e, -1, hullTri[e], hullTri[q]);
                flip(t + 2);
                hullTri[q] = t;
                hullNext[e] = e;
                --hullSize;
                e = q;
            }
        }

        hullStart = hullPrev[i] = e;
        hullNext[e] = hullPrev[next] = i;
        hullNext[i] = next;
        hash[key] = i;
        hash[hashKey(x(e), y(e))] = e;
    }

    // Back to input indices.
    out.hullStart = ids[static_cast<size_t>(hullStart)];
    out.hullSize = hullSize;
    out.hull.resize(static_cast<size_t>(hullSize));
    for (int64_t j = 0, e = hullStart; j < hullSize; ++j) {
        out.hull[static_cast<size_t>(j)] = ids[static_cast<size_t>(e)];
        e = hullNext[e];
    }
    const size_t len = static_cast<size_t>(mTrianglesLen);
    out.triangles.reserve(len);
    for (size_t e = 0; e < len; ++e) out.triangles.push_back(ids[static_cast<size_t>(mTriangles[e])]);
    out.halfEdges.assign(mHalfEdges.begin(), mHalfEdges.begin() + static_cast<std::ptrdiff_t>(len));
    out.numberEdges = static_cast<int64_t>(len);
    for (size_t k = 0; k < count; ++k) {
        const size_t i = static_cast<size_t>(ids[k]);
        if (mHullPrev[k] != -1) out.hullPrev[i] = ids[static_cast<size_t>(mHullPrev[k])];
        out.hullTri[i] = mHullTri[k];
    }
}

inline uint64_t hashBits(double v) { return v == 0 ? 0 : std::bit_cast<uint64_t>(v); }

}  // namespace

DelaunayTriangulator DelaunayTriangulator::triangulate(std::span<const Point> points) {
    DelaunayTriangulator out;
    // 32-bit working indices while 3 · (2n − 5) half-edges fit, with room for growth.
    if (points.size() >= (size_t(1) << 28)) {
        Scratch<int64_t> scratch;
        Builder<int64_t>(out, scratch).run(points);
        return out;
    }
    // The working buffers stay with the thread for the next call, up to about 32 MB.
    thread_local Scratch<int32_t> scratch;
    Builder<int32_t>(out, scratch).run(points);
    if (scratch.bytes() > (size_t(32) << 20)) scratch = {};
    return out;
}

size_t DelaunayTriangulator::Point::hash() const {
    size_t h = std::hash<uint64_t>{}(hashBits(x));
    h ^= std::hash<uint64_t>{}(hashBits(y)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

json::Value DelaunayTriangulator::Point::toJson() const {
    json::Value o = json::Value::object();
    o.set("x", x);
    o.set("y", y);
    return o;
}

Result<DelaunayTriangulator::Point> DelaunayTriangulator::Point::fromJson(const json::Value& v) {
    if (!v.isObject()) return Error::invalid("Point: expected an object");
    auto px = json::field<double>(v, "x");
    if (!px) return px.error();
    auto py = json::field<double>(v, "y");
    if (!py) return py.error();
    return Point{*px, *py};
}

}  // namespace pemlark
