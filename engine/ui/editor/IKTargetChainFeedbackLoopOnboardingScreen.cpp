/*
 * Builds a static page when its view loads: a title, a message and a button stacked vertically
 * with 16 points between them, filling the view with insets of 32. The view hierarchy keeps the
 * button alive while the controller holds it weakly, so doneButton() gives null before loading.
 */
#include "engine/ui/editor/IKTargetChainFeedbackLoopOnboardingScreen.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {

void IKTargetChainFeedbackLoopOnboardingScreen::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(theme::colors().background_1);
    view()->setAccessibilityIdentifier("onboarding.ik_feedback_loop");

    auto title = std::make_shared<ui::Label>();
    title->setText(localized("onboarding.ik_feedback_loop.title"));
    title->setFont(theme::sized(theme::fontPrimaryBold(), 22));
    title->setTextColor(theme::colors().foreground);
    title->setNumberOfLines(0);
    auto message = std::make_shared<ui::Label>();
    message->setText(localized("onboarding.ik_feedback_loop.message"));
    message->setFont(theme::fontPrimary());
    message->setTextColor(theme::colors().foreground_70);
    message->setNumberOfLines(0);
    auto done = Button::make();
    done->setTitleText(localized("general.done"));
    done->setAccessibilityIdentifier("onboarding.ik_feedback_loop.done");
    // The controller's view holds the button and the button holds this closure, so a strong
    // capture would form a cycle that keeps the page alive after it is dismissed. A press after
    // the controller is gone does nothing.
    done->setOnPress([weak = std::weak_ptr<ui::ViewController>(shared_from_this())] {
        if (const auto self = weak.lock()) self->dismiss(true);
    });
    mDone = done;

    auto stack = std::make_shared<ui::StackView>(std::vector<std::shared_ptr<ui::View>>{title, message, done});
    stack->setAxis(ui::LayoutAxis::vertical);
    stack->setSpacing(16);
    view()->addSubview(stack);
    ui::fill(view(), stack, ui::EdgeInsets{32, 32, 32, 32});
}

}  // namespace pemlark
