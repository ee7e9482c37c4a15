/*
 * Runs a presenter against real view controllers and checks which controller ends up showing what,
 * and when the callbacks run. Progress screens are followed from presentation over the topmost
 * controller, through cancelling, to dismissal and release. Two further cases take away the normal
 * conditions: a dismissal still under way on the host, and no host at all. Presentation callbacks
 * may arrive through the main queue, so the tests drain it before counting them. The last test
 * covers the information alert and the delete warning, with their texts and actions.
 */
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace pemlark {
namespace {

class PresenterTest : public ::testing::Test {
protected:
    // The main queue is shared by the whole process, so it is emptied on both sides of a test to
    // keep one test's blocks out of the next.
    void SetUp() override { dispatch::drainMainQueue(); }
    void TearDown() override { dispatch::drainMainQueue(); }

    // The fixture holds the host strongly for the whole test and declares it first, because the
    // presenter below is built from it.
    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    ViewControllerPresenter presenter{host};
};

TEST_F(PresenterTest, AProgressScreenShowsOverWhatTheHostPresentsWithItsOptions) {
    // An alert that stays (a passing notice would make room instead).
    const auto alert = ui::AlertController::make("Up already", std::nullopt, ui::AlertControllerStyle::alert);
    alert->addAction({"OK", ui::AlertActionStyle::cancel, {}});
    // With the host already presenting, the progress screen has to go over the alert, which is why
    // the alert is asked for it below.
    host->present(alert, false);
    const auto progress = std::make_shared<Progress>();
    int cancelled = 0;
    int presented = 0;
    // The fields are filled by position; the expectations below tie each to its effect, the two
    // false values to autoDismiss and showProgressIndicator.
    ProgressScreenOptions options{"Importing", false, false, "Two files", [&] { ++cancelled; }};
    std::shared_ptr<ProgressScreen> screen =
        presenter.presentProgress(progress, std::move(options), true, [&] { ++presented; });
    auto shown = std::dynamic_pointer_cast<ProgressViewController>(screen);
    ASSERT_TRUE(shown);
    EXPECT_EQ(alert->presentedViewController(), shown);
    EXPECT_EQ(progress->title(), "Importing");
    EXPECT_FALSE(shown->autoDismiss);
    EXPECT_FALSE(shown->showProgressIndicator);
    EXPECT_EQ(shown->message, "Two files");
    // Cancelling runs the callback at once, with no drain, while the presented callback is still
    // waiting in the queue.
    shown->cancel();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(presented, 0);  // on the main queue
    dispatch::drainMainQueue();
    EXPECT_EQ(presented, 1);

    // What presents it owns it while it is up; the operation holds it weakly.
    const std::weak_ptr<ProgressScreen> weak = screen;
    // Both names point at the same screen, so both must be reset before the weak pointer says
    // anything about who owns it.
    screen.reset();
    shown.reset();
    ASSERT_FALSE(weak.expired());
    weak.lock()->dismiss(false, {});
    EXPECT_EQ(alert->presentedViewController(), nullptr);
    EXPECT_TRUE(weak.expired());
}

// An operation whose work ends before its screen came up (the presentation waited for a
// dismissal under way over the host) leaves no screen behind it.
TEST_F(PresenterTest, AScreenWhoseWorkEndedBeforeItCameUpNeverShows) {
    dispatch::ManualClock clock;
    const auto window = std::make_shared<ui::Window>(graphics::Size{800, 600}, 1);
    window->setRootViewController(host);
    const auto sheet = std::make_shared<ui::ViewController>();
    host->present(sheet, false);
    // The sheet went up without animation and leaves with one, so its dismissal is still running
    // when the progress screen is requested.
    sheet->dismiss(true);
    int presented = 0, ended = 0;
    const std::shared_ptr<ProgressScreen> screen =
        presenter.presentProgress(std::make_shared<Progress>(), {"Duplicating"}, true, [&] { ++presented; });
    // The work ends here, before the clock has moved, so the screen is dismissed while its
    // presentation is still waiting.
    screen->dismiss(true, [&] { ++ended; });
    // Sixty steps of 16 milliseconds give 960 in all, and each is followed by a drain so that what
    // it queued runs before the next.
    for (int i = 0; i < 60; ++i) {
        clock.advance(std::chrono::milliseconds(16));
        dispatch::drainMainQueue();
    }
    // Both callbacks still run exactly once, so a caller that starts or ends its work in them is
    // not left waiting.
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(host->presentedViewController()) << "nothing stays over the host";
    window->setRootViewController(nullptr);
}

TEST_F(PresenterTest, WithTheHostGoneTheOperationStillGoesOn) {
    // An empty weak pointer locks to null, just as one does whose controller has been destroyed.
    ViewControllerPresenter orphan{std::weak_ptr<ui::ViewController>()};
    int presented = 0;
    int dismissed = 0;
    const auto screen = orphan.presentProgress(std::make_shared<Progress>(), {"Importing"}, true, [&] { ++presented; });
    screen->dismiss(true, [&] { ++dismissed; });
    dispatch::drainMainQueue();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(dismissed, 1);
    // No expectation follows: these calls only have to return without a controller to present on.
    orphan.showInfoAlert({"Done", "", std::nullopt});
    orphan.presentDeleteWarning("the brush", "Pencil", [] {});
}

TEST_F(PresenterTest, InformationAlertsAndDeleteWarningsShowOnTheHost) {
    presenter.showInfoAlert({"Backup saved", "In Files", 1.0});
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(host->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Backup saved");
    EXPECT_EQ(alert->message(), "In Files");
    EXPECT_TRUE(alert->actions().empty());  // it closes itself
    // Clears the host, so that the controller found next can only be the delete warning.
    host->dismiss(false);

    int deleted = 0;
    // The first text goes into the message and the second into the title; they differ here so that
    // a swap would fail.
    presenter.presentDeleteWarning("the brush “Pencil”", "Pencil", [&] { ++deleted; });
    alert = std::dynamic_pointer_cast<ui::AlertController>(host->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), formatted(localized("alert.delete_warning.title"), "Pencil"));
    EXPECT_EQ(alert->message(), formatted(localized("alert.delete_warning.message"), "the brush “Pencil”"));
    // The first action is the one that deletes, and performing it stands in for the tap.
    alert->performAction(0);
    EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace pemlark
