#pragma once
// The app's alerts: a global switch under which alerts are shown, and the notification posted in
// place of an alert while they are off (tests and scripted runs turn them off). Main thread only.
#include "engine/foundation/NotificationManager.hpp"

#include <atomic>
#include <memory>
#include <string_view>

namespace pemlark {

namespace ui {
class AlertController;
class ViewController;
}

class Alert {
public:
    Alert() = delete;

    static constexpr std::string_view ALERTS_DISABLED_NOTIFICATION = "com.vantorel.pemlark.alerts_disabled";

    // On by default.
    static inline std::atomic<bool> alertsEnabled{true};
    // Where ALERTS_DISABLED_NOTIFICATION is posted; one for the process.
    static NotificationManager& notifications();
    // Presents the alert from the view controller while alerts are enabled; otherwise posts
    // ALERTS_DISABLED_NOTIFICATION with the alert as its data.
    static void present(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController& from, bool animated);
};

}  // namespace pemlark
