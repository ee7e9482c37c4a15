// EditorBanner: the banner below the top toolbar and the editor notifications it shows.
#include "engine/ui/editor/EditorBanner.hpp"

#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <string_view>
#include <utility>

namespace pemlark {
namespace {

// The banner below the top toolbar, its size before its text is set.
constexpr double EDITOR_BANNER_TOP = 15;
constexpr double EDITOR_BANNER_SIZE = 20;

}  // namespace

void EditorBanner::build() {
    // The banner hangs from the top toolbar, so without a toolbar or an editor nothing is built or
    // observed. mNotificationView then stays null, which showMessage checks for.
    const auto editor = mScreen.editor();
    const std::shared_ptr<EditorTopToolbar>& topToolbar = mScreen.toolbars().topToolbar();
    if (!editor || !topToolbar) return;
    const std::shared_ptr<ui::View>& view = mScreen.view();
    mNotificationView = NotificationView::make(graphics::Rect{{0, 0}, {EDITOR_BANNER_SIZE, EDITOR_BANNER_SIZE}});
    mNotificationView->setAccessibilityIdentifier("editor/banner");
    mNotificationView->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(mNotificationView);
    ui::LayoutConstraint::activate({topToolbar->expandingBottomConstraint(mNotificationView->topAnchor(), EDITOR_BANNER_TOP),
                                    mNotificationView->centerXAnchor().constraint(view->centerXAnchor()),
                                    mNotificationView->heightAnchor().constraintEqualToConstant(EDITOR_BANNER_SIZE),
                                    mNotificationView->widthAnchor().constraintEqualToConstant(EDITOR_BANNER_SIZE)});

    // The handlers hold the screen weakly and reach the banner through it, not through this. A
    // notification that arrives after the screen has gone does nothing, and an observation does
    // not keep the screen alive.
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    NotificationManager& notifications = editor->notifications();
    // Undo and redo post the localization key of the action as their payload. The handler
    // localizes both the format and that key, then puts the second into the first, so the banner
    // names the action undone or redone for half a second.
    for (const auto& [name, format] : {std::pair{EditorNotifications::DID_UNDO, "undo_message"}, std::pair{EditorNotifications::DID_REDO, "redo_message"}}) {
        mObservations.add(notifications.on<std::string>(std::string(name), [weak, format = std::string(format)](std::string key) {
            if (const auto controller = weak.lock())
                controller->banner().showMessage(formatted(localized(format), localized(key)), 0.5);
        }));
    }
    // The posted text is shown as it comes, with no localization here, so whoever posts it must
    // pass text ready to read. It stays for 2 seconds, longer than the other messages.
    mObservations.add(notifications.on<std::string>(std::string(MESSAGE_NOTIFICATION), [weak](std::string text) {
        if (const auto controller = weak.lock()) controller->banner().showMessage(text, 2);
    }));
    // Notifications handled without a payload: each name is paired with a localization key and the
    // seconds to show it. Another fixed message needs only a new row.
    const std::pair<std::string_view, std::pair<const char*, double>> fixed[] = {
        {EditorNotifications::DID_DRAW_OUTSIDE_OF_BOUNDS, {"alert.brush.draw_out_of_bounds", 0.5}},
        {DID_ATTEMPT_TRIMMED_TEXT_EDIT_NOTIFICATION, {"alert.text.attempt_trimmed_edit", 1.5}},
        {EMPTY_SELECTION_AREA_EDIT, {"alert.text.attempt_empty_selection_area_edit", 1.5}},
    };
    for (const auto& [name, message] : fixed) {
        // The handler takes its own copies of the key and the duration, as the table is local to
        // build. The key is localized when the notification arrives, not when the banner is built.
        mObservations.add(notifications.on(std::string(name), [weak, key = std::string(message.first), duration = message.second] {
            if (const auto controller = weak.lock()) controller->banner().showMessage(localized(key), duration);
        }));
    }
}

// There is one label and no queue here, so a message that comes while another is showing replaces
// its text. The text is set first, so that show starts with the new one.
void EditorBanner::showMessage(const std::string& text, double duration) {
    if (!mNotificationView) return;
    mNotificationView->label()->setText(text);
    mNotificationView->show(duration);
}

}  // namespace pemlark
