/*
 * Does the timeline's arithmetic: it turns positions into frames and rows and back, lays out rows
 * and items, and picks the thumbnails and audio segments to draw. The functions keep no state and
 * depend only on their arguments and the TimelineMetrics constants. Frames count from 1 and
 * columns from 0, so column = frame - 1 wherever the two meet. layoutTimeline builds on
 * contentWidth, rowHeight and itemFrame, while the visible-slot functions expect a grid or segment
 * description computed beforehand for the same wp.
 */
#include "engine/ui/timeline/TimelineGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::timeline {
namespace {

using M = TimelineMetrics;

// Strict comparisons, so rectangles that only share an edge do not meet: spans 0 to 10 and 10 to
// 20 are apart.
bool meets(const graphics::Rect& a, const graphics::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// floor and ceil into integers that stay in range for any input.
int64_t floorToInt(double v) {
    // Positive infinity becomes INT32_MAX; negative infinity and NaN become 0, as NaN > 0 is
    // false.
    if (!std::isfinite(v)) return v > 0 ? INT32_MAX : 0;
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined.
    return int64_t(std::clamp(std::floor(v), double(INT32_MIN), double(INT32_MAX)));
}
int64_t ceilToInt(double v) {
    if (!std::isfinite(v)) return v > 0 ? INT32_MAX : 0;
    return int64_t(std::clamp(std::ceil(v), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// NaN needs its own test, as std::max would hand it back unchanged. There is a lower bound but no
// upper one.
double clampedFrameWidth(double stored) {
    if (std::isnan(stored)) return M::DEFAULT_FRAME_WIDTH;
    return std::max(stored, M::MIN_SINGLE_FRAME_WIDTH);
}

// With an inset of 10 and a width of 20, x = 55 gives 2.25, cut to 2, so frame 3. Positions left
// of the first frame, and divisions that give no finite number, yield frame 1.
int64_t frameAtX(double x, double leftInset, double frameWidth) {
    const double v = std::trunc((x - leftInset) / frameWidth);
    if (!std::isfinite(v)) return 1;
    return std::max(int64_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX))) + 1, int64_t(1));
}

// Left edge of a frame, the counterpart of frameAtX: frame 3 with an inset of 10 and a width of 20
// starts at 50.
double xOfFrame(int64_t frame, double leftInset, double frameWidth) {
    return leftInset + frameWidth * double(frame - 1);
}

// Both columns are included. One unit is taken off the width to leave a gap to the next item, but
// at least 1 remains. Columns 2 to 4 at width 20 and inset 10 give x = 50 and a width of 59.
graphics::Rect itemFrame(int64_t firstColumn, int64_t lastColumn, double rowTop, double leftInset, double frameWidth) {
    const double count = double(lastColumn - firstColumn + 1);
    return {{leftInset + frameWidth * double(firstColumn), rowTop},
            {std::max(frameWidth * count - 1, 1.0), M::LAYER_HEIGHT}};
}

// Takes the larger of the clip's length and what fits in the view, so a short clip still fills it.
// A view of 390 at width 20 holds 19.5 frames, counted as 20.
double contentWidth(int64_t lastFrame, double viewWidth, double frameWidth, double leftInset) {
    const int64_t visible = ceilToInt(viewWidth / frameWidth);
    const int64_t frames = std::max(lastFrame, visible) + M::FRAMES_PAST_CONTENT;
    return frameWidth * double(frames) + leftInset;
}

double rowHeight(int64_t propertyRows) { return M::LAYER_HEIGHT + M::PROPERTY_HEIGHT * double(propertyRows); }

std::optional<int64_t> rowIndexAtY(std::span<const double> heights, double y) {
    // Written as a negation so that NaN is turned away along with negative positions.
    if (!(y >= 0)) return std::nullopt;
    double bottom = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        bottom += heights[i];
        // A position on a border belongs to the lower row: with heights 40 and 60, y = 40 is row 1
        // and y = 100 is below the last row.
        if (bottom > y) return int64_t(i);
    }
    return std::nullopt;
}

// Sums the heights above the row. A row equal to the number of rows has no top and gives nullopt,
// not the total height.
std::optional<double> rowTop(std::span<const double> heights, int64_t row) {
    if (row < 0 || row >= int64_t(heights.size())) return std::nullopt;
    double top = 0;
    for (int64_t i = 0; i < row; ++i) top += heights[size_t(i)];
    return top;
}

// Works in two passes: first the frame of each row, then the items. A drag can put an item in a
// later row, whose top must be known by then.
TimelineLayoutResult layoutTimeline(const TimelineLayoutInput& input) {
    TimelineLayoutResult out;
    const double w = input.frameWidth, l = input.leftInset;
    const double width = contentWidth(input.lastAnyFrame, input.viewWidth, w, l);
    const size_t n = input.rows.size();
    // Rows without a layer keep an empty frame and a count of 0, so the indices of both lists stay
    // equal to the row indices.
    out.sectionFrames.assign(n, graphics::Rect{});
    out.itemsPerSection.assign(n, 0);

    double y = 0;
    for (size_t r = 0; r < n; ++r) {
        if (!input.rows[r].hasLayer) continue;
        const double h = rowHeight(input.rows[r].propertyRows);
        out.sectionFrames[r] = {{l, y}, {width, h}};
        y += h;
    }

    for (size_t r = 0; r < n; ++r) {
        const TimelineLayoutRow& row = input.rows[r];
        if (!row.hasLayer) continue;
        const double top = out.sectionFrames[r].minY();
        for (size_t i = 0; i < row.items.size(); ++i) {
            const TimelineLayoutRow::Item& item = row.items[i];
            // Names the item by its own row and position, also when a drag draws it in another
            // row.
            const PMIndexPath path{int64_t(i), int64_t(r)};
            const int64_t count = item.lastColumn - item.firstColumn + 1;
            bool placed = false;
            if (input.drag) {
                const TimelineDragPlacement& drag = *input.drag;
                // dragged means the item is in the dragged set; moved means it has a target and
                // the drop is allowed. An item can be moved without being dragged, and is then
                // drawn at its target in full opacity.
                const bool dragged = drag.dragItemIds.contains(item.id);
                const auto move = drag.moves.find(item.id);
                const bool moved = move != drag.moves.end() && move->second.hasTarget && !drag.forbidden;
                // A move to a row that is not shown is drawn where the item is, dimmed.
                if (moved && move->second.toLayerIndex >= 0 && move->second.toLayerIndex < int64_t(n)) {
                    // The target frame counts from 1, hence the -1 and -2. A 3-frame item moved to
                    // frame 5 fills columns 4 to 6.
                    const int64_t to = move->second.toLayerIndex;
                    graphics::Rect f = itemFrame(move->second.toFrame - 1, move->second.toFrame - 2 + count,
                                                 out.sectionFrames[size_t(to)].minY(), l, w);
                    out.items.push_back({path, item.id, f, dragged ? 0.5 : 1.0});
                    ++out.itemsPerSection[size_t(to)];
                    placed = true;
                } else if (dragged) {
                    // A dragged item without a usable target is left out entirely, unless the drag
                    // is an identity move; then it stays in place, dimmed.
                    if (!moved && !drag.isIdentityMove) continue;
                    out.items.push_back({path, item.id, itemFrame(item.firstColumn, item.lastColumn, top, l, w), 0.5});
                    ++out.itemsPerSection[r];
                    placed = true;
                }
            }
            if (placed) continue;
            out.items.push_back({path, item.id, itemFrame(item.firstColumn, item.lastColumn, top, l, w), 1.0});
            ++out.itemsPerSection[r];
        }
        const graphics::Rect& s = out.sectionFrames[r];
        // A row taller than its layer bar has property rows, and the keyframe view covers just
        // that lower part.
        if (s.size.height > M::LAYER_HEIGHT + 1)
            out.keyframeViews.push_back({int64_t(r), row.layerId,
                                         {{s.minX(), s.minY() + M::LAYER_HEIGHT},
                                          {s.size.width, s.size.height - M::LAYER_HEIGHT}}});
    }
    out.contentSize = {width, n == 0 ? 0.0 : out.sectionFrames.back().maxY()};
    return out;
}

// Fixed bars plus the rows, with the rows' share capped. Rows shorter than the cap make the
// timeline shorter.
double computeTimelineHeight(const TimelineHeightInput& input) {
    const double chrome = M::PLAYBACK_TOOLBAR_HEIGHT + M::NUMBERS_VIEW_HEIGHT + M::CONTENTS_TOOLBAR_HEIGHT +
                          (input.hasFrameMarkers ? M::MARKER_AREA_HEIGHT : 0);
    double cap = M::DEFAULT_CONTENT_CAP;
    if (input.customTimelineHeight && std::isfinite(*input.customTimelineHeight)) {
        double h = *input.customTimelineHeight;
        // An editor height of 0 sets no limit. A height of 1100 limits the custom height to (1100
        // - 100) * 0.9 = 900.
        if (input.editorViewHeight != 0) h = std::min(h, (input.editorViewHeight - 100) * 0.9);
        // The custom height covers the whole timeline, so the bars are subtracted before it
        // becomes the cap for the rows.
        cap = std::max(h - chrome, M::MIN_CUSTOM_CONTENT);
    }
    return chrome + std::min(input.rowsContentHeight, cap);
}

double pinchedFrameWidth(double scale, double widthAtStart) {
    // NaN would pass through max and clamp unchanged, so the width at the start is used instead.
    if (std::isnan(scale)) return std::clamp(widthAtStart, M::MIN_SINGLE_FRAME_WIDTH, M::MAX_SINGLE_FRAME_WIDTH);
    // The scale applies to the width at the start of the pinch, so successive scales do not
    // compound. A scale of 0 or less counts as 0.05.
    return std::clamp(std::max(scale, 0.05) * widthAtStart, M::MIN_SINGLE_FRAME_WIDTH, M::MAX_SINGLE_FRAME_WIDTH);
}

double pinchedContentOffsetX(double offsetX, double locationX, double newWidth, double oldWidth) {
    // In single precision, as the offsets of the scroll view are kept.
    const float t = float(offsetX) + float(locationX);
    // Keeps the content under the fingers in place. Offset 100 and location 50 with the width
    // going from 10 to 20 give 150 * 2 - 50 = 250.
    return std::max(0.0f, t * (float(newWidth) / float(oldWidth)) - float(locationX));
}

// Moves the current frame only when it lies outside the selection, and then to the nearer end: for
// 5 to 9, frame 3 becomes 5 and 12 becomes 9.
int64_t frameAfterRubberBand(int64_t current, int64_t first, int64_t last, bool hasSelection) {
    if (!hasSelection || (current >= first && current <= last)) return current;
    return current < first ? first : last;
}

// At x = 50 with an offset of 10 and a width of 20 the result is frame 3; it does not go below 1.
int64_t hoverFrame(double x, double dragXOffset, double frameWidth) {
    return std::max(floorToInt((x - dragXOffset) / frameWidth) + 1, int64_t(1));
}

// Rounds to the nearest frame border. The left edge gets the frame starting there, the right edge
// the one ending there: a border of 3 gives 4 for left and 3 for right.
int64_t retimeFrameAtX(double x, double leftInset, double frameWidth, RetimingEdge edge) {
    const double v = std::round((x - leftInset) / frameWidth);  // halves away from zero
    const int64_t frame = (std::isfinite(v) ? int64_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX))) : 0) + 1;
    return edge == RetimingEdge::right ? frame - 1 : frame;
}

