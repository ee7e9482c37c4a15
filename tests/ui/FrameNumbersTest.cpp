// The frame-number ruler: how frames group into cells and which cells carry labels at every
// zoom, where the play cursor and the loop band sit, the scrub's snapping, and over a real editor
// the ruler's cells, taps, scrubs, the loop operations and the play cursor's popover, its titles
// shown whole.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/ui/timeline/FrameNumbersView.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/timeline/TimelineDragAndDrop.hpp"
#include "engine/ui/timeline/TimelineRuler.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using namespace timeline;

// --- Plain values ----------------------------------------------------------------------------------

TEST(FrameRuler, RatesRoundToWholeFramesAndNeverFallBelowOne) {
    // rate is what the ruler counts a second in, a whole number of frames even when fps is
    // fractional or not a usable number.
    struct Case {
        double fps;
        int64_t rate;
    };
    // Halves round up, so 12.5 gives 13 and 0.5 gives 1, while 0.4 would round to 0 and is lifted
    // to 1. NaN and infinity need an answer of their own, because converting them straight to
    // int64_t is undefined in C++.
    const Case cases[] = {{24, 24}, {23.976, 24}, {12.5, 13}, {29.97, 30}, {0.4, 1}, {0.5, 1}, {0, 1}, {-3, 1},
                          {std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 1}};
    for (const Case& c : cases) EXPECT_EQ(rulerFrameRate(c.fps), c.rate) << c.fps;
}

// From 20 points up a cell holds one frame. Below that it holds the smallest whole number of
// seconds that is at least 20 points wide. At 0.1 points and 24 frames a second, eight seconds
// take 19.2 points, which is too narrow, so the cell takes nine: 216 frames and 21.6 points.
TEST(FrameRuler, CellsGroupWholeSecondsBelowTwentyPointsAFrame) {
    struct Case {
        double width;
        bool timeline, editor;
        int64_t rate;
        RulerCellGrouping grouping;
    };
    // The smallest width shows that the grouping has no upper limit: a second takes 0.0024 points
    // there, so 8334 seconds are needed, which is 200016 frames over 20.0016 points. The row with
    // a timeline but no editor ignores the 40 passed in and answers 80.
    const Case cases[] = {
        {20, true, true, 24, {1, 20}},       {80, true, true, 24, {1, 80}},
        {19.9, true, true, 24, {24, 477.6}}, {19.99, true, true, 24, {24, 479.76}},
        {5, true, true, 24, {24, 120}},      {0.5, true, true, 24, {48, 24}},
        {0.1, true, true, 24, {216, 21.6}},  {0.0001, true, true, 24, {200016, 20.0016}},
        {40, true, false, 24, {1, 80}},  // a timeline without its editor: the default frame
        {40, false, false, 24, {24, 960}},   // no timeline: seconds whatever the width
        {0.5, true, true, 1, {40, 20}},      // a rate of 0.4 counts as 1
    };
    for (const Case& c : cases) {
        const RulerCellGrouping g = rulerCellGrouping(c.width, c.timeline, c.editor, c.rate);
        // The frame count must match exactly, but the width is a product such as 19.9 * 24 that
        // binary floating point can't hold exactly, hence the tolerance.
        EXPECT_EQ(g.framesPerCell, c.grouping.framesPerCell) << c.width;
        EXPECT_NEAR(g.widthPerCell, c.grouping.widthPerCell, 1e-9) << c.width;
    }
}

