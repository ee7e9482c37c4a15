// The three-finger page flip on a headless window: the step rule, the frames and drawings it
// reaches, the indicator's wheel and the stored options as python3 reads them.
#include "engine/canvas/PageFlipGesture.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/json/Json.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using ui::TouchPhase;
using ui::test::sendTouches;

// The editor's side of the gesture: a current frame, the selected layer's drawings and what was
// set and shown.
struct PageFlipOwner {
    bool enabled = true;
    PageFlipOptions options;
    // The frame the editor shows. The gesture reads it as the start of a flip and writes it back
    // through the setter below.
    int64_t frame = 1;
    // Frame numbers at which the layer's drawings begin, given in rising order by the tests. When
    // it is empty, flipping falls back to single frames.
    std::vector<int64_t> drawings;
    std::vector<int64_t> setFrames;
    std::vector<bool> shown;  // true: the indicator, false: the gesture ended
    std::shared_ptr<ui::View> host;

    // The closures read the fields when they are called, so a test can change the options or the
    // frame between two swipes. They hold a plain pointer to this object, which must therefore
    // stay where it is while the recogniser can still call them.
    PageFlipFunctions functions() {
        return {[this] { return enabled; },
                [this] { return options; },
                [this] { return frame; },
                [this] { return drawings; },
                [this](int64_t f) {
                    // The current frame really moves during the gesture, so the expected values
                    // below hold only if offsets are counted from the frame at the start and not
                    // from the latest one.
                    frame = f;
                    setFrames.push_back(f);
                },
                [this](const std::shared_ptr<PageFlipIndicatorView>& v) {
                    // A null view is the signal that the gesture is over. It is logged as false
                    // and nothing is added to the host.
                    shown.push_back(v != nullptr);
                    if (v) host->addSubview(v);
                }};
    }
};

class PageFlip : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        std::tie(window, view) = ui::test::viewInWindow({400, 400}, 2);
        // The host has to be set before the first swipe, because showing the indicator adds it to
        // this view.
        owner.host = view;
        rec = makeThreeFingerTouchRecognizer(owner.functions());
        view->addGestureRecognizer(rec);
    }
    // Three fingers down around y = 100, then moved down by each of the steps in turn.
    void swipe(std::initializer_list<double> steps, bool lift = true) {
        double t = time;
        sendTouches(*window, t, {{1, TouchPhase::began, {100, 100}}, {2, TouchPhase::began, {150, 90}},
                                 {3, TouchPhase::began, {200, 110}}});
        for (const double dy : steps) {
            t += 0.01;
            sendTouches(*window, t, {{1, TouchPhase::moved, {100, 100 + dy}}, {2, TouchPhase::moved, {150, 90 + dy}},
                                     {3, TouchPhase::moved, {200, 110 + dy}}});
        }
        if (lift)
            sendTouches(*window, t + 0.01, {{1, TouchPhase::ended, {}}, {2, TouchPhase::ended, {}}, {3, TouchPhase::ended, {}}});
        // Leaves a gap of a second, so later events, including a lift that the test sends at this
        // time, come after everything sent here.
        time = t + 1;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
    PageFlipOwner owner;
    std::shared_ptr<PageFlipGestureRecognizer> rec;
    double time = 1;
};

