// The menu's sizes and rows, presenting only when not empty, and a tap that runs its action
// before the menu fades.
#include "engine/toolkit/popovers/ActionsPopover.hpp"

#include "TouchWindow.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

using namespace std::chrono_literals;

// The empty group in the middle shows that it adds neither rows nor a separator. Each action
// appends its name and a space to log, so the text gives the order of events; without a log the
// actions do nothing. The log has to outlive the last tap on the menu.
std::shared_ptr<ActionsPopover> twoGroups(std::string* log = nullptr) {
    auto menu = std::make_shared<ActionsPopover>();
    const auto action = [log](std::string name) {
        return ActionsPopover::Action{name, nullptr, [log, name] {
                                          if (log) *log += name + " ";
                                      }};
    };
    menu->addGroupIfNotEmpty({action("Copy"), action("Paste")});
    menu->addGroupIfNotEmpty({});
    menu->addGroupIfNotEmpty({action("Rename"), action("Duplicate"), action("Delete")});
    return menu;
}

TEST(ActionsPopover, SizesFollowGroupsTitleAndDescription) {
    auto menu = twoGroups();
    EXPECT_EQ(menu->actions.size(), 2u) << "the empty group is not added";
    // Five rows of 38, insets of 8 above and below, and 9 for the one separator: 190 + 16 + 9 =
    // 215.
    EXPECT_EQ(menu->menuSize(), (graphics::Size{230, 215}));
    menu->options.description = "Only with a title";
    EXPECT_EQ(menu->menuSize().height, 215) << "a description without a title is not counted";
    menu->options.title = "Layer";
    // The title brings 35 and the description 37, so 215 + 72 = 287, and 250 once the description
    // is gone.
    EXPECT_EQ(menu->menuSize().height, 287);
    menu->options.description.reset();
    EXPECT_EQ(menu->menuSize().height, 250);
    const auto layout = twoGroups()->menuLayout();
    ASSERT_EQ(layout.rows.size(), 5u);
    ASSERT_EQ(layout.separators.size(), 1u);
    EXPECT_EQ(layout.rows[0].origin.y, 8) << "below the top inset";
    // The first group ends at 8 + 2 × 38 = 84; 4 of padding, the line of 1 and 4 more put the next
    // row at 93.
    EXPECT_EQ(layout.separators[0], (graphics::Rect{{0, 88}, {230, 1}}));
    EXPECT_EQ(layout.rows[2].origin.y, 93);
    // With no groups the two insets of 8 remain.
    EXPECT_EQ(ActionsPopover().menuSize().height, 16);
}

TEST(ActionsPopover, PresentsOnlyWhatItHasAndATapRunsItsActionBeforeTheFade) {
    toolkittest::TouchWindow screen;
    auto root = std::make_shared<ui::ViewController>();
    root->view()->setFrame({{0, 0}, {400, 300}});
    screen.window->setRootViewController(root);
    auto source = std::make_shared<ui::View>(graphics::Rect{{180, 10}, {40, 30}});
    root->view()->addSubview(source);
    screen.window->update();

    auto empty = std::make_shared<ActionsPopover>();
    // Set directly, because addGroupIfNotEmpty would drop these groups. Groups without a single
    // action are refused, while the menu with no groups at all, next, is presented at the height
    // of its insets.
    empty->actions = {ActionsPopover::Group{}, ActionsPopover::Group{}};
    EXPECT_FALSE(present(*root, empty, source, std::nullopt, {PopoverArrowDirection::up}, true));
    auto none = present(*root, std::make_shared<ActionsPopover>(), source, std::nullopt, {PopoverArrowDirection::up}, false);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->frame().size.height, 16);
    none->dismiss(false);

    std::string log;
    auto menu = twoGroups(&log);
    auto popover = present(*root, menu, source, std::nullopt, {PopoverArrowDirection::up}, true);
    ASSERT_TRUE(popover);
    screen.window->update();
    EXPECT_EQ(popover->frame().size, (graphics::Size{230, 215}));
    // The rows are the list's cells, one section per group, at the frames of the menu's layout,
    // with the group separator between the sections.
    const auto list = menu->collectionView();
    ASSERT_TRUE(list);
    const auto rows = menu->rows();
    ASSERT_EQ(rows.size(), 5u);
    const auto layout = menu->menuLayout();
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        EXPECT_EQ(rows[k]->frame(), layout.rows[k]);
        EXPECT_EQ(rows[k]->collectionView.lock(), list);
    }
    // The item comes first and the section second, so the third row overall is item 0 of section
    // 1.
    EXPECT_EQ(rows[1]->indexPath, (PMIndexPath{1, 0}));
    EXPECT_EQ(rows[2]->indexPath, (PMIndexPath{0, 1}));
    EXPECT_EQ(rows[3]->label()->text(), "Duplicate");
    size_t separators = 0;
    for (const auto& [id, view] : list->supplementaryCells())
        if (view->cellType == CollectionFlowLayout::SEPARATOR_CELL) {
            ++separators;
            EXPECT_EQ(view->frame(), (graphics::Rect{{0, 84}, {230, 9}})) << "padding, line, padding after the first group";
        }
    EXPECT_EQ(separators, 1u);
    const auto row = root->view()->find("actions.Duplicate");
    ASSERT_TRUE(row);
    // In the row's own coordinates 19 is half its height of 38, so the touch lands midway down the
    // row.
    const graphics::Point p = row->convertToView(graphics::Point{50, 19}, nullptr);
    popover->willDismiss = [&] { log += "closing "; };
    screen.touch(ui::TouchPhase::began, p);
    screen.touch(ui::TouchPhase::ended, p);
    // Read before the clock moves: the action and the start of the dismissal both belong to the
    // touch, in this order.
    EXPECT_EQ(log, "Duplicate closing ");
    // The removal shows after the test clock has moved past the fade, the queued work has run and
    // the window has updated.
    screen.clock.advance(1s);
    dispatch::drainMainQueue();
    screen.window->update();
    EXPECT_EQ(popover->superview(), nullptr);
}

}  // namespace
}  // namespace pemlark
