// Scroll views: the ends with insets, rubber-banded drags and the spring back, deceleration at
// both rates, animated offsets, scroll-to-visible, the directional lock, delayed and cancelled
// content touches, the wheel under the pointer (nested views, the end passed on), the wheel as a
// two-finger pan and Ctrl+wheel as a pinch at the pointer (one notch, a slow series and a burst
// alike), and the one overridable offset setter.
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/window/PointerEvents.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

namespace pemlark::ui {
namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;
using test::sendTouch;

class UiScrollView : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        window = std::make_shared<Window>(Size{400, 400}, 1);
        scroll = ScrollView::make({{0, 0}, {200, 200}});
        scroll->setContentSize({600, 1000});
        window->addSubview(scroll);
    }
    // Steps the clock one display refresh at a time.
    void run(double seconds) {
        const int frames = int(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i) {
            clock.advance(std::chrono::nanoseconds(int64_t(1e9 / 60)));
            dispatch::drainMainQueue();
        }
    }
    double now() const { return mediaTime(); }
    // A view beside the scroll view, at (200, 200) 200 x 200, with a two-finger pan and a pinch.
    struct WheelTargets {
        std::shared_ptr<View> view;
        std::shared_ptr<PanRecognizer> pan;
        std::shared_ptr<PinchRecognizer> pinch;
    };
    WheelTargets wheelTargets() {
        WheelTargets t{std::make_shared<View>(Rect{{200, 200}, {200, 200}}), std::make_shared<PanRecognizer>(),
                       std::make_shared<PinchRecognizer>()};
        window->addSubview(t.view);
        t.pan->minimumNumberOfTouches = 2;
        t.view->addGestureRecognizer(t.pan);
        t.view->addGestureRecognizer(t.pinch);
        return t;
    }
    // A one-finger drag by the steps (points), one step every 10 ms, ending without a pause.
    void drag(Point from, std::initializer_list<Point> steps, bool lift = true) {
        double t = now();
        Point at = from;
        sendTouch(*window, 1, TouchPhase::began, at, t);
        for (const Point& s : steps) {
            at = {at.x + s.x, at.y + s.y};
            clock.advance(std::chrono::milliseconds(10));
            sendTouch(*window, 1, TouchPhase::moved, at, t += 0.01);
        }
        if (lift) sendTouch(*window, 1, TouchPhase::ended, at, t);
    }

    dispatch::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
};

class Recorder : public ScrollViewDelegate {
public:
    std::string heard;
    void scrollViewDidScroll(ScrollView&) override {
        if (heard.empty() || heard.back() != 's') heard += 's';
    }
    void scrollViewWillBeginDragging(ScrollView&) override { heard += 'b'; }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override { heard += decelerate ? 'D' : 'd'; }
    void scrollViewDidEndDecelerating(ScrollView&) override { heard += 'e'; }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { heard += 'a'; }
};

TEST_F(UiScrollView, TheEndsFollowTheContentTheBoundsAndTheInsets) {
    struct Case {
        Size content;
        EdgeInsets insets;
        Point lo, hi;
    };
    const Case cases[] = {
        {{600, 1000}, {}, {0, 0}, {400, 800}},
        {{600, 1000}, {10, 20, 30, 40}, {-20, -10}, {440, 830}},
        {{100, 50}, {}, {0, 0}, {0, 0}},            // smaller than the view: no room
        {{100, 50}, {5, 6, 0, 0}, {-6, -5}, {-6, -5}},
    };
    for (const Case& c : cases) {
        scroll->setContentSize(c.content);
        scroll->setContentInset(c.insets);
        EXPECT_EQ(scroll->minimumContentOffset(), c.lo);
        EXPECT_EQ(scroll->maximumContentOffset(), c.hi);
    }
}