// Whether a label shows and what it says are checked separately, so a hidden label still has an
// expected text. The text of a second cell counts from frame 1: frame 145 at 24 frames a second is
// (145 - 1) / 24 = 6, "6s".
TEST(FrameRuler, LabelsStepByTheirDigitsAndLeaveRoomForThePlayCursor) {
    struct Case {
        int64_t frame;
        double cellWidth;
        int64_t framesPerCell, rate, current;
        bool shows;
        std::string text;
    };
    // current is set to 500 or 5000 to keep the play cursor far from the label under test. In the
    // rows that put it close, frame 12 at 20 points gives way to a cursor on 13, one frame off,
    // but not to one on 14.
    const Case cases[] = {
        // Frame labels at 20 points: every 4 frames below 100, every 8 from 100 on.
        {8, 20, 1, 24, 500, true, "8"},
        {12, 20, 1, 24, 500, true, "12"},
        {10, 20, 1, 24, 500, false, "10"},
        {104, 20, 1, 24, 500, true, "104"},
        {100, 20, 1, 24, 500, false, "100"},
        // Wide frames label each one, but not within half a span of the current frame.
        {7, 80, 1, 24, 500, true, "7"},
        {7, 80, 1, 24, 7, false, "7"},
        {12, 20, 1, 24, 13, false, "12"},
        {12, 20, 1, 24, 14, true, "12"},
        // Second labels: cells of 48 frames, 24 points: second 0 takes one cell.
        {1, 24, 48, 24, 5000, true, "0s"},
        {49, 24, 48, 24, 5000, false, "2s"},
        {1 + 48 * 3, 24, 48, 24, 5000, true, "6s"},
        // A rate that rounded to 1: cells of 40 frames, labels finite.
        {1, 20, 40, 1, 5000, true, "0s"},
        {161, 20, 40, 1, 5000, true, "160s"},
        {121, 20, 40, 1, 5000, false, "120s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(rulerShowsLabel(c.frame, c.cellWidth, c.framesPerCell, c.rate, c.current), c.shows);
        EXPECT_EQ(rulerLabelText(c.frame, c.framesPerCell, c.rate), c.text);
    }
    EXPECT_EQ(rulerLabelSpan(1, 24, 48, 24), 1) << "second 0 spans one cell";
    EXPECT_TRUE(std::isfinite(rulerLabelSpan(1, 0.0001, 2, 1)));
    // Steps: frames 1, 2, 4, 8, 10, 20, ...; seconds 1, 2, 3, 4, 10, ... cells.
    const std::vector<std::pair<double, int64_t>> frameSteps = {{1, 1}, {2, 2}, {3.5, 4}, {4.9, 8}, {5, 10}, {9, 100}};
    // The step isn't just the next listed one at or above the span: 4.9 gives 8, but 5 gives 10
    // and 9 goes straight to 100.
    for (const auto& [span, step] : frameSteps) EXPECT_EQ(rulerLabelStep(span, 1), step) << span;
    const std::vector<std::pair<double, int64_t>> secondSteps = {{1, 24}, {3, 72}, {4, 96}, {5, 240}, {8, 960}};
    // Steps come back in frames, even for second cells. With 24 frames a cell, a span of 3 gives
    // 72 frames, or three cells, and a span of 8 gives 960 frames, or forty cells.
    for (const auto& [span, step] : secondSteps) EXPECT_EQ(rulerLabelStep(span, 24), step) << span;
}

// One input is changed step by step, so each block keeps the values set before it, such as the
// marker area and the inset of 9 in the later checks.
TEST(FrameRuler, CellsFollowTheOffsetAndTheirTicksShortenWhenNarrow) {
    RulerLayoutInput in;
    in.contentLeftInset = 1;
    in.grouping = {1, 20};
    in.cellCount = 4;
    in.currentFrame = 100;
    in.contentOffsetX = 45;  // (45 - 1) / 20 = 2.2: the first cell shows frame 3
    auto cells = layoutRulerCells(in);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].frameNumber, 3);
    EXPECT_EQ(cells[3].frameNumber, 6);
    // Cells are placed in the scrolled content, not in the visible part: frame 3 starts two
    // columns past the inset, at 1 + 2 * 20 = 41, although the offset is 45.
    EXPECT_EQ(cells[0].frame, (graphics::Rect{{41, 0}, {20, 30}}));
    EXPECT_EQ(cells[0].tickTop, 25) << "cells below 40 points have short ticks";
    // A negative offset must not produce frame 0 or lower, so the first cell stays at frame 1 and
    // at the inset.
    in.contentOffsetX = -30;  // bouncing left of the start
    in.markerAreaHeight = 20;
    in.contentLeftInset = 9;
    cells = layoutRulerCells(in);
    EXPECT_EQ(cells[0].frameNumber, 1);
    EXPECT_EQ(cells[0].frame, (graphics::Rect{{9, 20}, {20, 30}})) << "below the marker area";
    in.grouping = {24, 120};
    // (250 - 9) / 120 is just over 2, so two whole cells have scrolled off and the third is the
    // first one laid out.
    in.contentOffsetX = 250;
    cells = layoutRulerCells(in);
    EXPECT_EQ(cells[0].frameNumber, 1 + 2 * 24) << "cells of seconds start at whole seconds";
    EXPECT_EQ(cells[0].tickTop, 20);
    in.grouping = {24, 100};
    EXPECT_EQ(layoutRulerCells(in)[0].tickTop, 25) << "second cells narrower than 120 have short ticks";
    // A cell width of zero can't be divided by, so the layout answers with no cells at all.
    in.grouping = {1, 0};
    EXPECT_TRUE(layoutRulerCells(in).empty());

    // The count is the view's width in cells, rounded up, plus two. 1001 points need 51 cells of
    // 20 points, which makes 53.
    EXPECT_EQ(rulerCellCount(1000, 20), 52);
    EXPECT_EQ(rulerCellCount(1001, 20), 53);
    // The view's 50 frames win over the clip's 10 here; with a clip of 300 frames the clip wins.
    // Both get the same 40 frames on top.
    EXPECT_EQ(rulerContentWidth(1000, 20, 10), 20 * (50 + 40)) << "a short clip scrolls 40 frames past the view";
    EXPECT_EQ(rulerContentWidth(1000, 20, 300), 20 * (300 + 40)) << "a long clip: its last frame and 40 more";
    EXPECT_EQ(rulerTickOpacity(5, 1, false), 1);
    EXPECT_EQ(rulerTickOpacity(6, 1, true), 0.5);
    EXPECT_EQ(rulerTickOpacity(49, 24, true), 1);
    EXPECT_EQ(rulerTickOpacity(49, 24, false), 0.5);
    // The cursor on frame 7 covers two ticks, the left edge of frame 7 and the left edge of frame
    // 8, which is also the right edge of frame 7.
    EXPECT_TRUE(rulerTickHidden(7, 7));
    EXPECT_TRUE(rulerTickHidden(8, 7));
    EXPECT_FALSE(rulerTickHidden(6, 7));
}

