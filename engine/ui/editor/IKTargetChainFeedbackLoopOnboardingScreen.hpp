#pragma once
// The quick-guide page on inverse-kinematics feedback loops: why a chain whose target hangs below
// its own root jitters, and how to fix it. A plain page of a title, the explanation and a button
// that closes it; the editor screen presents it as a modal sheet. Main thread only.
#include "platform/ui/window/ViewController.hpp"

#include <memory>

namespace pemlark {

class Button;

class IKTargetChainFeedbackLoopOnboardingScreen final : public ui::ViewController {
public:
    void viewDidLoad() override;
    [[nodiscard]] std::shared_ptr<Button> doneButton() const { return mDone.lock(); }

private:
    std::weak_ptr<Button> mDone;
};

}  // namespace pemlark
