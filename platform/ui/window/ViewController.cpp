/*
 * Keeps a view controller's loading, children, appearance callbacks and presentations in step.
 * present() looks for the controller that can really present, links the two and hands over to
 * show(), which puts a container in the window; dismiss() and withdraw() undo the links and finish
 * in endDismissal(), which runs what waited. A parent owns its children and a presenter what it
 * presents, so code that cuts such a link holds a strong reference first. Appearance goes in
 * pairs, appearanceWill() then appearanceDid(), and the flags for a transition under way keep
 * viewMovedToWindow() from sending a second pair.
 */
#include "platform/ui/window/ViewController.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/LayoutEngine.hpp"
#include "platform/ui/window/ViewController+Private.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <utility>

namespace pemlark::ui {

namespace {

// The controller at the top of the parent chain: the one whose view fills the screen.
ViewController* contextOf(ViewController* c) {
    while (const auto p = c->parent()) c = p.get();
    return c;
}

}  // namespace

ViewController::~ViewController() {
    if (mContainer) mContainer->removeFromSuperview();
    // A dismissal that never ended (its window went first): what waited on it is refused, and
    // its completions run on the next turn.
    for (Waiting::Presentation& p : mWaiting.presentations)
        if (p.completion) mWaiting.dismissals.push_back(std::move(p.completion));
    // Queued, not called: a completion run here could reach a controller whose destruction is
    // under way.
    for (std::function<void()>& completion : mWaiting.dismissals)
        if (completion) dispatch::Queue::main().async(std::move(completion));
}

// Loads on first use. mView is set before viewDidLoad(), so calling view() from there returns the
// same view; loadView() runs before that and must not call view(), or loading would start again.
const std::shared_ptr<View>& ViewController::view() {
    if (!mView) {
        mView = loadView();
        if (!mView) mView = std::make_shared<View>();
        mView->mController = weak_from_this();
        viewDidLoad();
    }
    return mView;
}

Responder* ViewController::nextResponder() const {
    if (const auto presenter = mPresenting.lock()) return presenter.get();
    if (mView) return mView->superview().get();
    return mParent.lock().get();
}

std::shared_ptr<Window> ViewController::responderWindow() const { return mView ? mView->window() : nullptr; }

// A child of another parent leaves it first, so it does not stand in two lists of children. The
// child's view is not added here and didMoveToParent() is not called; both are left to the caller.
void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->parent().get() == this) return;
    if (child->parent()) child->removeFromParent();
    child->willMoveToParent(this);
    child->mParent = weak_from_this();
    mChildren.push_back(child);
}

void ViewController::removeFromParent() {
    const auto p = parent();
    if (!p) return;
    if (mView) mView->removeFromSuperview();
    // The parent's list may hold the last reference, and didMoveToParent() still has to run after
    // the erase.
    const std::shared_ptr<ViewController> keep = shared_from_this();
    std::erase(p->mChildren, keep);
    mParent.reset();
    didMoveToParent(nullptr);
}

// Appearance.

void ViewController::appearanceWill(bool appearing, bool animated) {
    // A repeat in the same direction ends here, so overlapping requests give one callback. A turn
    // midway passes: appearing may become disappearing, and the next appearanceDid() then ends in
    // disappeared.
    if (appearing ? (mAppearance == Appearance::appeared || mAppearance == Appearance::appearing)
                  : (mAppearance == Appearance::disappeared || mAppearance == Appearance::disappearing))
        return;
    const std::shared_ptr<ViewController> keep = shared_from_this();
    mAppearance = appearing ? Appearance::appearing : Appearance::disappearing;
    mAppearanceAnimated = animated;
    if (appearing) viewWillAppear(animated);
    else viewWillDisappear(animated);
    const std::vector<std::shared_ptr<ViewController>> children = mChildren;
    for (const auto& child : children)
        if (child->mView && mView && child->mView->isDescendant(*mView)) child->appearanceWill(appearing, animated);
}