TEST_F(UiScrollView, ADragPastTheTopStretchesLessThanTheFingerAndSpringsBack) {
    auto recorder = std::make_shared<Recorder>();
    scroll->setDelegate(recorder);
    drag({100, 20}, {{0, 20}, {0, 20}, {0, 20}, {0, 20}, {0, 20}}, false);  // 100 points down
    EXPECT_TRUE(scroll->isDragging());
    const double shown = scroll->contentOffset().y;
    EXPECT_LT(shown, -10) << "past the top";
    EXPECT_GT(shown, -100) << "less than the finger";
    // Stretching is monotonic and bounded by the view's height.
    sendTouch(*window, 1, TouchPhase::moved, {100, 400}, now() + 0.05);
    EXPECT_LT(scroll->contentOffset().y, shown);
    EXPECT_GT(scroll->contentOffset().y, -200);
    // Held still, then lifted: the spring brings it back to the top.
    clock.advance(std::chrono::milliseconds(100));
    sendTouch(*window, 1, TouchPhase::moved, {100, 400}, now());
    sendTouch(*window, 1, TouchPhase::ended, {100, 400}, now() + 0.01);
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_TRUE(scroll->isDecelerating());
    run(0.1);
    EXPECT_LT(scroll->contentOffset().y, 0);
    run(2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder->heard, "bsDse");
}

TEST_F(UiScrollView, WithoutBouncingADragStopsAtTheEnds) {
    scroll->setBounces(false);
    drag({100, 20}, {{0, 30}, {0, 30}, {0, 30}});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    run(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

TEST_F(UiScrollView, SmallContentMovesOnlyWhereItAlwaysBounces) {
    scroll->setContentSize({100, 100});
    drag({100, 20}, {{0, 30}, {0, 30}, {0, 30}}, false);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0})) << "nothing to scroll";
    sendTouch(*window, 1, TouchPhase::ended, {100, 110}, now());
    scroll->setAlwaysBounceVertical(true);
    drag({100, 20}, {{30, 30}, {30, 30}, {30, 30}}, false);
    EXPECT_LT(scroll->contentOffset().y, 0) << "a vertical bounce";
    EXPECT_EQ(scroll->contentOffset().x, 0) << "never sideways";
    sendTouch(*window, 1, TouchPhase::ended, {190, 110}, now());
    run(2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

TEST_F(UiScrollView, AFlingDeceleratesToItsProjectedEndAtEitherRate) {
    for (const double rate : {ScrollView::DECELERATION_RATE_NORMAL, ScrollView::DECELERATION_RATE_FAST}) {
        SCOPED_TRACE(rate);
        scroll->setContentSize({200, 100000});
        scroll->setContentOffset({0, 1000});
        scroll->setDecelerationRate(rate);
        // 20 points every 10 ms: 2000 points a second up the screen.
        drag({100, 180}, {{0, -20}, {0, -20}, {0, -20}, {0, -20}, {0, -20}, {0, -20}});
        const double released = scroll->contentOffset().y;
        EXPECT_NEAR(released, 1000 + 120, 1e-9);
        EXPECT_TRUE(scroll->isDecelerating());
        run(5);
        EXPECT_FALSE(scroll->isDecelerating());
        // v₀ / (1000 · ln(1 / rate)) less the tail below the stopping speed.
        const double projected = 2000 / (1000 * std::log(1 / rate));
        const double tail = ScrollView::MINIMUM_VELOCITY / (1000 * std::log(1 / rate));
        EXPECT_NEAR(scroll->contentOffset().y - released, projected - tail, 0.5);
    }
}

TEST_F(UiScrollView, DeceleratingIntoAnEndBouncesOrStops) {
    for (const bool bounces : {true, false}) {
        SCOPED_TRACE(bounces);
        scroll->setBounces(bounces);
        scroll->setContentOffset({0, 700});
        double deepest = 0;
        drag({100, 180}, {{0, -20}, {0, -20}, {0, -20}, {0, -20}, {0, -20}, {0, -20}});
        for (int i = 0; i < 180; ++i) {
            run(1.0 / 60);
            deepest = std::max(deepest, scroll->contentOffset().y);
        }
        EXPECT_EQ(scroll->contentOffset().y, 800);
        if (bounces) EXPECT_GT(deepest, 800) << "past the end and back";
        else EXPECT_EQ(deepest, 800);
        EXPECT_FALSE(scroll->isDecelerating());
    }
}

// Counts every offset set, and limits itself to the vertical axis as a synchronised view does.
class VerticalScrollView : public ScrollView {
public:
    using ScrollView::ScrollView;
    int sets = 0;
    using ScrollView::setContentOffset;
    void setContentOffset(Point offset) override {
        ++sets;
        ScrollView::setContentOffset({0, offset.y});
    }
};

TEST_F(UiScrollView, EveryChangeGoesThroughTheOneSetter) {
    auto vertical = std::make_shared<VerticalScrollView>(Rect{{200, 0}, {200, 200}});
    vertical->setUp();
    vertical->setContentSize({600, 1000});
    window->addSubview(vertical);
    // A diagonal drag moves it down only.
    drag({300, 150}, {{-20, -20}, {-20, -20}, {-20, -20}}, false);
    EXPECT_EQ(vertical->contentOffset().x, 0);
    EXPECT_GT(vertical->contentOffset().y, 0);
    const int afterDrag = vertical->sets;
    EXPECT_GE(afterDrag, 3);
    sendTouch(*window, 1, TouchPhase::ended, {240, 90}, now());
    run(1);
    EXPECT_GT(vertical->sets, afterDrag) << "deceleration sets it too";
    const int beforeAnimation = vertical->sets;
    vertical->setContentOffset({50, 500}, true);
    run(0.5);
    EXPECT_EQ(vertical->contentOffset(), (Point{0, 500}));
    EXPECT_GE(vertical->sets - beforeAnimation, 15) << "one per refresh";
    const int beforeWheel = vertical->sets;
    window->sendScroll(wheelScrollInput(0, -1, false, false, {300, 100}, now()));
    EXPECT_EQ(vertical->sets, beforeWheel + 1);
    EXPECT_EQ(vertical->contentOffset(), (Point{0, 540}));
}

TEST_F(UiScrollView, AnimatedOffsetsEaseThereInTheirDuration) {
    auto recorder = std::make_shared<Recorder>();
    scroll->setDelegate(recorder);
    scroll->setContentOffset({0, 400}, true);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0})) << "from where it is";
    run(ScrollView::ANIMATION_DURATION / 2);
    EXPECT_NEAR(scroll->contentOffset().y, 200, 1) << "halfway at half the time";
    run(ScrollView::ANIMATION_DURATION / 4);
    EXPECT_GT(scroll->contentOffset().y, 300);
    run(ScrollView::ANIMATION_DURATION);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 400}));
    EXPECT_EQ(recorder->heard, "sa");
    // Not animated: at once.
    scroll->setContentOffset({10, 20}, false);
    EXPECT_EQ(scroll->contentOffset(), (Point{10, 20}));
}

