/*
 * Builds the toolbar and hands it back with its view already attached to the screen's view but not
 * yet pinned. A local factory turns a text key, an accessibility id, a colour and an action into
 * one item, so the three buttons differ only in those four values. The items' closures run long
 * after this function returns and therefore capture values and a weak pointer, no references to
 * locals.
 */
#include "engine/ui/brushes/BrushEditorToolbar.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/brushes/BrushEditorMetrics.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"

#include <functional>
#include <optional>
#include <utility>

namespace pemlark::brusheditor {

std::shared_ptr<Toolbar> makeToolbar(BrushEditorViewController& screen) {
    // Calls self(), so the screen must already be owned by a shared_ptr. The screen stores the
    // returned toolbar, and a strong capture here would keep both alive for ever.
    const std::weak_ptr<BrushEditorViewController> weak = screen.self();
    const auto button = [&](const char* key, const char* id, ui::Color color, std::function<void(BrushEditorViewController&)> act) {
        ToolbarItem::TitleOptions o;
        o.action = [weak, act = std::move(act)](Button&) {
            // The locked pointer keeps the screen alive until the action returns, even if closing
            // drops its last other owner.
            if (const auto self = weak.lock()) act(*self);
        };
        o.highlighted = [color] {
            return ToolbarItem::HighlightStyleConditionResult::styled(ToolbarItem::HighlightStyle{
                color, TOOLBAR_BUTTON_CORNER_RADIUS, ui::EdgeInsets{TOOLBAR_BUTTON_PLATE_INSET, 0, TOOLBAR_BUTTON_PLATE_INSET, 0}});
        };
        o.enabledIf = &ToolbarItem::True;
        o.hiddenIf = &ToolbarItem::False;
        o.dynamicButtonWidth = [weak]() -> std::optional<double> {
            const auto self = weak.lock();
            if (!self) return std::nullopt;
            const double width = self->view()->bounds().size.width;
            // Four spaces take 50 points and the buttons split the rest: a 700-point view gives
            // (700 - 50) / 3, about 216.7 each.
            if (width < MOBILE_MODE_WIDTH_THRESHOLD) return (width - 4 * TOOLBAR_SPACE) / 3;
            return TOOLBAR_BUTTON_WIDTH;
        };
        auto item = ToolbarItem::title(localized(key), std::move(o));
        item->accessibilityId = id;
        return item;
    };
    const auto space = [] { return ToolbarItem::space(float(TOOLBAR_SPACE)); };
    auto toolbar = Toolbar::make(Toolbar::Direction::horizontal);
    toolbar->layoutMargins = {};
    toolbar->setGroups({ToolbarItemGroup::make(nullptr, {
        space(), button("brush.editor.done", "brush_editor/done", theme::colors().accent_2, [](auto& s) { s.onDone(); }),
        space(), button("brush.editor.cancel", "brush_editor/cancel", theme::colors().brushEditorDefaultButtonColor,
                        [](auto& s) { s.onCancel(); }),
        space(), button("brush.editor.clear", "brush_editor/clear", theme::colors().brushEditorDefaultButtonColor,
                        [](auto& s) { s.onClear(); }),
        space()})});
    const std::shared_ptr<ui::View>& bar = toolbar->view();
    bar->setBackgroundColor(theme::colors().background_2);
    bar->setAccessibilityIdentifier("brush_editor/toolbar");
    // The layout supplies the constraints later; ones derived from the autoresizing mask would
    // conflict with them.
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    screen.view()->addSubview(bar);
    return toolbar;
}

}  // namespace pemlark::brusheditor