TEST(FrameRuler, ThePlayCursorCoversItsFrameOrSitsOnItsLeftEdgeWhenNarrow) {
    // Frame 7 at 25 points (wide): 30 wide, the foot 27 points centred on frame 7's cell.
    double w = playCursorWidth(25, 8, 1);
    EXPECT_EQ(w, 30);
    // The cursor lies inside a container, so its place in the ruler is the sum of both origins.
    // Adding half its width gives the centre, here 1 + 150 + 12.5 = 163.5.
    auto p = placePlayCursor(1, 25, 7, 0, w, false, 800, 0);
    const double cellCentre = 1 + 25 * 6 + 12.5;
    EXPECT_DOUBLE_EQ(p.container.origin.x + p.cursor.origin.x + w / 2, cellCentre);
    EXPECT_EQ(p.container.origin.x, -(30 - 25) / 2.0);
    // Points 3 and 4 of the outline are the right and left ends of the foot. The checks read
    // points by index, so adding or reordering outline points breaks them.
    const auto outline = playCursorOutline(w, 30, 25);
    EXPECT_DOUBLE_EQ(outline[3].point.x - outline[4].point.x, 27) << "the foot is a frame and 2 points wide";
    EXPECT_EQ(outline[2].point.y, 24);
    // At 10 points (narrow): a 12-point foot centred on frame 7's left edge.
    w = playCursorWidth(10, 8, 1);
    p = placePlayCursor(1, 10, 7, 0, w, true, 800, 20);
    EXPECT_DOUBLE_EQ(p.container.origin.x + p.cursor.origin.x + w / 2, 1 + 10 * 6);
    EXPECT_DOUBLE_EQ(playCursorOutline(w, 30, 10)[3].point.x - playCursorOutline(w, 30, 10)[4].point.x, 12);
    EXPECT_EQ(p.container.origin.y, 20) << "below the marker area";
    // At 4 points: the container starts half the cursor left of the ruler.
    w = playCursorWidth(4, 8, 1);
    p = placePlayCursor(1, 4, 7, 16, w, true, 800, 0);
    EXPECT_EQ(p.container.origin.x, -w / 2);
    // The scroll offset of 16 is taken off: frame 7 starts at 1 + 24 = 25 in the content and so at
    // 9 in the ruler. That is close enough to the edge for half the cursor to reach past it, which
    // is why the container begins further left.
    EXPECT_DOUBLE_EQ(p.container.origin.x + p.cursor.origin.x + w / 2, 1 + 4 * 6 - 16);
    // Long numbers widen the tab.
    EXPECT_EQ(playCursorWidth(2, 40, 5), 54);
    EXPECT_EQ(playCursorWidth(2, 20, 4), 45);
    // A wide frame sets the width itself, as the frame plus 2 points, the same margin as the
    // foot's.
    EXPECT_EQ(playCursorWidth(100, 20, 2), 102);
}

TEST(FrameRuler, ScrubsSnapToTheFirstCandidateInReachAndLoopBandsSpanTheirFrames) {
    // The reach matches 8 points counted in whole frames: 8 / 2 = 4, 8 / 8 = 1 and 8 / 9 = 0, so
    // frames wider than 8 points have no reach.
    EXPECT_EQ(cursorSnapThreshold(2), 4);
    EXPECT_EQ(cursorSnapThreshold(9), 0);
    EXPECT_EQ(cursorSnapThreshold(8), 1);
    // The candidates are deliberately out of order, because their order decides. Frame 17 is 3
    // from both 20 and 14 and goes to 20, which is listed first; frame 13 is 1 from both 12 and 14
    // and goes to 12.
    const CursorSnappingContext snapping{4, {20, 12, 0, 14}};
    struct Case {
        int64_t frame, snapped;
    };
    // Frames 3 and -2 are both within 4 of candidate 0, but the result is held at frame 1 or
    // above. Frame 7 is 5 away from its nearest candidate, 12, and stays where it is.
    const Case cases[] = {{13, 12}, {17, 20}, {11, 12}, {3, 1}, {-2, 1}, {30, 30}, {7, 7}};
    for (const Case& c : cases) EXPECT_EQ(snappedFrame(c.frame, snapping), c.snapped) << c.frame;
    EXPECT_EQ(snappedFrame(13, std::nullopt), 13);
    EXPECT_EQ(snappedFrame(13, CursorSnappingContext{4, {}}), 13);

    EXPECT_FALSE(loopBandFrame(false, 2, 5, 10, 1, 20, 0, 30));
    // Both ends belong to the loop: frames 2 to 5 are four columns, 80 points, starting one column
    // past the inset of 1.
    EXPECT_EQ(*loopBandFrame(true, 2, 5, 10, 1, 20, 0, 30), (graphics::Rect{{21, 0}, {80, 30}})) << "frames 2 to 5";
    EXPECT_EQ(*loopBandFrame(true, std::nullopt, std::nullopt, 10, 9, 20, 20, 50), (graphics::Rect{{9, 20}, {200, 50}}))
        << "from frame 1 to the clip's last";
    EXPECT_EQ(rulerFrameAtX(41, 1, 20), 3);
    // A point left of the inset rounds down to frame 0 and isn't raised to 1, so a caller that
    // needs a real frame has to limit the result itself.
    EXPECT_EQ(rulerFrameAtX(0, 1, 20), 0);
}

