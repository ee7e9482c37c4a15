#include "engine/ui/inspector/PropertyInspectorView.hpp"

#include "engine/toolkit/inspector/Refreshable.hpp"
#include "platform/ui/ViewController.hpp"

namespace pemlark {

std::shared_ptr<PropertyInspectorView> PropertyInspectorView::create(Options options, ui::ViewController& parent) {
    auto inspector = std::make_shared<PropertyInspectorView>(Passkey{});
    inspector->mOptions = std::move(options);
    inspector->mNavigationController = std::make_shared<NavigationController>();
    inspector->mNavigationController->showBackButtonOnRootView = false;
    inspector->mRoot = std::make_shared<ui::ViewController>();
    parent.addChild(inspector->mNavigationController);
    inspector->addSubview(inspector->mNavigationController->view());
    inspector->mNavigationController->setViewControllers({inspector->mRoot}, false);
    inspector->mNavigationController->didMoveToParent(&parent);
    return inspector;
}

PropertyInspectorView::PropertyInspectorView(Passkey) {}

PropertyInspectorView::~PropertyInspectorView() = default;

void PropertyInspectorView::layoutSubviews() {
    ui::View::layoutSubviews();
    mNavigationController->view()->setFrame(bounds());
}

void PropertyInspectorView::refresh() {
    const auto& pages = mNavigationController->viewControllers();
    if (pages.size() < 2 || pages.back() == mRoot) return;
    if (auto* page = dynamic_cast<Refreshable*>(pages.back().get())) page->refresh();
}

void PropertyInspectorView::refreshWhileHidden() {
    const auto& pages = mNavigationController->viewControllers();
    if (pages.size() < 2 || pages.back() == mRoot) return;
    if (const auto* page = dynamic_cast<InspectorAwareViewController*>(pages.back().get());
        page && page->dismissesWhenInspectorIsHidden())
        mNavigationController->popViewController(false);
}

}  // namespace pemlark