// Turns a distance of 12 units into whole frames: 2 at width 5, but 0 at width 20, where only
// exact hits snap.
int64_t snapThreshold(double frameWidth) {
    const double v = std::trunc(12 / frameWidth);
    return std::isfinite(v) ? int64_t(std::min(v, double(INT32_MAX))) : 0;
}

// The first candidate within the threshold wins, so the order of snapFrames decides when several
// are in reach.
int64_t snappedFrame(int64_t frame, const RetimeSnappingContext& snapping) {
    for (const int64_t c : snapping.snapFrames)
        if (std::abs(c - frame) <= snapping.frameThreshold) return std::max(c, int64_t(1));
    return frame;
}

// The first frame has a slot of its own, so it is taken off the width and added back as one slot.
// With a cell of 100, wp of 10 and thumbnails 40 wide, 90 / 40 rounds up to 3, plus 1 makes 4.
ThumbnailGrid drawingThumbnailGrid(double cellWidth, double wp) {
    ThumbnailGrid g;
    g.numberOfFramesPerThumbnail = std::max(floorToInt(M::THUMBNAIL_SPAN / wp), int64_t(1));
    g.thumbnailWidth = wp * double(g.numberOfFramesPerThumbnail);
    g.maxThumbnailCount = ceilToInt((cellWidth - wp) / g.thumbnailWidth) + 1;
    return g;
}

