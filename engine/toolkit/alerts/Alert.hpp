#pragma once
// The app's alerts: the builders of the alerts the app shows, a global switch under which alerts
// are shown, and the notification posted in place of an alert while they are off (tests and
// scripted runs turn them off). Main thread only.
#include "engine/foundation/NotificationManager.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

namespace ui {
class AlertController;
class ViewController;
enum class AlertActionStyle : uint8_t;
}

class Alert {
public:
    Alert() = delete;

    static constexpr std::string_view ALERTS_DISABLED_NOTIFICATION = "com.vantorel.pemlark.alerts_disabled";

    // On by default.
    static inline std::atomic<bool> alertsEnabled{true};
    // Where ALERTS_DISABLED_NOTIFICATION is posted; one for the process.
    static NotificationManager& notifications();
    // Presents an alert built earlier from the view controller while alerts are enabled;
    // otherwise nothing, and nothing is posted.
    static void present(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController& from, bool animated);
    // For screens that build their own alerts: presents it while alerts are enabled, otherwise
    // posts ALERTS_DISABLED_NOTIFICATION with the alert as its data, as the builders do.
    static void presentOrNotify(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController& from,
                                bool animated);

    // The builders make an alert with its buttons and present it, animated, from the view
    // controller while alerts are enabled (nothing is shown without one); while alerts are off
    // they post ALERTS_DISABLED_NOTIFICATION once instead. They return the alert either way. The
    // texts given are shown as they are; the builders' own button labels are localised.

    // An information alert. Without autoDismissAfter one "alert.ok" button (cancel style) that
    // runs onConfirm; with it no button, and the alert dismisses itself, animated, that many
    // seconds (in whole milliseconds, truncated; see autoDismissDelay) after the call, whether it
    // was shown or not.
    static std::shared_ptr<ui::AlertController> info(std::string title, std::string description,
                                                     std::optional<double> autoDismissAfter, ui::ViewController* from,
                                                     std::function<void()> onConfirm = {});
    // An information alert whose message is a list, its lines read from the left edge (scrolled
    // when taller than the window, as every alert's message): one "alert.ok" button.
    static std::shared_ptr<ui::AlertController> list(std::string title, std::string lines, ui::ViewController* from);
    // A confirmation: confirmLabel as given in confirmStyle running onConfirm, then cancelLabel
    // localised in cancelStyle running onCancel when there is one.
    static std::shared_ptr<ui::AlertController> info(std::string title, std::string description,
                                                     std::string confirmLabel, std::string_view cancelLabel,
                                                     ui::ViewController* from, ui::AlertActionStyle confirmStyle,
                                                     ui::AlertActionStyle cancelStyle, std::function<void()> onConfirm,
                                                     std::function<void()> onCancel = {});
    // Two ways out and a way back: confirmLabel and alternativeLabel (default style) running their
    // callbacks, then "alert.cancel".
    static std::shared_ptr<ui::AlertController> choice(std::string title, std::string description,
                                                       std::string confirmLabel, std::string alternativeLabel,
                                                       ui::ViewController* from, std::function<void()> onConfirm,
                                                       std::function<void()> onAlternative);
    struct Choice {
        std::string label;
        std::function<void()> action;
    };
    // One default-style button per choice, in order, then "alert.cancel".
    static std::shared_ptr<ui::AlertController> choice(std::string title, std::string description,
                                                       ui::ViewController& viewController, std::vector<Choice> choices);
    // The confirmation of something that cannot be undone: confirmLabel destructive, running
    // onConfirm, then "alert.cancel".
    static std::shared_ptr<ui::AlertController> warning(std::string title, std::string description,
                                                        std::string confirmLabel, ui::ViewController* from,
                                                        std::function<void()> onConfirm);
    // The confirmation of a deletion: a destructive "alert.delete" button that runs onConfirm and
    // an "alert.cancel" button. The title is "alert.delete_warning.title" with the element name
    // (else the item text), its first character upper-cased; the message is
    // "alert.delete_warning.message" with the item text.
    static std::shared_ptr<ui::AlertController> deleteWarning(std::string_view itemText,
                                                              std::optional<std::string> elementName,
                                                              ui::ViewController* from,
                                                              std::function<void()> onConfirm);

    // The self-closing delay in whole milliseconds: seconds × 1000 truncated toward zero, 0 for
    // NaN and for negative delays, the largest count for delays beyond it.
    [[nodiscard]] static int64_t autoDismissDelay(double seconds);
};

}  // namespace pemlark
