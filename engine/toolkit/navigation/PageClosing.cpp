/*
 * Closes a page through the first host it is found in: its parent navigation stack, then a popover
 * around its view, then the controller presenting it. Once a stack or popover is found the later
 * hosts are not tried, even if that one leaves the page open. closePageSoon takes the same path
 * from the main queue, holding the page weakly until then.
 */
#include "engine/toolkit/navigation/PageClosing.hpp"

#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/ViewController.hpp"

namespace pemlark {

void closePage(ui::ViewController& page, bool animated) {
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(page.parent())) {
        const auto& stack = navigation->viewControllers();
        // Starting at 1 leaves the root out. With pages 0, 1 and 2, closing 1 returns to 0 and
        // takes 2 along.
        for (size_t i = 1; i < stack.size(); ++i)
            if (stack[i].get() == &page) return navigation->popToViewController(*stack[i - 1], animated);
        return;
    }
    if (page.isViewLoaded())
        if (const auto popover = std::dynamic_pointer_cast<Popover>(page.view()->superview())) {
            // A panel torn off stands on its own: only its close button closes it.
            if (!popover->isBeingDismissed() && !popover->floatingPanelOrigin()) popover->dismiss(animated);
            return;
        }
    const auto presenter = page.presentingViewController();
    if (presenter && presenter->presentedViewController().get() == &page) presenter->dismiss(animated);
}

void closePageSoon(const std::weak_ptr<ui::ViewController>& page) {
    if (page.expired()) return;
    dispatch::Queue::main().async([page] {
        if (const auto shown = page.lock()) closePage(*shown, true);
    });
}

}  // namespace pemlark