TEST_F(UiScrollView, ScrollToVisibleMovesTheLeastWithinTheInsets) {
    struct Case {
        Point from;
        EdgeInsets insets;
        Rect rect;
        Point expected;
    };
    const Case cases[] = {
        {{0, 0}, {}, {{10, 10}, {50, 50}}, {0, 0}},          // already shown
        {{0, 0}, {}, {{10, 300}, {50, 50}}, {0, 150}},       // below: its bottom at the view's
        {{0, 500}, {}, {{10, 300}, {50, 50}}, {0, 300}},     // above: its top at the view's
        {{0, 0}, {}, {{300, 0}, {50, 50}}, {150, 0}},        // to the right
        {{0, 0}, {}, {{0, 300}, {50, 400}}, {0, 300}},       // taller than the view: its top
        {{0, 0}, {0, 0, 40, 0}, {{10, 300}, {50, 50}}, {0, 190}},  // above the bottom inset
        {{0, 0}, {}, {{0, 2000}, {50, 50}}, {0, 800}},       // beyond the content: the end
    };
    for (const Case& c : cases) {
        scroll->setContentInset(c.insets);
        scroll->setContentOffset(c.from);
        scroll->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(scroll->contentOffset(), c.expected) << c.rect.minY();
    }
    scroll->setContentInset({});
    scroll->setContentOffset({0, 0});
    scroll->scrollRectToVisible({{0, 600}, {10, 10}}, true);
    run(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 410}));
}

