#pragma once
// The main menu as a bar atop the window: the titles of the top-level menus that have something
// to show; a press on a title opens its drop-down (the commands as the chain validates them,
// again as the window updates while it is open; sections between separators, key equivalents on
// the right), a press on an enabled command
// performs it and closes the drop-down, a press elsewhere closes it. Keys while it is open: Up
// and Down move, Return performs, Escape closes. Views carry accessibility identifiers
// "ui/menubar/<menu identifier>" and "ui/menu/<action>". Main thread only.
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <string>
#include <vector>

namespace pemlark::ui {

class Label;

class MenuBarView final : public View {
public:
    static constexpr double HEIGHT = 26;
    static constexpr double ROW_HEIGHT = 24;

    // Made through make: the titles are added once the bar is owned (they point back to it).
    static std::shared_ptr<MenuBarView> make(std::shared_ptr<Menu> menu);
    explicit MenuBarView(std::shared_ptr<Menu> menu);
    ~MenuBarView() override;

    [[nodiscard]] const std::shared_ptr<Menu>& menu() const { return mMenu; }
    void setMenu(std::shared_ptr<Menu> menu);

    // Opens the drop-down of the top-level menu (closing any other); nothing for a menu with
    // nothing to show.
    void open(std::string_view identifier);
    void close();
    [[nodiscard]] bool isOpen() const { return mDropDown != nullptr; }
    [[nodiscard]] const std::string& openMenuIdentifier() const { return mOpen; }
    // The open drop-down (a view of the window), none while closed.
    [[nodiscard]] const std::shared_ptr<View>& dropDown() const { return mDropDown; }
    // The rows of the open drop-down as last validated: when it opened, at each update of the
    // window while it is open and before a row is performed.
    struct ShownRow {
        MenuRow row;
        ValidatedCommand validated;
    };
    [[nodiscard]] const std::vector<ShownRow>& shownRows() const { return mRows; }
    // Validates the open drop-down's rows again along the chain as it is now (a screen came or
    // went since it opened), their look following; nothing while closed.
    void refreshRows();
    [[nodiscard]] int64_t highlightedRow() const { return mHighlighted; }

    // A key while open.
    void handleKey(const Key& key);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}

private:
    friend class MenuDropDown;
    void rebuildTitles();
    void perform(size_t row);
    void highlight(int64_t row);

    std::shared_ptr<Menu> mMenu;
    std::vector<std::shared_ptr<Label>> mTitles;
    std::vector<std::string> mIdentifiers;
    std::string mOpen;
    std::shared_ptr<View> mDropDown;  // covers the window, holds the list
    std::vector<ShownRow> mRows;
    std::vector<std::shared_ptr<View>> mRowViews;
    std::vector<std::shared_ptr<Label>> mRowNames;  // each row's title
    int64_t mHighlighted = -1;
};

}  // namespace pemlark::ui
