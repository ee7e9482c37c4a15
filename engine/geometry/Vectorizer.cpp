/*
 * Finds the borders of solid areas by walking from pixel to pixel and turns each border into a
 * closed chain of cubics. A row scan starts a walk at the ends of solid runs, and the walk marks
 * its pixels in the buffer itself so that later rows do not repeat it. Sub-pixel points come from
 * the alpha values across the border. Sharp bends in the resulting outline then cut it into
 * stretches, which are fitted separately so that the bends survive, and only the finished curves
 * are transformed.
 */
#include "engine/geometry/Vectorizer.hpp"

#include "engine/foundation/AffineTransform.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

constexpr float EDGE_ALPHA = 122;         // the outline runs where alpha crosses this
constexpr float MIN_POINT_SPACING = 0.4f;  // smoothed edge points closer than this are dropped
constexpr int64_t CORNER_STEP = 4;
constexpr int64_t CURVATURE_STEP = 2;
constexpr float STRAIGHT_COSINE = 0.8f;
constexpr float SIMILAR_COSINE = 0.1f;
constexpr int64_t CORNER_SKIP = 7;

struct Dir {
    int64_t x = 0, y = 0;
    bool operator==(const Dir&) const = default;
};

// Turning a diagonal gives a component of 2, as (1, 1) → (0, 2), which is cut back to (0, 1).
int64_t clampUnitStep(int64_t v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }
// 45 degrees on: (1, 0) → (1, 1) → (0, 1) → …
Dir turned(Dir d) { return {clampUnitStep(d.x - d.y), clampUnitStep(d.x + d.y)}; }

// The remainder of a negative index is negative in C++, hence the second step: for n = 10, -1
// becomes -1 + 10 = 9.
int64_t wrap(int64_t i, int64_t n) { return ((i % n) + n) % n; }

class Tracer {
public:
    // Keeps a reference, so the pixel pointer must outlive the tracer.
    explicit Tracer(const PixelPointer<BGRAPixel>& pixels) : mPixels(pixels), mWidth(pixels.width), mHeight(pixels.height) {}

    [[nodiscard]] bool solid(int64_t x, int64_t y) const { return mPixels(x, y, 3) >= Vectorizer::SOLID_ALPHA; }
    [[nodiscard]] bool visited(int64_t x, int64_t y) const { return mPixels(x, y, 2) == Vectorizer::VISITED_MARK; }

    // Follows the border from a solid pixel, with d pointing out of the area. Each step tries d
    // first and then turns by 45 degrees until it meets a solid neighbour.
    void trace(int64_t startX, int64_t startY, Dir d, std::vector<Vectorizer::PixelPath>& into) const {
        std::vector<Float2> points;
        int64_t x = startX, y = startY;
        // A (pixel, direction) state repeats after at most 8 · width · height moves; a walk that
        // long circles without reaching its start again.
        const int64_t maxMoves = 8 * mWidth * mHeight + 8;
        for (int64_t moves = 0;; ++moves) {
            mPixels(x, y, 2) = Vectorizer::VISITED_MARK;
            emitEdgePoint(x, y, d, points);
            Dir m = d;
            bool found = false;
            for (int k = 0; k < 7; ++k) {
                int64_t nx = x + m.x, ny = y + m.y;
                if (nx >= 0 && ny >= 0 && nx < mWidth && ny < mHeight && solid(nx, ny)) {
                    found = true;
                    break;
                }
                m = turned(m);
            }
            if (!found) break;
            x += m.x;
            y += m.y;
            // A quarter turn back from the move keeps d on the outer side: after a move (1, 0) it
            // is (0, -1).
            d = {m.y, -m.x};
            // Breaking here, before the next emit, keeps the start from being added twice.
            if ((x == startX && y == startY) || moves >= maxMoves) break;
        }
        // A lone pixel yields a single point and is dropped here.
        if (points.size() > 4) into.push_back({std::move(points)});
    }

private:
    [[nodiscard]] float alphaClamped(int64_t x, int64_t y) const {
        // Samples outside the buffer repeat the border pixel, so an area that touches the border
        // shows no fall in alpha there.
        x = std::clamp<int64_t>(x, 0, mWidth - 1);
        y = std::clamp<int64_t>(y, 0, mHeight - 1);
        return static_cast<float>(mPixels(x, y, 3));
    }

