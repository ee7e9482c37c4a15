#include "engine/ui/inspector/PropertyInspectorView.hpp"

#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/navigation/Refreshable.hpp"
#include "platform/ui/ViewController.hpp"

namespace pemlark {

std::shared_ptr<PropertyInspectorView> PropertyInspectorView::create(const Options& options,
                                                                     const std::shared_ptr<ui::ViewController>& parent) {
    auto inspector = std::make_shared<PropertyInspectorView>(Passkey{}, options);
    inspector->mNavigation = std::make_shared<NavigationController>();
    inspector->mNavigation->showBackButtonOnRootView = false;
    inspector->mRoot = std::make_shared<ui::ViewController>();
    if (parent) parent->addChild(inspector->mNavigation);
    inspector->addSubview(inspector->mNavigation->view());
    inspector->mNavigation->setViewControllers({inspector->mRoot}, false);
    if (parent) inspector->mNavigation->didMoveToParent(parent.get());
    return inspector;
}

PropertyInspectorView::PropertyInspectorView(Passkey, const Options& options) : mOptions(options) {}

PropertyInspectorView::~PropertyInspectorView() = default;

void PropertyInspectorView::layoutSubviews() {
    ui::View::layoutSubviews();
    mNavigation->view()->setFrame(bounds());
}

void PropertyInspectorView::push(const std::shared_ptr<ui::ViewController>& page, bool animated) {
    if (auto* aware = dynamic_cast<InspectorAwareViewController*>(page.get()))
        aware->setInspector(std::static_pointer_cast<PropertyInspectorView>(shared_from_this()));
    mNavigation->pushViewController(page, animated);
}

void PropertyInspectorView::refreshTopPage() {
    const auto& pages = mNavigation->viewControllers();
    if (pages.size() < 2 || pages.back() == mRoot) return;
    if (auto* page = dynamic_cast<Refreshable*>(pages.back().get())) page->refresh();
}

void PropertyInspectorView::refresh() {
    ++mRefreshCount;
    refreshTopPage();
}

void PropertyInspectorView::refreshWhileHidden() {
    ++mHiddenRefreshCount;
    const auto& pages = mNavigation->viewControllers();
    if (pages.size() < 2 || pages.back() == mRoot) return;
    if (const auto* aware = dynamic_cast<InspectorAwareViewController*>(pages.back().get());
        aware && aware->dismissesWhenInspectorIsHidden())
        mNavigation->popViewController(false);
}

}  // namespace pemlark