TEST(FrameRuler, MarkersInViewAndTheOneWhoseCommentReachesIn) {
    EXPECT_EQ(markerLabelWidthInFrames("abc", 10), 4);  // ceil(33 / 10)
    EXPECT_EQ(markerLabelWidthInFrames("", 10), 0);
    // The text has three characters in five bytes. At 11 points a character it takes 33 points,
    // three frames; counting bytes would give five.
    EXPECT_EQ(markerLabelWidthInFrames("\xc3\xa9t\xc3\xa9", 11), 3) << "characters, not bytes";
    EXPECT_EQ(rulerVisibleFrames(0, 200, 9, 20), (std::pair<int64_t, int64_t>{1, 10}));
    // Both ends come from the column under them: (409 - 9) / 20 = 20 gives frame 21, and (609 - 9)
    // / 20 = 30 gives frame 31, which starts exactly at the right edge and still counts.
    EXPECT_EQ(rulerVisibleFrames(409, 200, 9, 20), (std::pair<int64_t, int64_t>{21, 31}));
    // Markers must be in order of their start. A run lists positions in this vector, not the first
    // field of the entries: the marker starting at 12 is reported as 2 although its first field is
    // 1.
    const std::vector<RulerMarker> sorted = {
        {0, 2, 2, 6},    // its comment reaches frame 8
        {3, 5, 5, 1},
        {1, 12, 20, 2},
        {2, 40, 40, 0},
    };
    struct Case {
        int64_t first, last;
        std::vector<size_t> run;
    };
    // With frames 6 to 15 the marker at 2 also reaches in, since 2 + 6 = 8, yet it is left out:
    // just the one directly before the run is asked. With 8 to 11 the last marker passes because
    // 40 + 0 is not below 8, even though it starts to the right of the view.
    const Case cases[] = {
        {1, 10, {0, 1}},       // the first two in view
        {6, 15, {1, 2}},       // the one before the run joins: 5 + 1 >= 6
        {7, 15, {2}},          // 5 + 1 < 7: it does not
        {41, 60, {}},          // nothing in view and the last one's comment does not reach
        {40, 60, {3}},
        {8, 11, {3}},          // none in view: only the last marker is asked (2 + 6 would reach 8)
    };
    for (const Case& c : cases) EXPECT_EQ(visibleMarkerRun(sorted, c.first, c.last), c.run) << c.first << "..." << c.last;
    // Frame 5 single at 20 points, inset 9 (1 and the markers' 8): the pennant's view at 81.
    auto l = layoutMarkerView(5, 5, 10, 20, 9, 18);
    EXPECT_EQ(l.frame.origin.x, 81);
    EXPECT_TRUE(l.single);
    EXPECT_EQ(l.labelWidth, 20) << "never less than a frame";
    l = layoutMarkerView(10, 14, std::nullopt, 20, 9, 0);
    EXPECT_EQ(l.frame.size.width, 5 * 20 + 8);
    EXPECT_FALSE(l.labelCentred);
    // The next marker starts two frames on, so a text of 300 points is cut to 2 * 20 = 40.
    l = layoutMarkerView(5, 5, 7, 20, 9, 300);
    EXPECT_EQ(l.labelWidth, 40) << "no wider than the frames to the next marker";
    l = layoutMarkerView(5, 5, std::nullopt, 20, 9, 300);
    EXPECT_EQ(l.labelWidth, 300) << "the text's width without a next marker";
    const auto bracket = rangeMarkerOutline(100);
    EXPECT_EQ(bracket[3].point, (graphics::Point{108, 16})) << "the right leg";
    EXPECT_EQ(bracket[6].point, (graphics::Point{8, 16})) << "the left leg on the first frame's edge";
}

// --- Over a real editor ---------------------------------------------------------------------------

