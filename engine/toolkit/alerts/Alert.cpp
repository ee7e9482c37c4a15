/*
 * Builds the app's alerts and decides what becomes of them. A builder makes the controller, adds
 * its buttons, passes it to show() and returns it to the caller. show() reads alertsEnabled, the
 * flag it shares with present(), and either presents the alert from the given controller or posts
 * it through the process-wide notification manager. Buttons are added before show(), so whoever
 * receives the alert, screen or observer, gets it complete.
 */
#include "engine/toolkit/alerts/Alert.hpp"

#include "engine/foundation/Localization.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Graphemes.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <chrono>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// Shown from the controller (when there is one) while alerts are on, else the notification.
void show(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController* from, bool animated) {
    // The flag is read once per alert, so an alert is either presented or posted, not both.
    // Posting comes before the controller check and so happens with a null controller too.
    if (!Alert::alertsEnabled.load()) {
        Alert::notifications().post(Alert::ALERTS_DISABLED_NOTIFICATION, alert);
        return;
    }
    if (from) from->present(alert, animated);
}

// A button that runs the callback, when there is one.
ui::AlertAction button(std::string title, ui::AlertActionStyle style, std::function<void()> callback) {
    // The closure owns the callback, so whatever the callback captures lives as long as the action
    // does. An empty std::function throws when called, hence the test at press time.
    return {std::move(title), style, [callback = std::move(callback)](const ui::AlertAction&) {
                if (callback) callback();
            }};
}

std::shared_ptr<ui::AlertController> makeAlert(std::string title, std::string description) {
    return ui::AlertController::make(std::move(title), std::move(description), ui::AlertControllerStyle::alert);
}

// The empty callback means a press runs no code of the caller's; builders that use this button
// give no sign of a cancel.
ui::AlertAction cancelButton() { return button(localized("alert.cancel"), ui::AlertActionStyle::cancel, {}); }

}  // namespace

// Worked values: 1.2345 s is 1234.5 ms and gives 1234; 0.0004 s truncates to 0 and gives 0; -0.5 s
// gives 0.
int64_t Alert::autoDismissDelay(double seconds) {
    const double ms = std::trunc(seconds * 1000);
    // Written as a negated comparison because every comparison with NaN is false; ms <= 0 would
    // let NaN through to the cast below.
    if (!(ms > 0)) return 0;  // NaN and negatives
    // 2^63 as a double: anything at or above it saturates.
    constexpr double LIMIT = 9223372036854775808.0;
    // The range test has to come before the cast, since converting a double outside the int64_t
    // range is undefined. The largest double below 2^63 is 2^63 - 1024, which still fits; infinity
    // takes the saturated value.
    return ms >= LIMIT ? std::numeric_limits<int64_t>::max() : int64_t(ms);
}

NotificationManager& Alert::notifications() {
    // Constructed on the first call, which C++ makes thread-safe for a local static, so the
    // manager does not depend on the initialisation order of other globals.
    static NotificationManager manager;
    return manager;
}

void Alert::present(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController& from, bool animated) {
    // Does not go through show(), because that would post the notification when alerts are off.
    if (alert && alertsEnabled.load()) from.present(alert, animated);
}

void Alert::presentOrNotify(const std::shared_ptr<ui::AlertController>& alert, ui::ViewController& from,
                            bool animated) {
    // A null alert is dropped here, before show(), so it is neither presented nor posted.
    if (alert) show(alert, &from, animated);
}

std::shared_ptr<ui::AlertController> Alert::info(std::string title, std::string description,
                                                 std::optional<double> autoDismissAfter, ui::ViewController* from,
                                                 std::function<void()> onConfirm) {
    auto alert = makeAlert(std::move(title), std::move(description));
    if (autoDismissAfter) {
        const auto delay = std::chrono::milliseconds(autoDismissDelay(*autoDismissAfter));
        // The block's copy of the pointer keeps the alert alive until the delay has passed, even
        // if the caller drops the returned one. With a delay of 0 the block still waits for a
        // later turn of the main queue, so it runs after the show() below.
        dispatch::Queue::main().asyncAfter(delay, [alert] { alert->dismiss(true); });
    } else {
        // The only use of onConfirm: an alert that dismisses itself has no button to run it.
        alert->addAction(button(localized("alert.ok"), ui::AlertActionStyle::cancel, std::move(onConfirm)));
    }
    show(alert, from, true);
    return alert;
}

