/*
 * Keeps a stack of child pages in step with the views on screen and animates the change between
 * the top two. Push and pop share one order: the stack changes, the delegate is told, an earlier
 * transition is brought to its end, and then the new one starts in mAnimator or the change stands
 * at once. A pushed page becomes a child immediately; one popped with animation is removed by the
 * animator's completion. Popping to a page and replacing the stack are built on these two.
 */
#include "engine/toolkit/navigation/NavigationController.hpp"

#include "engine/core/Theme+Style.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The back button in the bar's top left corner.
constexpr double NAV_BACK_BUTTON_LEFT = 6;
constexpr double NAV_BACK_BUTTON_TOP = 4;
constexpr double NAV_BACK_BUTTON_HEIGHT = 44;

graphics::AffineTransform movedRight(double x) { return {1, 0, 0, 1, x, 0}; }

}  // namespace

// During destruction weak_from_this no longer locks, so a pop's completion could not remove its
// page from here.
NavigationController::~NavigationController() {
    if (mAnimator) mAnimator->stopAnimation(true);
}

void NavigationController::setBackButtonTintColor(ui::Color color) {
    mBackButtonTintColor = std::move(color);
    if (mBackButton) mBackButton->setTintColor(mBackButtonTintColor);
}

void NavigationController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const auto& root = view();
    root->setClipsToBounds(true);
    auto button = Button::make(ui::ButtonType::system);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setAccessibilityIdentifier("navigation.back");
    root->addSubview(button);
    button->setTintColor(mBackButtonTintColor);
    button->titleLabel()->setTextAlignment(ui::TextAlignment::left);
    button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::left);
    button->titleLabel()->setFont(themeFontPrimary(17));
    button->setImage(Icon::general_back_arrow.image());
    // This controller owns the button, so a strong capture would form a cycle and neither would be
    // freed.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    button->onPress = [weak] {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) self->popViewController(true);
    };
    ui::LayoutConstraint::activate({button->leftAnchor().constraint(root->leftAnchor(), NAV_BACK_BUTTON_LEFT),
                                    button->topAnchor().constraint(root->topAnchor(), NAV_BACK_BUTTON_TOP),
                                    button->heightAnchor().constraintEqualToConstant(NAV_BACK_BUTTON_HEIGHT),
                                    button->rightAnchor().constraint(root->centerXAnchor())});
    mBackButton = std::move(button);
}

void NavigationController::tellDelegate(ui::ViewController& controller, bool animated) {
    if (auto d = delegate.lock()) d->navigationController(*this, controller, animated);
}

// mAnimator is moved out first, so code reached from the completions finds no transition to
// finish. Ending it here settles the pages: a push's completion puts the page below back in place,
// a pop's removes the popped page. mAnimator is not cleared when a transition ends by itself, so
// being set does not mean it is running.
void NavigationController::finishTransition() {
    if (!mAnimator) return;
    const auto running = std::move(mAnimator);
    running->stopAnimation(false);
    running->finishAnimation(ui::AnimatingPosition::end);
}

// With no button yet, the inset counts as shown, 50 points; afterwards it follows the button's
// hidden state, so push and pop call this after changing that state.
void NavigationController::updateSafeAreaInset() {
    const bool shown = !mBackButton || !mBackButton->isHidden();
    setAdditionalSafeAreaInsets({.top = shown ? BACK_BUTTON_INSET : 0});
}

void NavigationController::removeController(ui::ViewController& controller) {
    controller.willMoveToParent(nullptr);
    const auto& v = controller.view();
    ui::LayoutConstraint::deactivate(v->constraints());
    v->removeFromSuperview();
    controller.removeFromParent();
}