class FrameRulerTest : public test::TimelinePanelFixture {
protected:
    // Hides the fixture's show, so tests give just a width and share one height.
    TimelineViewController& show(double width = 1280) { return TimelinePanelFixture::show({width, 324}); }
    // The zoom is part of the clip's edit state, so it is copied, changed and set as a whole,
    // which leaves the loop and the other values alone. Settling afterwards lets the views take on
    // the new width before a test reads them.
    void setFrameWidth(double width) {
        PerClipEditState s = editor().perClipEditState();
        s.singleFrameWidth = width;
        editor().setPerClipEditState(s);
        settle();
    }
    // Dereferences weak pointers without checking them, so show() must have run and the timeline
    // must still be alive.
    FrameNumbersView& ruler() { return *timeline.lock()->views().ruler.lock(); }
    // The x in the ruler where the frame's column starts.
    double rulerX(int64_t frame) {
        // Turns a frame into a place in the visible ruler: its column in the content, less what
        // has scrolled off, plus where the scroll view starts. The result holds just for the
        // present zoom and offset, so it is worked out anew for each touch.
        FrameNumbersView& r = ruler();
        return r.contentLeftInset() + r.widthPerFrame * double(frame - 1) - r.scrollView()->contentOffset().x +
               r.scrollView()->frame().origin.x;
    }
    // Synthetic touches are sent to the window, so ruler points must be converted first; a null
    // target view stands for the window's coordinates.
    graphics::Point inWindow(graphics::Point inRuler) { return ruler().convertToView(inRuler, nullptr); }
    // Gives null when the view isn't there or isn't a button, so tests check it before pressing.
    Button* button(std::string_view id) { return dynamic_cast<Button*>(find(id)); }
};

TEST_F(FrameRulerTest, CellsFollowTheZoomAndTheWidthOfTheRuler) {
    open();
    editor().project()->setFps(24);
    addTimelineLayer(clip(), "walk", {{1, 4}, {5, 300}});
    TimelineViewController& t = show();
    setFrameWidth(20);
    FrameNumbersView& r = ruler();
    const double width = r.bounds().size.width;
    ASSERT_GT(width, 100);
    EXPECT_EQ(r.framesPerCell, 1);
    EXPECT_EQ(r.cells().size(), size_t(std::ceil(width / 20)) + 2);
    EXPECT_EQ(r.scrollView()->contentSize().width, 20 * (300 + 40)) << "the clip's last frame and 40 more";
    EXPECT_EQ(r.cells()[0]->frameNumber, 1);
    EXPECT_EQ(r.cells()[7]->frameNumber, 8);
    EXPECT_EQ(r.cells()[7]->label()->text(), "8");
    EXPECT_EQ(r.cells()[9]->label()->text(), "") << "frame 10 falls between labels";

    // Moves the cursor well away from the cells read below, since a label close to the current
    // frame would be hidden. At 0.5 points frame 200 lies in the fifth cell, past the one labelled
    // "6s".
    editor().setCurrentFrame(200);
    setFrameWidth(0.5);
    EXPECT_EQ(r.framesPerCell, 48);
    EXPECT_EQ(r.widthPerCell, 24);
    EXPECT_EQ(r.cells()[0]->label()->text(), "0s");
    EXPECT_EQ(r.cells()[3]->label()->text(), "6s");
    EXPECT_EQ(r.cells()[1]->label()->text(), "");
    EXPECT_EQ(r.cells().size(), size_t(std::ceil(width / 24)) + 2);

    // Scrolling moves the numbers without new cells.
    setFrameWidth(20);
    // Comparing addresses shows that scrolling renumbers the existing cells and doesn't build new
    // ones.
    const auto* first = r.cells()[0].get();
    // The extra 5 points carry the offset past the left inset, so that frame 51 and not frame 50
    // is the first in view.
    r.scrollView()->setContentOffset({20 * 50 + 5, 0});
    EXPECT_EQ(r.cells()[0].get(), first);
    EXPECT_EQ(r.cells()[0]->frameNumber, 51);

    // Shrinking the ruler drops cells from the front; growing adds them at the end.
    const size_t before = r.cells().size();
    // Holding the pointer itself keeps the cell alive through the resize, so a new cell can't turn
    // up at the same address and pass for the old one.
    const auto last = r.cells().back();
    window->setFrame({{0, 0}, {640, 324}});
    settle();
    ASSERT_LT(r.cells().size(), before);
    EXPECT_EQ(r.cells().back(), last) << "the surplus goes from the front";
    const auto front = r.cells().front();
    window->setFrame({{0, 0}, {1280, 324}});
    settle();
    EXPECT_EQ(r.cells().size(), before);
    EXPECT_EQ(r.cells().front(), front) << "new cells go to the end";
    EXPECT_EQ(t.views().ruler.lock().get(), &r);
}

