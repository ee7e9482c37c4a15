// The timeline's geometry as plain values: frames and rows to points and back, the rows' layout
// per zoom, with property rows, missing layers and drags in flight, the panel height, the zoom,
// the refresh plan, the retiming handles' frames and snapping, the thumbnail and waveform slots,
// the selected-frame indicator and the typed frame rates.
#include "engine/ui/timeline/TimelineGeometry.hpp"
#include "engine/ui/timeline/TimelineRowGeometry.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using namespace timeline;
using R = graphics::Rect;

// Compares plain geometry functions with hand-computed numbers; the suite opens no window and no
// editor. Model frames count from 1, while the spans given to itemFrame and the layout input count
// from 0 and include both ends, so a wrong conversion shows up as one column. The early tests
// cover single conversions between points, frames and rows. The layout tests then feed one shared
// three-row input through layoutTimeline, with and without a drag, and the last ones cover values
// derived from the frame width, the typed rate and the refresh flags.
TEST(TimelineGeometry, FramesAndColumns) {
    struct Case { const char* label; double x, inset, width; int64_t frame; };
    // The frame is the whole columns right of the inset, plus one: (21 - 1) / 20 = 1 gives frame
    // 2, and (100 - 12) / 0.5 = 176 gives frame 177. Points before the inset and a NaN both end at
    // frame 1, so callers get a valid frame for them.
    const Case cases[] = {
        {"first column", 5, 1, 20, 1},   {"second column", 21, 1, 20, 2},  {"left of the inset", -30, 1, 20, 1},
        {"continuous", 100, 12, 0.5, 177}, {"not a number", std::nan(""), 1, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(frameAtX(c.x, c.inset, c.width), c.frame);
    }
    // Left edge 1 + 4 * 20 = 81; three columns are 60 points, less one point that separates
    // neighbours, which leaves 59.
    EXPECT_EQ(itemFrame(4, 6, 0, 1, 20), (R{{81, 0}, {59, 50}})) << "5...7 at width 20, inset 1";
    // Half a point less the one-point gap would be negative, hence the floor of one point.
    EXPECT_EQ(itemFrame(0, 0, 100, 1, 0.5).size.width, 1) << "never narrower than a point";
    EXPECT_EQ(contentWidth(10, 1000, 20, 1), 20 * (50 + 40) + 1) << "one screen plus 40 frames";
    EXPECT_EQ(contentWidth(200, 1000, 20, 1), 20 * 240 + 1) << "the content plus 40 frames";
}

TEST(TimelineGeometry, RowsStackByTheirPropertyRows) {
    // A row is 50 points plus 30 for each property row, so three of them give 50 + 3 * 30 = 140.
    const std::vector<double> heights{rowHeight(0), rowHeight(3), rowHeight(0)};
    EXPECT_EQ(heights[1], 140);
    struct Case { double y; std::optional<int64_t> row; };
    // Rows are half-open: the y of a boundary belongs to the lower row, as 50 does to row 1. The
    // rows end at 50 + 140 + 50 = 240, which already lies outside them.
    for (const Case& c : {Case{0, 0}, Case{49.9, 0}, Case{50, 1}, Case{189.9, 1}, Case{190, 2}, Case{240, std::nullopt},
                          Case{-1, std::nullopt}}) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(rowIndexAtY(heights, c.y), c.row);
    }
    EXPECT_EQ(rowTop(heights, 2), 190);
    EXPECT_EQ(rowTop(heights, 3), std::nullopt);
}

// The timeline's rows at one moment: rows found by layer and by y, a row past the end one layer
// high, frames under the inset and width it was taken with.
TEST(TimelineGeometry, RowGeometryOfTheTimeline) {
    // Heights 50, 110 and 50 put the boundaries at 50, 160 and 210. The inset 12 and the width 0.5
    // matter to frameAtX alone.
    const TimelineRowGeometry g{{GUID("a"), GUID("b"), GUID("c")}, {rowHeight(0), rowHeight(2), rowHeight(0)}, 12, 0.5};
    struct Case { const char* layer; std::optional<int64_t> row; std::pair<double, double> range; };
    for (const Case& c : {Case{"a", 0, {0, 50}}, Case{"b", 1, {50, 160}}, Case{"c", 2, {160, 210}},
                          Case{"gone", std::nullopt, {0, 0}}}) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(g.rowOf(GUID(c.layer)), c.row);
        // The range is compared for found rows only; the zeros given for the unknown layer are
        // never read.
        if (c.row) EXPECT_EQ(g.rowVerticalRange(*c.row), c.range);
    }
    EXPECT_EQ(g.rowIndexAtY(159.9), 1);
    EXPECT_EQ(g.rowIndexAtY(210), std::nullopt);
    EXPECT_EQ(g.rowHeightAt(3), TimelineMetrics::LAYER_HEIGHT) << "past the rows";
    EXPECT_EQ(g.rowHeightAt(-1), TimelineMetrics::LAYER_HEIGHT);
    EXPECT_EQ(g.rowVerticalRange(3), (std::pair<double, double>{0, 50})) << "no top: from 0, one layer high";
    EXPECT_EQ(g.frameAtX(100), frameAtX(100, 12, 0.5)) << "the inset and width it was taken with";
    EXPECT_EQ(TimelineRowGeometry{}.rowIndexAtY(0), std::nullopt) << "no rows";
}

