/*
 * Walks a controller tree, refreshes each conforming object and then posts one notification.
 * themeCGColor reads the theme in force, so setCurrentTheme has to run before the walk, or
 * conformers using it would fix the old colours again.
 */
#include "engine/core/Theme+Refresh.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <vector>

namespace pemlark {

ui::UserInterfaceStyle uiStyle(Theme theme) {
    return theme == Theme::dark ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light;
}

std::optional<Theme> themeForDesktopColorScheme(std::optional<int64_t> colorScheme) {
    // An empty optional equals neither number, so it falls through to nullopt, as does 0.
    if (colorScheme == 1) return Theme::dark;
    if (colorScheme == 2) return Theme::light;
    return std::nullopt;
}

NotificationManager& themeNotifications() {
    static NotificationManager manager;
    return manager;
}

graphics::Color themeCGColor(const ui::Color& color) {
    return color.resolved(ui::TraitCollection{.userInterfaceStyle = uiStyle(currentTheme())});
}

size_t applyThemeForTraitCollection(ui::ViewController& root) {
    size_t calls = 0;
    const auto refresh = [&](auto& object) {
        if (auto* conformer = dynamic_cast<ThemeRefreshing*>(&object)) {
            conformer->refreshTheme();
            ++calls;
        }
    };
    // Explicit stacks: deep trees do not grow the call stack.
    std::vector<std::shared_ptr<ui::ViewController>> controllers;
    std::vector<std::shared_ptr<ui::View>> views;
    const auto visit = [&](ui::ViewController& controller) {
        refresh(controller);
        if (const auto& view = controller.view()) {
            // Copies of the shared pointers keep views alive and the loop valid if refreshTheme
            // alters the hierarchy.
            views.assign(view->subviews().begin(), view->subviews().end());
            while (!views.empty()) {
                auto v = std::move(views.back());
                views.pop_back();
                refresh(*v);
                // Read after the refresh, so subviews it added are visited too. The last sibling
                // is popped first.
                views.insert(views.end(), v->subviews().begin(), v->subviews().end());
            }
        }
        controllers.insert(controllers.end(), controller.children().begin(), controller.children().end());
    };
    visit(root);
    while (!controllers.empty()) {
        auto c = std::move(controllers.back());
        controllers.pop_back();
        visit(*c);
    }
    // Posted last, so observers find the walked objects already refreshed.
    themeNotifications().post(THEME_DID_CHANGE_NOTIFICATION);
    return calls;
}

}  // namespace pemlark