void NavigationController::pushViewController(const std::shared_ptr<ui::ViewController>& controller,
                                              bool animated) {
    const auto& root = view();
    mViewControllers.push_back(controller);
    addChild(controller);
    const auto& page = controller->view();
    root->addSubview(page);
    ui::fill(root, page);
    controller->didMoveToParent(this);
    tellDelegate(*controller, animated);

    const std::shared_ptr<ui::ViewController> below =
        mViewControllers.size() > 1 ? mViewControllers[mViewControllers.size() - 2] : nullptr;
    // The new page was added over the button, so the button is brought forward again. The first
    // page hides it whatever showBackButtonOnRootView says, as that flag is read only in a pop.
    if (mBackButton) {
        if (below) {
            mBackButton->setTitle(below->title);
            root->bringSubviewToFront(*mBackButton);
            mBackButton->setHidden(false);
        } else {
            mBackButton->setHidden(true);
        }
    }
    updateSafeAreaInset();
    // Must come before the transforms below: an earlier transition may still be moving a page used
    // here, and its completion resets a page's transform.
    finishTransition();
    if (!animated) return;

    const double width = root->bounds().width();
    // On a view 400 wide the new page starts at 400 and ends at 0, while the page below goes from
    // 0 to -200.
    page->setTransform(movedRight(width));
    if (below) below->view()->setTransform(graphics::AffineTransform::identity);
    std::shared_ptr<ui::Label> title = mBackButton ? mBackButton->titleLabel() : nullptr;
    if (title) title->setTransform(movedRight(TITLE_SLIDE));
    if (mBackButton) mBackButton->setAlpha(0);
    std::weak_ptr<ui::View> weakPage = page;
    std::weak_ptr<ui::View> weakBelow = below ? below->view() : nullptr;
    std::weak_ptr<ui::View> weakTitle = title;
    std::weak_ptr<ui::View> weakButton = mBackButton;
    mAnimator = ui::Animator::make(TRANSITION_DURATION, ui::AnimationCurve::easeOut, [=] {
        if (auto p = weakPage.lock()) p->setTransform(graphics::AffineTransform::identity);
        if (auto t = weakTitle.lock()) t->setTransform(graphics::AffineTransform::identity);
        if (auto b = weakButton.lock()) b->setAlpha(1);
        if (auto l = weakBelow.lock()) l->setTransform(movedRight(-width / 2));
    });
    // The covered page is put back at 0 once hidden, so a later pop without animation shows it in
    // place rather than half a width off.
    mAnimator->addCompletion([weakBelow](ui::AnimatingPosition) {
        if (auto l = weakBelow.lock()) l->setTransform(graphics::AffineTransform::identity);
    });
    mAnimator->startAnimation();
}

void NavigationController::popViewController(bool animated) {
    if (mViewControllers.size() <= 1) return;
    const auto previous = mViewControllers[mViewControllers.size() - 2];
    const auto top = mViewControllers.back();
    mViewControllers.pop_back();
    tellDelegate(*previous, animated);
    finishTransition();
    if (mBackButton && mViewControllers.size() == 1 && !showBackButtonOnRootView) mBackButton->setHidden(true);
    updateSafeAreaInset();
    if (!animated) {
        removeController(*top);
        return;
    }
    const double width = view()->bounds().width();
    previous->view()->setTransform(movedRight(-width / 2));
    std::weak_ptr<ui::ViewController> weakTop = top;
    std::weak_ptr<ui::View> weakPrevious = previous->view();
    mAnimator = ui::Animator::make(TRANSITION_DURATION, ui::AnimationCurve::easeOut, [=] {
        if (auto t = weakTop.lock()) t->view()->setTransform(movedRight(width));
        if (auto p = weakPrevious.lock()) p->setTransform(graphics::AffineTransform::identity);
    });
    // The completion holds the popped page strongly, as it has left the stack, but the controller
    // weakly, since the controller owns the animator.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // The popped page stays a child until it has slid out.
    mAnimator->addCompletion([weakSelf, top](ui::AnimatingPosition) {
        if (auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock())) self->removeController(*top);
    });
    mAnimator->startAnimation();
}

void NavigationController::popToViewController(const ui::ViewController& controller, bool animated) {
    const auto at = std::find_if(mViewControllers.begin(), mViewControllers.end(),
                                 [&](const std::shared_ptr<ui::ViewController>& c) { return c.get() == &controller; });
    if (at == mViewControllers.end() || at + 1 == mViewControllers.end()) return;
    const size_t shown = size_t(at - mViewControllers.begin());
    finishTransition();
    // The pages between leave unseen; the top one slides out over the page shown again.
    while (mViewControllers.size() > shown + 2) {
        // With five pages and index 1 wanted, those at 3 and 2 go, leaving 0, 1 and the old top;
        // the final pop then finds the wanted page directly below it.
        const auto between = mViewControllers[mViewControllers.size() - 2];
        mViewControllers.erase(mViewControllers.end() - 2);
        removeController(*between);
    }
    popViewController(animated);
}

void NavigationController::setViewControllers(const std::vector<std::shared_ptr<ui::ViewController>>& controllers,
                                              bool animated) {
    (void)animated;  // the new stack shows at once
    // Pages leave top first. controllers must not be the vector viewControllers() returns, since
    // clear would empty it before the pushes, each of which also tells the delegate.
    for (auto it = mViewControllers.rbegin(); it != mViewControllers.rend(); ++it) removeController(**it);
    mViewControllers.clear();
    for (const auto& c : controllers) pushViewController(c, false);
}

}  // namespace pemlark
