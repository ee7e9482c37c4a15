/*
 * Checks a progress screen against a Progress that worker threads change. Titles, messages and the
 * closing at the end reach the screen through the main dispatch queue, while the bar moves at the
 * refreshes of a stepped clock. The tests change the model, look at the screen, then drain the
 * queue or run a frame and look again. Each worker is joined before anything is asserted, so a
 * check between the join and the drain sees what the publication did by itself. The queue is
 * shared by all tests, so both fixtures drain it at their start and end.
 */
#include "engine/toolkit/alerts/ProgressViewController.hpp"

#include "engine/foundation/Progress.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ProgressView.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace pemlark {
namespace {

class ProgressScreenTest : public ::testing::Test {
protected:
    void SetUp() override { dispatch::drainMainQueue(); }
    // Runs before the fixture's members are destroyed, so queued blocks still find the host and
    // the progress alive.
    void TearDown() override { dispatch::drainMainQueue(); }

    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
};

TEST_F(ProgressScreenTest, TheTaskNameTitlesAProgressWithoutATitleOnly) {
    const auto screen = ProgressViewController::create("Exporting", progress, {});
    EXPECT_EQ(progress->title(), "Exporting");
    const auto titled = std::make_shared<Progress>();
    titled->pushLocalRange("Saving", std::nullopt, {0.0f, 1.0f});
    const auto other = ProgressViewController::create("Exporting", titled, {});
    EXPECT_EQ(titled->title(), "Saving");
    // Still the single range pushed above: for a titled progress, create neither renames it nor
    // adds a range of its own.
    EXPECT_EQ(titled->localRangeStack().size(), 1u);
}

TEST_F(ProgressScreenTest, ADismissalCompletesOnceTheScreenIsGoneAndAlsoWhenItNeverShowed) {
    const auto screen = ProgressViewController::create("Exporting", progress, {});
    host->present(screen, false);
    ProgressScreen& asScreen = *screen;
    int completed = 0;
    // The host is in no window and no clock is stepped, yet even this animated dismissal has
    // finished when the call returns.
    asScreen.dismiss(true, [&] { ++completed; });
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(completed, 1);

    // Gone already: the completion still runs, on the main queue.
    asScreen.dismiss(false, [&] { ++completed; });
    // Still 1: with the screen already gone the completion is queued, not run inside dismiss, so a
    // caller is not re-entered before dismiss returns.
    EXPECT_EQ(completed, 1);
    dispatch::drainMainQueue();
    EXPECT_EQ(completed, 2);
}

TEST_F(ProgressScreenTest, TheEndPublishedOnAWorkerDismissesTheScreenOnTheMainQueue) {
    for (const bool autoDismiss : {true, false}) {
        SCOPED_TRACE(autoDismiss ? "auto-dismissing" : "kept");
        const auto screen = ProgressViewController::create("Exporting", std::make_shared<Progress>(), {});
        screen->autoDismiss = autoDismiss;
        host->present(screen, false);
        std::thread worker([&] { screen->progress()->setValue(1); });
        worker.join();
        // The shown value follows the publication at once, without the main queue; only the
        // closing waits for the drain.
        EXPECT_FLOAT_EQ(screen->shownValue(), 1);
        EXPECT_EQ(host->presentedViewController(), screen);  // not from the worker
        dispatch::drainMainQueue();
        EXPECT_EQ(host->presentedViewController() == nullptr, autoDismiss);
        // A kept screen is at its end but still presented, so it is taken down by hand.
        if (!autoDismiss) host->dismiss(false);
    }
}

// A screen presented in a 1024 × 768 headless window, its view loaded, on a stepped clock.
struct ShownProgressScreen {
    // configure runs between create and present, because the settings it makes must be in place
    // when the view loads. Nothing is drained after present, so deliveries queued by then are
    // still waiting when the constructor returns; the layout and end tests rely on that.
    explicit ShownProgressScreen(std::shared_ptr<Progress> p, std::function<void()> onCancel = {},
                                 std::function<void(ProgressViewController&)> configure = {}) {
        dispatch::drainMainQueue();
        window->setRootViewController(root);
        root->view()->setFrame({{0, 0}, {1024, 768}});
        screen = ProgressViewController::create("Importing", std::move(p), std::move(onCancel));
        if (configure) configure(*screen);
        root->present(screen, false);
        window->update();
    }
    // Runs for a screen that has already closed itself too. The drain comes while the window, root
    // and screen members still exist.
    ~ShownProgressScreen() {
        root->dismiss(false);
        dispatch::drainMainQueue();
    }
    // One display refresh, and what the main queue has.
    void frame() {
        testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
        window->update();
    }

