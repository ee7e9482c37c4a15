#pragma once
// The app's alerts: the builders of the alerts the app shows, a global switch under which alerts
// are shown, and the notification posted in place of an alert while they are off (tests and
// scripted runs turn them off). Main thread only.
#include "engine/foundation/NotificationManager.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

    // The builders make an alert with its buttons and present it, animated, from the view
    // controller while alerts are enabled (nothing is shown without one); while alerts are off
    // they post ALERTS_DISABLED_NOTIFICATION once instead. They return the alert either way. The
    // texts given are shown as they are; the builders' own button labels are localised.

    // An information alert. Without autoDismissAfter one "alert.ok" button (cancel style) that
    // runs onConfirm; with it no button, and the alert dismisses itself, animated, that many
    // seconds (in whole milliseconds, truncated) after the call, whether it was shown or not.
    static std::shared_ptr<ui::AlertController> info(std::string title, std::string description,
                                                     std::optional<double> autoDismissAfter, ui::ViewController* from,
                                                     std::function<void()> onConfirm = {});
    // The confirmation of a deletion: a destructive "alert.delete" button that runs onConfirm and
    // an "alert.cancel" button. The title is "alert.delete_warning.title" with the element name
    // (else the item text), its first character upper-cased; the message is
    // "alert.delete_warning.message" with the item text.
    static std::shared_ptr<ui::AlertController> deleteWarning(std::string_view itemText,
                                                              std::optional<std::string> elementName,
                                                              ui::ViewController* from,
                                                              std::function<void()> onConfirm);
};

}  // namespace pemlark
