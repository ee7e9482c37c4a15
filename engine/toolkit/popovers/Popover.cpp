#include "engine/toolkit/popovers/Popover.hpp"

namespace pemlark {

Popover::Popover(std::shared_ptr<ui::ViewController> content) : mContent(std::move(content)) {
    modalPresentationStyle = ui::ModalPresentationStyle::popover;
    preferredContentSize = mContent->preferredContentSize;
}

void Popover::dismiss(bool animated) {
    if (!presentingViewController()) return;
    ui::ViewController::dismiss(animated);
}

std::shared_ptr<ui::View> Popover::loadView() {
    auto view = std::make_shared<ui::View>();
    addChild(mContent);
    view->addSubview(mContent->view());
    mContent->didMoveToParent(this);
    return view;
}

}  // namespace pemlark
