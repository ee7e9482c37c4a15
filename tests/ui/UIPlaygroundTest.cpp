// The gestures, elements, scratchpad and concurrency playgrounds on a headless window.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PageFlipGesture.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/ui/debug/CompositeGroupPerformancePlayground.hpp"
#include "engine/ui/debug/ConcurrencyPlayground.hpp"
#include "engine/ui/debug/EffectsRenderPlayground.hpp"
#include "engine/ui/debug/ScratchpadPlayground.hpp"
#include "engine/ui/debug/UIElementsPlayground.hpp"
#include "engine/ui/debug/UIGesturesPlayground.hpp"
#include "engine/ui/debug/VectorRenderPlayground.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/ui/PlaygroundTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark {
namespace {

using ui::TouchPhase;
using ui::test::ContactStep;

// Drives the playgrounds with made-up touches on a 1024 by 768 window. `time` is the one clock of
// those touches: `send` stamps a batch with it and moves it on, and `touch` builds its press,
// slide and lift out of `send`, so touches sent one after another in a test carry rising times.
class UIPlaygrounds : public test::PlaygroundFixture {
protected:
    void SetUp() override {
        CanvasEngine::IS_TESTING = true;
        // Work still queued from an earlier test, such as the tick chain of the concurrency test,
        // runs here before this test has a window.
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{1024, 768}, 1);
        window->makeKey();
    }
    // Lays the window out at once, so the caller can read views and frames as soon as this
    // returns. It hands over no engine: a playground that draws on a canvas must get `engine`
    // before it comes here.
    template <class P>
    std::shared_ptr<P> showPlain(std::shared_ptr<P> playground) {
        window->setRootViewController(playground);
        window->layoutIfNeeded();
        return playground;
    }
    // In seconds. It goes up by 0.02 with each `send` and is not set back within a test.
    double time = 100;
    // A touch of each contact at its point, held for a moment, lifted; moved by `by` on the way.
    void touch(std::vector<graphics::Point> points, graphics::Point by = {0, 0}) {
        // A contact's id is its index plus one in all three phases; the shared id is what ties a
        // lift to its press.
        std::vector<ContactStep> down, moved, up;
        for (size_t i = 0; i < points.size(); ++i) {
            const graphics::Point p = points[i];
            const graphics::Point q{p.x + by.x, p.y + by.y};
            down.push_back({i + 1, TouchPhase::began, p});
            moved.push_back({i + 1, TouchPhase::moved, q});
            up.push_back({i + 1, TouchPhase::ended, q});
        }
        send(down);
        // Without an offset there is no move at all, just press and lift. Otherwise the way is cut
        // in quarters: `by` {0, 60} gives moves at 15, 30, 45 and 60, and the lift comes at the
        // last of them. The page flip numbers below rest on these four steps.
        if (by.x != 0 || by.y != 0)
            for (int step = 1; step <= 4; ++step) {
                std::vector<ContactStep> s;
                for (size_t i = 0; i < points.size(); ++i)
                    s.push_back({i + 1, TouchPhase::moved,
                                 {points[i].x + by.x * step / 4, points[i].y + by.y * step / 4}});
                send(s);
            }
        send(up);
        // The log is read right after this returns, so results that come some frames after the
        // lift need these refreshes to get into it. `time` stands still meanwhile.
        for (int i = 0; i < 30; ++i) refresh();
    }
    // All contacts of a batch go to the window in one call with one timestamp, so several fingers
    // land, move or lift together. A moving `touch` is six batches, 0.1 s from press to lift.
    void send(const std::vector<ContactStep>& steps) {
        std::vector<ui::TouchInput> inputs;
        for (const ContactStep& s : steps) inputs.push_back({s.id, s.phase, {ui::test::touchSample(s.p, time)}, std::nullopt});
        window->sendTouches(time, inputs);
        time += 0.02;
        refresh();
    }
    // Compares whole lines: "tapped parent" or "double tap" does not count as "tap".
    static bool has(const std::vector<std::string>& logs, const std::string& line) {
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }
    static std::string joined(const std::vector<std::string>& logs) {
        std::string s;
        for (const auto& l : logs) s += l + " | ";
        return s;
    }
};