// The offset is the share of the swipe length covered, times the range, cut towards zero and held
// within the range on both sides. At sensitivity 0.5 the length is 100 points, so 99 points give
// 9.9 and then 9, and 30 points with a range of 50 give 15.
TEST(PageFlipStep, OffsetFollowsTheSwipeWithinTheRange) {
    struct Case {
        const char* name;
        double dy;
        float sensitivity;
        bool inverted;
        int64_t range;
        int64_t offset;
    };
    // A move that is not a number has to give offset 0, since converting NaN to an integer is
    // undefined in C++.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"half the swipe", 50, 0.5f, false, 10, 5},
        {"the whole swipe", 100, 0.5f, false, 10, 10},
        {"past the swipe", 300, 0.5f, false, 10, 10},
        {"9.9 frames truncate", 99, 0.5f, false, 10, 9},
        {"upwards", -50, 0.5f, false, 10, -5},
        {"far upwards", -1000, 0.5f, false, 10, -10},
        {"no move", 0, 0.5f, false, 10, 0},
        {"not a number", nan, 0.5f, false, 10, 0},
        {"inverted", 50, 0.5f, true, 10, -5},
        {"sensitivity 1 swipes 4 points", 2, 1, false, 10, 5},
        {"sensitivity 1, 4 points", 4, 1, false, 10, 10},
        {"sensitivity 0 swipes 200 points", 100, 0, false, 10, 5},
        {"sensitivity above 1", 4, 1.5f, false, 10, 10},
        {"range 50", 30, 0.5f, false, 50, 15},
    };
    for (const Case& c : cases) {
        PageFlipOptions o;
        o.swipeSensitivity = c.sensitivity;
        o.inverted = c.inverted;
        o.frameRange = c.range;
        EXPECT_EQ(pageFlipOffset(c.dy, o), c.offset) << c.name;
    }
    // A higher sensitivity means a shorter swipe, down to 4 points at 1. That length stays above
    // zero, so the division by it is always defined, and a sensitivity that is not a number gets
    // the same 4.
    EXPECT_EQ(pageFlipSwipeLength(0.5f), 100);
    EXPECT_EQ(pageFlipSwipeLength(1), 4);
    EXPECT_EQ(pageFlipSwipeLength(0), 200);
    EXPECT_EQ(pageFlipSwipeLength(std::numeric_limits<float>::quiet_NaN()), 4);
}

TEST_F(PageFlip, ThreeFingersFlipFramesShowTheIndicatorAndSpringBack) {
    owner.frame = 20;
    // From frame 20 the steps give offsets 5, 10, 10 and -3. The third step is past the full swipe
    // and stays at 10, yet the frame is set again, so 30 appears twice.
    swipe({50, 100, 300, -30});
    EXPECT_EQ(owner.setFrames, (std::vector<int64_t>{25, 30, 30, 17, 20})) << "the lift goes back to frame 20";
    EXPECT_EQ(owner.shown, (std::vector<bool>{true, false})) << "shown once, then told the gesture ended";
    ASSERT_NE(rec->indicator, nullptr);
    EXPECT_EQ(rec->indicator->superview(), nullptr);
    // The state of the running flip is dropped at the lift, while the indicator is kept for the
    // next one.
    EXPECT_FALSE(rec->context);

    // The indicator is made once and reused; the frame reached stays without the spring back.
    const auto indicator = rec->indicator;
    owner.setFrames.clear();
    owner.options.resetToInitialFrame = false;
    owner.options.inverted = true;
    // Inverted, 50 points down give -5, so frame 20 becomes 15. Without the spring back the lift
    // sets nothing, which leaves a single entry.
    swipe({50});
    EXPECT_EQ(owner.setFrames, (std::vector<int64_t>{15}));
    EXPECT_EQ(owner.frame, 15);
    EXPECT_EQ(rec->indicator, indicator);

    // Switched off: nothing happens at all.
    owner.setFrames.clear();
    owner.shown.clear();
    owner.enabled = false;
    swipe({50, 80});
    EXPECT_TRUE(owner.setFrames.empty());
    EXPECT_TRUE(owner.shown.empty());
}

// Both swipes move 50 points, which would be five frames with three fingers, so an empty list
// shows that the number of fingers stopped them.
TEST_F(PageFlip, TwoFingersOrAFourthDoNotFlip) {
    sendTouches(*window, 1, {{1, TouchPhase::began, {100, 100}}, {2, TouchPhase::began, {150, 100}}});
    sendTouches(*window, 1.01, {{1, TouchPhase::moved, {100, 150}}, {2, TouchPhase::moved, {150, 150}}});
    sendTouches(*window, 1.02, {{1, TouchPhase::ended, {}}, {2, TouchPhase::ended, {}}});
    EXPECT_TRUE(owner.setFrames.empty());
    // All four fingers land in the same event, so there is no moment at which exactly three are
    // down.
    sendTouches(*window, 2, {{1, TouchPhase::began, {100, 100}}, {2, TouchPhase::began, {150, 100}},
                             {3, TouchPhase::began, {200, 100}}, {4, TouchPhase::began, {250, 100}}});
    sendTouches(*window, 2.01, {{1, TouchPhase::moved, {100, 150}}, {2, TouchPhase::moved, {150, 150}},
                                {3, TouchPhase::moved, {200, 150}}, {4, TouchPhase::moved, {250, 150}}});
    EXPECT_TRUE(owner.setFrames.empty());
}