// Builds the input shared by the layout tests: layer a with two items, a row whose layer is
// missing, and layer b with three property rows. Tests rely on the order, since row index 2 must
// be b. Item spans count from 0 and include their last frame.
TimelineLayoutInput twoRows() {
    TimelineLayoutInput in;
    in.frameWidth = 20;
    in.leftInset = 1;
    in.viewWidth = 1000;
    in.lastVisibleFrame = in.lastAnyFrame = 10;
    TimelineLayoutRow a;
    a.hasLayer = true;
    a.layerId = GUID("a");
    a.items = {{GUID("a1"), 0, 3}, {GUID("a2"), 4, 6}};
    TimelineLayoutRow missing;
    missing.layerId = GUID("gone");
    // The row above leaves hasLayer at its default, and that is what makes it a missing layer
    // although it has an id.
    TimelineLayoutRow b;
    b.hasLayer = true;
    b.layerId = GUID("b");
    b.propertyRows = 3;
    b.items = {{GUID("b1"), 0, 9}};
    in.rows = {a, missing, b};
    return in;
}

TEST(TimelineGeometry, LayoutPlacesEveryItemOfItsRowAndSkipsMissingLayers) {
    const TimelineLayoutResult out = layoutTimeline(twoRows());
    ASSERT_EQ(out.sectionFrames.size(), 3u);
    EXPECT_EQ(out.sectionFrames[1], R{}) << "a missing layer's row is zero";
    // Row b starts right under the 50 points of row a, so the missing row adds no height.
    EXPECT_EQ(out.sectionFrames[2].minY(), 50) << "and does not push the rows below";
    EXPECT_EQ(out.itemsPerSection, (std::vector<int64_t>{2, 0, 1}));
    ASSERT_EQ(out.items.size(), 3u);
    EXPECT_EQ(out.items[1].frame, (R{{81, 0}, {59, 50}}));
    // Frames 0 to 9 are ten columns: 10 * 20 - 1 = 199 points.
    EXPECT_EQ(out.items[2].frame, (R{{1, 50}, {199, 50}}));
    ASSERT_EQ(out.keyframeViews.size(), 1u) << "only the row with property rows";
    // The keyframe area starts below b's 50-point item strip, at 50 + 50, and is 3 * 30 = 90 high.
    // It spans the whole content width, 20 * (50 + 40) + 1 = 1801, not just the items.
    EXPECT_EQ(out.keyframeViews[0].frame, (R{{1, 100}, {1801, 90}}));
    EXPECT_EQ(out.contentSize, (graphics::Size{1801, 190}));
}

