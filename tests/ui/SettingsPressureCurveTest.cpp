// The pressure-curve page pushed from the tools tab, driven by synthetic touches in a headless
// window: adding, dragging past a neighbour, clamping at the border, deleting by a tap, the cap
// of ten points and the reset; then seeded random touches against the invariants of the curve
// and of what the preferences hold.
#include "tests/ui/SettingsTestSupport.hpp"
#include "tests/ui/TouchDrag.hpp"

#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/views/CurveView.hpp"
#include "engine/ui/settings/BrushPressureCurveSubInspector.hpp"

#include <cmath>
#include <limits>
#include <random>

namespace pemlark::editorscreentest {
namespace {

namespace pc = pressurecurve;

TEST(PressureCurveGeometry, TouchesMapIntoTheUnitSquare) {
    struct Case {
        graphics::Point touch;
        std::optional<Float2> point;
    };
    const double side = 100;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{{6, 106}, Float2{0, 0}}, Case{{106, 6}, Float2{1, 1}}, Case{{56, 56}, Float2{0.5f, 0.5f}},
                          Case{{-40, 300}, Float2{0, 0}}, Case{{500, -9}, Float2{1, 1}}, Case{{nan, nan}, Float2{0, 0}}}) {
        SCOPED_TRACE(c.touch.x);
        EXPECT_EQ(pc::curvePoint(c.touch, side), c.point);
    }
    EXPECT_EQ(pc::curvePoint({10, 10}, 0), std::nullopt);
    EXPECT_EQ(pc::viewPoint({0.25f, 0.75f}, side), (graphics::Point{31, 31}));
    // The nearest within 22 points, the lowest index on a tie.
    const std::vector<Float2> points{{0, 0}, {0.1f, 0}, {1, 1}};
    EXPECT_EQ(pc::hitTest(points, {11, 106}, side), 0u);
    EXPECT_EQ(pc::hitTest(points, {14, 106}, side), 1u);
    EXPECT_EQ(pc::hitTest(points, {60, 60}, side), std::nullopt);
}

class SettingsPressureCurveTest : public SettingsFixture {
public:
    // The page pushed from the tools tab's row, over the sheet.
    BrushPressureCurveSubInspector& openPage() {
        show();
        const auto& row = control<SubInspectorControl>(Tab::tools, "settings.brush.pressure_curve");
        page = std::dynamic_pointer_cast<BrushPressureCurveSubInspector>(row.createSubInspector());
        EXPECT_TRUE(page);
        page->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
        sheet->present(page, false);
        settle();
        return *page;
    }
    [[nodiscard]] double side() const { return page->curveView()->bounds().size.width - 2 * pc::INSET; }
    // A curve point's place in the window.
    [[nodiscard]] graphics::Point at(Float2 p) const {
        return page->curveView()->convertToView(pc::viewPoint(p, side()), nullptr);
    }
    [[nodiscard]] std::vector<Float2> points() const {
        return preferences().customBrushPressureCurve().value_or(CubicSplineControlCurve{}).controlPoints;
    }
    void drag(Float2 from, Float2 to) {
        test::TouchDrag finger{*window, clock};
        finger.press(at(from), 0.05);
        finger.moveTo(at(to));
        finger.lift(0.3);
    }
    void tap(Float2 p) {
        test::TouchDrag finger{*window, clock};
        finger.press(at(p), 0.05);
        finger.lift(0.5);
    }
    static void expectNear(const std::vector<Float2>& a, const std::vector<Float2>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].x, b[i].x, 0.02) << i;
            EXPECT_NEAR(a[i].y, b[i].y, 0.02) << i;
        }
    }

    std::shared_ptr<BrushPressureCurveSubInspector> page;
};