TEST_F(FrameRulerTest, TapsGoToAFrameOfTheSelectedLayerAndOnTheCursorOpenItsPopover) {
    open();
    auto layer = addTimelineLayer(clip(), "walk", {{1, 4}, {5, 30}});
    show();
    setFrameWidth(20);
    selectLayer(editor(), layer->id(), true);
    editor().setCurrentFrame(2);
    settle();
    FrameNumbersView& r = ruler();
    // The 5 points put the tap inside frame 9's column, not on the edge it shares with frame 8.
    r.tapAt({rulerX(9) + 5, 15});
    EXPECT_EQ(editor().currentFrame(), 9);
    EXPECT_EQ(r.playCursor()->frameNumber, 9);
    EXPECT_EQ(r.playCursor()->label()->text(), "9");
    EXPECT_TRUE(r.cells()[8]->leftSep()->isHidden()) << "the ticks under the cursor's edges hide";
    EXPECT_TRUE(r.cells()[9]->leftSep()->isHidden());
    EXPECT_FALSE(r.cells()[10]->leftSep()->isHidden());

    // On the cursor: the popover, and the frame stays.
    const graphics::Rect cursor = r.playCursor()->convertToView(r.playCursor()->bounds(), &r);
    r.tapAt({cursor.origin.x + cursor.size.width / 2, cursor.origin.y + 10});
    EXPECT_EQ(editor().currentFrame(), 9);
    settle();
    EXPECT_TRUE(find("timeline/playCursorPopover"));
    EXPECT_TRUE(button("timeline/playCursor/loopStart"));

    // Without a selected layer the frame stays, and the ruler still refreshes.
    editor().mutableEditState().selectedAnimationLayer.reset();
    const int64_t refreshes = r.refreshCount();
    r.tapAt({rulerX(20) + 5, 15});
    EXPECT_EQ(editor().currentFrame(), 9);
    EXPECT_EQ(r.refreshCount(), refreshes + 1);
}

TEST_F(FrameRulerTest, AScrubFollowsTheFingerAndSnapsOnAMagneticTimeline) {
    open();
    auto layer = addTimelineLayer(clip(), "walk", {{1, 4}, {5, 12}, {13, 40}});
    show();
    selectLayer(editor(), layer->id(), true);
    editor().setCurrentFrame(1);
    setFrameWidth(20);
    // Plays one finger going down on the first frame, moving over each frame and lifting on the
    // last. within places it inside the column, 10 of 20 points or 1 of 2. The short waits let
    // time pass between the touches, as in a real drag.
    const auto scrub = [&](std::vector<int64_t> frames, double within) {
        const graphics::Point start = inWindow({rulerX(frames[0]) + within, 15});
        ui::test::sendTouch(*window, 7, ui::TouchPhase::began, start, ui::mediaTime());
        for (const int64_t f : frames) {
            wait(0.016);
            ui::test::sendTouch(*window, 7, ui::TouchPhase::moved, inWindow({rulerX(f) + within, 15}), ui::mediaTime());
        }
        wait(0.016);
        ui::test::sendTouch(*window, 7, ui::TouchPhase::ended, inWindow({rulerX(frames.back()) + within, 15}), ui::mediaTime());
        wait(0.1);
    };
    editor().mutableEditState().magneticTimeline = false;
    scrub({3, 6, 9, 11}, 10);
    EXPECT_EQ(editor().currentFrame(), 11) << "the frame under the finger";
    EXPECT_TRUE(ruler().scrollView()->panGestureRecognizer()->isEnabled()) << "the rows scroll again after the scrub";

    // At 2 points a frame, a finger within 4 frames of a drawing's edge lands on it.
    editor().mutableEditState().magneticTimeline = true;
    setFrameWidth(2);
    scrub({24, 20, 17, 15}, 1);
    // The expected frame comes from the timeline's own candidates, whose order matters. Frame 13
    // is 2 away from 15 and 12 is 3 away; both are in reach, and 12 comes first.
    const auto snaps = timeline.lock()->dragAndDrop().snapFrames(std::nullopt, 0, 0, true);
    const auto expected = snappedFrame(15, CursorSnappingContext{4, snaps});
    EXPECT_EQ(expected, 12) << "the first edge in reach (the end of the second drawing), not the nearest (13)";
    EXPECT_EQ(editor().currentFrame(), expected);
    editor().mutableEditState().magneticTimeline = false;
    scrub({24, 20, 17, 15}, 1);
    EXPECT_EQ(editor().currentFrame(), 15) << "no snapping off the magnetic timeline";

    // Without a selected layer a scrub changes nothing.
    editor().mutableEditState().selectedAnimationLayer.reset();
    scrub({10, 14, 18}, 1);
    EXPECT_EQ(editor().currentFrame(), 15);
}

