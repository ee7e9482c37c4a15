/*
 * Does the pixel work of a fill on raw BGRA buffers: flood-filling from a seed, finding small
 * openings in line art, and marking the soft edge of lines around a filled area. detectGaps clears
 * alpha in a mask, and scanlineFill takes such a mask as a barrier. scanlineFill returns the
 * bounds of what it filled, which markLineFringe can take as the area to search. The two that
 * return a rectangle give the zero rectangle for unusable input, and all of them work in place on
 * the caller's memory.
 */
#include "engine/tools/fill/FillUtils.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace pemlark {
namespace {

// BGRAPixel::areWithinWeighted against one fixed pixel, its unpremultiplied colour worked out
// once; opaque pixels are compared without division.
struct SimilarTo {
    BGRAPixel target;
    BGRAPixel targetColor;
    uint8_t threshold;
    // Capped at 254 so that even threshold 255 keeps fully clear and fully opaque pixels apart:
    // their alpha difference is 255.
    uint8_t alphaTolerance;

    SimilarTo(BGRAPixel t, uint8_t th)
        : target(t), targetColor(t.unpremultiplied()), threshold(th), alphaTolerance(th < 254 ? th : 254) {}

    [[nodiscard]] bool operator()(BGRAPixel p) const {
        // A fully clear pixel has no meaningful colour, so alpha alone decides here. With a clear
        // target and threshold 40, alpha 40 matches and 41 does not. When both pixels have some
        // alpha, only colour counts.
        if (p.a == 0 || target.a == 0) return absDif(p.a, target.a) <= alphaTolerance;
        const BGRAPixel c = p.a == 255 ? p : p.unpremultiplied();
        return absDif(c.b, targetColor.b) <= threshold && absDif(c.g, targetColor.g) <= threshold &&
               absDif(c.r, targetColor.r) <= threshold;
    }
};

// A run of filled pixels xMin … xMax (inclusive) of row y waiting to have its neighbours looked
// at. direction: the side its parent row lies on (down: parent in y − 1; up: in y + 1; none for
// the seed's run). extendLeft / extendRight: the pixel beyond that end was not examined yet.
struct Range {
    int64_t xMin = 0;
    int64_t xMax = 0;
    int64_t y = 0;
    std::optional<VerticalDirection> direction;
    bool extendLeft = false;
    bool extendRight = false;
};

// a / b rounded to the nearest integer, halves away from zero; b > 0.
constexpr int64_t roundedQuotient(int64_t a, int64_t b) {
    // Working on the magnitude makes the rounding symmetric, so opposite rays mirror each other: 3
    // / 2 gives 2, −3 / 2 gives −2, and 1 / 4 gives 0.
    const int64_t magnitude = ((a < 0 ? -a : a) * 2 + b) / (2 * b);
    return a < 0 ? -magnitude : magnitude;
}

// The 20 ray directions in halves: both components from −1, −0.5, 0, 0.5, 1 (−2 … 2 here),
// dy outer and dx inner, without (0, 0) and the four diagonals of half steps.
constexpr std::array<std::array<int64_t, 2>, 20> gapDirections() {
    std::array<std::array<int64_t, 2>, 20> out{};
    size_t n = 0;
    for (int64_t dy = -2; dy <= 2; ++dy)
        for (int64_t dx = -2; dx <= 2; ++dx) {
            if (dx == 0 && dy == 0) continue;
            // Of the 25 combinations, the centre and these four go, which leaves exactly the 20
            // entries the array holds.
            if ((dx == 1 || dx == -1) && (dy == 1 || dy == -1)) continue;
            out[n++] = {dx, dy};
        }
    return out;
}
constexpr std::array<std::array<int64_t, 2>, 20> GAP_DIRECTIONS = gapDirections();

}  // namespace

