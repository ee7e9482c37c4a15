#pragma once
// The geometry of the timeline as plain values: the panel's constants, frames and rows to points
// and back, the layout of the rows' items, the panel height, the thumbnail and waveform slots of
// the cells, the retiming handles' frames and the selected-frame indicator. The views apply
// these; the tests check them without views.
//
//   frames count from 1; frame f is column f - 1; column c starts at L + W * c
//   an item over columns s...e is max(W * (e - s + 1) - 1, 1) wide (a 1-point gap to the next)
//   a row is LAYER_HEIGHT + PROPERTY_HEIGHT * (property rows shown) high, rows stack from y 0
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/collection/IndexPath.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

// The layout constants of the timeline panel, in points.
struct TimelineMetrics {
    static constexpr double LAYER_HEIGHT = theme::LAYER_ROW_HEIGHT;
    static constexpr double PROPERTY_HEIGHT = theme::PROPERTY_ROW_HEIGHT;
    static constexpr double PLAYBACK_TOOLBAR_HEIGHT = theme::TOOLBAR_HEIGHT;
    static constexpr double CONTENTS_TOOLBAR_HEIGHT = 44;
    static constexpr double NUMBERS_VIEW_HEIGHT = theme::PROPERTY_ROW_HEIGHT;
    static constexpr double MARKER_AREA_HEIGHT = 20;
    static constexpr double MAX_BOTTOM_SAFE_AREA_HEIGHT = 20;
    static constexpr double MIN_SINGLE_FRAME_WIDTH = 0.0001;
    static constexpr double MAX_SINGLE_FRAME_WIDTH = 160;
    static constexpr double MIN_DISCRETE_FRAME_WIDTH = 20;
    static constexpr double MIN_SINGLE_FRAME_WIDTH_FOR_DRAWING_THUMBNAILS = 10;
    static constexpr double DISCRETE_LEFT_INSET = 1;
    static constexpr double CONTINUOUS_LEFT_INSET = 12;
    // The layer column's width; the frame width without an editor; frames past the content.
    static constexpr double LAYER_COLUMN_WIDTH = 220;
    static constexpr double DEFAULT_FRAME_WIDTH = 80;
    static constexpr int64_t FRAMES_PAST_CONTENT = 40;
    // The default panel cap (four rows) and the least rows a custom height keeps.
    static constexpr double DEFAULT_CONTENT_CAP = 200;
    static constexpr double MIN_CUSTOM_CONTENT = 50;
    // One thumbnail slot covers the whole frames that fit in this width; a waveform segment is
    // this wide at the frame width it was asked for.
    static constexpr double THUMBNAIL_SPAN = 108;
    static constexpr double AUDIO_SEGMENT_WIDTH = 1280;
};