    // Declared first, so it exists before the window and is destroyed after everything that may be
    // timed by it.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(graphics::Size{1024, 768}, 1);
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ProgressViewController> screen;
};

TEST(ProgressScreenBar, AWorkerMovesTheBarOnlyAtRefreshesRisesAnimatedDropsAtOnce) {
    auto progress = std::make_shared<Progress>();
    ShownProgressScreen shown(progress, {}, [](ProgressViewController& s) { s.autoDismiss = false; });
    ui::ProgressView& bar = *shown.screen->progressIndicator();
    ASSERT_TRUE(shown.screen->timer());
    shown.frame();
    // The baseline after the first frame: later checks count updates from here, not from zero.
    const uint64_t idle = shown.screen->barUpdates();
    for (int i = 0; i < 5; ++i) shown.frame();
    EXPECT_EQ(shown.screen->barUpdates(), idle) << "an unchanged progress draws nothing";

    // Two phases on a worker: 0 → 0.5 of the first range, then the second range from its start.
    std::thread worker([&] {
        progress->pushLocalRange("Reading", std::nullopt, {0.0f, 0.5f});
        // Half of a range that covers 0 to 0.5 of the whole, so the bar should reach 0.5 × 0.5 =
        // 0.25.
        progress->setValue(0.5f);
    });
    worker.join();
    EXPECT_EQ(bar.progress(), 0) << "not moved by the publication";
    shown.frame();
    EXPECT_NEAR(bar.progress(), 0.25, 1e-6);
    EXPECT_FALSE(bar.bar()->layer().propertyAnimations().empty()) << "a rise animates";
    // The worker published twice, a range and a value, but the refresh draws only the latest
    // state, so this is one update.
    EXPECT_EQ(shown.screen->barUpdates(), idle + 1);
    // Half a second, so that the rise's animation is over before the drop: an empty animation list
    // there then speaks for the drop itself. The animation's own frames do not count as bar
    // updates.
    for (int i = 0; i < 30; ++i) shown.frame();
    EXPECT_EQ(shown.screen->barUpdates(), idle + 1);

    // Still in the same range, so 0.1 becomes 0.1 × 0.5 = 0.05, below the 0.25 shown.
    std::thread next([&] { progress->setValue(0.1f); });
    next.join();
    shown.frame();
    EXPECT_NEAR(bar.progress(), 0.05, 1e-6);
    EXPECT_TRUE(bar.bar()->layer().propertyAnimations().empty()) << "a drop jumps";

    // Dismissed by its caller, the screen's timer stops with it.
    EXPECT_TRUE(shown.screen->timer()->isTicking());
    shown.screen->dismiss(false, {});
    dispatch::drainMainQueue();
    EXPECT_FALSE(shown.screen->timer()->isTicking());
}

TEST(ProgressScreenBar, TheEndClosesTheScreenAndStopsTheTimerWithAutoDismiss) {
    auto progress = std::make_shared<Progress>();
    progress->pushLocalRange("Saving", std::nullopt, {0.0f, 1.0f});  // titled: no range is pushed
    progress->setValue(1);  // complete before the view loads: closes right after it shows
    ShownProgressScreen shown(progress);
    // The progress is already complete, but the closing waits on the main queue, so the screen is
    // presented and ticking until the drain below.
    EXPECT_EQ(shown.root->presentedViewController(), shown.screen);
    EXPECT_TRUE(shown.screen->timer()->isTicking());
    dispatch::drainMainQueue();
    // The timer stops as the dismissal begins, not when its animation ends: no frame has run since
    // the drain.
    EXPECT_FALSE(shown.screen->timer()->isTicking());
    EXPECT_TRUE(shown.screen->isBeingDismissed()) << "animated";
    // Thirty frames of 1/60 s give the closing animation half a second to finish.
    for (int i = 0; i < 30; ++i) shown.frame();
    EXPECT_EQ(shown.root->presentedViewController(), nullptr);
}

TEST(ProgressScreenLayout, WithAndWithoutTheBarMessageAndCancel) {
    struct Case {
        const char* label;
        bool bar;
        bool cancel;
        double titleCentreY, messageFontSize, messageGap;
    };
    // The window is 768 high, so 384 is its middle: the title sits there by itself and 100 higher
    // when the bar is shown.
    const Case cases[] = {
        {"with the bar and cancel", true, true, 384 - 100, 20, 10},
        {"without the bar", false, false, 384, 24, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int cancelled = 0;
        auto progress = std::make_shared<Progress>();
        ShownProgressScreen shown(progress, c.cancel ? std::function<void()>([&] { ++cancelled; }) : nullptr,
                                  [&](ProgressViewController& s) {
                                      s.showProgressIndicator = c.bar;
                                      s.message = "Reading layers";
                                  });
        ProgressViewController& s = *shown.screen;
        s.view()->layoutIfNeeded();
        EXPECT_EQ(s.titleLabel()->text(), "Importing");
        // Taking 25 as half the title's height, its top is at 259 with the bar and at 359 without.
        EXPECT_NEAR(s.titleLabel()->frame().origin.y + 25, c.titleCentreY, 1e-9);
        EXPECT_EQ(s.progressIndicator()->isHidden(), !c.bar);
        // Checked for the hidden bar as well, which is still laid out: 60 free on each side leaves
        // 904.
        EXPECT_NEAR(s.progressIndicator()->frame().size.width, 1024 - 120, 1e-9);
        ASSERT_TRUE(s.messageLabel());
        EXPECT_EQ(s.messageLabel()->text(), "Reading layers") << "the caller's message at load";
        EXPECT_EQ(s.messageLabel()->font()->pointSize(), c.messageFontSize);
        EXPECT_NEAR(s.messageLabel()->frame().origin.y - s.titleLabel()->frame().maxY(), c.messageGap, 1e-9);
        EXPECT_EQ(bool(s.cancelButton()), c.cancel);
        if (c.cancel) {
            EXPECT_EQ(s.cancelButton()->frame().size.width, 205);
            // The centre of a button 63 high, 160 below the middle: 544, so its top is at 512.5.
            EXPECT_NEAR(s.cancelButton()->frame().origin.y + 63.0 / 2, 384 + 160, 1e-9);
            s.cancelButton()->onPress();
            EXPECT_EQ(cancelled, 1);
            dispatch::drainMainQueue();
            EXPECT_EQ(shown.root->presentedViewController(), shown.screen) << "cancelling does not close it";
        }
        // The first delivery of the progress's own message, empty, replaces the caller's.
        dispatch::drainMainQueue();
        EXPECT_EQ(s.messageLabel()->text(), "");
        EXPECT_EQ(s.message, "");
    }
}

TEST(ProgressScreenMessages, TheLineIsMadeByTheFirstNonEmptyMessageAndEmptiedByAnEmptyOne) {
    auto progress = std::make_shared<Progress>();
    ShownProgressScreen shown(progress);
    ProgressViewController& s = *shown.screen;
    // Delivers the progress's initial empty message, so that what follows concerns only the
    // worker's changes.
    dispatch::drainMainQueue();
    EXPECT_FALSE(s.messageLabel()) << "a first empty message makes nothing";

    std::thread worker([&] {
        progress->setCurrentRangeTitle("Decoding", std::string("frame 1 of 3"));
        // No title leaves "Decoding" standing, while an empty string is a message and replaces
        // "frame 1 of 3". Both deliveries run in one drain: the first makes the label, the second
        // empties it.
        progress->pushLocalRange(std::nullopt, std::string(""), {0.0f, 1.0f});
    });
    worker.join();
    EXPECT_EQ(s.titleLabel()->text(), "Importing") << "nothing touched off the main queue";
    EXPECT_FALSE(s.messageLabel());
    dispatch::drainMainQueue();
    EXPECT_EQ(s.titleLabel()->text(), "Decoding");
    ASSERT_TRUE(s.messageLabel()) << "made by the first non-empty message";
    EXPECT_EQ(s.messageLabel()->text(), "") << "and emptied by the next";
}

}  // namespace
}  // namespace pemlark
