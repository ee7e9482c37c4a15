/*
 * Sorts boxes into equally wide strips along each axis, so that a coordinate leads straight to its
 * candidate boxes. One flat array per axis holds the box indices strip after strip, and an offset
 * table marks where each strip starts. Building and lookup share the same strip function, which is
 * why rounding cannot make a query miss a box.
 */
#include "engine/geometry/BoxBands.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

// Fewer boxes are cheaper to test one by one.
constexpr size_t MIN_BOXES = 16;
// Entries per box allowed over all strips before the strips are made wider.
constexpr size_t MAX_ENTRIES_PER_BOX = 8;

}  // namespace

uint32_t BoxBands::Axis::band(double v) const {
    // Monotonic in v, so a range [lo, hi] holding v has band(lo) ≤ band(v) ≤ band(hi).
    double f = (v - origin) * scale;
    // The negated test also sends NaN to strip 0, before a cast that would be undefined for it.
    if (!(f > 0)) return 0;
    // The far edge belongs to the last strip: with 8 strips over 0 to 80, v = 80 gives f = 8 and
    // strip 7.
    if (f >= static_cast<double>(count)) return count - 1;
    return static_cast<uint32_t>(f);
}

std::span<const uint32_t> BoxBands::Axis::at(double v) const {
    uint32_t b = band(v);
    return std::span<const uint32_t>(boxes).subspan(start[b], start[b + 1] - start[b]);
}

bool BoxBands::build(Axis& axis, std::span<const Rect64> boxes, bool vertical) {
    auto lo = [vertical](const Rect64& r) { return vertical ? r.minX() : r.minY(); };
    auto hi = [vertical](const Rect64& r) { return vertical ? r.maxX() : r.maxY(); };
    double first = INFINITY, last = -INFINITY;
    for (const Rect64& r : boxes) {
        if (!(lo(r) <= hi(r))) continue;  // NaN: the exact box test fails for every point
        first = std::min(first, lo(r));
        last = std::max(last, hi(r));
    }
    // Also rejects input without a usable box, where first is still +infinity.
    if (!(last > first) || !std::isfinite(last - first)) return false;
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(boxes.size() / 2, 4096));
    for (;;) {
        axis.origin = first;
        axis.count = count;
        axis.scale = static_cast<double>(count) / (last - first);
        axis.start.assign(count + 1, 0);
        size_t entries = 0;
        for (const Rect64& r : boxes) {
            if (!(lo(r) <= hi(r))) continue;
            uint32_t b0 = axis.band(lo(r)), b1 = axis.band(hi(r));
            // Counted one slot ahead, so the running sum below yields starts: counts 2, 1, 3
            // become offsets 0, 2, 3, 6.
            for (uint32_t b = b0; b <= b1; ++b) ++axis.start[b + 1];
            entries += b1 - b0 + 1;
        }
        // Long boxes repeat in many strips. For 100 boxes spanning everything, 50 strips shrink to
        // 25, 12, then 6, where 600 entries fit the limit of 800.
        if (entries > MAX_ENTRIES_PER_BOX * boxes.size() && count > 1) {
            count /= 2;
            continue;
        }
        for (uint32_t b = 0; b < count; ++b) axis.start[b + 1] += axis.start[b];
        axis.boxes.assign(entries, 0);
        // A separate write cursor per strip keeps the offsets intact; visiting boxes by rising
        // index leaves each strip ascending.
        std::vector<uint32_t> fill(axis.start.begin(), axis.start.end() - 1);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Rect64& r = boxes[i];
            if (!(lo(r) <= hi(r))) continue;
            for (uint32_t b = axis.band(lo(r)), b1 = axis.band(hi(r)); b <= b1; ++b) axis.boxes[fill[b]++] = static_cast<uint32_t>(i);
        }
        return true;
    }
}

std::optional<BoxBands> BoxBands::of(std::span<const Rect64> boxes) {
    if (boxes.size() < MIN_BOXES || boxes.size() > UINT32_MAX) return std::nullopt;
    BoxBands bands;
    if (!build(bands.mRows, boxes, false) || !build(bands.mColumns, boxes, true)) return std::nullopt;
    return bands;
}

}  // namespace pemlark
