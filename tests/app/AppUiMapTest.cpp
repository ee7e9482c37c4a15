// The UI map's frames are what the window shows of each view: cut to every clipping ancestor and
// to the window, in window pixels; hidden views are left out.
#include "app/AutomationHooks.hpp"

#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/window/Window.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace pemlark {
namespace {

std::shared_ptr<ui::View> named(const std::string& id, graphics::Rect frame) {
    auto view = std::make_shared<ui::View>(frame);
    view->setAccessibilityIdentifier(id);
    return view;
}

// The map's lines by identifier.
std::map<std::string, std::string> linesOf(const std::string& text) {
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        lines[line.substr(0, space)] = line.substr(space + 1);
    }
    return lines;
}

TEST(UiMapText, AViewShowsOnlyWhereItsClippingAncestorsAndTheWindowLetItBeSeen) {
    auto window = std::make_shared<ui::Window>(graphics::Size{400, 300}, 1);

    // A list 100 high scrolled 40 down over rows of 30: the first row is gone above it, the
    // second cut, the last ones below it.
    auto list = ui::ScrollView::make({{10, 20}, {120, 100}});
    list->setAccessibilityIdentifier("list");
    window->addSubview(list);
    for (int i = 0; i < 6; ++i) list->addSubview(named("row." + std::to_string(i), {{0, 30.0 * i}, {120, 30}}));
    list->setContentSize({120, 180});
    list->setContentOffset({0, 40});

    // A clipping panel whose child reaches out of it inside a row of the list; a plain panel's
    // child is seen whole.
    auto clipping = named("clipping", {{200, 20}, {100, 50}});
    clipping->setClipsToBounds(true);
    window->addSubview(clipping);
    clipping->addSubview(named("clipping.child", {{80, 30}, {60, 60}}));
    auto plain = named("plain", {{200, 100}, {50, 50}});
    window->addSubview(plain);
    plain->addSubview(named("plain.child", {{30, 30}, {60, 60}}));

    // Past the window's edge, a hidden view and its child, and a zero-sized view.
    window->addSubview(named("edge", {{380, 280}, {40, 40}}));
    auto hidden = named("hidden", {{0, 0}, {50, 50}});
    hidden->setHidden(true);
    hidden->addSubview(named("hidden.child", {{0, 0}, {10, 10}}));
    window->addSubview(hidden);
    window->addSubview(named("empty", {{5, 6}, {0, 0}}));

    const auto lines = linesOf(uiMapText(*window, 2));
    const std::map<std::string, std::string> expected{
        {"list", "20 40 240 200"},
        // Rows at 30 i - 40 in the list, cut to its 0…100: a gone row is empty where it would be.
        {"row.0", "20 -40 0 0"},
        {"row.1", "20 40 240 40"},
        {"row.2", "20 80 240 60"},
        {"row.3", "20 140 240 60"},
        {"row.4", "20 200 240 40"},
        {"row.5", "20 260 0 0"},
        {"clipping", "400 40 200 100"},
        {"clipping.child", "560 100 40 40"},
        {"plain", "400 200 100 100"},
        {"plain.child", "460 260 120 120"},
        {"edge", "760 560 40 40"},
        {"empty", "10 12 0 0"},
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace pemlark