void ViewController::appearanceDid(bool animated) {
    // Without an appearanceWill() before it nothing happens, so the walk below can call every
    // child: those with no part in the transition return here.
    if (mAppearance != Appearance::appearing && mAppearance != Appearance::disappearing) return;
    const std::shared_ptr<ViewController> keep = shared_from_this();
    const bool appearing = mAppearance == Appearance::appearing;
    mAppearance = appearing ? Appearance::appeared : Appearance::disappeared;
    if (appearing) viewDidAppear(animated);
    else viewDidDisappear(animated);
    const std::vector<std::shared_ptr<ViewController>> children = mChildren;
    for (const auto& child : children) child->appearanceDid(animated);
    if (appearing) showRecorded();
}

void ViewController::showRecorded() {
    const std::shared_ptr<ViewController> recorded = mPresented;
    // A container exists once a presentation has been shown, so a missing one marks a presentation
    // that present() recorded without a window. The completion passed on is empty because
    // present() has already called it.
    if (!recorded || recorded->mContainer || recorded->mBeingPresented || recorded->mBeingDismissed) return;
    if (const auto window = mView ? mView->window() : nullptr)
        show(recorded, recorded->mWaiting.recordedAnimated, {}, *window);
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) { appearanceWill(isAppearing, animated); }

void ViewController::endAppearanceTransition() { appearanceDid(mAppearanceAnimated); }

void ViewController::viewMovedToWindow(bool inWindow) {
    // A transition under way calls its own.
    if (mBeingPresented || mBeingDismissed) return;
    // A view that enters or leaves a window outside a transition gets both calls in a row. From a
    // state in between nothing is sent, as whoever began that change ends it.
    if (inWindow && mAppearance == Appearance::disappeared) {
        appearanceWill(true, false);
        appearanceDid(false);
    } else if (!inWindow && mAppearance == Appearance::appeared) {
        appearanceWill(false, false);
        appearanceDid(false);
    }
}

// Presentation.

ModalPresentationStyle ViewController::effectivePresentationStyle() const {
    return modalPresentationStyle == ModalPresentationStyle::automatic ? ModalPresentationStyle::pageSheet
                                                                       : modalPresentationStyle;
}

PopoverPresentationController* ViewController::popoverPresentationController() {
    if (effectivePresentationStyle() != ModalPresentationStyle::popover) return nullptr;
    if (!mPopover) mPopover = std::make_unique<PopoverPresentationController>();
    return mPopover.get();
}

SheetPresentationController* ViewController::sheetPresentationController() {
    const ModalPresentationStyle s = effectivePresentationStyle();
    if (s != ModalPresentationStyle::formSheet && s != ModalPresentationStyle::pageSheet) return nullptr;
    if (!mSheet) mSheet = std::make_unique<SheetPresentationController>();
    return mSheet.get();
}

void ViewController::setPreferredContentSize(graphics::Size size) {
    if (size == mPreferredContentSize) return;
    mPreferredContentSize = size;
    mPreferredSizeObservers.notify(size);
}

Observation ViewController::observePreferredContentSize(std::function<void(const graphics::Size&)> callback) {
    return mPreferredSizeObservers.add(std::move(callback));
}

Observation ViewController::observeIsBeingDismissed(std::function<void(const bool&)> callback) {
    return mDismissingObservers.add(std::move(callback));
}

void ViewController::setBeingDismissed(bool dismissing) {
    if (dismissing == mBeingDismissed) return;
    mBeingDismissed = dismissing;
    mDismissingObservers.notify(dismissing);
}