// Has no separate first slot, so the same cell of 100 with thumbnails 40 wide needs 3.
ThumbnailGrid groupThumbnailGrid(double cellWidth, double wp) {
    ThumbnailGrid g;
    g.numberOfFramesPerThumbnail = std::max(floorToInt(M::THUMBNAIL_SPAN / wp), int64_t(1));
    g.thumbnailWidth = wp * double(g.numberOfFramesPerThumbnail);
    g.maxThumbnailCount = ceilToInt(cellWidth / g.thumbnailWidth);
    return g;
}

std::vector<ThumbnailSlot> visibleDrawingThumbnailSlots(const ThumbnailGrid& grid, graphics::Size cell,
                                                         graphics::Rect visible, double wp, double wc) {
    std::vector<ThumbnailSlot> out;
    if (cell.width < M::MIN_SINGLE_FRAME_WIDTH_FOR_DRAWING_THUMBNAILS) return out;
    // The two cases join at wp = 20, where both give 19.
    const double first = wp <= 20 ? 19 : wp - 1;
    const double o = grid.thumbnailWidth * (wc / wp);
    const int64_t from = std::max(floorToInt(visible.minX() / o), int64_t(0));
    // Goes one index further, because later slots are offset by the first slot's width and not by
    // a full o. Slots that turn out not to be visible are dropped by meets.
    const int64_t to = std::min(grid.maxThumbnailCount, ceilToInt(visible.maxX() / o) + 1);
    for (int64_t i = from; i < to; ++i) {
        const graphics::Rect f = i == 0 ? graphics::Rect{{0, 0}, {first, cell.height}}
                                        : graphics::Rect{{first + o * double(i - 1), 0}, {o, cell.height}};
        if (!meets(f, visible)) continue;
        // The frame offset inside the drawing. With 4 frames per thumbnail the slots show offsets
        // 0, 1, 5 and 9.
        out.push_back({i, i == 0 ? 0 : (i - 1) * grid.numberOfFramesPerThumbnail + 1, f});
    }
    return out;
}

