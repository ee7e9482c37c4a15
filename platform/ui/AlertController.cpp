/*
 * Keeps an alert's texts and buttons, and runs a chosen button by index in the order the buttons
 * were added.
 */
#include "platform/ui/AlertController.hpp"

namespace pemlark::ui {

std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title,
                                                       std::optional<std::string> message, AlertControllerStyle style) {
    return std::make_shared<AlertController>(Passkey{}, std::move(title), std::move(message), style);
}

AlertController::AlertController(Passkey, std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle style)
    : mTitle(std::move(title)), mMessage(std::move(message)), mStyle(style) {
    // Set for both styles, action sheets included.
    modalPresentationStyle = ModalPresentationStyle::overFullScreen;
}

void AlertController::addAction(AlertAction action) { mActions.push_back(std::move(action)); }

void AlertController::performAction(size_t index) {
    if (index >= mActions.size()) return;
    // The handler may drop the last owner of the alert.
    const std::shared_ptr<ViewController> keep = shared_from_this();
    // A copy, since the handler may add actions or release the alert while it runs.
    const AlertAction action = mActions[index];
    // Dismissal is requested first, so the handler starts with it already under way.
    dismiss(true);
    if (action.handler) action.handler(action);
}

}  // namespace pemlark::ui
