/*
 * Converts between a tab and its decimal id, and runs the host's reactions when the selected tab
 * or the column width changes.
 */
#include "engine/ui/brushes/BrushEditorTabHandlers.hpp"

#include "platform/ui/layout/LayoutConstraint.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace pemlark {

std::optional<Preferences::BrushEditorTab> brushEditorTabFromId(const GUID& id) {
    const std::string& text = id.text();
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus sign only.
    if (first != last && *first == '+' && ++first != last && *first == '-') return std::nullopt;
    int64_t raw = 0;
    const auto [end, error] = std::from_chars(first, last, raw);
    // "12x" stops at the x, so end falls short of last; empty text fails in from_chars itself.
    if (error != std::errc() || end != last) return std::nullopt;
    return brushEditorTabFromRaw(raw);
}

GUID brushEditorTabId(Preferences::BrushEditorTab tab) { return GUID(std::to_string(int64_t(tab))); }

void brushEditorDidChangeSelectedTab(BrushEditorTabHost& host, const GUID& tab) {
    const std::optional<Preferences::BrushEditorTab> chosen = brushEditorTabFromId(tab);
    if (!chosen) return;
    // Stays true without preferences: with no stored tab to compare, a pushed page is closed.
    bool changed = true;
    if (const std::shared_ptr<Preferences> preferences = host.tabPreferences()) {
        // Compared before storing; afterwards the two would match and a pushed page would stay
        // open.
        changed = preferences->brushEditorTab() != *chosen;
        preferences->setBrushEditorTab(*chosen);
    }
    if (changed) host.popSubInspector();
    host.updateDualBrushSelectorCorners();
}

void brushEditorDidChangeTabWidth(BrushEditorTabHost& host, double tabWidth) {
    host.rebuildTabs();
    if (const auto left = host.toolbarLeftConstraint()) left->setConstant(tabWidth);
    // A column 50 wide makes the tabbed screen 50 + 350 = 400.
    if (const auto width = host.tabbedViewWidthConstraint()) width->setConstant(tabWidth + BRUSH_EDITOR_OPTIONS_WIDTH);
}

}  // namespace pemlark
