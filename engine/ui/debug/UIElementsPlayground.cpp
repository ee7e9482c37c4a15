// The UI elements playground.
#include "engine/ui/debug/UIElementsPlayground.hpp"

#include "engine/toolkit/controls/Slider.hpp"
#include "engine/ui/debug/PlaygroundCommon.hpp"
#include "platform/ui/controls/ScrollView.hpp"

namespace pemlark {

// Shows a slider on a scrolling page. Loading makes the root view, then fills it with a scroll
// view sized from the root's bounds at that moment, which holds the slider.
std::shared_ptr<ui::View> UIElementsPlayground::loadView() { return makePlaygroundRootView(); }

void UIElementsPlayground::viewDidLoad() {
    ui::View& root = *view();
    root.setAccessibilityIdentifier("playground.elements");
    root.setBackgroundColor(ui::Color::white(1));
    const graphics::Rect bounds = root.bounds();
    auto scroll = std::make_shared<ui::ScrollView>(bounds);
    scroll->setAccessibilityIdentifier("playground.elements.page");
    root.addSubview(scroll);
    // The content is exactly as wide as the scroll view, so only its height can exceed the visible
    // area.
    scroll->setContentSize({bounds.width(), bounds.height() * Metrics::PAGE_HEIGHT_FACTOR});
    auto slider = Slider::make(
        graphics::Rect{{Metrics::SLIDER_X, Metrics::SLIDER_Y}, {Metrics::SLIDER_WIDTH, Metrics::SLIDER_HEIGHT}});
    slider->setAccessibilityIdentifier("playground.elements.slider");
    // As a child of the scroll view, the slider is placed in page coordinates and moves with the
    // page.
    scroll->addSubview(slider);
}

}  // namespace pemlark