TEST_F(UiScrollView, TheDirectionalLockKeepsADragOnItsAxis) {
    for (const bool lock : {false, true}) {
        SCOPED_TRACE(lock);
        scroll->setDirectionalLockEnabled(lock);
        scroll->setContentOffset({100, 100});
        drag({150, 150}, {{-15, -3}, {-15, -3}, {-15, -3}, {-15, -3}}, false);
        EXPECT_GT(scroll->contentOffset().x, 100);
        if (lock) EXPECT_EQ(scroll->contentOffset().y, 100);
        else EXPECT_GT(scroll->contentOffset().y, 100);
        sendTouch(*window, 1, TouchPhase::cancelled, {90, 138}, now());
        run(1);
    }
}

// A view that writes down the touches it hears.
class TouchLog : public View {
public:
    using View::View;
    std::string heard;
    void touchesBegan(const TouchSet&, const TouchEvent&) override { heard += 'b'; }
    void touchesMoved(const TouchSet&, const TouchEvent&) override { heard += 'm'; }
    void touchesEnded(const TouchSet&, const TouchEvent&) override { heard += 'e'; }
    void touchesCancelled(const TouchSet&, const TouchEvent&) override { heard += 'c'; }
};

TEST_F(UiScrollView, ContentTouchesWaitForThePanAndAreCancelledByIt) {
    auto content = std::make_shared<TouchLog>(Rect{{0, 0}, {600, 1000}});
    scroll->addSubview(content);
    EXPECT_TRUE(scroll->delaysContentTouches());
    EXPECT_TRUE(scroll->canCancelContentTouches());
    // A quick tap: began and ended together at the lift.
    sendTouch(*window, 1, TouchPhase::began, {50, 50}, now());
    EXPECT_EQ(content->heard, "");
    sendTouch(*window, 1, TouchPhase::ended, {50, 50}, now() + 0.05);
    EXPECT_EQ(content->heard, "be");
    // A touch held still: began after the delay.
    content->heard.clear();
    sendTouch(*window, 2, TouchPhase::began, {50, 50}, now());
    run(0.1);
    EXPECT_EQ(content->heard, "");
    run(0.1);
    EXPECT_EQ(content->heard, "b");
    sendTouch(*window, 2, TouchPhase::ended, {50, 50}, now());
    EXPECT_EQ(content->heard, "be");
    // A drag at once: the content never hears of it.
    content->heard.clear();
    drag({50, 150}, {{0, -20}, {0, -20}});
    run(0.3);
    EXPECT_EQ(content->heard, "");
    run(2);
    // Not delayed: began at once, cancelled once the pan has recognised (after the move that
    // made it).
    content->heard.clear();
    scroll->setDelaysContentTouches(false);
    drag({50, 150}, {{0, -3}, {0, -20}, {0, -20}});
    EXPECT_EQ(content->heard, "bmmc");
    run(2);
    // Not cancelled either: the content hears the whole drag.
    content->heard.clear();
    scroll->setCanCancelContentTouches(false);
    drag({50, 150}, {{0, -3}, {0, -20}, {0, -20}});
    EXPECT_EQ(content->heard, "bmmme");
}

