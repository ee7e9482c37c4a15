// The concurrency playground's job: ten rounds of fair random steps on the main thread, each
// followed by a published progress value and a yield, so the progress screen keeps drawing.
#include "engine/ui/debug/ConcurrencyPlayground.hpp"

#include "engine/foundation/PrintLine.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/ui/debug/PlaygroundCommon.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/random/RandomSource.hpp"

#include <string>

namespace pemlark {

namespace {

dispatch::MainTask concurrencyPlaygroundJob(std::weak_ptr<ConcurrencyPlayground> weakPlayground,
                                            std::weak_ptr<ProgressViewController> weakScreen,
                                            std::shared_ptr<Progress> progress, std::function<void()> completion) {
    printLine("Started async task");
    int64_t sum = 0;
    // The strong reference is held through the ten rounds, so a playground that still exists here
    // stays alive until they end. If it has already gone, no step is taken and the printed sum is
    // 0.
    if (const auto playground = weakPlayground.lock()) {
        // Progress is r / 9, so round 0 reports 0, round 4 about 0.44 and round 9 exactly 1. The
        // 10,000,000 steps of +1 or -1 leave a sum that is even and within ±10,000,000.
        for (int r = 0; r < ConcurrencyPlayground::ROUNDS; ++r) {
            for (int64_t step = 0; step < ConcurrencyPlayground::STEPS_PER_ROUND; ++step)
                sum += (systemRandomBits() & 1) ? 1 : -1;
            // Publishes the overall value too.
            progress->setValue(float(r) / float(ConcurrencyPlayground::ROUNDS - 1));
            co_await dispatch::yield();
        }
    }
    printLine("Async task finished: " + std::to_string(sum));
    // The completion travels with the dismissal, so it is not called if the screen has already
    // gone.
    if (const auto screen = weakScreen.lock()) screen->dismiss(true, std::move(completion));
}

}  // namespace

std::shared_ptr<ui::View> ConcurrencyPlayground::loadView() {
    auto root = makePlaygroundRootView();
    root->setAccessibilityIdentifier("playground.concurrency");
    return root;
}

void ConcurrencyPlayground::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The view can appear again, for instance once a screen presented over it is dismissed, and
    // that must not start a second job.
    if (mInitialized) return;
    mInitialized = true;
    runAsyncTask([] { printLine("Completion handler"); });
}

void ConcurrencyPlayground::runAsyncTask(std::function<void()> completion) {
    auto progress = std::make_shared<Progress>();
    const auto screen = ProgressViewController::create("Async Task", progress, {});
    // The job dismisses the screen itself, because the completion has to be handed to that
    // dismissal.
    screen->autoDismiss = false;
    const std::weak_ptr<ConcurrencyPlayground> weak = std::static_pointer_cast<ConcurrencyPlayground>(shared_from_this());
    const std::weak_ptr<ProgressViewController> weakScreen = screen;
    present(screen, true, [weak, weakScreen, progress, completion = std::move(completion)] {
        (void)concurrencyPlaygroundJob(weak, weakScreen, progress, completion);
    });
}

}  // namespace pemlark