// All slots are equally wide here, so 4 frames per thumbnail give offsets 0, 4 and 8.
std::vector<ThumbnailSlot> visibleGroupThumbnailSlots(const ThumbnailGrid& grid, graphics::Size cell,
                                                       graphics::Rect visible, double wp, double wc) {
    std::vector<ThumbnailSlot> out;
    if (cell.width < M::MIN_SINGLE_FRAME_WIDTH_FOR_DRAWING_THUMBNAILS) return out;
    const double l = grid.thumbnailWidth * (wc / wp);
    const int64_t from = std::max(floorToInt(visible.minX() / l), int64_t(0));
    const int64_t to = std::min(grid.maxThumbnailCount, ceilToInt(visible.maxX() / l) + 1);
    for (int64_t i = from; i < to; ++i) {
        const graphics::Rect f{{l * double(i), 0}, {l, cell.height}};
        if (!meets(f, visible)) continue;
        out.push_back({i, i * grid.numberOfFramesPerThumbnail, f});
    }
    return out;
}

AudioSegments audioSegments(int64_t startOffset, double cellWidth, double wp) {
    AudioSegments s;
    const double framesPerSegment = M::AUDIO_SEGMENT_WIDTH / wp;
    // How far into its segment the audio starts. With 10 frames per segment, a start offset of 25
    // leaves 5 and makes segment 2 the first.
    s.offsetOfFirstSegmentInVisualFrames = std::fmod(double(startOffset), framesPerSegment);
    if (!std::isfinite(s.offsetOfFirstSegmentInVisualFrames)) s.offsetOfFirstSegmentInVisualFrames = 0;
    // The skipped part of the first segment counts towards the width. With segments of 100, wp of
    // 10, an offset of 5 and a cell of 230, 280 / 100 rounds up to 3.
    s.count = std::max(ceilToInt((wp * s.offsetOfFirstSegmentInVisualFrames + cellWidth) / M::AUDIO_SEGMENT_WIDTH),
                       int64_t(0));
    s.firstSegment = floorToInt(double(startOffset) / framesPerSegment);
    return s;
}

