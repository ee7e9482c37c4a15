/*
 * Turns frames, row indices and the frame width into rectangles for the keyframe rows, and pointer
 * positions back into rows and frames. Frames count from 1 and rows from 0, so the column of frame
 * f starts at (f - 1) * frameWidth. The functions share no state.
 */
#include "engine/ui/timeline/KeyframeRowsGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pemlark::timeline {

double keyframeCellWidth(double frameWidth) { return std::max(frameWidth, KeyframeRowsMetrics::DIAMOND_DIAGONAL); }

// The cell is at least a diamond wide but stays centred, so narrow frames give overlapping cells.
// At width 10, frame 3 spans about 16.5 to 33.5, centred on 25; continuous display moves the
// centre to 20.
graphics::Rect keyframeCellFrame(int64_t frame, int64_t row, double frameWidth, bool continuous) {
    const double w = frameWidth;
    const double e = keyframeCellWidth(w);
    const double g = continuous ? -w / 2 : 0;
    return {{g + (w - e) / 2 + w * double(frame - 1), double(row) * KeyframeRowsMetrics::ROW_HEIGHT},
            {e, KeyframeRowsMetrics::ROW_HEIGHT}};
}

KeyframeRowsLayout layoutKeyframeRows(const KeyframeUIState::KeyframesInLayer& rows, double frameWidth, bool continuous) {
    KeyframeRowsLayout out;
    const auto count = rows.visiblePropertiesOrGroups.size();
    out.itemsPerSection.assign(count, 0);
    out.sectionFrames.assign(count, graphics::Rect{});
    int64_t largest = 0;
    for (size_t u = 0; u < count; ++u) {
        int64_t rowLargest = 0;
        const auto it = rows.keyframes.find(rows.visiblePropertiesOrGroups[u]);
        // A row without an entry keeps a count of zero and a section of zero width, but still
        // takes up its height.
        if (it != rows.keyframes.end()) {
            for (size_t j = 0; j < it->second.size(); ++j) {
                const int64_t f = it->second[j].frame;
                out.items.push_back({{int64_t(j), int64_t(u)}, keyframeCellFrame(f, int64_t(u), frameWidth, continuous)});
                ++out.itemsPerSection[u];
                rowLargest = std::max(rowLargest, f);
            }
        }
        largest = std::max(largest, rowLargest);
        out.sectionFrames[u] = {{0, double(u) * KeyframeRowsMetrics::ROW_HEIGHT},
                                {double(rowLargest) * frameWidth, KeyframeRowsMetrics::ROW_HEIGHT}};
    }
    out.contentSize = {frameWidth * double(largest), double(count) * KeyframeRowsMetrics::ROW_HEIGHT};
    return out;
}

int64_t propertyRowAtY(double y, int64_t rowCount) {
    if (rowCount <= 0) return -1;
    const double row = std::floor(y / KeyframeRowsMetrics::ROW_HEIGHT);
    // Casting a non-finite double to an integer is undefined, so positive infinity gives the last
    // row, and NaN or negative infinity row 0.
    if (!std::isfinite(row)) return row > 0 ? rowCount - 1 : 0;
    return int64_t(std::clamp(row, 0.0, double(rowCount - 1)));
}

graphics::Rect propertyHighlightFrame(const KeyframeUIState::FrameRange& range, int64_t row, double frameWidth) {
    return {{frameWidth * double(range.first - 1), double(row) * KeyframeRowsMetrics::ROW_HEIGHT},
            {frameWidth * double(range.last - range.first + 1), KeyframeRowsMetrics::ROW_HEIGHT}};
}

GUID keyframeItemId(const KeyframeTrack& track, int64_t item) {
    return GUID(track.layerId.text() + track.channel.stringValue() + std::to_string(item));
}

std::optional<int64_t> keyframeHoverFrame(double x, double viewWidth, double frameWidth, bool continuous) {
    if (!std::isfinite(x)) x = 0;
    x = std::clamp(x, 0.0, std::max(viewWidth, 0.0));
    const double w = std::isfinite(frameWidth) && frameWidth > 0 ? frameWidth : 0.0001;
    // At width 10, x = 26 gives frame 3 in discrete display and frame 4 in continuous display.
    const double f = (continuous ? std::round(x / w) : std::floor(x / w)) + 1;
    if (!std::isfinite(f) || f < 1) return std::nullopt;
    return int64_t(std::min(f, 1e15));
}

int64_t keyframeCount(const KeyframeUIState::KeyframesInLayer& rows) {
    int64_t n = 0;
    // A group's merged list counts on top of its children's lists, so the total can exceed the
    // number of distinct keyframes.
    for (const auto& [track, list] : rows.keyframes) n += int64_t(list.size());
    return n;
}

}  // namespace pemlark::timeline