// One playground serves the whole test, so the log is cleared before each gesture; otherwise a
// line from an earlier gesture could satisfy or break a later check.
TEST_F(UIPlaygrounds, GesturesAreLoggedByWhatTheyTouch) {
    auto playground = showPlain(std::make_shared<UIGesturesPlayground>());
    // `expected` lines must be in the log and `absent` ones must not; a line named in neither is
    // allowed, so a row need not list all that its touch logs.
    struct Case {
        const char* label;
        std::vector<graphics::Point> points;
        graphics::Point by;
        std::vector<std::string> expected, absent;
    };
    // No row moves its fingers. The last one also rules out "page flip 0": three still fingers
    // must not start a flip.
    const Case cases[] = {
        {"one finger on the bare root", {{350, 600}}, {}, {"tapped parent", "tap"}, {"tapped child"}},
        {"one finger on the child", {{500, 200}}, {}, {"tapped child"}, {"tapped parent"}},
        {"two fingers", {{350, 500}, {450, 500}}, {}, {"double tap"}, {"triple tap"}},
        {"three fingers", {{350, 500}, {450, 500}, {550, 500}}, {}, {"triple tap"}, {"double tap", "page flip 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        playground->clearLogs();
        touch(c.points, c.by);
        const auto& logs = playground->logs();
        for (const auto& e : c.expected) EXPECT_TRUE(has(logs, e)) << e << " in " << joined(logs);
        for (const auto& a : c.absent) EXPECT_FALSE(has(logs, a)) << a << " in " << joined(logs);
    }
    // Two fingers drawn apart on the scroll area pinch it (together with its own pan).
    playground->clearLogs();
    // The fingers start 50 points apart on both axes and move 8 points outwards per step. After
    // five steps they are at (860, 260) and (990, 390), 130 apart on both axes, which is where
    // they lift.
    send({{1, TouchPhase::began, {900, 300}}, {2, TouchPhase::began, {950, 350}}});
    for (int step = 1; step <= 5; ++step)
        send({{1, TouchPhase::moved, {900.0 - 8 * step, 300.0 - 8 * step}},
              {2, TouchPhase::moved, {950.0 + 8 * step, 350.0 + 8 * step}}});
    send({{1, TouchPhase::ended, {860, 260}}, {2, TouchPhase::ended, {990, 390}}});
    EXPECT_TRUE(has(playground->logs(), "scroll view pinch")) << joined(playground->logs());
    // The press and drag starts on touch-down on the bare root and logs each state; refused on the child.
    playground->clearLogs();
    // The same spot as the first row of the table, now moved down 30 points in steps of 7.5. The
    // check takes any line with the prefix, whichever state it names.
    touch({{350, 600}}, {0, 30});
    EXPECT_TRUE(std::any_of(playground->logs().begin(), playground->logs().end(),
                            [](const std::string& l) { return l.rfind("touch and drag ", 0) == 0; }))
        << joined(playground->logs());
    playground->clearLogs();
    // The same drag from the child's point, so the place is the one thing that differs from the
    // drag above.
    touch({{500, 200}}, {0, 30});
    EXPECT_FALSE(std::any_of(playground->logs().begin(), playground->logs().end(),
                             [](const std::string& l) { return l.rfind("touch and drag ", 0) == 0; }));
    // Three fingers slid flip pages once the three-finger tap has failed (at the first move, beyond
    // its allowance), counting from there: 100 points cover the 10 frames; back to the start at the
    // end, where the next flip starts.
    EXPECT_EQ(playground->recognizers().pageFlip->view(), playground->view());
    // Keeps the flip lines in log order, so the comparison below checks their order and number and
    // is not disturbed by what other recognizers log.
    const auto flips = [&] {
        std::vector<std::string> lines;
        for (const auto& l : playground->logs())
            if (l.rfind("page flip ", 0) == 0) lines.push_back(l);
        return lines;
    };
    // Ten points are one frame, and the first move is the zero point. For 60 points the moves are
    // at 15, 30, 45 and 60, so 0, 15, 30 and 45 count: frames 0, 1, 3 and 4 with the fraction
    // dropped. For -200 they are at -50, -100, -150 and -200, so 0, -50, -100 and -150 count: 0,
    // -5, -10, and -15 held at -10. The closing 0 is the return at the end.
    for (const auto& [by, expected] :
         {std::pair{graphics::Point{0, 60}, std::vector<std::string>{"page flip 0", "page flip 1", "page flip 3", "page flip 4", "page flip 0"}},
          std::pair{graphics::Point{0, -200}, std::vector<std::string>{"page flip 0", "page flip -5", "page flip -10", "page flip -10", "page flip 0"}}}) {
        playground->clearLogs();
        touch({{350, 500}, {450, 500}, {550, 500}}, by);
        EXPECT_EQ(flips(), expected) << joined(playground->logs());
        EXPECT_FALSE(has(playground->logs(), "triple tap"));
        EXPECT_EQ(playground->pageFlipFrame(), 0) << "back at the frame it started on";
    }
    // The log view shows the lines; clearing empties it.
    ASSERT_TRUE(playground->textView());
    playground->clearLogs();
    playground->log("a");
    playground->log("b");
    EXPECT_EQ(playground->textView()->text(), "a\nb");
    playground->clearLogs();
    EXPECT_TRUE(playground->textView()->text().empty());
    // The first line after clearing must not begin with the newline that separates later lines.
    playground->log("fresh");
    EXPECT_EQ(playground->textView()->text(), "fresh");
}

TEST_F(UIPlaygrounds, TheElementsPageScrollsOneScreenAndTheSliderStaysOnIt) {
    auto playground = showPlain(std::make_shared<UIElementsPlayground>());
    // The cast gives null if the view is not a scroll view; the assert stops the test before it is
    // used.
    auto* page = dynamic_cast<ui::ScrollView*>(ui::test::findViewByAccessibilityIdentifier(*playground->view(), "playground.elements.page"));
    ASSERT_TRUE(page);
    // Twice the window's height of 768, which leaves one screen to scroll.
    EXPECT_EQ(page->contentSize().height, 1536);
    auto* slider = ui::test::findViewByAccessibilityIdentifier(*page, "playground.elements.slider");
    // The slider has to be a direct subview of the page, as the frame checked next is in its
    // superview's coordinates.
    ASSERT_TRUE(slider && slider->superview().get() == page);
    EXPECT_EQ(slider->frame().origin.y, 400);
    EXPECT_EQ(slider->frame().size.width, 380);
}

TEST_F(UIPlaygrounds, TheScratchpadPrintsEveryLayoutPass) {
    ::testing::internal::CaptureStdout();
    // The layout passes to be printed run inside this call, so the capture has to be open before
    // it.
    auto playground = showPlain(std::make_shared<ScratchpadPlayground>());
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(playground->leafView() && playground->intermediateView());
    EXPECT_EQ(playground->leafView()->superview(), playground->intermediateView());
    EXPECT_EQ(playground->leafView()->bounds().size, playground->view()->bounds().size);
    // Sizes are printed with one decimal, and the number of tabs after a label is part of the
    // match. All of them must equal the window's size, since each view fills the one around it.
    EXPECT_NE(out.find("--------------\nviewDidLayoutSubviews: view size: (1024.0, 768.0)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("intermediate view size: \t\t\t\t\t(1024.0, 768.0)"), std::string::npos) << out;
    EXPECT_NE(out.find("leaf view size: \t\t\t\t\t\t\t\t\t(1024.0, 768.0)"), std::string::npos) << out;
    EXPECT_NE(out.find("INTR layoutSubviews: bounds size: (1024.0, 768.0)\nsubview bounds size: (1024.0, 768.0)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("LEAF layoutSubviews: bounds size: (1024.0, 768.0)"), std::string::npos) << out;
}

TEST_F(UIPlaygrounds, TheConcurrencyJobYieldsBetweenRoundsAndPrintsItsLinesInOrder) {
    auto playground = std::make_shared<ConcurrencyPlayground>();
    ::testing::internal::CaptureStdout();
    // The job starts when the screen is shown, so the capture is opened first and "Started async
    // task" falls into it.
    showPlain(playground);
    EXPECT_TRUE(playground->initialized());
    // A timer of the main queue ticks while the job runs: its rounds yield to it.
    // Each tick queues the next; the ones still queued when the test ends run after it and
    // find their count gone.
    struct TickChain {
        static void tick(const std::weak_ptr<int>& weak) {
            const auto count = weak.lock();
            if (!count) return;
            // The closure takes the weak pointer; a strong one would keep the count alive and the
            // chain going after the test. At 1000 the chain stops by itself even while the test
            // runs.
            if (++*count < 1000) dispatch::Queue::main().async([weak] { tick(weak); });
        }
    };
    const auto ticked = std::make_shared<int>(0);
    dispatch::Queue::main().async([weak = std::weak_ptr<int>(ticked)] { TickChain::tick(weak); });
    // A reference into the shared count, so the check at the end sees the ticks made up to then.
    const int& ticks = *ticked;
    std::vector<float> shown;
    std::shared_ptr<ProgressViewController> screen;
    // Stops as soon as the progress screen is up, with 400 refreshes as the limit if it does not
    // come.
    for (int i = 0; i < 400 && playground->presentedViewController() == nullptr; ++i) refresh();
    screen = std::dynamic_pointer_cast<ProgressViewController>(playground->presentedViewController());
    // Time for the job to finish and for its screen to go away, which is checked further down.
    for (int i = 0; i < 400; ++i) refresh();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const size_t started = out.find("Started async task\n");
    const size_t finished = out.find("Async task finished: ");
    const size_t completion = out.find("Completion handler\n");
    ASSERT_NE(started, std::string::npos) << out;
    ASSERT_NE(finished, std::string::npos) << out;
    ASSERT_NE(completion, std::string::npos) << out;
    EXPECT_LT(started, finished);
    EXPECT_LT(finished, completion);
    // 21 is the length of "Async task finished: "; `stoll` reads the number, sign included, and
    // stops at the end of the line.
    const int64_t sum = std::stoll(out.substr(finished + 21));
    EXPECT_EQ(sum % 2, 0);
    EXPECT_LE(std::abs(sum), 10'000'000);
    // More than one, because the second tick is queued by the first: the queue must have come
    // round again.
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(playground->presentedViewController(), nullptr);
    // Shown again, it starts nothing.
    playground->viewDidAppear(false);
    EXPECT_EQ(playground->presentedViewController(), nullptr);
}

// Each screen in light and dark, written to $PEMLARK_SCREENS_DIR when set: the vector scene's first
// (unjittered) frame, the effect chain, the gestures screen with a few lines, the elements page.
TEST_F(UIPlaygrounds, ScreensInLightAndDark) {
    const auto picture = [&](const std::string& name) {
        // One round waits for the GPU and then runs what is on the main queue; the repeats catch
        // work that an earlier round has queued.
        for (int i = 0; i < 3; ++i) engine->renderer()->waitForLastCommandBuffer(), dispatch::drainMainQueue();
        window->update();
        const auto png = window->snapshotPNG();
        // An assert in a lambda leaves just the lambda: a failed snapshot fails the test, but the
        // remaining pictures are still taken.
        ASSERT_TRUE(png.ok());
        if (const char* dir = std::getenv("PEMLARK_SCREENS_DIR"); dir && *dir)
            std::ofstream(std::filesystem::path(dir) / (name + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        testkit::expectGoldenPicture("playgrounds", name, *png);
    };
    // The theme is set on the window and the current root before `settle` draws. The composite
    // scene builds its screen inside `settle`, so it is created under the new theme, and the root
    // themed before that is the previous screen.
    const auto inThemes = [&](const std::string& name, const std::function<void()>& settle) {
        for (const Theme theme : THEME_ALL_CASES) {
            setCurrentTheme(theme);
            window->setOverrideUserInterfaceStyle(uiStyle(theme));
            if (window->rootViewController()) applyThemeForTraitCollection(*window->rootViewController());
            settle();
            picture(name + (theme == Theme::dark ? "-dark" : "-light"));
        }
        // The theme is global, so the next screen starts from dark whichever theme came last.
        setCurrentTheme(Theme::dark);
    };
    {
        auto vector = std::make_shared<VectorRenderPlayground>();
        vector->engine = engine;
        vector->PRINT_TIME_AND_MEMORY = false;
        // A fixed time keeps the picture from depending on when the test runs.
        vector->clock = [] { return 1.0; };
        showPlain(vector);
        inThemes("vector", [&] {
            // The reset sends the accumulation back to its first step, so the single refresh after
            // it draws the frame without an offset.
            vector->canvas()->setNeedsRender(std::nullopt, true, true);
            refresh();
        });
    }
    {
        auto effects = std::make_shared<EffectsRenderPlayground>();
        effects->engine = engine;
        showPlain(effects);
        inThemes("effects", [&] {
            effects->canvas()->setNeedsRender(std::nullopt, true, true);
            refresh();
        });
    }
    {
        // One frame each: the squares at the phase of the first frame.
        const auto frame = [&] {
            auto composite = std::make_shared<CompositeGroupPerformancePlayground>();
            composite->engine = engine;
            showPlain(composite);
            refresh();
        };
        inThemes("composite", frame);
    }
    {
        auto gestures = showPlain(std::make_shared<UIGesturesPlayground>());
        // Logged by hand, so the picture does not depend on touches being recognized.
        for (const char* line : {"tap", "tapped parent", "double tap"}) gestures->log(line);
        inThemes("gestures", [&] { refresh(); });
    }
    {
        showPlain(std::make_shared<UIElementsPlayground>());
        inThemes("elements", [&] { refresh(); });
    }
    // Takes the last screen off the window before the fixture goes away.
    window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark
