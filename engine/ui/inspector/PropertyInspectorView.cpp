/*
 * Builds the inspector's view tree and keeps the title toolbar and the navigation bar from showing
 * together. The stack's isNavigationBarHidden doubles as the state: true while the root shows,
 * false while a page lies above it. push and the stack's will-show callback both lead to
 * didPushSubInspector, and the flag lets only the first of them act. When the root returns, the
 * callback swaps the bars back and refreshes the root's controls.
 */
#include "engine/ui/inspector/PropertyInspectorView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/inspector/Refreshable.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {

PropertyInspectorView::Options::Options() : sectionTitleFont(theme::sized(theme::fontPrimarySemibold(), 16)) {}

// Public so that make_shared in create can call it; the private Passkey marks it as the class's
// own. The view is unusable until create has filled in the stack and root, which the other methods
// dereference unchecked.
PropertyInspectorView::PropertyInspectorView(Passkey) {}

PropertyInspectorView::~PropertyInspectorView() = default;

std::shared_ptr<PropertyInspectorView> PropertyInspectorView::create(Options options,
                                                                     const std::shared_ptr<ui::ViewController>& parent) {
    // The view must belong to a shared_ptr before the steps below, since shared_from_this supplies
    // the stack's delegate and the root's inspectorView. A constructor could not do this.
    auto view = std::make_shared<PropertyInspectorView>(Passkey{});
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setAccessibilityIdentifier("propertyInspector");

    if (options.showToolbar) {
        auto toolbar = Toolbar::make(Toolbar::Direction::horizontal);
        toolbar->layoutMargins = {};
        toolbar->setGroups({ToolbarItemGroup::make({}, {})});
        const auto& bar = toolbar->view();
        bar->setFrame({{0, 0}, {300, TOOLBAR_HEIGHT}});
        bar->setBackgroundColor(std::nullopt);
        bar->setTranslatesAutoresizingMaskIntoConstraints(false);
        view->addSubview(bar);
        ui::LayoutConstraint::activate({
            bar->topAnchor().constraint(view->topAnchor()),
            bar->leftAnchor().constraint(view->leftAnchor()),
            bar->rightAnchor().constraint(view->rightAnchor()),
            bar->heightAnchor().constraintEqualToConstant(TOOLBAR_HEIGHT),
        });
        toolbar->setTitle(localized("properties"));
        toolbar->setTitleFont(theme::sized(theme::fontPrimarySemibold(), 20));
        toolbar->setTitleColor(theme::colors().foreground_90);
        view->mToolbar = toolbar;
    }

    auto navigation = std::make_shared<NavigationController>();
    navigation->showBackButtonOnRootView = false;
    navigation->setBackButtonTintColor(theme::colors().foreground_60);
    navigation->delegate = std::static_pointer_cast<PropertyInspectorView>(view->shared_from_this());
    navigation->isNavigationBarHidden = true;
    if (parent) parent->addChild(navigation);
    const auto& navigationView = navigation->view();
    navigationView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Index 0 puts the stack beneath the toolbar. The stack fills the whole view, toolbar strip
    // included, so the root is told the toolbar's height through its options below.
    view->insertSubview(navigationView, 0);
    ui::LayoutConstraint::activate({
        navigationView->topAnchor().constraint(view->topAnchor()),
        navigationView->leftAnchor().constraint(view->leftAnchor()),
        navigationView->rightAnchor().constraint(view->rightAnchor()),
        navigationView->bottomAnchor().constraint(view->bottomAnchor()),
    });
    // Completes the containment begun by addChild, once the stack's view is in place.
    if (parent) navigation->didMoveToParent(parent.get());
    view->mNavigationController = navigation;

    auto inspector = std::make_shared<InspectorViewController>();
    inspector->setOptions({.toolbarHeight = options.showToolbar ? TOOLBAR_HEIGHT : 0,
                           .topContentInset = options.topContentInset,
                           .dropdownLeftInset = options.dropdownLeftInset,
                           .alwaysBounce = options.alwaysBounce});
    // Set before setViewControllers, because the will-show callback tells the root from other
    // pages by comparing with mInspector. The bar is already marked hidden, so a callback for this
    // first showing doesn't refresh the root.
    view->mInspector = inspector;
    inspector->inspectorView = std::static_pointer_cast<PropertyInspectorView>(view->shared_from_this());
    navigation->setViewControllers({inspector}, false);

    // Moved last, as the steps above still read options.
    view->mOptions = std::move(options);
    return view;
}

// Replaces both lists, so leaving out secondary removes an earlier one. It refreshes directly and
// doesn't raise refreshCount().
void PropertyInspectorView::setControlGroups(std::vector<InspectorControlGroup> primary,
                                             std::optional<std::vector<InspectorControlGroup>> secondary) {
    mInspector->primaryControlGroups = std::move(primary);
    mInspector->secondaryControlGroups = std::move(secondary);
    if (mToolbar) mToolbar->refresh();
    mInspector->refresh();
}

void PropertyInspectorView::refresh() {
    ++mRefreshCount;
    if (mToolbar) mToolbar->refresh();
    mInspector->refresh();
}

std::shared_ptr<ui::ViewController> PropertyInspectorView::rootPage() const { return mInspector; }

void PropertyInspectorView::push(const std::shared_ptr<ui::ViewController>& page, bool animated) {
    // The page learns its inspector before the push, so it can use it from its first appearance.
    // Other kinds of page are pushed as they are.
    if (auto* aware = dynamic_cast<InspectorAwareViewController*>(page.get()))
        aware->inspector = std::static_pointer_cast<PropertyInspectorView>(shared_from_this());
    mNavigationController->pushViewController(page, animated);
    // Once: the navigation's will-show has done it already.
    if (mNavigationController->isNavigationBarHidden) didPushSubInspector();
}

void PropertyInspectorView::refreshWhileHidden() {
    ++mHiddenRefreshCount;
    const auto& stack = mNavigationController->viewControllers();
    // A single entry is the root, which is never closed.
    if (stack.size() < 2) return;
    const auto& top = stack.back();
    if (top == mInspector) return;
    const auto* aware = dynamic_cast<const InspectorAwareViewController*>(top.get());
    // Only the top page is asked and at most one is popped per call. With root, A and B on the
    // stack, B's answer alone counts, and A is asked on a later call.
    if (aware && aware->dismissesWhenInspectorIsHidden()) mNavigationController->popViewController(true);
}

// Callers check that the bar is hidden first, so the delegate hears of the change from root to
// page once: pushing B over A calls nothing here.
void PropertyInspectorView::didPushSubInspector() {
    if (const auto d = delegate.lock()) d->inspectorWillShowNavigationBar();
    mNavigationController->isNavigationBarHidden = false;
    if (mToolbar) mToolbar->view()->setHidden(true);
}

void PropertyInspectorView::navigationController(NavigationController&, ui::ViewController& controller, bool) {
    if (&controller != mInspector.get()) {
        // A page pushed past push() (the effects library opened from a layer's effects group)
        // gets the back button in place of the title all the same.
        if (mNavigationController->isNavigationBarHidden) didPushSubInspector();
        return;
    }
    // The root shows again after a page above it (the stack holds the root alone by now, so the
    // bar tells it): it reads its controls afresh, as on every appearance, so that a row shows what
    // its list or page chose.
    const bool shownAgain = !mNavigationController->isNavigationBarHidden;
    // The delegate hears this before either bar changes. shownAgain had to be read earlier, as the
    // next line overwrites the flag it comes from.
    if (const auto d = delegate.lock()) d->inspectorWillHideNavigationBar();
    mNavigationController->isNavigationBarHidden = true;
    if (mToolbar) mToolbar->view()->setHidden(false);
    // Refreshes the root alone: the toolbar isn't refreshed and refreshCount() stays the same.
    if (shownAgain) mInspector->refresh();
}

}  // namespace pemlark
