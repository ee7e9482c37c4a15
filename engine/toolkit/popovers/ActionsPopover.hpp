#pragma once
// The program's menu: named actions with optional icons in groups divided by thin lines, under an
// optional title and description, presented in a Popover. A tap runs the action and closes the
// menu. The rows are list cells in a collection view with a flow layout, one section per group;
// menuLayout gives the frames it lays them out at. Main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class Image;
}  // namespace ui

class ActionsPopoverList;
class CollectionViewPro;
class ListCellView;

class ActionsPopover : public ui::ViewController {
public:
    struct Action {
        std::string title;  // a localisation key or plain text
        std::shared_ptr<const ui::Image> icon;
        std::function<void()> onPress;
    };
    struct Group {
        std::vector<Action> actions;
    };
    struct Options {
        double actionHeight = theme::MENU_ACTION_HEIGHT;
        double separatorHeight = 1;
        double separatorPadding = 4;
        double width = 230;
        double topInset = 8;
        double bottomInset = 8;
        std::shared_ptr<const text::PlatformFont> font;  // none: the theme's primary font
        std::optional<ui::Color> tintColor;               // none: the theme's foreground
        std::optional<ui::Color> backgroundColor;         // handed to the popover
        ui::TextAlignment textAlignment = ui::TextAlignment::left;
        std::optional<ui::EdgeInsets> parentSafeAreaOverride;
        double titleInset = 15;
        std::optional<std::string> title;
        std::shared_ptr<const text::PlatformFont> titleFont;  // none: semibold 19
        std::optional<ui::Color> titleColor;                   // none: the foreground
        bool showTitleSeparator = false;
        std::optional<std::string> description;                // shown only with a title
        std::shared_ptr<const text::PlatformFont> descriptionFont;  // none: regular 14
        std::optional<ui::Color> descriptionColor;                  // none: foreground at 80 %
        std::optional<std::string> accessibilityId;
    };

    std::vector<Group> actions;
    Options options;

    void addGroupIfNotEmpty(std::vector<Action> group);
    // The title's and description's height above the list.
    [[nodiscard]] double headerHeight() const;
    // Width × header + insets + separators between groups + rows.
    [[nodiscard]] graphics::Size menuSize() const;
    // Each row's frame in the list's content (the first below the top inset), groups in order,
    // and the separators' lines between them.
    struct MenuLayout {
        std::vector<graphics::Rect> rows;
        std::vector<graphics::Rect> separators;
    };
    [[nodiscard]] MenuLayout menuLayout() const;
    // Runs the action, then closes the menu; nothing for an index outside the menu.
    void tap(size_t group, size_t index);
    // The list, once the view has loaded.
    [[nodiscard]] std::shared_ptr<CollectionViewPro> collectionView() const { return mCollectionView.lock(); }
    // The live rows, groups and actions in order.
    [[nodiscard]] std::vector<std::shared_ptr<ListCellView>> rows() const;
    // Fills a row with the action at (group, index); a row of no action stays as it is.
    void configureRow(ListCellView& row, size_t group, size_t index) const;

    ActionsPopover();
    ~ActionsPopover() override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLayoutSubviews() override;

private:
    // The list's data source and delegates; it holds the menu weakly.
    std::shared_ptr<ActionsPopoverList> mList;
    std::weak_ptr<CollectionViewPro> mCollectionView;
    bool mDidPerformInitialLayout = false;
};

// Wraps the menu in a popover presented by the presenter; none when onlyPresentIfNotEmpty and it
// has no action.
std::shared_ptr<Popover> present(ui::ViewController& presenter, const std::shared_ptr<ActionsPopover>& menu,
                                 const std::shared_ptr<ui::View>& source, std::optional<graphics::Rect> sourceRect,
                                 std::vector<PopoverArrowDirection> arrowDirections, bool onlyPresentIfNotEmpty);

// The tint of the menus the canvas's tools open over the drawing: the named foreground at 80 %.
std::optional<ui::Color> canvasMenuTint();

}  // namespace pemlark