TEST(TimelineGeometry, LayoutOfADragInFlight) {
    struct Case {
        const char* label;
        bool identity, forbidden, moveToB, badRow;
        size_t items;
        double a1Alpha;
        std::optional<double> a1Y;
    };
    // Where a1 is expected to be absent, its alpha of -1 is a filler: the loop moves on before
    // comparing it.
    const Case cases[] = {
        {"identity move: in place, dimmed", true, false, false, false, 3, 0.5, 0},
        {"no identity move: left out", false, true, false, false, 2, -1, std::nullopt},
        {"moved to the other row", false, false, true, false, 3, 0.5, 50},
        {"forbidden target: not drawn there", false, true, true, false, 2, -1, std::nullopt},
        {"a target row that is not shown: in place", false, false, true, true, 3, 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TimelineLayoutInput in = twoRows();
        TimelineDragPlacement drag;
        drag.dragItemIds = {GUID("a1")};
        drag.isIdentityMove = c.identity;
        drag.forbidden = c.forbidden;
        // Row 2 is layer b, while 7 lies past the three rows and stands for a target that is not
        // shown. The start frame 12 counts from 1, unlike the item spans.
        if (c.moveToB) drag.moves[GUID("a1")] = {true, c.badRow ? 7 : 2, 12};
        in.drag = drag;
        const TimelineLayoutResult out = layoutTimeline(in);
        EXPECT_EQ(out.items.size(), c.items);
        const auto a1 = std::find_if(out.items.begin(), out.items.end(), [](auto& i) { return i.id == GUID("a1"); });
        // An absent item has no frame to read, so the iterator must not be dereferenced in this
        // branch.
        if (!c.a1Y) {
            EXPECT_EQ(a1, out.items.end());
            continue;
        }
        ASSERT_NE(a1, out.items.end());
        EXPECT_EQ(a1->alpha, c.a1Alpha);
        EXPECT_EQ(a1->frame.minY(), *c.a1Y);
        if (c.moveToB && !c.badRow) {
            // Frame 12 has eleven columns before it, which puts its left edge at 1 + 220 = 221.
            EXPECT_EQ(a1->frame.minX(), 1 + 20 * 11);
            EXPECT_EQ(out.itemsPerSection[2], 2) << "counted in the row it is drawn in";
        }
    }
}

TEST(TimelineGeometry, PanelHeight) {
    struct Case { const char* label; int rows; bool markers; std::optional<double> custom; double editor; double height; };
    // Without a custom height the result is the rows' height plus 124, with at most 200 points of
    // rows counted: 150 + 124 = 274 and 200 + 124 = 324. Markers add 20. A NaN custom height gives
    // the same 274 as no custom height.
    const Case cases[] = {
        {"three rows", 3, false, std::nullopt, 0, 274},          {"five rows: the cap shows four", 5, false, std::nullopt, 0, 324},
        {"three rows and a marker", 3, true, std::nullopt, 0, 294}, {"custom 1000 in 700", 10, false, 1000, 700, 540},
        {"custom 150", 1, false, 150, 0, 174},                   {"custom not a number", 3, false, std::nan(""), 0, 274},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(computeTimelineHeight({50.0 * c.rows, c.markers, c.custom, c.editor}), c.height);
    }
}

TEST(TimelineGeometry, PinchZoomKeepsTheFramesUnderTheFingers) {
    // The scale has a floor of 0.05, so 40 * 0.05 = 2 is the narrowest result of one pinch from
    // 40; the absolute width limits apply after that.
    EXPECT_EQ(pinchedFrameWidth(0.01, 40), 2) << "0.05 of the start";
    EXPECT_EQ(pinchedFrameWidth(100, 40), TimelineMetrics::MAX_SINGLE_FRAME_WIDTH);
    EXPECT_EQ(pinchedFrameWidth(0.05, 0.0001), TimelineMetrics::MIN_SINGLE_FRAME_WIDTH);
    EXPECT_EQ(pinchedFrameWidth(std::nan(""), 40), 40);
    // Content x 300 under the finger at 100 in the view: at twice the width it is at 600.
    EXPECT_EQ(pinchedContentOffsetX(200, 100, 40, 20), 500);
    // Halving the width moves content x 110 to 55; keeping it under the finger at 100 would need
    // an offset of -45, which becomes 0.
    EXPECT_EQ(pinchedContentOffsetX(10, 100, 10, 20), 0) << "never negative";
}

TEST(TimelineGeometry, RubberBandMovesTheCurrentFrameIntoItsSpan) {
    // The frame moves to the nearer end of the span 10 to 14 and stays if it is already inside.
    // With the last argument false nothing moves it.
    EXPECT_EQ(frameAfterRubberBand(20, 10, 14, true), 14);
    EXPECT_EQ(frameAfterRubberBand(3, 10, 14, true), 10);
    EXPECT_EQ(frameAfterRubberBand(12, 10, 14, true), 12);
    EXPECT_EQ(frameAfterRubberBand(20, 10, 14, false), 20);
    // (130 - 30) / 20 = 5 whole columns, so the sixth frame.
    EXPECT_EQ(hoverFrame(130, 30, 20), 6);
    EXPECT_EQ(hoverFrame(-500, 30, 20), 1);
}

TEST(TimelineGeometry, RetimingFramesAndSnapping) {
    // The handle snaps to the nearest column boundary: (75 - 12) / 20 = 3.15 rounds to 3. A left
    // edge there begins frame 4, a right edge there ends frame 3, so one boundary gives two
    // frames.
    EXPECT_EQ(retimeFrameAtX(75, 12, 20, RetimingEdge::left), 4);
    EXPECT_EQ(retimeFrameAtX(75, 12, 20, RetimingEdge::right), 3);
    EXPECT_EQ(retimeFrameAtX(62, 12, 20, RetimingEdge::left), 4) << "halves round up";
    // Narrow frames snap within three frames; at 20 points a frame is wide enough to hit and the
    // threshold is 0.
    EXPECT_EQ(snapThreshold(4), 3);
    EXPECT_EQ(snapThreshold(20), 0);
    EXPECT_EQ(snappedFrame(18, {3, {19}}), 19);
    EXPECT_EQ(snappedFrame(18, {0, {19}}), 18) << "only exact candidates at threshold 0";
    EXPECT_EQ(snappedFrame(2, {3, {0, 5}}), 1) << "the first in range, raised to 1";
}

TEST(TimelineGeometry, ThumbnailSlotsOfADrawing) {
    // 239 points are twelve frames of 20 less the gap. Five frames make a 100-point thumbnail.
    const ThumbnailGrid grid = drawingThumbnailGrid(239, 20);
    EXPECT_EQ(grid.numberOfFramesPerThumbnail, 5);
    EXPECT_EQ(grid.thumbnailWidth, 100);
    EXPECT_EQ(grid.maxThumbnailCount, 4);
    const auto slots = visibleDrawingThumbnailSlots(grid, {239, 50}, {{0, 0}, {1000, 50}}, 20, 20);
    ASSERT_EQ(slots.size(), 4u);
    // The first slot covers the first frame alone, 20 - 1 = 19 points; five-frame slots follow it,
    // so local frames go 0, 1, 6, 11.
    const double xs[] = {0, 19, 119, 219};
    const int64_t frames[] = {0, 1, 6, 11};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(slots[i].frame.minX(), xs[i]) << i;
        EXPECT_EQ(slots[i].localFrame, frames[i]) << i;
    }
    EXPECT_EQ(visibleDrawingThumbnailSlots(drawingThumbnailGrid(400, 80), {400, 50}, {{0, 0}, {1000, 50}}, 80, 80)[0].frame.size.width, 79);
    // A pinch from 20 to 40 stretches the grid and keeps the handles.
    const auto stretched = visibleDrawingThumbnailSlots(grid, {478, 50}, {{0, 0}, {1000, 50}}, 20, 40);
    ASSERT_GE(stretched.size(), 2u);
    // The grid was made at width 20, so at 40 its 100-point slots double while the local frames
    // stay the same.
    EXPECT_EQ(stretched[1].frame.size.width, 200);
    EXPECT_EQ(stretched[1].localFrame, 1);
    EXPECT_TRUE(visibleDrawingThumbnailSlots(grid, {9, 50}, {{0, 0}, {1000, 50}}, 20, 20).empty()) << "too narrow";
    // The visible span 150 to 200 lies wholly inside the slot from 119 to 219.
    EXPECT_EQ(visibleDrawingThumbnailSlots(grid, {239, 50}, {{150, 0}, {50, 50}}, 20, 20).size(), 1u) << "only what is seen";
}