// Walks the chain from this controller to the one that can present. With A presenting B,
// A.present(C) finds B shown and moves on to it, so C comes over B. If B is leaving, C waits in
// B's mWaiting and endDismissal() presents it from A; B.present(C) in that state goes up to A and
// ends the same way. The completion also runs when the request is refused or only recorded.
void ViewController::present(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion) {
    std::shared_ptr<ViewController> presenter = shared_from_this();
    while (controller) {
        // One leaving, or one that makes room, hands the presentation to its own presenter.
        if (auto up = presenter->presentingViewController();
            up && (presenter->mBeingDismissed || (presenter->givesWayToPresentations() && !presenter->mPresented))) {
            if (!presenter->mBeingDismissed) up->dismiss(false);
            presenter = std::move(up);
            continue;
        }
        const std::shared_ptr<ViewController> shown = presenter->mPresented;
        if (!shown || shown == controller) break;
        if (shown->mBeingDismissed) {
            controller->mWaiting.toShow = true;
            shown->mWaiting.presentations.push_back({controller, animated, std::move(completion)});
            return;
        }
        presenter = shown;
    }
    bool refused = !controller || controller->presentingViewController() || controller->mContainer;
    // A controller already in the chain under the presenter cannot come over it, as the links
    // would form a ring: with A presenting B, B.present(A) is refused.
    for (auto c = presenter; c && !refused; c = c->presentingViewController()) refused = c == controller;
    if (refused) {
        if (completion) completion();
        return;
    }
    presenter->mPresented = controller;
    controller->mPresenting = presenter;
    presenter->mLastTransitionAnimated = animated;
    const auto window = presenter->view()->window();
    // The link stays and the showing is put off: appearanceDid() calls showRecorded() once the
    // presenter has appeared.
    if (!window) {
        controller->mWaiting.recordedAnimated = animated;
        if (completion) completion();
        return;
    }
    presenter->show(controller, animated, std::move(completion), *window);
}

void ViewController::show(const std::shared_ptr<ViewController>& controller, bool animated,
                          std::function<void()> completion, Window& window) {
    const std::shared_ptr<ViewController> keep = shared_from_this();
    const bool presenterDisappears = controller->effectivePresentationStyle() == ModalPresentationStyle::fullScreen;
    // Set before the container joins the window, so that viewMovedToWindow() stays quiet and the
    // appearance calls come from here and finishPresentation() alone.
    controller->mBeingPresented = true;
    if (presenterDisappears) contextOf(this)->appearanceWill(false, animated);
    controller->appearanceWill(true, animated);
    controller->mContainer = PresentationContainer::make(controller, window);
    if (!animated) {
        controller->finishPresentation(false, presenterDisappears, completion);
        return;
    }
    std::weak_ptr<ViewController> weak = controller;
    controller->mContainer->animateIn([weak, presenterDisappears, completion = std::move(completion)] {
        if (const auto c = weak.lock()) c->finishPresentation(true, presenterDisappears, completion);
        else if (completion) completion();
    });
}

void ViewController::finishPresentation(bool animated, bool presenterDisappears, const std::function<void()>& completion) {
    const std::shared_ptr<ViewController> keep = shared_from_this();
    mBeingPresented = false;
    // The controller leaving the screen ends first.
    if (presenterDisappears)
        if (const auto presenter = presentingViewController()) contextOf(presenter.get())->appearanceDid(animated);
    appearanceDid(animated);
    if (completion) completion();
}

// Removes what this controller presents, or the controller itself when it presents nothing. With A
// presenting B and B presenting C, both B.dismiss() and C.dismiss() remove C, while A.dismiss()
// removes C at once and then B with the animation asked for.
void ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (!mPresented) {
        if (const auto presenter = presentingViewController()) presenter->dismiss(animated, std::move(completion));
        else if (completion) completion();
        return;
    }
    const std::shared_ptr<ViewController> gone = mPresented;
    if (gone->mBeingDismissed) {
        if (completion) gone->mWaiting.dismissals.push_back(std::move(completion));
        return;
    }
    const std::shared_ptr<ViewController> keep = shared_from_this();
    mLastTransitionAnimated = animated;
    // What the dismissed controller presents goes with it, at once.
    if (gone->mPresented) gone->dismiss(false);
    const std::shared_ptr<PresentationContainer> container = gone->mContainer;
    gone->setBeingDismissed(true);
    const bool presenterAppears = container && gone->effectivePresentationStyle() == ModalPresentationStyle::fullScreen;
    if (container) {
        gone->appearanceWill(false, animated);
        if (presenterAppears) contextOf(this)->appearanceWill(true, animated);
    }
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Holds the dismissed controller and its container until the transition is over, since the
    // presenter lets go of them here. The links are cut before appearanceDid(), so its callbacks
    // find the presenter free; the flag falls after it, which keeps viewMovedToWindow() quiet
    // while the view leaves the window.
    auto end = [weakSelf, gone, container, animated, presenterAppears, completion = std::move(completion)] {
        const auto self = weakSelf.lock();
        if (container) container->removeFromSuperview();
        else if (gone->mView) gone->mView->removeFromSuperview();
        gone->mContainer.reset();
        if (self && self->mPresented == gone) self->mPresented.reset();
        gone->mPresenting.reset();
        if (container) {
            gone->appearanceDid(animated);
            if (presenterAppears && self) contextOf(self.get())->appearanceDid(animated);
        }
        gone->setBeingDismissed(false);
        gone->endDismissal(self, completion);
    };
    if (container && animated) container->animateOut(std::move(end));
    else end();
}

