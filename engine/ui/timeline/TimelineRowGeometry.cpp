/*
 * Answers where a point falls and where a row lies from this snapshot's own heights, inset and
 * frame width, through the free functions of the timeline namespace, with linear lookup by layer.
 */
#include "engine/ui/timeline/TimelineRowGeometry.hpp"

#include <algorithm>

namespace pemlark {

int64_t TimelineRowGeometry::frameAtX(double x) const { return timeline::frameAtX(x, leftInset, frameWidth); }

std::optional<int64_t> TimelineRowGeometry::rowIndexAtY(double y) const { return timeline::rowIndexAtY(heights, y); }

std::optional<double> TimelineRowGeometry::rowTop(int64_t row) const { return timeline::rowTop(heights, row); }

double TimelineRowGeometry::rowHeightAt(int64_t row) const {
    if (row < 0 || row >= int64_t(heights.size())) return TimelineMetrics::LAYER_HEIGHT;
    return heights[size_t(row)];
}

std::pair<double, double> TimelineRowGeometry::rowVerticalRange(int64_t row) const {
    // When rowTop has no value the range starts at 0, so the caller can't tell a missing row.
    const double top = rowTop(row).value_or(0);
    return {top, top + rowHeightAt(row)};
}

std::optional<int64_t> TimelineRowGeometry::rowOf(const GUID& layer) const {
    const auto it = std::find(layers.begin(), layers.end(), layer);
    if (it == layers.end()) return std::nullopt;
    return int64_t(it - layers.begin());
}

}  // namespace pemlark