TEST_F(FrameRulerTest, LoopEndsStayOrderedOutsideTheUndoHistory) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 30}});
    TimelineViewController& t = show();
    struct Step {
        bool start;
        std::optional<int64_t> frame;
        std::optional<int64_t> loopStart, loopEnd;
    };
    // The steps build on each other, so their order can't be changed. A start of 25 meets the end
    // of 20 left by the step before and pulls it to 25; the end of 5 then pulls that start back to
    // 5.
    const Step steps[] = {
        {true, 10, 10, std::nullopt}, {false, 20, 10, 20}, {true, 25, 25, 25},  // a start past the end moves it
        {false, 5, 5, 5},                                                       // an end before the start moves it
        {false, std::nullopt, 5, std::nullopt}, {true, -4, 1, std::nullopt},    // at least frame 1
        {false, 0, 1, 1}, {true, std::nullopt, std::nullopt, 1},
    };
    const size_t undo = history().undoStack().size();
    for (const Step& s : steps) {
        if (s.start) t.ruler().setLoopStart(s.frame);
        else t.ruler().setLoopEnd(s.frame);
        const Loop& loop = editor().perClipEditState().loop;
        // The loop stays on even after a step that clears one of its ends.
        EXPECT_TRUE(loop.enabled);
        EXPECT_EQ(loop.start, s.loopStart);
        EXPECT_EQ(loop.end, s.loopEnd);
    }
    EXPECT_EQ(history().undoStack().size(), undo) << "loop edits are outside undo";
}

TEST_F(FrameRulerTest, TheCursorPopoverSetsAndClearsTheLoopAndAddsAndDeletesMarkers) {
    open();
    auto layer = addTimelineLayer(clip(), "walk", {{1, 30}});
    TimelineViewController& t = show();
    setFrameWidth(20);
    selectLayer(editor(), layer->id(), true);
    editor().setCurrentFrame(10);
    // Builds and presents the popover directly, without a tap and without animation. The window is
    // updated at once so that the buttons can be found by their ids.
    const auto openPopover = [&] {
        auto popover = ruler().makeLoopPopover();
        popover->sourceView = ruler().playCursor();
        pemlark::present(t, popover, false);
        window->update();
    };
    // The loop on, its start here: the left button clears the start, and the band starts at frame 1.
    PerClipEditState s = editor().perClipEditState();
    s.loop = {10, 20, true};
    editor().setPerClipEditState(s);
    settle();
    FrameNumbersView& r = ruler();
    EXPECT_FALSE(r.loopHighlight()->isHidden());
    EXPECT_EQ(r.loopHighlight()->frame().origin.x, r.contentLeftInset() + 20 * 9);
    // The loop from 10 to 20 includes both ends, hence eleven frames.
    EXPECT_EQ(r.loopHighlight()->frame().size.width, 20 * 11);
    openPopover();
    ASSERT_TRUE(button("timeline/playCursor/loopStart"));
    EXPECT_EQ(button("timeline/playCursor/loopStart")->accessibilityLabel(), localized("editor.reset_start"));
    EXPECT_EQ(button("timeline/playCursor/loopEnd")->accessibilityLabel(), localized("editor.end_loop"));
    button("timeline/playCursor/loopStart")->onPress();
    settle();
    EXPECT_EQ(editor().perClipEditState().loop.start, std::nullopt);
    EXPECT_EQ(r.loopHighlight()->frame().origin.x, r.contentLeftInset());
    EXPECT_FALSE(find("timeline/playCursorPopover")) << "the popover closes";

    // The loop off with its start here: the button starts the loop and keeps the start.
    s = editor().perClipEditState();
    s.loop = {10, 20, false};
    editor().setPerClipEditState(s);
    settle();
    EXPECT_TRUE(r.loopHighlight()->isHidden());
    openPopover();
    EXPECT_EQ(button("timeline/playCursor/loopStart")->accessibilityLabel(), localized("editor.start_loop"));
    button("timeline/playCursor/loopStart")->onPress();
    EXPECT_EQ(editor().perClipEditState().loop, (Loop{10, 20, true}));

    // Markers: added at the frame as one step; the first marker holding the frame is deleted.
    settle();
    openPopover();
    EXPECT_EQ(button("timeline/playCursor/marker")->accessibilityLabel(), localized("frame_marker.set"));
    const size_t undo = history().undoStack().size();
    button("timeline/playCursor/marker")->onPress();
    ASSERT_EQ(clip().data.markers.size(), 1u);
    EXPECT_EQ(clip().data.markers[0], (FrameMarker{10, 10, "", std::nullopt, false}));
    EXPECT_EQ(history().undoStack().size(), undo + 1);
    // Frame 10 lies in both "b", from 8 to 12, and "c", which starts and ends on it. The order in
    // the list decides, so "b" goes and not the closer fit. The list is written straight into the
    // clip, outside the undo history.
    clip().data.markers = {{1, 3, "a", std::nullopt, false}, {8, 12, "b", std::nullopt, false}, {10, 10, "c", std::nullopt, false}};
    settle();
    openPopover();
    EXPECT_EQ(button("timeline/playCursor/marker")->accessibilityLabel(), localized("frame_marker.delete"));
    button("timeline/playCursor/marker")->onPress();
    ASSERT_EQ(clip().data.markers.size(), 2u);
    EXPECT_EQ(clip().data.markers[1].comment, "c") << "the first marker holding the frame goes";
}

