#pragma once
// Turns pixels and point sequences into cubic curves: traces the outlines of the opaque areas of
// a BGRA buffer and fits closed paths to them, and fits curve chains to point sequences. Single
// precision; stateless, on the caller's thread.
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "engine/geometry/CubicBezier.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace pemlark {

class Vectorizer {
public:
    Vectorizer() = delete;

    // Boundary points of one traced outline in pixel coordinates (pixel (x, y) at the point
    // (x, y)), in tracing order, implicitly closed.
    struct PixelPath {
        std::vector<Float2> points;
    };
    // A fitted curve and the first and last index (inclusive) of the points it was fitted to.
    struct CubicBezierSegment {
        CubicBezier bezier;
        int64_t startIndex = 0, endIndex = 0;
    };
    struct Output {
        std::vector<std::vector<CubicBezier>> paths;  // closed, in the transform's space
        RGBAColor color;                              // handed back unchanged
    };

    // Alpha at or above this is solid.
    static constexpr uint8_t SOLID_ALPHA = 123;
    // Byte 2 of a traced boundary pixel is set to this; a pixel already carrying it counts as
    // traced, so callers pass buffers whose byte 2 is below 255.
    static constexpr uint8_t VISITED_MARK = 255;

    // Traces and fits every outline of more than 4 points. Writes the visited marks into the
    // pixels, so the buffer must not be shared meanwhile. smoothing is in [0, 1].
    static Output vectorize(const PixelPointer<BGRAPixel>& pixels, float smoothing, const AffineTransform& transform, RGBAColor color);

    // A chain of cubics through points[from ..< to]; segment indices refer to the whole array.
    // precise selects the accuracy profile, smoothing (nominally 0 … 1) the allowed error. At
    // least two points are required.
    static std::vector<CubicBezierSegment> fitCubic(std::span<const Float2> points, int64_t from, int64_t to, bool precise, float smoothing);

    // The steps of vectorize, for callers and tests that need them one at a time.
    static std::vector<PixelPath> traceOutlines(const PixelPointer<BGRAPixel>& pixels);
    // Indices of the outline's corners in the order found; {0} when it has none.
    static std::vector<int64_t> findCorners(std::span<const Float2> outline);
    // (u · v) / (|u| · |v|) with u = P[i] − P[i − step], v = P[i + step] − P[i], indices wrapping.
    static float turningCosine(std::span<const Float2> outline, int64_t i, int64_t step);
    // The closed path through the corners, each stretch between consecutive corners fitted
    // (not precise) and mapped through the transform.
    static std::vector<CubicBezier> fitClosedPath(std::span<const Float2> outline, std::vector<int64_t> corners, float smoothing,
                                                  const AffineTransform& transform);
};

}  // namespace pemlark