namespace timeline {

// The frame width as every part reads it: at least MIN_SINGLE_FRAME_WIDTH; a value that is not
// a number gives the default.
[[nodiscard]] double clampedFrameWidth(double stored);
[[nodiscard]] inline bool isDiscrete(double frameWidth) { return frameWidth >= TimelineMetrics::MIN_DISCRETE_FRAME_WIDTH; }

// max(trunc((x - L) / W) + 1, 1).
[[nodiscard]] int64_t frameAtX(double x, double leftInset, double frameWidth);
// The x where the frame's column starts.
[[nodiscard]] double xOfFrame(int64_t frame, double leftInset, double frameWidth);
// The frame of an item over columns first...last in a row whose top is rowTop, 50 high.
[[nodiscard]] graphics::Rect itemFrame(int64_t firstColumn, int64_t lastColumn, double rowTop, double leftInset,
                                       double frameWidth);
// W * (max(lastFrame, ceil(viewWidth / W)) + 40) + L.
[[nodiscard]] double contentWidth(int64_t lastFrame, double viewWidth, double frameWidth, double leftInset);

// Row heights from the property rows each shows.
[[nodiscard]] double rowHeight(int64_t propertyRows);
// The row under y (rows stacked from 0 with the heights); none above the first or below the last.
[[nodiscard]] std::optional<int64_t> rowIndexAtY(std::span<const double> heights, double y);
// The top of a row; none past the end.
[[nodiscard]] std::optional<double> rowTop(std::span<const double> heights, int64_t row);

// --- The rows' layout pass -----------------------------------------------------------------

struct TimelineLayoutRow {
    struct Item {
        GUID id;
        int64_t firstColumn = 0;
        int64_t lastColumn = 0;
    };
    // A row whose layer the clip lacks has a zero frame and no items; the rows below keep their place.
    bool hasLayer = false;
    GUID layerId;
    int64_t propertyRows = 0;
    std::vector<Item> items;
};

// Where dragged items show: their planned moves, the ids lifted, and the drop's verdict.
struct TimelineDragPlacement {
    struct Move {
        bool hasTarget = false;  // a target layer is set
        int64_t toLayerIndex = 0;
        int64_t toFrame = 1;
    };
    std::unordered_map<GUID, Move> moves;
    std::unordered_set<GUID> dragItemIds;
    bool isIdentityMove = false;
    bool forbidden = false;
};

struct TimelineLayoutInput {
    std::vector<TimelineLayoutRow> rows;
    double frameWidth = TimelineMetrics::DEFAULT_FRAME_WIDTH;
    double leftInset = TimelineMetrics::DISCRETE_LEFT_INSET;
    double viewWidth = 0;
    int64_t lastVisibleFrame = 1;
    int64_t lastAnyFrame = 1;
    std::optional<TimelineDragPlacement> drag;
};

struct TimelineLayoutItem {
    PMIndexPath indexPath;
    GUID id;
    graphics::Rect frame;
    double alpha = 1;
};

// The band under a row's exposure that shows its property rows.
struct TimelineKeyframesViewFrame {
    int64_t row = 0;
    GUID layerId;
    graphics::Rect frame;
};

struct TimelineLayoutResult {
    std::vector<graphics::Rect> sectionFrames;
    std::vector<int64_t> itemsPerSection;
    std::vector<TimelineLayoutItem> items;  // row order, item order within a row
    std::vector<TimelineKeyframesViewFrame> keyframeViews;
    graphics::Size contentSize;
};

[[nodiscard]] TimelineLayoutResult layoutTimeline(const TimelineLayoutInput& input);

// --- The panel ------------------------------------------------------------------------------

struct TimelineHeightInput {
    double rowsContentHeight = 0;  // 50 per row, plus 30 per property row in keyframe mode
    bool hasFrameMarkers = false;
    std::optional<double> customTimelineHeight;
    double editorViewHeight = 0;  // 0: unknown
};
// chrome (124, or 144 with markers) + min(content, cap); the cap is 200, or with a custom height
// h = min(custom, (H - 100) * 0.9) the larger of h - chrome and 50.
[[nodiscard]] double computeTimelineHeight(const TimelineHeightInput& input);

// --- Zoom -------------------------------------------------------------------------------------

// max(scale, 0.05) * the width at the pinch's start, within [MIN, MAX]; a scale that is not a
// number keeps the start width.
[[nodiscard]] double pinchedFrameWidth(double scale, double widthAtStart);
// The offset that keeps the content under the pinch's x (in the collection view) in place.
[[nodiscard]] double pinchedContentOffsetX(double offsetX, double locationX, double newWidth, double oldWidth);

// --- Multi-selection ----------------------------------------------------------------------------

// The rubber band's frames first...last move the current frame to the nearer end when items are
// selected and it lies outside; otherwise it stays.
[[nodiscard]] int64_t frameAfterRubberBand(int64_t current, int64_t first, int64_t last, bool hasSelection);

// --- Drag and drop ------------------------------------------------------------------------------

// The frame where the reference cell's left edge lands: max(floor((x - offset) / W) + 1, 1).
[[nodiscard]] int64_t hoverFrame(double x, double dragXOffset, double frameWidth);

// --- Retiming handles ---------------------------------------------------------------------------

enum class RetimingEdge : uint8_t { left, right };
struct RetimeSnappingContext {
    int64_t frameThreshold = 0;
    std::vector<int64_t> snapFrames;
};
// round((x - L) / W) + 1, halves away from zero; one less for a right edge.
[[nodiscard]] int64_t retimeFrameAtX(double x, double leftInset, double frameWidth, RetimingEdge edge);
// 12 points in frames, truncated.
[[nodiscard]] int64_t snapThreshold(double frameWidth);
// The first candidate within the threshold, raised to 1; else the frame.
[[nodiscard]] int64_t snappedFrame(int64_t frame, const RetimeSnappingContext& snapping);

// --- Cells ----------------------------------------------------------------------------------------

// The thumbnail grid of a drawing or group cell: Wp is the width of a frame when the grid was
// made (the pinch's start while zooming), Wc the current one.
struct ThumbnailGrid {
    int64_t numberOfFramesPerThumbnail = 1;
    double thumbnailWidth = 180;
    int64_t maxThumbnailCount = 0;
};
[[nodiscard]] ThumbnailGrid drawingThumbnailGrid(double cellWidth, double wp);
[[nodiscard]] ThumbnailGrid groupThumbnailGrid(double cellWidth, double wp);

struct ThumbnailSlot {
    int64_t index = 0;
    int64_t localFrame = 0;
    graphics::Rect frame;
};
// The slots that meet the visible rectangle (in the cell's coordinates); none for a cell narrower
// than MIN_SINGLE_FRAME_WIDTH_FOR_DRAWING_THUMBNAILS. A drawing's slot 0 is the first frame's.
[[nodiscard]] std::vector<ThumbnailSlot> visibleDrawingThumbnailSlots(const ThumbnailGrid& grid, graphics::Size cell,
                                                                       graphics::Rect visible, double wp, double wc);
[[nodiscard]] std::vector<ThumbnailSlot> visibleGroupThumbnailSlots(const ThumbnailGrid& grid, graphics::Size cell,
                                                                     graphics::Rect visible, double wp, double wc);

// The waveform segments of an audio drawing: which segments of the sound it covers and where the
// visible ones are.
struct AudioSegments {
    double offsetOfFirstSegmentInVisualFrames = 0;
    int64_t firstSegment = 0;
    int64_t count = 0;
};
[[nodiscard]] AudioSegments audioSegments(int64_t startOffset, double cellWidth, double wp);
struct AudioSegmentSlot {
    int64_t index = 0;  // into the drawing's segments; the sound's segment is firstSegment + index
    graphics::Rect frame;
};
[[nodiscard]] std::vector<AudioSegmentSlot> visibleAudioSegments(const AudioSegments& segments, graphics::Size cell,
                                                                  graphics::Rect visible, double wp, double wc);

// The rectangle of frame f inside a drawing cell over start...end.
[[nodiscard]] graphics::Rect frameRectInDrawingCell(int64_t frame, int64_t start, int64_t end, graphics::Size cell);

// --- Selected-frame indicator --------------------------------------------------------------------

struct SelectedFrameIndicatorLayout {
    double x = 0, width = 0;
    bool discrete = true;  // border and row marking; else the centre line
    bool showsRow = false;
    double rowTop = 0, rowHeight = 0;
};
[[nodiscard]] SelectedFrameIndicatorLayout selectedFrameIndicatorLayout(double frameWidth, double leftInset,
                                                                         int64_t currentFrame,
                                                                         std::optional<double> selectedRowTop,
                                                                         double selectedRowHeight);

// --- Frame rate -----------------------------------------------------------------------------------

// A typed or dragged rate as a whole number within 1...60; none for a value that is not a finite
// number.
[[nodiscard]] std::optional<float> clampedFPS(double value);

}  // namespace timeline
}  // namespace pemlark
