#pragma once
// The frame-number ruler's numbers as plain values: how many frames one ruler cell groups, which
// cells carry a label and what it reads, where the cells, the play cursor and the loop band sit,
// and the scrub's snapping. FrameNumbersView and PlayCursor apply these; the tests check them
// without views.
//
//   frames count from 1; the left edge of frame f lies at L + W * (f - 1) in content x
//   below 20 points a frame, a cell holds whole seconds (a multiple of the frame rate)
#include "engine/core/Theme+Metrics.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark::timeline {

// The ruler's constants, in points.
struct RulerMetrics {
    static constexpr double CELL_HEIGHT = theme::PROPERTY_ROW_HEIGHT;
    static constexpr double MARKER_AREA_HEIGHT = 20;
    // How far the scroll view reaches left of the ruler while markers show.
    static constexpr double MARKER_LEFT_REACH = 8;
    static constexpr double MIN_CELL_WIDTH = 20;
    static constexpr double LONG_TICK_TOP = 20;
    static constexpr double SHORT_TICK_TOP = 25;
    // The width of a label: 7 points a character and 60 more.
    static constexpr double LABEL_POINTS_PER_CHARACTER = 7;
    static constexpr double LABEL_PADDING = 60;
    // The scrub's snapping reach.
    static constexpr double SNAP_REACH = 8;
};

// The project's rate as the ruler counts it: the nearest whole number, halves away from zero; a
// rate that rounds below 1 or is not finite counts as 1.
[[nodiscard]] int64_t rulerFrameRate(double fps);

struct RulerCellGrouping {
    int64_t framesPerCell = 1;
    double widthPerCell = 10;
    bool operator==(const RulerCellGrouping&) const = default;
};
// With a timeline and an editor, frames of 20 points or more get a cell each; with a timeline but
// no editor one frame of 80 points; otherwise a cell of whole seconds at least 20 points wide.
[[nodiscard]] RulerCellGrouping rulerCellGrouping(double zoomWidth, bool hasTimeline, bool hasEditor, int64_t rate);

// The label's characters: the frame's digits, or the seconds' digits and the unit letter.
[[nodiscard]] int64_t rulerLabelCharacters(int64_t frame, int64_t framesPerCell, int64_t rate);
// The cells one label needs, at least 1; second 0 takes one cell.
[[nodiscard]] double rulerLabelSpan(int64_t frame, double cellWidth, int64_t framesPerCell, int64_t rate);
// The frames between two labels for a label of that span.
[[nodiscard]] int64_t rulerLabelStep(double span, int64_t framesPerCell);
// Whether the cell showing the frame carries a label (none within half a span of the current
// frame: the play cursor shows that number).
[[nodiscard]] bool rulerShowsLabel(int64_t frame, double cellWidth, int64_t framesPerCell, int64_t rate,
                                   int64_t currentFrame);
// "12" for frame labels, "2s" for second labels.
[[nodiscard]] std::string rulerLabelText(int64_t frame, int64_t framesPerCell, int64_t rate);

// The cells the ruler keeps for its width: two more than fit.
[[nodiscard]] int64_t rulerCellCount(double rulerWidth, double widthPerCell);
// The scroll content's width: the clip's frames or the visible ones, whichever more, and 40 more.
[[nodiscard]] double rulerContentWidth(double rulerWidth, double zoomWidth, int64_t lastFrameOfClip);

struct RulerCell {
    graphics::Rect frame;
    int64_t frameNumber = 1;
    bool showsLabel = false;
    double tickTop = RulerMetrics::LONG_TICK_TOP;
    bool operator==(const RulerCell&) const = default;
};
struct RulerLayoutInput {
    double contentOffsetX = 0;
    double contentLeftInset = 1;  // with the markers' 8 points
    double markerAreaHeight = 0;
    RulerCellGrouping grouping;
    int64_t rate = 24;
    int64_t currentFrame = 1;
    int64_t cellCount = 0;
};
// The cells left to right for the offset; empty when the cell width is not above 0.
[[nodiscard]] std::vector<RulerCell> layoutRulerCells(const RulerLayoutInput& input);

// The tick's opacity and whether it hides under the play cursor's edges.
[[nodiscard]] double rulerTickOpacity(int64_t frame, int64_t framesPerCell, bool showsLabel);
[[nodiscard]] inline bool rulerTickHidden(int64_t frame, int64_t currentFrame) {
    return frame == currentFrame || frame == currentFrame + 1;
}