TEST(TimelineGeometry, WaveformSegments) {
    // A segment is 64 frames long, as 1280 / 20 shows. Sound starting 100 frames in begins in
    // segment 1, 36 frames past its start at 64, and the 40 visible frames run into segment 2.
    const AudioSegments s = audioSegments(100, 799, 20);
    EXPECT_EQ(s.firstSegment, 1);
    EXPECT_EQ(s.offsetOfFirstSegmentInVisualFrames, 36);
    EXPECT_EQ(s.count, 2);
    const auto slots = visibleAudioSegments(s, {799, 50}, {{0, 0}, {2000, 50}}, 20, 20);
    ASSERT_EQ(slots.size(), 2u);
    // The first segment starts 36 * 20 = 720 points left of the cell, and the next one 1280 points
    // later, at 560.
    EXPECT_EQ(slots[0].frame, (R{{-720, 2}, {1280, 46}}));
    EXPECT_EQ(slots[1].frame.minX(), 560);
    EXPECT_EQ(audioSegments(0, 799, 20).offsetOfFirstSegmentInVisualFrames, 0);
    EXPECT_EQ(visibleAudioSegments(audioSegments(0, 799, 20), {799, 50}, {{0, 0}, {2000, 50}}, 20, 20)[0].frame.minX(), 0);
    EXPECT_EQ(visibleAudioSegments(s, {799, 50}, {{600, 0}, {100, 50}}, 20, 20).size(), 1u) << "scrolled";
}