TEST_F(SettingsPressureCurveTest, AddDragPastANeighbourClampDeleteAndReset) {
    openPage();
    ASSERT_GT(side(), 100);
    EXPECT_FALSE(preferences().customBrushPressureCurve()) << "the identity curve is stored as none";

    // A press on empty space adds a point that follows the finger; the release opens nothing.
    drag({0.5f, 0.2f}, {0.4f, 0.3f});
    expectNear(points(), {{0, 0}, {0.4f, 0.3f}, {1, 1}});
    EXPECT_FALSE(page->deleteMenu());

    // Past its neighbour: the points reorder, the same point keeps following.
    drag({0.4f, 0.3f}, {0.95f, 0.5f});
    expectNear(points(), {{0, 0}, {0.95f, 0.5f}, {1, 1}});
    // Outside the square it is pinned to the border.
    drag({0.95f, 0.5f}, {1.4f, -0.3f});
    expectNear(points(), {{0, 0}, {1, 0}, {1, 1}});
    drag({1, 0}, {0.6f, 0.6f});

    // A tap on a point of three offers to delete it; the curve keeps two.
    tap({0.6f, 0.6f});
    const auto menu = page->deleteMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions.size(), 1u);
    ASSERT_EQ(menu->actions[0].actions.size(), 1u);
    EXPECT_EQ(menu->actions[0].actions[0].title, "editor.delete");
    menu->tap(0, 0);
    settle();
    EXPECT_FALSE(preferences().customBrushPressureCurve()) << "back to the identity";
    // With two points a tap does nothing.
    page->handleTap(pc::viewPoint({1, 1}, side()));
    EXPECT_EQ(points().size(), 2u);

    drag({0.5f, 0.1f}, {0.5f, 0.15f});
    EXPECT_TRUE(preferences().customBrushPressureCurve());
    page->reset();
    EXPECT_FALSE(preferences().customBrushPressureCurve());
    EXPECT_FALSE(preferences().cachedCustomBrushPressureCurveEvaluationData());
}

TEST_F(SettingsPressureCurveTest, TenPointsAreTheMost) {
    openPage();
    std::vector<Float2> ten{{0, 0}};
    for (int i = 1; i < 9; ++i) ten.push_back({float(i) / 9, 0.5f});
    ten.push_back({1, 1});
    preferences().setCustomBrushPressureCurve(CubicSplineControlCurve{ten});
    drag({0.5f, 0.95f}, {0.6f, 0.9f});
    EXPECT_EQ(points(), ten) << "a press on empty space adds nothing and its drag moves nothing";
}

// Random touches keep the curve sorted, inside the square, with 2 to 10 points, and the
// preferences hold exactly what the page shows (none for the identity).
TEST_F(SettingsPressureCurveTest, RandomTouchesKeepTheCurveValid) {
    openPage();
    std::mt19937 random(85);
    std::uniform_real_distribution<float> coordinate(-0.2f, 1.2f);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int step = 0; step < 60; ++step) {
        const Float2 from{coordinate(random), coordinate(random)};
        switch (kind(random)) {
        case 0: tap(from); break;
        case 1: page->reset(); break;
        default: drag(from, {coordinate(random), coordinate(random)});
        }
        if (const auto menu = page->deleteMenu(); menu && kind(random) < 2) menu->tap(0, 0);
        settle(2);
        const std::vector<Float2> shown = points();
        ASSERT_GE(shown.size(), 2u) << step;
        ASSERT_LE(shown.size(), pc::MAX_POINTS) << step;
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_GE(shown[i].x, 0);
            EXPECT_LE(shown[i].x, 1);
            EXPECT_GE(shown[i].y, 0);
            EXPECT_LE(shown[i].y, 1);
            if (i > 0) EXPECT_LE(shown[i - 1].x, shown[i].x) << step;
        }
        const auto* spline = std::get_if<CurveDataSource::Spline>(&page->curveView()->curve().value);
        ASSERT_TRUE(spline);
        EXPECT_EQ(spline->curve.controlPoints, shown);
        EXPECT_EQ(preferences().customBrushPressureCurve().has_value(), shown != CubicSplineControlCurve{}.controlPoints);
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