// Each of the six titles of the cursor's popover shows whole in its third of the popover.
TEST_F(FrameRulerTest, TheCursorPopoversTitlesShowWhole) {
    open();
    auto layer = addTimelineLayer(clip(), "walk", {{1, 30}});
    TimelineViewController& t = show();
    selectLayer(editor(), layer->id(), true);
    editor().setCurrentFrame(10);
    // Two passes reach both titles of each button: first with no loop and no marker, then with a
    // loop that starts and ends on the current frame and a marker there.
    for (const bool here : {false, true}) {
        PerClipEditState s = editor().perClipEditState();
        s.loop = here ? Loop{10, 10, true} : Loop{};
        editor().setPerClipEditState(s);
        clip().data.markers.clear();
        if (here) clip().data.markers.push_back({10, 10, "", std::nullopt, false});
        settle();
        auto popover = ruler().makeLoopPopover();
        popover->sourceView = ruler().playCursor();
        pemlark::present(t, popover, false);
        window->update();
        for (const char* id : {"timeline/playCursor/loopStart", "timeline/playCursor/marker", "timeline/playCursor/loopEnd"}) {
            Button* b = button(id);
            ASSERT_TRUE(b) << id;
            EXPECT_FALSE(b->titleLabel()->layoutText().truncated) << b->accessibilityLabel();
        }
        // The popover must be gone before the next pass, because its buttons carry the same ids
        // and are looked up by them.
        popover->dismiss(false);
        settle();
    }
}

TEST_F(FrameRulerTest, MarkerViewsFollowTheClipsMarkersAndTheScroll) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 400}});
    TimelineViewController& t = show();
    clip().data.markers = {{5, 5, "a", std::nullopt, false}, {10, 14, "walk cycle", RGBColor(1, 0, 0), false},
                           {300, 300, "far", std::nullopt, false}};
    settle();
    setFrameWidth(20);
    FrameNumbersView& r = ruler();
    EXPECT_TRUE(t.ruler().isShowingFrameMarkers());
    // Active views are keyed by the marker's position in the clip's list, which is why the far
    // marker is found under 2 further down.
    ASSERT_EQ(r.markers().active().size(), 2u) << "only the markers in view";
    const auto& pennant = *r.markers().active().at(0);
    EXPECT_EQ(pennant.frame().origin.x, r.contentLeftInset() + 80 - 8);
    EXPECT_EQ(r.markers().active().at(1)->frame().size.width, 108);
    EXPECT_EQ(*r.markers().active().at(1)->shapeLayer()->fillColor(), (graphics::Color{1, 0, 0, 1}));
    EXPECT_EQ(*pennant.shapeLayer()->fillColor(), themeCGColor(theme::colors().accent_2)) << "no colour: the theme's";
    EXPECT_EQ(r.cells()[0]->frame().origin.y, 20) << "the cells sit below the marker area";

    // Scrolling to the far marker swaps the views through the pool.
    r.scrollView()->setContentOffset({20 * 290, 0});
    ASSERT_EQ(r.markers().active().size(), 1u);
    EXPECT_TRUE(r.markers().active().contains(2));
    EXPECT_EQ(r.markers().active().at(2)->label()->text(), "far");
    EXPECT_EQ(r.markers().pooled(), 1u);
    // Back to the start, so that the marker on frame 5 is in view for the tap.
    r.scrollView()->setContentOffset({0, 0});

    // A tap on a marker opens its editor.
    r.tapAt(r.convertFromView(graphics::Point{pennant.frame().origin.x + 8, 8}, r.scrollView().get()));
    window->update();
    ASSERT_TRUE(find("timeline/markerInfo"));
    auto* from = dynamic_cast<LabelledInput<int64_t>*>(find("timeline/markerInfo/from"));
    ASSERT_TRUE(from);
    EXPECT_EQ(from->shownText(), "5") << "the tapped marker";

    // No markers left: no views.
    clip().data.markers.clear();
    settle();
    EXPECT_TRUE(r.markers().active().empty());
    EXPECT_FALSE(t.ruler().isShowingFrameMarkers());
}

TEST_F(FrameRulerTest, PicturesOfTheRulerWithLoopAndMarkers) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 120}});
    TimelineViewController& t = show(900);
    clip().data.markers = {{3, 3, "key", RGBColor(0.9f, 0.3f, 0.2f), false},
                           {8, 14, "walk cycle", std::nullopt, false},
                           {60, 60, "hit", RGBColor(0.2f, 0.6f, 0.9f), false}};
    PerClipEditState s = editor().perClipEditState();
    // The loop, the range from 8 to 14 and the cursor on 11 overlap, so the picture shows how they
    // are drawn over each other.
    s.loop = {6, 18, true};
    editor().setPerClipEditState(s);
    editor().setCurrentFrame(11);
    setFrameWidth(20);
    ASSERT_TRUE(t.ruler().isShowingFrameMarkers());
    picture("timeline-ruler-wide-light", Theme::light);
    // At half a point a frame, the whole clip of 120 frames takes 60 points, so this picture shows
    // loop, markers and cursor at their most crowded.
    setFrameWidth(0.5);
    picture("timeline-ruler-seconds-dark", Theme::dark);
}

}  // namespace
}  // namespace pemlark