    // The sub-pixel point where alpha crosses the edge value towards d.
    void emitEdgePoint(int64_t x, int64_t y, Dir d, std::vector<Float2>& points) const {
        float a0 = alphaClamped(x, y);
        float a1 = alphaClamped(x + d.x, y + d.y);
        float a2 = alphaClamped(x + 2 * d.x, y + 2 * d.y);
        Float2 here{static_cast<float>(x), static_cast<float>(y)};
        Float2 dir{static_cast<float>(d.x), static_cast<float>(d.y)};
        // A soft edge, where alpha goes on falling past the neighbour, is interpolated linearly
        // and taken without smoothing. Alphas 255, 100, 0 give w = 133 / 155, about 0.86.
        if (a1 <= EDGE_ALPHA && 0.7f * a1 > a2) {
            float w = std::fabs((EDGE_ALPHA - a0) / (a1 - a0));
            points.push_back(here + dir * w);
            return;
        }
        // Alphas 255, 0, 0 give w = 133 · 0.8 / 255, about 0.42. Equal alphas, as at the buffer's
        // border, divide by zero to infinity, which the clamp turns into 2.
        float w = std::fabs(EDGE_ALPHA - a0) * 0.8f / std::fabs(a1 - a0);
        w = std::isnan(w) ? 0.0f : std::clamp(w, 0.0f, 2.0f);
        Float2 candidate = here + dir * w;
        if (points.empty()) {
            points.push_back(candidate);
            return;
        }
        // Averaging with the last point damps pixel steps. It also halves the distance, so a
        // candidate less than 0.8 away is dropped.
        candidate = candidate * 0.5f + points.back() * 0.5f;
        if (length(candidate - points.back()) >= MIN_POINT_SPACING) points.push_back(candidate);
    }

    const PixelPointer<BGRAPixel>& mPixels;
    int64_t mWidth, mHeight;
};

}  // namespace

// After a pass every pixel that could start a walk is marked, so a second call on the same buffer
// finds nothing until byte 2 is reset.
std::vector<Vectorizer::PixelPath> Vectorizer::traceOutlines(const PixelPointer<BGRAPixel>& pixels) {
    std::vector<PixelPath> outlines;
    if (!pixels.ptr || pixels.width <= 0 || pixels.height <= 0) return outlines;
    Tracer tracer(pixels);
    for (int64_t y = 0; y < pixels.height; ++y) {
        int64_t x = 0;
        while (x < pixels.width) {
            while (x < pixels.width && !tracer.solid(x, y)) ++x;
            if (x == pixels.width) break;
            if (!tracer.visited(x, y)) tracer.trace(x, y, {-1, 0}, outlines);
            while (x < pixels.width && tracer.solid(x, y)) ++x;
            if (x == pixels.width) break;
            // x is one past the run here. Starting at right ends as well finds the borders of
            // holes, which the walk around the outside does not reach.
            if (!tracer.visited(x - 1, y)) tracer.trace(x - 1, y, {1, 0}, outlines);
        }
    }
    return outlines;
}

// 1 means straight on, 0 a right angle and -1 a reversal.
float Vectorizer::turningCosine(std::span<const Float2> outline, int64_t i, int64_t step) {
    auto n = static_cast<int64_t>(outline.size());
    Float2 p = outline[static_cast<size_t>(wrap(i, n))];
    Float2 u = p - outline[static_cast<size_t>(wrap(i - step, n))];
    Float2 v = outline[static_cast<size_t>(wrap(i + step, n))] - p;
    return dot(u, v) / (length(u) * length(v));
}