// Spreads outward from the filled pixels, recognised by alpha 255 in pixels, one ring of direct
// neighbours per step and at most depth steps. Pixels it reaches are set to LINE_FRINGE, and the
// result is the bounding box of those marks only, not of the fill. The reference is only read and
// must have the same size as pixels.
IntRect FillUtils::markLineFringe(PixelPointer<BGRAPixel> pixels, const PixelPointer<BGRAPixel>& reference,
                                  const IntRect& filled, int64_t depth) {
    const int64_t width = pixels.width, height = pixels.height;
    if (width < 1 || height < 1 || reference.width != width || reference.height != height || depth < 1) return IntRect::zero;
    const IntRect area = IntRect(filled.origin.x - depth, filled.origin.y - depth, filled.size.x + 2 * depth,
                                 filled.size.y + 2 * depth)
                             .intersect(IntRect(0, 0, width, height));
    if (area.size.x < 1 || area.size.y < 1) return IntRect::zero;
    BGRAPixel* const out = pixels.ptr;
    const BGRAPixel* const ref = reference.ptr;
    std::vector<int64_t> frontier, next;
    for (int64_t y = area.origin.y; y < area.origin.y + area.size.y; ++y)
        for (int64_t x = area.origin.x; x < area.origin.x + area.size.x; ++x)
            if (out[y * width + x].a == 255) frontier.push_back(y * width + x);
    int64_t minX = width, minY = height, maxX = -1, maxY = -1;
    for (int64_t step = 0; step < depth && !frontier.empty(); ++step) {
        next.clear();
        for (const int64_t i : frontier) {
            const int64_t x = i % width, y = i / width;
            // The filled pixels hold the fill colour in the reference now: the fringe's first
            // step starts from clear.
            const uint8_t from = out[i].a == 255 ? 0 : ref[i].a;
            const auto visit = [&](int64_t nx, int64_t ny) {
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) return;
                const int64_t j = ny * width + nx;
                const uint8_t a = ref[j].a;
                // Only partly transparent pixels are marked, and alpha may not fall along the way,
                // so the walk climbs towards the core of a line and not down its far side. Beside
                // a filled pixel, reference alphas 60, 140, 255 get two marks and stop at 255;
                // from 140, a neighbour of 90 is refused.
                if (out[j].a == 255 || out[j] == LINE_FRINGE || a == 0 || a == 255 || a < from) return;
                // Marking before queueing means a pixel reached from two sides enters the next
                // ring once.
                out[j] = LINE_FRINGE;
                next.push_back(j);
                minX = std::min(minX, nx), maxX = std::max(maxX, nx), minY = std::min(minY, ny), maxY = std::max(maxY, ny);
            };
            visit(x - 1, y), visit(x + 1, y), visit(x, y - 1), visit(x, y + 1);
        }
        std::swap(frontier, next);
    }
    if (maxX < 0) return IntRect::zero;
    // Both ends are inclusive, hence the + 1: columns 4 … 6 are 3 wide.
    return IntRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Fills the region connected to the seed through its four direct neighbours, run by run, with an