std::vector<AudioSegmentSlot> visibleAudioSegments(const AudioSegments& segments, graphics::Size cell,
                                                    graphics::Rect visible, double wp, double wc) {
    std::vector<AudioSegmentSlot> out;
    // Zero or negative for a start offset of 0 or more: the first segment begins left of the cell
    // by the part that is skipped.
    const double x0 = -(segments.offsetOfFirstSegmentInVisualFrames * wp);
    const double s = M::AUDIO_SEGMENT_WIDTH * wc / wp;
    // Leaves 2 units above and below; a cell lower than 4 gets a height of 0 instead of a negative
    // one.
    const double t = std::max(cell.height - 4, 0.0);
    const double y = (cell.height - t) / 2;
    const int64_t from = std::max(floorToInt((visible.minX() - x0) / s), int64_t(0));
    const int64_t to = std::min(segments.count, ceilToInt((visible.maxX() - x0) / s));
    for (int64_t i = from; i < to; ++i) {
        const graphics::Rect f{{x0 + s * double(i), y}, {s, t}};
        if (meets(f, visible)) out.push_back({i, f});
    }
    return out;
}

// Divides the cell evenly among its frames. For frames 5 to 8 in a width of 80, frame 7 starts at
// 40 and is 20 wide. An end before the start gives an empty rectangle.
graphics::Rect frameRectInDrawingCell(int64_t frame, int64_t start, int64_t end, graphics::Size cell) {
    const int64_t n = end - start + 1;
    if (n <= 0) return {};
    const double width = cell.width / double(n);
    return {{width * double(frame - start), 0}, {width, cell.height}};
}

SelectedFrameIndicatorLayout selectedFrameIndicatorLayout(double frameWidth, double leftInset, int64_t currentFrame,
                                                          std::optional<double> selectedRowTop,
                                                          double selectedRowHeight) {
    SelectedFrameIndicatorLayout out;
    const double w = std::max(frameWidth, M::MIN_SINGLE_FRAME_WIDTH);
    out.discrete = isDiscrete(w);
    // The discrete form reaches one unit past the frame on each side, hence the -1 and +2.
    if (out.discrete) {
        out.x = leftInset - 1 + w * double(currentFrame - 1);
        out.width = w + 2;
    } else {
        out.x = leftInset + w * double(currentFrame - 1);
        out.width = w;
    }
    // The row part needs both the discrete form and a selected row; otherwise its height is 0.
    out.showsRow = out.discrete && selectedRowTop.has_value();
    out.rowTop = selectedRowTop.value_or(0);
    out.rowHeight = out.showsRow ? selectedRowHeight : 0;
    return out;
}

// Gives a whole number from 1 to 60, or nothing for NaN and infinity: 23.976 becomes 24, 0 becomes
// 1 and 120 becomes 60.
std::optional<float> clampedFPS(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    if (value <= 1) return 1.0f;
    if (value > 60) return 60.0f;
    return float(std::round(value));
}

}  // namespace pemlark::timeline
