// What a widget's setter costs the compositor: after each change (and any animation it starts)
// the damage stays inside the widget's own box and is never the whole window.
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Image.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/toolkit/TouchWindow.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;

// A widget placed at (100, 80) in a 640 x 400 window beside a label, and its setter.
struct DamageCase {
    // Names the case in failure messages and also steers the test: a text containing "turning"
    // gets a larger allowed box.
    const char* what;
    // Called once for each case, so no widget carries state or a running animation over from
    // another.
    std::function<std::shared_ptr<ui::View>()> make;
    graphics::Size size;
    // Receives the base view and casts it without a check, so make and change of one case must
    // agree on the widget's class.
    std::function<void(ui::View&)> change;
};

// Several widgets appear with both an animated and an immediate change, or with a change of colour
// alone, because each takes a different path to the compositor. A new case needs a change that is
// visible from the state make leaves, or the test fails for lack of damage.
std::vector<DamageCase> damageCases() {
    return {
        {"a toggle switched on, sliding",
         [] { return Toggle::make(); }, {51, 31},
         [](ui::View& v) { static_cast<Toggle&>(v).setOn(true, true, false); }},
        {"a toggle switched on in code",
         [] { return Toggle::make(); }, {51, 31},
         [](ui::View& v) { static_cast<Toggle&>(v).setIsOn(true); }},
        {"a toggle's off colour",
         [] { return Toggle::make(); }, {51, 31},
         [](ui::View& v) { static_cast<Toggle&>(v).setOffTintColor(ui::Color{1, 0, 0, 1}); }},
        {"a slider's value",
         [] { return Slider::make(); }, {200, 30},
         [](ui::View& v) { static_cast<Slider&>(v).setValue(0.7f); }},
        {"a labelled slider's value",
         [] { return LabelledSlider::make({}); }, {260, 40},
         [](ui::View& v) { static_cast<LabelledSlider&>(v).slider()->setValue(0.3f); }},
        {"a segment chosen, sliding",
         [] {
             std::vector<SegmentedControl<int>::Segment> segments{{"One", 1}, {"Two", 2}, {"Three", 3}};
             return SegmentedControl<int>::create(segments);
         },
         {300, 32},
         [](ui::View& v) { static_cast<SegmentedControl<int>&>(v).setSelectedIndex(2, true, false); }},
        {"a button's title",
         [] { return Button::make(ui::ButtonType::system); }, {160, 32},
         [](ui::View& v) { static_cast<Button&>(v).setTitleText("Another title"); }},
        {"a button disabled",
         [] {
             // The title is set beforehand, so that disabling the button has text to redraw.
             auto b = Button::make(ui::ButtonType::system);
             b->setTitleText("Title");
             return b;
         },
         {160, 32},
         [](ui::View& v) { static_cast<Button&>(v).setEnabled(false); }},
        {"a label's text",
         [] {
             // The label starts with a text, so the change has old letters to clear as well as new
             // ones to draw.
             auto l = std::make_shared<ui::Label>();
             l->setText("Before");
             return l;
         },
         {160, 24},
         [](ui::View& v) { static_cast<ui::Label&>(v).setText("After the change"); }},
        {"a disclosure triangle opened, turning",
         [] { return DisclosureTriangleView::make(); }, {24, 24},
         [](ui::View& v) { static_cast<DisclosureTriangleView&>(v).set(true, true, false); }},
        {"a colour button's gradient",
         [] { return std::make_shared<ColorButtonView>(); }, {40, 40},
         [](ui::View& v) {
             static_cast<ColorButtonView&>(v).setGradient({RGBAColor{{1, 0, 0}, 1}, RGBAColor{{0, 0, 1}, 1}});
         }},
    };
}

// The box of everything the view and its subviews draw, in window points.
graphics::Rect drawnBox(const ui::View& view) {
    // Converting to a null view gives window coordinates. The recursion does the same at every
    // level, so the boxes can be joined without further conversion.
    graphics::Rect box = view.convertToView(view.bounds(), nullptr);
    for (const auto& sub : view.subviews()) {
        // A hidden view draws nothing and neither do its subviews, so the whole branch is left
        // out; counting it would only loosen the check.
        if (sub->isHidden()) continue;
        // A subview may reach outside its parent, so the parent's bounds alone would be too small
        // a box.
        const graphics::Rect b = drawnBox(*sub);
        const double x0 = std::min(box.minX(), b.minX()), y0 = std::min(box.minY(), b.minY());
        const double x1 = std::max(box.maxX(), b.maxX()), y1 = std::max(box.maxY(), b.maxY());
        box = {{x0, y0}, {x1 - x0, y1 - y0}};
    }
    return box;
}