TEST_F(PageFlip, FlippingDrawingsStepsThroughTheSelectedLayersDrawings) {
    owner.options.flipDrawings = true;
    owner.drawings = {1, 5, 9, 13};
    owner.frame = 7;  // the drawing at 5 is shown: index 1
    // Offsets count drawings here, starting from index 1. Two steps reach index 3 (frame 13), ten
    // steps are held at index 3, and ten back are held at index 0 (frame 1).
    swipe({20, 100, -100}, false);
    EXPECT_EQ(owner.setFrames, (std::vector<int64_t>{13, 13, 1})) << "two steps, ten steps, ten back";
    // The wheel shows the drawings around index 1 as far as the list goes, with frame 1 selected.
    const auto& range = rec->indicator->frameRange();
    EXPECT_EQ(range.kind, PageFlipIndicatorView::FrameRange::Kind::drawings);
    // In this mode the bounds are positions in the list of drawings, not frame numbers, so 0 to 3
    // covers all four.
    EXPECT_EQ(range.lower, 0);
    EXPECT_EQ(range.upper, 3);
    EXPECT_EQ(rec->indicator->pickerView()->selectedRow(0), 0);
    sendTouches(*window, time, {{1, TouchPhase::ended, {}}, {2, TouchPhase::ended, {}}, {3, TouchPhase::ended, {}}});
    // The spring back returns to frame 7, where the flip began, and not to 5, where the drawing
    // shown there starts.
    EXPECT_EQ(owner.frame, 7);

    // A layer without drawings flips frames.
    owner.setFrames.clear();
    owner.drawings.clear();
    // flipDrawings is still on. With no drawings to step through, 20 points move two frames from 7
    // to 9, and the lift goes back to 7.
    swipe({20});
    EXPECT_EQ(owner.setFrames, (std::vector<int64_t>{9, 7}));
}

// Values below 1 act as 1 and 500 acts as 50. From frame 60 a whole swipe then reaches 61 or 110,
// and the indicator starts at 59 or 10.
TEST_F(PageFlip, AStoredRangeOutsideItsBoundsIsClampedAtTheStart) {
    struct Case {
        int64_t stored;
        int64_t reached;  // a whole swipe down from frame 60
        int64_t lowest;   // the indicator's first frame
    };
    for (const Case& c : {Case{-4, 61, 59}, Case{0, 61, 59}, Case{500, 110, 10}}) {
        owner.frame = 60;
        owner.setFrames.clear();
        owner.options.frameRange = c.stored;
        // The fingers stay down so that the indicator can be read during the gesture. The lift at
        // the end of the loop frees the identifiers for the next case.
        swipe({100}, false);
        EXPECT_EQ(owner.setFrames.front(), c.reached) << c.stored;
        EXPECT_EQ(rec->indicator->frameRange().lower, c.lowest) << c.stored;
        EXPECT_GT(rec->indicator->pickerView()->numberOfRowsInComponent(0), 0) << c.stored;
        sendTouches(*window, time, {{1, TouchPhase::ended, {}}, {2, TouchPhase::ended, {}}, {3, TouchPhase::ended, {}}});
    }
}

TEST_F(PageFlip, TheIndicatorsWheelShowsTheRangeAroundTheStart) {
    owner.frame = 3;
    // One point of 100 is a tenth of a frame and is cut to 0, but it is enough to start the
    // gesture and show the indicator.
    swipe({1}, false);  // less than a frame: frame 3 stays
    const auto& indicator = rec->indicator;
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->superview(), view);
    EXPECT_FALSE(indicator->isUserInteractionEnabled());
    EXPECT_EQ(indicator->pickerView()->frame(), indicator->bounds()) << "the wheel fills the indicator";
    // The start minus the range would be -7, so the wheel begins at frame 1. The upper end is 3 +
    // 10 = 13, and frame 3 sits in row 2.
    EXPECT_EQ(indicator->frameRange().lower, 1);
    EXPECT_EQ(indicator->frameRange().upper, 13);
    const auto& picker = indicator->pickerView();
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 13);
    EXPECT_EQ(picker->selectedRow(0), 2);
    const auto label = std::dynamic_pointer_cast<ui::Label>(picker->viewForRow(2, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "3");
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::center);
    const auto next = std::dynamic_pointer_cast<ui::Label>(picker->viewForRow(3, 0));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text(), "4");

    // Moving on selects the frame reached.
    sendTouches(*window, time, {{1, TouchPhase::moved, {100, 160}}, {2, TouchPhase::moved, {150, 150}},
                                {3, TouchPhase::moved, {200, 170}}});
    EXPECT_EQ(owner.frame, 9);
    EXPECT_EQ(picker->selectedRow(0), 8);
    const auto selected = std::dynamic_pointer_cast<ui::Label>(picker->viewForRow(8, 0));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(), "9");
}

