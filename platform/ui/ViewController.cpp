/*
 * Loads a controller's view on first demand, keeps the links between parent and child and between
 * presenter and presented, and puts a presented view into the presenter's window. Strong
 * references run downward and the way back is weak, so joining or parting two controllers has to
 * change both ends. Size class queries climb the weak links until one controller has an answer.
 * Layout and style changes are handed on to the view.
 */
#include "platform/ui/ViewController.hpp"

#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/LayoutEngine.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>

namespace pemlark::ui {

const std::shared_ptr<View>& ViewController::view() {
    if (!mView) {
        mView = loadView();
        // A loadView override may return null; a plain view then stands in, so view() does not
        // return null.
        if (!mView) mView = std::make_shared<View>();
        // mView is set before the hook runs, so a viewDidLoad that calls view() gets this view
        // instead of loading a second one. weak_from_this is empty until a shared_ptr owns the
        // controller, so the view must not be asked for in a constructor.
        mView->mController = weak_from_this();
        viewDidLoad();
    }
    return mView;
}

void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->parent().get() == this) return;
    // The old parent must drop the child before mParent is overwritten, because removeFromParent
    // finds the old list through mParent.
    if (child->parent()) child->removeFromParent();
    child->willMoveToParent(this);
    child->mParent = weak_from_this();
    mChildren.push_back(child);
}

void ViewController::removeFromParent() {
    const auto p = parent();
    if (!p) return;
    if (mView) mView->removeFromSuperview();
    // The parent's list may hold the last strong reference; this one keeps the controller alive
    // through the erase and the didMoveToParent call.
    const std::shared_ptr<ViewController> keep = shared_from_this();
    std::erase(p->mChildren, keep);
    mParent.reset();
    didMoveToParent(nullptr);
}

void ViewController::present(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion) {
    // Both ends must be free: a controller that another one already presents is refused too, and
    // mLastTransitionAnimated then keeps its value.
    if (!controller || mPresented || controller->presentingViewController()) return;
    mPresented = controller;
    controller->mPresenting = weak_from_this();
    mLastTransitionAnimated = animated;
    // Outside a window the links are still made and the completion still runs, but the presented
    // view is not added anywhere.
    if (const auto window = view()->window()) {
        const std::shared_ptr<View>& shown = controller->view();
        const graphics::Rect bounds = window->bounds();
        switch (controller->modalPresentationStyle) {
            case ModalPresentationStyle::fullScreen:
            case ModalPresentationStyle::overFullScreen:
                shown->setFrame(bounds);
                break;
            default: {
                graphics::Size size = controller->preferredContentSize;
                // A width or height of zero or less means the whole window, and a larger size is
                // cut to it. In a window of 1000 by 800, a preferred 600 by 900 becomes 600 by 800
                // at (200, 0).
                if (size.width <= 0 || size.height <= 0) size = bounds.size;
                size = {std::min(size.width, bounds.size.width), std::min(size.height, bounds.size.height)};
                shown->setFrame({{(bounds.size.width - size.width) / 2, (bounds.size.height - size.height) / 2}, size});
                break;
            }
        }
        window->addSubview(shown);
        controller->layoutIfNeeded();
    }
    if (completion) completion();
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    // With nothing presented here the request goes to the presenter; with no presenter either,
    // nothing happens and the completion does not run.
    if (!mPresented) {
        if (const auto presenter = presentingViewController()) presenter->dismiss(animated, std::move(completion));
        return;
    }
    // Moved out first, so mPresented is empty by the time the completion runs and the completion
    // can present again.
    const std::shared_ptr<ViewController> gone = std::move(mPresented);
    mPresented.reset();
    mLastTransitionAnimated = animated;
    // What the dismissed controller presents goes with it.
    if (gone->mPresented) gone->dismiss(false);
    gone->mPresenting.reset();
    if (gone->mView) gone->mView->removeFromSuperview();
    if (completion) completion();
}

void ViewController::presentAfterDismissingPresented(const std::shared_ptr<ViewController>& controller) {
    if (!mPresented) {
        present(controller, true);
        return;
    }
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // dismiss runs this at once, after mPresented was emptied, so present gets past its check.
    dismiss(false, [weakSelf, controller] {
        if (const auto self = weakSelf.lock()) self->present(controller, true);
    });
}

// An override set high up reaches the controllers below it, and only the top of the chain looks at
// its window. A width of 599 is compact, 600 is regular.
UserInterfaceSizeClass ViewController::horizontalSizeClass() const {
    if (mHorizontalSizeClass) return *mHorizontalSizeClass;
    if (const auto p = parent()) return p->horizontalSizeClass();
    if (const auto p = presentingViewController()) return p->horizontalSizeClass();
    // mView is read directly, as this const query must not load the view.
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
    if (mView) {
        LayoutEngine::invalidate();
        mView->setNeedsLayout();
    }
}

void ViewController::layoutIfNeeded() {
    // This controller's and its children's views are laid out once more; the pass calls each
    // controller around its view's layout.
    std::vector<ViewController*> stack{this};
    // Every view below is marked before the single pass starts; view() loads those not loaded yet.
    // The raw pointers rely on the controller tree staying as it is during the walk.
    while (!stack.empty()) {
        ViewController* c = stack.back();
        stack.pop_back();
        c->view()->mNeedsLayout = true;
        for (const auto& child : c->mChildren) stack.push_back(child.get());
    }
    view()->layoutIfNeeded();
}

}  // namespace pemlark::ui
