#pragma once
// The keyframe rows of one timeline row as plain values: where each keyframe's diamond cell sits
// (on its frame's column in discrete display, centred on the column's left edge in continuous
// display), the rows' frames, the property row under a y, the highlight band of a selected row and
// the identity of a keyframe item (by its position in its row). LayerKeyframesView and
// KeyframesFlowLayout apply these; the tests check them without views.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/toolkit/collection/IndexPath.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark::timeline {

struct KeyframeRowsMetrics {
    static constexpr double ROW_HEIGHT = theme::PROPERTY_ROW_HEIGHT;
    static constexpr double DIAMOND_SIDE = 12;
    // The diamond's diagonal: the least cell width.
    static constexpr double DIAMOND_DIAGONAL = 16.970562748477143;
    // Touches reach this far left of the rows in continuous display.
    static constexpr double LEFT_TOUCH_REACH = 12;
};

// max(W, the diamond's diagonal).
[[nodiscard]] double keyframeCellWidth(double frameWidth);
// The cell of a keyframe at clip frame f in row u.
[[nodiscard]] graphics::Rect keyframeCellFrame(int64_t frame, int64_t row, double frameWidth, bool continuous);

struct KeyframeRowsLayout {
    struct Item {
        PMIndexPath indexPath;
        graphics::Rect frame;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    std::vector<graphics::Rect> sectionFrames;
    std::vector<int64_t> itemsPerSection;
    graphics::Size contentSize;
};
[[nodiscard]] KeyframeRowsLayout layoutKeyframeRows(const KeyframeUIState::KeyframesInLayer& rows, double frameWidth,
                                                    bool continuous);

// min(max(floor(y / 30), 0), rows - 1); -1 without rows.
[[nodiscard]] int64_t propertyRowAtY(double y, int64_t rowCount);
// The band behind a selected row over the frames its layers span.
[[nodiscard]] graphics::Rect propertyHighlightFrame(const KeyframeUIState::FrameRange& range, int64_t row,
                                                    double frameWidth);
// Layer id, the channel's dotted key and the item index, joined.
[[nodiscard]] GUID keyframeItemId(const KeyframeTrack& track, int64_t item);
// The frame a keyframe drag hovers: the x held to 0...viewWidth; the nearest column edge in
// continuous display (halves up), the column under it in discrete display. None below frame 1.
[[nodiscard]] std::optional<int64_t> keyframeHoverFrame(double x, double viewWidth, double frameWidth, bool continuous);
// The total count of keyframes of a row's entry, visible or not.
[[nodiscard]] int64_t keyframeCount(const KeyframeUIState::KeyframesInLayer& rows);

}  // namespace pemlark::timeline