// The smallest box around both: a 10 by 10 box at (0, 0) and another at (20, 5) give one at (0,
// 0), 30 wide and 15 high.
graphics::Rect unionOf(const graphics::Rect& a, const graphics::Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// Each case gets its own window, settles, changes once and is then watched for about a second. The
// damage is checked in two ways: where each rectangle lies, and how many pixels were composed in
// all.
TEST(WidgetDamage, ASetterDamagesOnlyItsWidgetsBox) {
    // The patterns some widgets draw are pictures of the bundle.
    test::useProgramLook();
    for (const DamageCase& c : damageCases()) {
        toolkittest::TouchWindow screen({640, 400});
        auto neighbour = std::make_shared<ui::Label>();
        neighbour->setText("A neighbour that must not be redrawn");
        // The widest case ends at x 360 and the tallest at y 120, so this label, from y 200 down,
        // touches no widget and any damage there breaks the box check.
        neighbour->setFrame({{100, 200}, {400, 24}});
        screen.window->addSubview(neighbour);
        const std::shared_ptr<ui::View> widget = c.make();
        // Lets the frame set next place the widget, instead of constraints.
        widget->setTranslatesAutoresizingMaskIntoConstraints(true);
        widget->setFrame({{100, 80}, c.size});
        screen.window->addSubview(widget);
        // Adding the views causes drawing of its own. Three seconds of steps let it finish, so
        // that it is not charged to the setter.
        for (int i = 0; i < 3; ++i) {
            screen.clock.advance(1s);
            dispatch::drainMainQueue();
            screen.window->update();
        }
        // The statistic keeps a running total, so the value before the change is kept and
        // subtracted at the end.
        const uint64_t pixelsBefore = screen.window->compositor().statistics().pixels;
        // Taken before the change, because a widget that shrinks or moves must also clear the
        // place it leaves.
        const graphics::Rect boxBefore = drawnBox(*widget);

        c.change(*widget);
        // The change and every frame of what it animates, a second of them, whether the
        // window's own turn of the main queue or this loop composes them.
        std::vector<ui::DamageRect> damage;
        // Gathers the rectangles of every composed frame, so a single stray one cannot be hidden
        // by later frames.
        screen.window->setPresenter([&damage](const std::vector<ui::DamageRect>& rects) {
            damage.insert(damage.end(), rects.begin(), rects.end());
        });
        // Sixty steps of 17 milliseconds make 1020, just over a second.
        for (int frame = 0; frame < 60; ++frame) {
            screen.clock.advance(17ms);
            dispatch::drainMainQueue();
            screen.window->update();
        }
        // What it drew before and after (a turning part covers its diagonal on the way).
        graphics::Rect box = unionOf(boxBefore, drawnBox(*widget));
        // A part turning about its centre sweeps a circle as wide as its diagonal. For a 24 by 24
        // triangle that is about 33.9, so the allowed box grows to that size around the same
        // centre, (112, 92).
        const double diagonal = std::hypot(box.size.width, box.size.height);
        if (std::string(c.what).find("turning") != std::string::npos)
            box = graphics::Rect{{box.minX() + box.size.width / 2 - diagonal / 2, box.minY() + box.size.height / 2 - diagonal / 2},
                                 {diagonal, diagonal}};
        // Without this an empty list would pass the loop below, and a setter that drew nothing
        // would count as a success.
        ASSERT_FALSE(damage.empty()) << c.what << ": the change shows";
        // Damage comes in whole units, so the box is rounded outwards and given one more on each
        // side. A 51 by 31 toggle at (100, 80) that draws nothing outside its bounds may damage x
        // from 99 to 152 and y from 79 to 112.
        for (const ui::DamageRect& r : damage) {
            EXPECT_GE(double(r.x0), std::floor(box.origin.x) - 1) << c.what;
            EXPECT_GE(double(r.y0), std::floor(box.origin.y) - 1) << c.what;
            EXPECT_LE(double(r.x1), std::ceil(box.origin.x + box.size.width) + 1) << c.what;
            EXPECT_LE(double(r.y1), std::ceil(box.origin.y + box.size.height) + 1) << c.what;
        }
        // This sums all the frames since the change, so the limit of 256000 is stricter than it
        // looks: a 300 by 32 control has 9600 pixels, and 27 full redraws of it would already
        // exceed the limit.
        const uint64_t changed = screen.window->compositor().statistics().pixels - pixelsBefore;
        EXPECT_LT(changed, uint64_t(640 * 400)) << c.what << ": never the whole window";
    }
}

}  // namespace
}  // namespace pemlark