TEST_F(UiScrollView, TheWheelScrollsTheViewUnderThePointerAndPassesOnTheEnd) {
    auto outer = ScrollView::make({{0, 200}, {400, 200}});
    outer->setContentSize({400, 1000});
    window->addSubview(outer);
    auto inner = ScrollView::make({{0, 0}, {200, 100}});
    inner->setContentSize({200, 140});
    outer->addSubview(inner);
    // Over the first view: 40 points a notch, down.
    window->sendScroll(wheelScrollInput(0, -1, false, false, {100, 100}, now()));
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 40}));
    window->sendScroll(wheelScrollInput(0, 2, false, false, {100, 100}, now()));
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0})) << "within the top";
    // Shift turns it sideways.
    window->sendScroll(wheelScrollInput(0, -1, false, true, {100, 100}, now()));
    EXPECT_EQ(scroll->contentOffset(), (Point{40, 0}));
    // Over the inner view: it takes what it can, then the outer view takes the rest.
    window->sendScroll(wheelScrollInput(0, -1, false, false, {50, 250}, now()));
    EXPECT_EQ(inner->contentOffset(), (Point{0, 40}));
    EXPECT_EQ(outer->contentOffset(), (Point{0, 0}));
    window->sendScroll(wheelScrollInput(0, -1, false, false, {50, 250}, now()));
    EXPECT_EQ(inner->contentOffset(), (Point{0, 40})) << "at its end";
    EXPECT_EQ(outer->contentOffset(), (Point{0, 40}));
    // A disabled scroll view passes it on.
    outer->setContentOffset({0, 0});
    inner->setScrollEnabled(false);
    inner->setContentOffset({0, 0});
    window->sendScroll(wheelScrollInput(0, -1, false, false, {50, 250}, now()));
    EXPECT_EQ(inner->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(outer->contentOffset(), (Point{0, 40}));
}

TEST_F(UiScrollView, WheelUnitsBecomePointsAndZoomSteps) {
    struct Case {
        double x, y;
        bool control, shift;
        Point delta;
        bool zoom;
        double magnification;
    };
    const Case cases[] = {
        {0, 1, false, false, {0, -40}, false, 1},     // up: back towards the start
        {0, -0.25, false, false, {0, 10}, false, 1},  // a touchpad's fraction
        {1, 0, false, false, {40, 0}, false, 1},
        {0, 1, false, true, {-40, 0}, false, 1},      // Shift: sideways
        {0, 2, true, false, {0, 0}, true, 1.21},      // Ctrl: zoom in
        {0, -1, true, true, {0, 0}, true, 1 / 1.1},
    };
    for (const Case& c : cases) {
        const ScrollInput in = wheelScrollInput(c.x, c.y, c.control, c.shift, {5, 6}, 3);
        EXPECT_NEAR(in.delta.x, c.delta.x, 1e-12);
        EXPECT_NEAR(in.delta.y, c.delta.y, 1e-12);
        EXPECT_EQ(in.zoom, c.zoom);
        EXPECT_NEAR(in.magnification, c.magnification, 1e-12);
        EXPECT_EQ(in.location, (Point{5, 6}));
    }
}

TEST_F(UiScrollView, OverAViewThatDoesNotScrollTheWheelIsATwoFingerPanAndCtrlAPinch) {
    const auto [canvas, pan, pinch] = wheelTargets();
    std::string heard;
    Point translation, location;
    pan->addTarget([&](GestureRecognizer& r) {
        heard += std::string(toString(r.state())).substr(0, 1);
        translation = pan->translation(canvas.get());
        location = r.location(canvas.get());
    });
    double scale = 0;
    Point pinchAt;
    pinch->addTarget([&](GestureRecognizer& r) {
        heard += char(std::toupper(toString(r.state())[0]));
        scale = pinch->scale();
        pinchAt = r.location(canvas.get());
    });
    window->sendScroll(wheelScrollInput(0, -1, false, false, {250, 260}, now()));
    window->sendScroll(wheelScrollInput(0.5, -1, false, false, {250, 260}, now() + 0.01));
    EXPECT_EQ(heard, "bcc") << "the first step begins at rest, then moves";
    EXPECT_EQ(translation, (Point{-20, -80})) << "the content follows the fingers, against the scroll";
    EXPECT_EQ(location, (Point{50, 60}));
    run(GestureRecognizer::SCROLL_END_DELAY + 0.05);
    EXPECT_EQ(heard, "bcce");
    heard.clear();
    window->sendScroll(wheelScrollInput(0, 1, true, false, {300, 300}, now()));
    window->sendScroll(wheelScrollInput(0, 1, true, false, {300, 300}, now()));
    EXPECT_EQ(heard, "BCC");
    EXPECT_NEAR(scale, 1.21, 1e-12);
    EXPECT_EQ(pinchAt, (Point{100, 100}));
    // A wheel step elsewhere ends the pinch at once.
    window->sendScroll(wheelScrollInput(0, -1, false, false, {250, 260}, now()));
    EXPECT_EQ(heard, "BCCEbc");
    run(1);
    EXPECT_EQ(heard, "BCCEbce");
    // With one finger only, the wheel is no pan of it.
    heard.clear();
    pan->maximumNumberOfTouches = 1;
    pan->minimumNumberOfTouches = 1;
    window->sendScroll(wheelScrollInput(0, -1, false, false, {250, 260}, now()));
    EXPECT_EQ(heard, "");
    // Nor of a drag one finger drives that more may join.
    pan->maximumNumberOfTouches = 10;
    window->sendScroll(wheelScrollInput(0, -1, false, false, {250, 260}, now()));
    EXPECT_EQ(heard, "");
}

