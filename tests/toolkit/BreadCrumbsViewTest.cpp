// The breadcrumb bar: its frames for names of given widths under a maximum (shortened only while
// the other name takes less than half), refresh from the delegate's names, and presses of each
// half on the real window's touches: one report per press, nothing for a drag out.
#include "engine/toolkit/views/BreadCrumbsView.hpp"

#include "engine/toolkit/controls/Button.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

// The answers are plain fields, so a test can change a name or the maximum and refresh. The
// selection calls append to one log, which therefore shows their order and any duplicates.
class Crumbs final : public BreadCrumbsViewDelegate {
public:
    double maxWidth = 400;
    std::string previous = "Scene 1", current = "Walk cycle";
    std::string log;
    double getMaxWidth(BreadCrumbsView&) override { return maxWidth; }
    std::string getPreviousName(BreadCrumbsView&) override { return previous; }
    std::string getCurrentName(BreadCrumbsView&) override { return current; }
    void didSelectPreviousName(BreadCrumbsView&) override { log += "previous;"; }
    void didSelectCurrentName(BreadCrumbsView&) override { log += "current;"; }
};

TEST(BreadCrumbs, NamesShareTheWidthUnlessBothTakeHalf) {
    // Beside the names the bar needs 58 points: four gaps of 12 and an arrow of 10. With names of
    // 80 and 60, the arrow starts at 12 + 80 + 12 = 104, the current name at 104 + 10 + 12 = 126,
    // and the bar ends at 126 + 60 + 12 = 198. Under a maximum of 300, a 60-wide name leaves 300 -
    // 58 - 60 = 182 for the other. Two names of 200 stay whole, and the bar becomes 458 wide, past
    // its maximum.
    struct Case {
        const char* label;
        double previous, current, maximum;
        double previousWidth, arrowX, currentX, currentWidth, barWidth;
    };
    const Case cases[] = {
        {"both fit", 80, 60, 400, 80, 104, 126, 60, 198},
        {"the previous name shortened", 300, 60, 300, 182, 206, 228, 60, 300},
        {"the current name shortened", 60, 300, 300, 60, 84, 106, 182, 300},
        {"both at least half: neither", 200, 200, 300, 200, 224, 246, 200, 458},
    };
    // One bar with an empty frame serves all cases, because layout works only from the widths it
    // is given.
    const auto bar = BreadCrumbsView::make({{30, 40}, {0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BreadCrumbsView::Layout l = bar->layout(c.previous, c.current, c.maximum);
        EXPECT_EQ(l.previous, (graphics::Rect{{12, 0}, {c.previousWidth, 38}}));
        EXPECT_EQ(l.arrow, (graphics::Rect{{c.arrowX, 0}, {10, 38}}));
        EXPECT_EQ(l.current, (graphics::Rect{{c.currentX, 0}, {c.currentWidth, 38}}));
        EXPECT_EQ(l.size, (graphics::Size{c.barWidth, 38}));
    }
}

class CrumbBar : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        test::useProgramLook();
        window = std::make_shared<ui::Window>(graphics::Size{500, 200}, 1);
        bar = BreadCrumbsView::make({{30, 40}, {0, 0}});
        window->addSubview(bar);
    }
    // The touch id is the same for every call, so successive phases belong to one finger.
    void touch(ui::TouchPhase phase, graphics::Point p) { ui::test::sendTouch(*window, 1, phase, p, ui::mediaTime()); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<BreadCrumbsView> bar;
    std::shared_ptr<Crumbs> crumbs = std::make_shared<Crumbs>();
};

TEST_F(CrumbBar, RefreshSizesTheBarFromTheDelegatesNames) {
    bar->refresh();
    EXPECT_EQ(bar->frame(), (graphics::Rect{{30, 40}, {0, 0}})) << "without a delegate nothing changes";
    bar->delegate = crumbs;
    bar->refresh();
    const auto previous = bar->previousNameLabel(), current = bar->currentNameLabel();
    EXPECT_EQ(previous->text(), "Scene 1");
    EXPECT_EQ(current->text(), "Walk cycle");
    // The names are measured with practically unlimited room to get their natural widths, so the
    // expectations hold for whatever font is in use.
    const double wp = previous->sizeThatFits({1e6, 1e6}).width, wc = current->sizeThatFits({1e6, 1e6}).width;
    EXPECT_EQ(bar->frame().origin, (graphics::Point{30, 40})) << "the owner's origin";
    EXPECT_DOUBLE_EQ(bar->frame().size.width, wp + 58 + wc);
    EXPECT_EQ(bar->frame().size.height, 38);
    // The arrow follows the left inset of 12, the previous name and a gap of 12, hence the 24.
    EXPECT_DOUBLE_EQ(bar->arrowImageView()->frame().origin.x, wp + 24);
    EXPECT_EQ(current->frame().size.height, 38);

    crumbs->previous = "A very long name of the scene we came from";
    // The long name takes more than its share of 250 while the current one stays short, so only
    // the previous name is cut and the bar fills the maximum exactly.
    crumbs->maxWidth = 250;
    bar->refresh();
    EXPECT_DOUBLE_EQ(bar->frame().size.width, 250) << "the previous name gives way";
}

TEST_F(CrumbBar, APressReportsItsHalfOnceAndADragOutNothing) {
    bar->delegate = crumbs;
    bar->refresh();
    window->layoutIfNeeded();
    const graphics::Rect arrow = bar->arrowImageView()->frame();
    // Touches are sent in window coordinates, so points inside the bar are converted first. x = 20
    // lies 8 points into the previous name, past the inset of 12, and y = 19 is the middle of the
    // 38-point height.
    const graphics::Point left = bar->convertToView(graphics::Point{20, 19}, nullptr);
    // The current name starts 12 points after the arrow, so 20 points after it is again 8 points
    // into the name.
    const graphics::Point right = bar->convertToView(graphics::Point{arrow.maxX() + 20, 19}, nullptr);

    touch(ui::TouchPhase::began, left);
    EXPECT_EQ(bar->previousNameLabel()->alpha(), 0.5) << "dimmed while pressed";
    touch(ui::TouchPhase::ended, left);
    EXPECT_EQ(crumbs->log, "previous;");
    EXPECT_EQ(bar->previousNameLabel()->alpha(), 1);

    touch(ui::TouchPhase::began, right);
    touch(ui::TouchPhase::ended, right);
    EXPECT_EQ(crumbs->log, "previous;current;");

    crumbs->log.clear();
    touch(ui::TouchPhase::began, left);
    // 200 points down is far outside the 38-point bar. The dimming ends with this move, before the
    // finger lifts, and the later lift must not count as a selection.
    touch(ui::TouchPhase::moved, {left.x, left.y + 200});
    EXPECT_EQ(bar->previousNameLabel()->alpha(), 1) << "dragging out restores the name";
    touch(ui::TouchPhase::ended, {left.x, left.y + 200});
    EXPECT_EQ(crumbs->log, "");
}

}  // namespace
}  // namespace pemlark
