#include "engine/toolkit/alerts/Alert.hpp"

#include "engine/foundation/Localization.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Graphemes.hpp"
#include "platform/ui/AlertController.hpp"

#include <chrono>
#include <cmath>

namespace pemlark {
namespace {

// Shown from the controller (when there is one) while alerts are on, else the notification.
void show(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController* from, bool animated) {
    if (!Alert::alertsEnabled.load()) {
        Alert::notifications().post(Alert::ALERTS_DISABLED_NOTIFICATION, alert);
        return;
    }
    if (from) from->present(alert, animated);
}

// A button that runs the callback, when there is one.
ui::AlertAction button(std::string title, ui::AlertActionStyle style, std::function<void()> callback) {
    return {std::move(title), style, [callback = std::move(callback)](const ui::AlertAction&) {
                if (callback) callback();
            }};
}

}  // namespace

NotificationManager& Alert::notifications() {
    static NotificationManager manager;
    return manager;
}

void Alert::present(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController& from, bool animated) {
    if (alert) show(alert, &from, animated);
}

std::shared_ptr<ui::AlertController> Alert::info(std::string title, std::string description,
                                                 std::optional<double> autoDismissAfter, ui::ViewController* from,
                                                 std::function<void()> onConfirm) {
    auto alert = ui::AlertController::make(std::move(title), std::move(description), ui::AlertControllerStyle::alert);
    if (autoDismissAfter) {
        const auto delay = std::chrono::milliseconds(static_cast<int64_t>(std::trunc(*autoDismissAfter * 1000)));
        dispatch::Queue::main().asyncAfter(delay, [alert] { alert->dismiss(true); });
    } else {
        alert->addAction(button(localized("alert.ok"), ui::AlertActionStyle::cancel, std::move(onConfirm)));
    }
    show(alert, from, true);
    return alert;
}

std::shared_ptr<ui::AlertController> Alert::deleteWarning(std::string_view itemText,
                                                          std::optional<std::string> elementName,
                                                          ui::ViewController* from, std::function<void()> onConfirm) {
    const std::string shownName = elementName ? *elementName : std::string(itemText);
    std::string title = upperCasingFirstCharacter(formatted(localized("alert.delete_warning.title"), shownName));
    std::string message = formatted(localized("alert.delete_warning.message"), itemText);
    auto alert = ui::AlertController::make(std::move(title), std::move(message), ui::AlertControllerStyle::alert);
    alert->addAction(button(localized("alert.delete"), ui::AlertActionStyle::destructive, std::move(onConfirm)));
    alert->addAction(button(localized("alert.cancel"), ui::AlertActionStyle::cancel, {}));
    show(alert, from, true);
    return alert;
}

}  // namespace pemlark