std::shared_ptr<ui::AlertController> Alert::list(std::string title, std::string lines, ui::ViewController* from) {
    auto alert = makeAlert(std::move(title), std::move(lines));
    alert->setMessageAlignment(ui::TextAlignment::left);
    alert->addAction(button(localized("alert.ok"), ui::AlertActionStyle::cancel, {}));
    show(alert, from, true);
    return alert;
}

std::shared_ptr<ui::AlertController> Alert::info(std::string title, std::string description,
                                                 std::string confirmLabel, std::string_view cancelLabel,
                                                 ui::ViewController* from, ui::AlertActionStyle confirmStyle,
                                                 ui::AlertActionStyle cancelStyle, std::function<void()> onConfirm,
                                                 std::function<void()> onCancel) {
    auto alert = makeAlert(std::move(title), std::move(description));
    alert->addAction(button(std::move(confirmLabel), confirmStyle, std::move(onConfirm)));
    // cancelLabel is a localisation key, whereas confirmLabel above is already display text; the
    // two are not interchangeable.
    alert->addAction(button(localized(cancelLabel), cancelStyle, std::move(onCancel)));
    show(alert, from, true);
    return alert;
}

std::shared_ptr<ui::AlertController> Alert::choice(std::string title, std::string description,
                                                   std::string confirmLabel, std::string alternativeLabel,
                                                   ui::ViewController* from, std::function<void()> onConfirm,
                                                   std::function<void()> onAlternative) {
    auto alert = makeAlert(std::move(title), std::move(description));
    alert->addAction(button(std::move(confirmLabel), ui::AlertActionStyle::default_, std::move(onConfirm)));
    alert->addAction(button(std::move(alternativeLabel), ui::AlertActionStyle::default_, std::move(onAlternative)));
    alert->addAction(cancelButton());
    show(alert, from, true);
    return alert;
}

std::shared_ptr<ui::AlertController> Alert::choice(std::string title, std::string description,
                                                   ui::ViewController& viewController, std::vector<Choice> choices) {
    auto alert = makeAlert(std::move(title), std::move(description));
    // The vector was taken by value, so labels and actions can be moved out of it. An empty vector
    // leaves an alert with just the cancel button.
    for (Choice& c : choices) alert->addAction(button(std::move(c.label), ui::AlertActionStyle::default_, std::move(c.action)));
    alert->addAction(cancelButton());
    show(alert, &viewController, true);
    return alert;
}

std::shared_ptr<ui::AlertController> Alert::warning(std::string title, std::string description,
                                                    std::string confirmLabel, ui::ViewController* from,
                                                    std::function<void()> onConfirm) {
    // Uses the confirmation overload of info(), which localises its fourth argument; that is why
    // the key is passed here and not the translated text. onCancel is left at its empty default.
    return info(std::move(title), std::move(description), std::move(confirmLabel), "alert.cancel", from,
                ui::AlertActionStyle::destructive, ui::AlertActionStyle::cancel, std::move(onConfirm));
}

std::shared_ptr<ui::AlertController> Alert::deleteWarning(std::string_view itemText,
                                                          std::optional<std::string> elementName,
                                                          ui::ViewController* from, std::function<void()> onConfirm) {
    // Only an absent name falls back to the item text; a name that is present is used as it is.
    const std::string shownName = elementName ? *elementName : std::string(itemText);
    // The upper-casing is applied after formatting, because a translated template may begin with
    // the inserted name: "drums" at the start becomes "Drums", while a name further in keeps its
    // case.
    std::string title = upperCasingFirstCharacter(formatted(localized("alert.delete_warning.title"), shownName));
    std::string message = formatted(localized("alert.delete_warning.message"), itemText);
    auto alert = makeAlert(std::move(title), std::move(message));
    alert->addAction(button(localized("alert.delete"), ui::AlertActionStyle::destructive, std::move(onConfirm)));
    alert->addAction(cancelButton());
    show(alert, from, true);
    return alert;
}

}  // namespace pemlark
