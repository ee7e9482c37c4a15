/*
 * Routes an alert either to the view controller or to the notification manager, by the switch read
 * at each call.
 */
#include "engine/editor/Alert.hpp"

#include "platform/ui/AlertController.hpp"

namespace pemlark {

NotificationManager& Alert::notifications() {
    static NotificationManager manager;
    return manager;
}

void Alert::present(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController& from, bool animated) {
    // A null alert is dropped before the switch is read, so it posts nothing either.
    if (!alert) return;
    if (!alertsEnabled.load()) {
        notifications().post(ALERTS_DISABLED_NOTIFICATION, alert);
        return;
    }
    from.present(alert, animated);
}

}  // namespace pemlark