TEST(PageFlipIndicator, RowsNumbersAndFontSizes) {
    using Range = PageFlipIndicatorView::FrameRange;
    // Both ends belong to the range, so 4 to 8 has five rows.
    const Range frames = Range::framesFrom(4, 8);
    EXPECT_EQ(frames.rowCount(), 5);
    EXPECT_EQ(frames.numberAt(2), 6);
    EXPECT_EQ(frames.rowOf(6), 2);
    EXPECT_EQ(frames.rowOf(1), 0) << "below the range";

    // The last two arguments are positions in the list, both included, so the rows hold 5, 9 and
    // 13 and leave out 1 and 20.
    const Range drawings = Range::drawings({1, 5, 9, 13, 20}, 1, 3);
    EXPECT_EQ(drawings.rowCount(), 3);
    // A row outside the range gives frame 1 instead of reading past the list, here for row 3 and
    // row -1.
    const std::pair<int64_t, int64_t> numbers[] = {{0, 5}, {2, 13}, {3, 1}, {-1, 1}};
    for (const auto& [row, number] : numbers) EXPECT_EQ(drawings.numberAt(row), number) << row;
    // A frame with no row of its own gives row 0: 1 and 20 lie outside the range and 7 is not a
    // drawing. Row 0 alone therefore doesn't tell a caller that the frame was found.
    const std::pair<int64_t, int64_t> rows[] = {{5, 0}, {9, 1}, {13, 2}, {20, 0}, {1, 0}, {7, 0}};
    for (const auto& [frame, row] : rows) EXPECT_EQ(drawings.rowOf(frame), row) << frame;

    const auto indicator = PageFlipIndicatorView::make({{0, 0}, {60, 160}});
    // The size falls with the number of characters: 20 for one, 16 for three and 12 for four.
    EXPECT_EQ(indicator->fontSizeFor(1234), 12);
    EXPECT_EQ(indicator->fontSizeFor(7), 20);
    EXPECT_EQ(indicator->fontSizeFor(0), 20) << "zero has one digit";
    EXPECT_EQ(indicator->fontSizeFor(-12), 16) << "the sign takes a digit's room";
}

// Has another JSON reader load the output, so key names, key order and value types are checked
// independently of the project's own parser.
TEST(PageFlipOptionsJson, Python3FindsExactlyTheWrittenKeys) {
    PageFlipOptions o;
    o.frameRange = 25;
    // A quarter is exact in binary, so Python prints 0.25 and not a longer decimal left over from
    // the float.
    o.swipeSensitivity = 0.25f;
    const auto dir = std::filesystem::path(::testing::TempDir()) / "page-flip-json";
    std::filesystem::create_directories(dir);
    std::string out;
    // list(doc) shows the keys in the order they were written. doc.get prints None for a missing
    // key, while the other lookups would raise an error and make the run fail.
    const std::string script =
        "import json, sys\n"
        "for path in sys.argv[1:]:\n"
        "    doc = json.load(open(path))\n"
        "    print(list(doc), doc['v'], doc['fR'], doc['sS'], doc['iv'], doc['rI'], doc.get('fD'))\n";
    std::string args;
    // The flag is written only when it is true: the first file has no fD key at all, the second
    // has it as true.
    for (const bool flip : {false, true}) {
        o.flipDrawings = flip;
        const auto path = dir / (flip ? "flip.json" : "plain.json");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before Python opens it.
        std::ofstream(path) << o.toJson().dump();
        args += " " + test::shellQuoted(path.string());
    }
    ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + args, &out), 0) << out;
    EXPECT_EQ(out,
              "['v', 'fR', 'sS', 'iv', 'rI'] 1 25 0.25 False True None\n"
              "['v', 'fR', 'sS', 'iv', 'rI', 'fD'] 1 25 0.25 False True True\n");
}

}  // namespace
}  // namespace pemlark
