#pragma once
// A developer screen that, the first time it is shown, runs a long CPU-bound job on the main
// thread as a task that yields between its ten rounds, behind a progress screen it dismisses at
// the end. It prints "Started async task", the job's sum and "Completion handler". Main thread.
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace pemlark {

class ConcurrencyPlayground final : public ui::ViewController {
public:
    static constexpr int ROUNDS = 10;
    static constexpr int64_t STEPS_PER_ROUND = 1'000'000;

    [[nodiscard]] bool initialized() const { return mInitialized; }
    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

    void viewDidAppear(bool animated) override;
    // Presents the progress screen and returns; the job starts when the presentation has ended,
    // and the completion runs once the job has dismissed the screen.
    void runAsyncTask(std::function<void()> completion);

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    bool mInitialized = false;
};

}  // namespace pemlark
