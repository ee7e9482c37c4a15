/*
 * Presents progress screens and alerts over whatever is frontmost above one base controller, which
 * is held weakly. The frontmost controller is looked up afresh for each request. Once the base is
 * gone, a progress screen is still created and returned, but not shown.
 */
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"

#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/AlertController.hpp"

namespace pemlark {

std::shared_ptr<ui::ViewController> ViewControllerPresenter::top() const {
    // Follows the chain of presentations: if the base presents A and A presents B, the result is
    // B. Null when the base no longer exists.
    std::shared_ptr<ui::ViewController> controller = mFrom.lock();
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return controller;
}

std::shared_ptr<ProgressScreen> ViewControllerPresenter::presentProgress(std::shared_ptr<Progress> progress,
                                                                         ProgressScreenOptions options, bool animated,
                                                                         std::function<void()> presented) {
    auto screen = ProgressViewController::create(std::move(options.taskName), std::move(progress),
                                                 std::move(options.onCancel));
    // These must be set before present(), because the screen reads them while loading its view.
    screen->autoDismiss = options.autoDismiss;
    screen->showProgressIndicator = options.showProgressIndicator;
    screen->message = std::move(options.message);
    auto onMain = [presented = std::move(presented)]() mutable {
        // The callback is moved out, so this is good for one call.
        if (presented) dispatch::Queue::main().async(std::move(presented));
    };
    if (const auto from = top())
        from->present(screen, animated, std::move(onMain));
    else
        onMain();
    return screen;
}

void ViewControllerPresenter::showInfoAlert(InfoAlert alert) {
    (void)Alert::info(std::move(alert.title), std::move(alert.description), alert.autoDismissAfter, top().get());
}

void ViewControllerPresenter::presentDeleteWarning(std::string itemText, std::string elementName,
                                                   std::function<void()> onConfirm) {
    (void)Alert::deleteWarning(itemText, std::move(elementName), top().get(), std::move(onConfirm));
}

}  // namespace pemlark
