#pragma once
// What the brush editor does when its tabbed screen reports a tab change or a new tab-column
// width. The editor's tab column is the host; these handlers hold no state. Main thread only.
#include "engine/core/Preferences.hpp"
#include "engine/foundation/GUID.hpp"

#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class LayoutConstraint;
}

class BrushEditorTabHost {
public:
    virtual ~BrushEditorTabHost() = default;
    // None without an engine.
    [[nodiscard]] virtual std::shared_ptr<Preferences> tabPreferences() const = 0;
    // Closes a page pushed on the inspector, animated; nothing without an inspector.
    virtual void popSubInspector() = 0;
    virtual void updateDualBrushSelectorCorners() = 0;
    virtual void rebuildTabs() = 0;
    // The toolbar's left edge and the tabbed screen's width; none when missing.
    [[nodiscard]] virtual std::shared_ptr<ui::LayoutConstraint> toolbarLeftConstraint() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ui::LayoutConstraint> tabbedViewWidthConstraint() const = 0;
};

// The inspector column's width beside the tab column.
constexpr double BRUSH_EDITOR_OPTIONS_WIDTH = 350;

// A tab id is the decimal raw value of its tab: an optional sign, then digits. Anything else,
// an overflow or a value that names no tab gives none.
[[nodiscard]] std::optional<Preferences::BrushEditorTab> brushEditorTabFromId(const GUID& id);
[[nodiscard]] GUID brushEditorTabId(Preferences::BrushEditorTab tab);

// Stores a real tab (with an engine) and, unless it is the tab stored before, closes a pushed
// page; then the selector's corners follow. An id of no tab changes nothing.
void brushEditorDidChangeSelectedTab(BrushEditorTabHost& host, const GUID& tab);
// The tabs are rebuilt; the toolbar starts at the column's width and the tabbed screen is the
// column plus the inspector wide.
void brushEditorDidChangeTabWidth(BrushEditorTabHost& host, double tabWidth);

}  // namespace pemlark