void ViewController::endDismissal(const std::shared_ptr<ViewController>& presenter,
                                  const std::function<void()>& completion) {
    // Both lists are taken out first, as the functions called below may add to them again. The
    // order is the dismissal's own completion, the repeated ones, then the waiting presentations.
    // Of two that wait, the first is presented by the presenter and present() puts the second over
    // it.
    std::vector<std::function<void()>> repeated = std::exchange(mWaiting.dismissals, {});
    std::vector<Waiting::Presentation> waiting = std::exchange(mWaiting.presentations, {});
    if (completion) completion();
    for (std::function<void()>& c : repeated) c();
    // What waited for this dismissal is presented now; with the presenter gone, or withdrawn
    // meanwhile, it is refused.
    for (Waiting::Presentation& p : waiting) {
        // Reading the flag also clears it, so a controller that waits twice is presented once and
        // its second entry only gets its completion called. withdraw() clears it too, to call off
        // a waiting presentation.
        const bool stillAsked = p.controller && std::exchange(p.controller->mWaiting.toShow, false);
        if (presenter && stillAsked) presenter->present(p.controller, p.animated, std::move(p.completion));
        else if (p.completion) p.completion();
    }
}

// Takes out this controller alone and leaves what it presents: with A presenting B and B
// presenting C, B.withdraw() leaves A presenting C. With nothing above it this is a plain
// dismissal by the presenter; from the middle it happens without animation, whatever was asked.
void ViewController::withdraw(bool animated, std::function<void()> completion) {
    const std::shared_ptr<ViewController> presenter = presentingViewController();
    if (!presenter) {
        // A presentation of it that waits for a dismissal is not made.
        mWaiting.toShow = false;
        if (completion) completion();
        return;
    }
    if (mBeingDismissed) {
        if (completion) mWaiting.dismissals.push_back(std::move(completion));
        return;
    }
    const std::shared_ptr<ViewController> above = mPresented;
    if (!above) {
        presenter->dismiss(animated, std::move(completion));
        return;
    }
    if (above->mBeingDismissed) {
        // What leaves from over it goes first; then this one is alone or under what stays.
        above->mWaiting.dismissals.push_back(
            [weak = weak_from_this(), animated, completion = std::move(completion)]() mutable {
                if (const auto self = weak.lock()) self->withdraw(animated, std::move(completion));
                else if (completion) completion();
            });
        return;
    }
    // Out of the middle of the chain, at once. The screen under it shows again when this one
    // covered it and what comes down onto it does not, and goes when the reverse is so.
    const std::shared_ptr<ViewController> keep = shared_from_this();
    const std::shared_ptr<PresentationContainer> container = std::move(mContainer);
    const bool covered = effectivePresentationStyle() == ModalPresentationStyle::fullScreen;
    const bool covers = above->effectivePresentationStyle() == ModalPresentationStyle::fullScreen;
    ViewController* under = contextOf(presenter.get());
    // With a full-screen controller leaving and a sheet above it, covered is true and covers
    // false, so the screen under them appears. A sheet leaving from under a full-screen one makes
    // it disappear. When both or neither cover, nothing changes for it.
    const bool underChanges = container && covered != covers;
    setBeingDismissed(true);
    if (container) appearanceWill(false, false);
    if (underChanges) under->appearanceWill(covered, false);
    if (container) container->removeFromSuperview();
    // Only the links move: the container of the one above was added to the window itself, so it
    // stays where it is.
    presenter->mPresented = above;
    above->mPresenting = presenter;
    mPresented.reset();
    mPresenting.reset();
    if (container) appearanceDid(false);
    if (underChanges) under->appearanceDid(false);
    // What was recorded over a controller outside a window shows over the one in a window.
    presenter->showRecorded();
    setBeingDismissed(false);
    endDismissal(presenter, completion);
}