// Frame under a content x: floor((x - L) / W) + 1 (may be 0 or less left of the first frame).
[[nodiscard]] int64_t rulerFrameAtX(double x, double contentLeftInset, double widthPerFrame);

// --- Play cursor -----------------------------------------------------------------------------

// The tab's width: max(W + 2, label width + 12, 9 per character with one more, 30).
[[nodiscard]] double playCursorWidth(double widthPerFrame, double labelWidth, int64_t labelCharacters);
// The tab's outline corners, clockwise from the top left, with their radii: square top corners of
// radius 4, shoulders at 0.8 of the height of radius 3.2, a foot one frame plus 2 points wide.
struct PlayCursorCorner {
    graphics::Point point;
    double radius = 0;
    bool operator==(const PlayCursorCorner&) const = default;
};
[[nodiscard]] std::vector<PlayCursorCorner> playCursorOutline(double width, double height, double widthPerFrame);

struct PlayCursorPlacement {
    graphics::Rect container;  // in ruler coordinates, clipping
    graphics::Rect cursor;     // in the container
    bool operator==(const PlayCursorPlacement&) const = default;
};
// On wide frames the foot covers the frame's cell; on narrow ones the tab is centred on the
// frame's left edge. leftContentInset is without the markers' 8 points.
[[nodiscard]] PlayCursorPlacement placePlayCursor(double leftContentInset, double widthPerFrame, int64_t currentFrame,
                                                  double contentOffsetX, double cursorWidth, bool narrow,
                                                  double rulerWidth, double markerAreaHeight);

// --- Scrub and loop ----------------------------------------------------------------------------

struct CursorSnappingContext {
    int64_t frameThreshold = 0;
    std::vector<int64_t> snapFrames;
};
// trunc(8 / W) whole frames.
[[nodiscard]] int64_t cursorSnapThreshold(double zoomWidth);
// The first candidate within reach in list order (at least frame 1), else the frame.
[[nodiscard]] int64_t snappedFrame(int64_t frame, const std::optional<CursorSnappingContext>& snapping);

// The loop band in content coordinates over frames start...end inclusive (none: 1 and the clip's
// last frame); none when the loop is off.
[[nodiscard]] std::optional<graphics::Rect> loopBandFrame(bool enabled, std::optional<int64_t> start,
                                                          std::optional<int64_t> end, int64_t lastFrameOfClip,
                                                          double contentLeftInset, double widthPerFrame,
                                                          double markerAreaHeight, double rulerHeight);

// --- Frame markers -----------------------------------------------------------------------------

// ceil(11 x characters / W): the frames a marker's comment covers.
[[nodiscard]] int64_t markerLabelWidthInFrames(std::string_view comment, double zoomWidth);
// The frames first...last (from 1) the ruler shows; none when nothing of the content is in view.
[[nodiscard]] std::optional<std::pair<int64_t, int64_t>> rulerVisibleFrames(double contentOffsetX, double width,
                                                                           double contentLeftInset, double zoomWidth);
struct RulerMarker {
    int64_t index = 0;  // in the clip's list
    int64_t startFrame = 1, endFrame = 1;
    int64_t labelFrames = 0;  // markerLabelWidthInFrames of its comment
};
// The markers shown for the visible frames, as positions in `sorted` (by start): the run of
// markers meeting first...last, with the one before it when its comment reaches into view; with
// no marker in view, the last one when its comment reaches in.
[[nodiscard]] std::vector<size_t> visibleMarkerRun(std::span<const RulerMarker> sorted, int64_t first, int64_t last);

struct MarkerViewLayout {
    graphics::Rect frame;   // in the ruler's scroll content
    double labelWidth = 0;
    bool single = true;
    bool labelCentred = true;
    bool operator==(const MarkerViewLayout&) const = default;
};
// fitWidth: the width the comment needs within the limit (the next marker's distance).
[[nodiscard]] MarkerViewLayout layoutMarkerView(int64_t startFrame, int64_t endFrame, std::optional<int64_t> nextStart,
                                                double widthPerFrame, double leftInset, double fitWidth);
// The label's width limit for a single-frame marker: up to the next marker; none: unbounded.
[[nodiscard]] std::optional<double> markerLabelLimit(int64_t startFrame, std::optional<int64_t> nextStart, double widthPerFrame);
// The outlines with their corner radii: a 16-point pennant, and a bracket of parameter p.
[[nodiscard]] std::vector<PlayCursorCorner> singleFrameMarkerOutline();
[[nodiscard]] std::vector<PlayCursorCorner> rangeMarkerOutline(double p);

}  // namespace pemlark::timeline