// Targets written for touches read a pinch in one of two ways: the scale since it began, applied
// on changes only (the timeline's zoom), or the factor since the previous action, from the
// beginning on (the canvas's); a pan likewise by its translation. One notch, a slow series (each
// notch a gesture of its own) and a quick burst (one gesture) reach both ways alike: each notch
// zooms by 1.1, or pans by one step.
TEST_F(UiScrollView, OneNotchASlowSeriesAndAQuickBurstOfTheWheelReachEveryTargetAlike) {
    const auto [canvas, pan, pinch] = wheelTargets();
    struct Reading {
        std::string states;
        double atBegan = 0;    // the value the beginning carries
        double onChanges = 0;  // applied on changes, from the value when it began
        double base = 0;
        double stepwise = 0;   // applied step by step from the beginning on
        double last = 0;
    };
    Reading zoom, scroll;
    const auto read = [](Reading& r, GestureRecognizer::State state, double value, bool multiplies) {
        r.states += std::string(toString(state)).substr(0, 1);
        if (state == GestureRecognizer::State::began) {
            r.atBegan = value;
            r.base = r.onChanges;
            r.last = multiplies ? 1 : 0;
        }
        if (state == GestureRecognizer::State::changed) r.onChanges = multiplies ? r.base * value : r.base + value;
        if (state != GestureRecognizer::State::began && state != GestureRecognizer::State::changed) return;
        r.stepwise = multiplies ? r.stepwise * value / r.last : r.stepwise + value - r.last;
        r.last = value;
    };
    pinch->addTarget([&](GestureRecognizer& r) { read(zoom, r.state(), pinch->scale(), true); });
    pan->addTarget([&](GestureRecognizer& r) { read(scroll, r.state(), pan->translation(canvas.get()).y, false); });

    struct Case {
        const char* label;
        int notches;
        double gap;  // seconds between notches
        const char* states;
    };
    const Case cases[] = {
        {"one notch", 1, 0, "bce"},
        {"a slow series", 3, 0.5, "bcebcebce"},
        {"a quick burst", 6, 0.05, "bcccccce"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zoom = {.onChanges = 1, .stepwise = 1};
        scroll = {};
        for (bool zooms : {true, false}) {
            for (int i = 0; i < c.notches; ++i) {
                if (i > 0) run(c.gap);
                window->sendScroll(wheelScrollInput(0, zooms ? 1 : -1, zooms, false, {300, 300}, now()));
            }
            run(GestureRecognizer::SCROLL_END_DELAY + 0.05);
        }
        EXPECT_EQ(zoom.states, c.states);
        EXPECT_EQ(zoom.atBegan, 1) << "a pinch begins at a scale of 1";
        EXPECT_NEAR(zoom.onChanges, std::pow(ZOOM_STEP, c.notches), 1e-9);
        EXPECT_NEAR(zoom.stepwise, std::pow(ZOOM_STEP, c.notches), 1e-9);
        EXPECT_EQ(scroll.states, c.states);
        EXPECT_EQ(scroll.atBegan, 0) << "a pan begins where it is";
        EXPECT_NEAR(scroll.onChanges, -WHEEL_STEP * c.notches, 1e-9) << "the content follows the fingers";
        EXPECT_NEAR(scroll.stepwise, -WHEEL_STEP * c.notches, 1e-9);
    }
}

}  // namespace
}  // namespace pemlark::ui