// explicit stack in place of recursion. Similarity is judged in the reference if there is one,
// else in pixels itself. The reference is written too, so the caller must pass one whose contents
// may change. Sizes must match exactly.
IntRect FillUtils::scanlineFill(PixelPointer<BGRAPixel> pixels, Int2 seed, BGRAPixel fillColor, uint8_t threshold,
                                std::optional<PixelPointer<BGRAPixel>> mask,
                                std::optional<PixelPointer<BGRAPixel>> reference) {
    const int64_t width = pixels.width, height = pixels.height;
    if (width < 1 || height < 1) return IntRect::zero;
    if (reference && (reference->width != width || reference->height != height)) return IntRect::zero;
    if (seed.x < 0 || seed.y < 0 || seed.x >= width || seed.y >= height) return IntRect::zero;
    if (mask && (mask->width != width || mask->height != height)) return IntRect::zero;

    BGRAPixel* const out = pixels.ptr;
    BGRAPixel* const ref = reference ? reference->ptr : pixels.ptr;
    const BGRAPixel* const maskPixels = mask ? mask->ptr : nullptr;
    // A mask pixel lets the fill through when its alpha is above this.
    const uint8_t maskLimit = uint8_t(254 - std::min<uint8_t>(threshold, 254));

    const int64_t seedIndex = seed.y * width + seed.x;
    // Copies the seed's colour, so it has to come before the seed is filled; when filling in
    // place, the target would otherwise be the fill colour.
    const SimilarTo similar(ref[seedIndex], threshold);
    // Threshold 0 admits only mask alpha 255, threshold 100 admits 155 and up, and 254 or 255
    // admits anything but 0. Alpha 0, which detectGaps writes, therefore blocks at every
    // threshold.
    if (maskPixels && maskPixels[seedIndex].a <= maskLimit) return IntRect::zero;

    const auto joins = [&](int64_t i) {
        const BGRAPixel p = ref[i];
        // Pixels that already have the fill colour count as visited. This is what ends the loop,
        // and it is why fill also writes to a separate reference.
        return !(p == fillColor) && similar(p) && (!maskPixels || maskPixels[i].a > maskLimit);
    };
    const bool separateReference = ref != out;
    const auto fill = [&](int64_t i) {
        out[i] = fillColor;
        if (separateReference) ref[i] = fillColor;
    };

    int64_t minX = seed.x, maxX = seed.x, minY = seed.y, maxY = seed.y;
    fill(seedIndex);

    std::vector<Range> stack;
    stack.reserve(64);
    stack.push_back({seed.x, seed.x, seed.y, std::nullopt, true, true});
    const auto push = [&](int64_t from, int64_t to, int64_t y, VerticalDirection direction, bool left, bool right) {
        stack.push_back({from, to, y, direction, left, right});
        minX = std::min(minX, from);
        maxX = std::max(maxX, to);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    // Scans row y from `from` to `to`, filling what joins and pushing each run found; the
    // positions skipFrom … skipTo (the parent's known stretch) are passed over.
    const auto scan = [&](int64_t y, int64_t from, int64_t to, VerticalDirection direction, int64_t skipFrom,
                          int64_t skipTo) {
        const int64_t row = y * width;
        int64_t runStart = -1;
        for (int64_t x = from; x <= to; ++x) {
            if (x >= skipFrom && x <= skipTo) {
                // The right end is closed because the next position belongs to the known stretch.
                // The left end stays open only if the run began at the scan's first pixel, as
                // nothing further left was looked at.
                if (runStart >= 0) push(runStart, x - 1, y, direction, runStart == from, false);
                runStart = -1;
                x = skipTo;
                continue;
            }
            if (joins(row + x)) {
                fill(row + x);
                if (runStart < 0) runStart = x;
            } else if (runStart >= 0) {
                push(runStart, x - 1, y, direction, runStart == from, false);
                runStart = -1;
            }
        }
        // This run reached the end of the scan without meeting a refused pixel, so it may go on to
        // the right.
        if (runStart >= 0) push(runStart, to, y, direction, runStart == from, true);
    };

    // No column reaches this value, so a scan given it passes over nothing.
    constexpr int64_t NO_SKIP = std::numeric_limits<int64_t>::max();
    while (!stack.empty()) {
        const Range r = stack.back();
        stack.pop_back();
        const int64_t row = r.y * width;
        int64_t newMin = r.xMin, newMax = r.xMax;
        if (r.extendLeft)
            for (int64_t x = r.xMin - 1; x >= 0 && joins(row + x); --x) {
                fill(row + x);
                newMin = x;
            }
        if (r.extendRight)
            for (int64_t x = r.xMax + 1; x < width && joins(row + x); ++x) {
                fill(row + x);
                newMax = x;
            }
        // push recorded the run before it was widened, so the bounds must take in the extension
        // here.
        minX = std::min(minX, newMin);
        maxX = std::max(maxX, newMax);
        if (r.y < height - 1) {
            const bool fromBelow = r.direction == VerticalDirection::up;
            // The row the run came from needs checking only where the run grew past its parent's
            // part. A run 10 … 20 widened to 5 … 20 skips 9 … 21 there and scans just 5 … 8. The
            // row on the other side is scanned in full.
            scan(r.y + 1, newMin, newMax, VerticalDirection::down, fromBelow ? r.xMin - 1 : NO_SKIP,
                 fromBelow ? r.xMax + 1 : NO_SKIP);
        }
        if (r.y > 0) {
            const bool fromAbove = r.direction == VerticalDirection::down;
            scan(r.y - 1, newMin, newMax, VerticalDirection::up, fromAbove ? r.xMin - 1 : NO_SKIP,
                 fromAbove ? r.xMax + 1 : NO_SKIP);
        }
    }
    return IntRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Casts 20 rays from each barrier pixel and, where one meets another barrier within maxGapSize
// steps across open ground, clears the mask's alpha along it. Alpha is only ever lowered, so the
// caller prepares the mask beforehand. Barriers are read from pixels, so with a separate mask a
// closed gap does not become a barrier for later rays.
void FillUtils::detectGaps(PixelPointer<BGRAPixel> pixels, PixelPointer<BGRAPixel> outMask, Int2 touchLocation,
                           uint8_t threshold, int64_t maxGapSize) {
    const int64_t width = pixels.width, height = pixels.height;
    if (width < 1 || height < 1 || maxGapSize < 1) return;
    // A mask smaller than the image would be written past its end.
    if (outMask.width < width || outMask.height < height) return;
    if (touchLocation.x < 0 || touchLocation.y < 0 || touchLocation.x >= width || touchLocation.y >= height) return;

    const BGRAPixel* const in = pixels.ptr;
    // Threshold 20 gives 60; from 85 up it stays at 254, so that an opaque pixel can still exceed
    // it and act as a barrier.
    const uint8_t alphaLimit = uint8_t(std::min(3 * int64_t(threshold), int64_t(254)));
    const BGRAPixel touched = in[touchLocation.y * width + touchLocation.x];
    const bool touchedIsPainted = touched.a >= alphaLimit;
    const SimilarTo similar(touched, threshold);
    const auto barrierPixel = [&](BGRAPixel p) { return touchedIsPainted ? !similar(p) : p.a > alphaLimit; };
    const auto barrierAt = [&](int64_t x, int64_t y) {
        // The image border counts as a barrier, so an opening between a line and the border can be
        // closed too.
        if (x < 0 || y < 0 || x >= width || y >= height) return true;
        return barrierPixel(in[y * width + x]);
    };
    const int64_t halfWidthLimit = std::max(width, height) / 10;

    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            if (!barrierPixel(in[y * width + x])) continue;
            for (const auto& [dx, dy] : GAP_DIRECTIONS) {
                int64_t s = 1;
                bool met = false;
                for (; s <= maxGapSize; ++s)
                    if (barrierAt(x + roundedQuotient(dx * s, 2), y + roundedQuotient(dy * s, 2))) {
                        met = true;
                        break;
                    }
                if (!met) continue;
                // Steps 1 … gap are open and step s hits. A maxGapSize of 10 therefore closes at
                // most 9 open steps.
                const int64_t gap = s - 1;
                if (gap == 0) continue;
                const int64_t mx = x + roundedQuotient(dx * s, 4), my = y + roundedQuotient(dy * s, 4);
                // Probes at right angles through the middle, and a barrier on either side rejects
                // the ray. For a horizontal ray from x = 4 that hits at x = 10, gap is 5, the
                // middle is x = 7, and 5 pixels above and below must be open, if the image is at
                // least 50 pixels on its longer side.
                const int64_t half = std::min(std::max(gap, int64_t(3)), halfWidthLimit);
                bool crossed = false;
                for (int64_t k = -half; k <= half && !crossed; ++k)
                    if (k != 0 && barrierAt(mx + roundedQuotient(-dy * k, 2), my + roundedQuotient(dx * k, 2)))
                        crossed = true;
                if (crossed) continue;
                // These positions were all found open by the ray, and outside the image counts as
                // barrier, so they lie within the image and the mask. The mask's own width is the
                // row stride, as it may be wider.
                for (int64_t t = 1; t <= gap; ++t) {
                    const int64_t px = x + roundedQuotient(dx * t, 2), py = y + roundedQuotient(dy * t, 2);
                    outMask.ptr[py * outMask.width + px].a = 0;
                }
            }
        }
}

}  // namespace pemlark