void ViewController::presentAfterDismissingPresented(const std::shared_ptr<ViewController>& controller) {
    if (!mPresented) {
        present(controller, true);
        return;
    }
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Without animation the dismissal ends before dismiss() returns, and the new controller is
    // presented in the same call. If the presented one is already leaving, this function waits
    // until that has ended.
    dismiss(false, [weakSelf, controller] {
        if (const auto self = weakSelf.lock()) self->present(controller, true);
    });
}

// The first answer wins: the controller's own value, its parent's, its presenter's, then the
// window's width. Asking the presenter before the window lets a controller not yet in a window
// find its class. A width equal to the limit is regular.
UserInterfaceSizeClass ViewController::horizontalSizeClass() const {
    if (mHorizontalSizeClass) return *mHorizontalSizeClass;
    if (const auto p = parent()) return p->horizontalSizeClass();
    if (const auto p = presentingViewController()) return p->horizontalSizeClass();
    const auto window = mView ? mView->window() : nullptr;
    if (!window) return UserInterfaceSizeClass::unspecified;
    return window->bounds().size.width < COMPACT_WIDTH_LIMIT ? UserInterfaceSizeClass::compact
                                                               : UserInterfaceSizeClass::regular;
}

void ViewController::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
    if (style == mOverrideStyle) return;
    mOverrideStyle = style;
    if (mView) mView->updateTraits(false);
}

TraitCollection ViewController::traitCollection() { return view()->traitCollection(); }

void ViewController::setAdditionalSafeAreaInsets(EdgeInsets insets) {
    if (insets == mAdditionalSafeAreaInsets) return;
    mAdditionalSafeAreaInsets = insets;
    if (!mView) return;
    LayoutEngine::invalidate(*mView);
    mView->setNeedsLayout();
    const std::shared_ptr<ViewController> keep = shared_from_this();
    std::vector<std::shared_ptr<ViewController>> stack{keep};
    while (!stack.empty()) {
        const auto c = std::move(stack.back());
        stack.pop_back();
        if (c->mView && (c.get() == this || c->mView->isDescendant(*mView))) c->viewSafeAreaInsetsDidChange();
        // Pushed in reverse so that the first child is taken next: with children X and Y, and X1
        // under X, the order is this one, X, X1, Y. The stack holds strong references because a
        // callback may drop a controller.
        for (auto it = c->mChildren.rbegin(); it != c->mChildren.rend(); ++it) stack.push_back(*it);
    }
}

void ViewController::layoutIfNeeded() {
    // This controller's and its children's views are laid out once more; the pass calls each
    // controller around its view's layout.
    std::vector<ViewController*> stack{this};
    while (!stack.empty()) {
        ViewController* c = stack.back();
        stack.pop_back();
        // view() also loads the views of children that have none yet, so the single pass below
        // finds them all marked.
        c->view()->mNeedsLayout = true;
        for (const auto& child : c->mChildren) stack.push_back(child.get());
    }
    view()->layoutIfNeeded();
}

std::shared_ptr<ViewController> presentedWithin(const ViewController& controller) {
    for (auto it = controller.children().rbegin(); it != controller.children().rend(); ++it) {
        if (std::shared_ptr<ViewController> presented = (*it)->presentedViewController()) return presented;
        if (std::shared_ptr<ViewController> deeper = presentedWithin(**it)) return deeper;
    }
    return nullptr;
}

// Goes from each controller to what it presents, else to what its descendants present. When a
// child of the root presents P and P presents Q, the steps are root, P, Q. A window without a root
// controller gives null.
std::shared_ptr<ViewController> topViewController(const Window& window) {
    auto c = window.rootViewController();
    while (c) {
        std::shared_ptr<ViewController> next = c->presentedViewController();
        if (!next) next = presentedWithin(*c);
        if (!next) break;
        c = std::move(next);
    }
    return c;
}

}  // namespace pemlark::ui
