#include "engine/toolkit/alerts/ProgressViewController.hpp"

#include "engine/foundation/Progress.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace pemlark {
namespace {

class ProgressScreenTest : public ::testing::Test {
protected:
    void SetUp() override { dispatch::drainMainQueue(); }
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
    EXPECT_EQ(titled->localRangeStack().size(), 1u);
}

TEST_F(ProgressScreenTest, ADismissalCompletesOnceTheScreenIsGoneAndAlsoWhenItNeverShowed) {
    const auto screen = ProgressViewController::create("Exporting", progress, {});
    host->present(screen, false);
    ProgressScreen& asScreen = *screen;
    int completed = 0;
    asScreen.dismiss(true, [&] { ++completed; });
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(completed, 1);

    // Gone already: the completion still runs, on the main queue.
    asScreen.dismiss(false, [&] { ++completed; });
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
        EXPECT_FLOAT_EQ(screen->shownValue(), 1);
        EXPECT_EQ(host->presentedViewController(), screen);  // not from the worker
        dispatch::drainMainQueue();
        EXPECT_EQ(host->presentedViewController() == nullptr, autoDismiss);
        if (!autoDismiss) host->dismiss(false);
    }
}

}  // namespace
}  // namespace pemlark