std::vector<int64_t> Vectorizer::findCorners(std::span<const Float2> outline) {
    std::vector<int64_t> corners;
    auto n = static_cast<int64_t>(outline.size());
    for (int64_t i = 0; i < n;) {
        float c = turningCosine(outline, i, CORNER_STEP);
        if (c >= STRAIGHT_COSINE) {
            ++i;
            continue;
        }
        int64_t t = i;
        float best = c;
        // The first point below the threshold is often only the approach to a bend, so the
        // sharpest one within the window is taken. j may be negative; t is wrapped afterwards.
        for (int64_t j = i - CORNER_STEP; j <= i + CORNER_STEP; ++j) {
            float cj = turningCosine(outline, j, CORNER_STEP);
            if (cj < best) {
                best = cj;
                t = j;
            }
        }
        t = wrap(t, n);
        float ct = turningCosine(outline, t, CURVATURE_STEP);
        auto similar = [&](int64_t k) { return std::fabs(turningCosine(outline, k, CURVATURE_STEP) - ct) <= SIMILAR_COSINE; };
        // Counts neighbours that bend about as much as t. On a right angle with unit spacing the
        // cosine is 0 at t but about 0.71 beside it, so both counts stay 0 and t is a corner; on a
        // circle they run up to 4.
        int64_t before = 0, after = 0;
        while (before < 4 && similar(t - before - 1)) ++before;
        while (after < 4 && similar(t + after + 1)) ++after;
        // A bend that is not part of an evenly curved stretch.
        if (before + after <= 2 && std::find(corners.begin(), corners.end(), t) == corners.end()) corners.push_back(t);
        // The next window can reach back over this one, or wrap past index 0, which is why
        // duplicates are checked above.
        i += CORNER_SKIP;
    }
    if (corners.empty()) corners.push_back(0);
    return corners;
}

std::vector<CubicBezier> Vectorizer::fitClosedPath(std::span<const Float2> outline, std::vector<int64_t> corners, float smoothing,
                                                   const AffineTransform& transform) {
    std::vector<CubicBezier> path;
    auto n = static_cast<int64_t>(outline.size());
    if (n < 2) return path;
    for (int64_t& k : corners) k = wrap(k, n);
    // Corners found a position out of index order would make a stretch run around the whole
    // outline a second time; in index order the stretches cover it exactly once.
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    if (corners.empty()) corners.push_back(0);

    const Float2 first = transform * outline[static_cast<size_t>(corners.front())];
    Float2 end = first;
    std::vector<Float2> stretch;
    // Both corners belong to a stretch, so it has at least two points, as fitCubic requires. With
    // n = 10 and corners 3 and 7 the stretches hold 5 and 7 points; a single corner gives the
    // whole outline with that corner at both ends.
    for (size_t idx = 0; idx < corners.size(); ++idx) {
        int64_t a = corners[idx], b = corners[(idx + 1) % corners.size()];
        stretch.clear();
        if (a < b) {
            stretch.assign(outline.begin() + a, outline.begin() + b + 1);
        } else {
            stretch.assign(outline.begin() + a, outline.end());
            stretch.insert(stretch.end(), outline.begin(), outline.begin() + b + 1);
        }
        for (const CubicBezierSegment& s : fitCubic(stretch, 0, static_cast<int64_t>(stretch.size()), false, smoothing)) {
            // Starting at the previous curve's end instead of the fitted p0 leaves no gap between
            // curves.
            CubicBezier c{end, transform * s.bezier.p1, transform * s.bezier.p2, transform * s.bezier.p3};
            path.push_back(c);
            end = c.p3;
        }
    }
    if (end != first) path.push_back({end, first * 0.33f + end * 0.66999996f, first * 0.66f + end * 0.33999997f, first});
    return path;
}

Vectorizer::Output Vectorizer::vectorize(const PixelPointer<BGRAPixel>& pixels, float smoothing, const AffineTransform& transform,
                                         RGBAColor color) {
    Output out;
    out.color = color;
    for (const PixelPath& outline : traceOutlines(pixels)) {
        if (outline.points.size() <= 4) continue;
        // The points are still in pixels, so the allowed fitting error does not depend on the
        // transform's scale.
        out.paths.push_back(fitClosedPath(outline.points, findCorners(outline.points), smoothing, transform));
    }
    return out;
}

}  // namespace pemlark
