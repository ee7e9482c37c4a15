#pragma once
// Where the timeline's rows and frame columns are at one moment: the rows' layers and heights top
// to bottom, the rows' left inset and the frame width. Taps, drops, the keyframe rows and the
// selected-frame indicator place things by it; the timeline makes it anew on each request.
#include "engine/foundation/GUID.hpp"
#include "engine/ui/timeline/TimelineGeometry.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

struct TimelineRowGeometry {
    std::vector<GUID> layers;
    // 50 plus 30 per property row shown.
    std::vector<double> heights;
    double leftInset = TimelineMetrics::DISCRETE_LEFT_INSET;
    double frameWidth = TimelineMetrics::DEFAULT_FRAME_WIDTH;

    [[nodiscard]] int64_t frameAtX(double x) const;
    [[nodiscard]] std::optional<int64_t> rowIndexAtY(double y) const;
    [[nodiscard]] std::optional<double> rowTop(int64_t row) const;
    // A row outside the rows is one layer high.
    [[nodiscard]] double rowHeightAt(int64_t row) const;
    [[nodiscard]] std::pair<double, double> rowVerticalRange(int64_t row) const;
    [[nodiscard]] std::optional<int64_t> rowOf(const GUID& layer) const;
};

}  // namespace pemlark