TEST(TimelineGeometry, SelectedFrameIndicator) {
    // From a width of 20 up the indicator frames a column and overlaps it by a point on both
    // sides: x is the inset less 1, the width 20 + 2. Just below, at 19.9, it takes the bare
    // column.
    const auto discrete = selectedFrameIndicatorLayout(20, 1, 1, 0, 50);
    EXPECT_TRUE(discrete.discrete);
    EXPECT_EQ(discrete.x, 0);
    EXPECT_EQ(discrete.width, 22);
    const auto continuous = selectedFrameIndicatorLayout(19.9, 12, 1, 0, 50);
    EXPECT_FALSE(continuous.discrete);
    EXPECT_EQ(continuous.x, 12);
    EXPECT_EQ(continuous.width, 19.9);
    EXPECT_EQ(selectedFrameIndicatorLayout(20, 1, 3, std::nullopt, 0).rowHeight, 0) << "no selected layer";
}

TEST(TimelineGeometry, TypedFrameRates) {
    struct Case { double typed; std::optional<float> fps; };
    // Finite input is rounded and held within 1 to 60; NaN and infinity give no rate at all, so
    // callers must handle the empty result.
    for (const Case& c : {Case{0.5, 1}, Case{61, 60}, Case{24.6, 25}, Case{std::nan(""), std::nullopt},
                          Case{std::numeric_limits<double>::infinity(), std::nullopt}, Case{12, 12}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(clampedFPS(c.typed), c.fps);
    }
}

TEST(TimelineRefresh, WhatEachReasonRebuildsAndReloads) {
    struct Case {
        const char* label;
        RefreshFlags flags;
        TimelineRefreshContext context;
        bool rebuild, reload, height, playbackToolbar;
    };
    // The zoom carries the layout flags too. Compared with a plain layout change, the added zoom
    // flag is what leaves the height and the playback toolbar alone.
    const RefreshFlags zoom = RefreshFlags::changeUILayout | RefreshFlags::changeTimelineLayout | RefreshFlags::changeTimelineZoom;
    const Case cases[] = {
        {"a frame, expanded", RefreshFlags::changeFrame, {.expanded = true}, true, true, false, false},
        {"a frame, collapsed", RefreshFlags::changeFrame, {}, false, false, false, false},
        {"a drawing layer, frames", RefreshFlags::changeDrawingLayer, {.expanded = true}, true, false, false, false},
        {"a drawing layer, keyframes", RefreshFlags::changeDrawingLayer, {.keyframeMode = true, .expanded = true}, true, true, true, false},
        {"a drawing layer with the transform tool", RefreshFlags::changeDrawingLayer,
         {.expanded = true, .transformToolSelected = true}, true, false, false, true},
        {"the zoom", zoom, {.expanded = true}, true, true, false, false},
        {"a layout change", RefreshFlags::changeTimelineLayout, {.expanded = true}, true, true, true, true},
        {"an undo in keyframe mode", RefreshFlags::undoOrRedo, {.keyframeMode = true, .expanded = true}, true, true, true, true},
        {"a tool", RefreshFlags::changeTool, {.expanded = true}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TimelineRefreshPlan p = planTimelineRefresh(c.flags, c.context);
        EXPECT_EQ(p.rebuild, c.rebuild);
        EXPECT_EQ(p.reload, c.reload);
        EXPECT_EQ(p.refreshHeight, c.height);
        EXPECT_EQ(p.refreshPlaybackToolbar, c.playbackToolbar);
    }
    // The hierarchy opens for its own flag, not for a refresh of everything, and not again while
    // it is open.
    EXPECT_FALSE(planTimelineRefresh(RefreshFlags::all, {}).openTransformHierarchy);
    EXPECT_TRUE(planTimelineRefresh(RefreshFlags::changeTransformHierarchy, {}).openTransformHierarchy);
    EXPECT_FALSE(planTimelineRefresh(RefreshFlags::changeTransformHierarchy, {.transformHierarchyOpen = true}).openTransformHierarchy);
    EXPECT_FALSE(planTimelineRefresh(RefreshFlags::undoOrRedo, {.isRetiming = true}).animateRows);
}

}  // namespace
}  // namespace pemlark
