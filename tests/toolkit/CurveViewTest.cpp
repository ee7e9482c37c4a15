// The curve view: its square and polyline for the default, overshooting and spline curves, a
// view narrower than its insets drawing nothing, the handles of a custom easing and the light
// theme's grey keyframe centres on the drawn picture, and a custom easing drawn where numpy's
// evaluation of the same timing curve puts it (check_curve.py).
#include "engine/toolkit/views/CurveView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace pemlark {
namespace {

// Reads the pixel under a point of the window. The point is multiplied by the scale and cut to
// whole pixels, so (8.75, 221) at scale 2 is column 17, row 442. Rows are taken as packed, four
// bytes a pixel in the order blue, green, red, alpha, hence the reversed indices. The point must
// lie inside the picture.
graphics::Color pixel(const image::Image& shot, double x, double y, double scale) {
    const int64_t px = int64_t(x * scale), py = int64_t(y * scale);
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (py * shot.width + px) * 4;
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0};
}

class Curves : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        test::useProgramLook();
    }
    // make sets the current theme through a free function, so it outlives the fixture; putting
    // dark back keeps a light theme from reaching the next test.
    void TearDown() override { setCurrentTheme(Theme::dark); }
    // A 220 × 240 view with insets 10 and 20 (a 200-point square) on a window of the theme.
    void make(Theme theme, double scale = 1) {
        // The theme is set first because theme::colors() is read below for the background; the
        // window's style follows the same theme so that the two agree.
        setCurrentTheme(theme);
        window = std::make_shared<ui::Window>(graphics::Size{220, 240}, scale);
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        view = std::make_shared<CurveView>(graphics::Rect{{0, 0}, {220, 240}});
        view->setBackgroundColor(theme::colors().background_1);
        // An inset counts on both sides: 220 - 2 × 10 and 240 - 2 × 20 both leave 200. A curve
        // value v therefore lies at y = 220 - 200 v, which the expected points below rely on.
        view->setLeftInset(10);
        view->setTopInset(20);
        window->addSubview(view);
    }
    image::Image shot() {
        window->update();
        return window->snapshot();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CurveView> view;
};

TEST_F(Curves, TheDefaultIsTheDiagonalOfTheSquare) {
    make(Theme::light);
    ASSERT_EQ(view->square(), (graphics::Rect{{10, 20}, {200, 200}}));
    const auto points = view->curvePoints();
    ASSERT_EQ(points.size(), 201u) << "one per point of the width, both ends included";
    EXPECT_EQ(points.front(), (graphics::Point{10, 220})) << "bottom left";
    EXPECT_EQ(points.back(), (graphics::Point{210, 20})) << "top right";
    // A quarter of the way along: x = 10 + 50, and the diagonal's value 0.25 gives y = 220 - 0.25
    // × 200 = 170.
    EXPECT_EQ(points[50], (graphics::Point{60, 170}));
}

TEST_F(Curves, EasingsMayLeaveTheSquareSplinesNever) {
    make(Theme::light);
    struct Case {
        const char* label;
        CurveDataSource curve;
        bool leaves;
    };
    // Heights that jump 0, 1, 0, 1 within a short width would push a plain cubic spline past its
    // control points, so this curve shows the clamp at work.
    CubicSplineControlCurve steep;
    steep.controlPoints = {{0, 0}, {0.3f, 1}, {0.6f, 0}, {1, 1}};
    const Case cases[] = {
        {"back easing overshoots", CurveDataSource::easing(EasingCurve::withIntensity(EasingCurve::Kind::back,
                                                                                     EasingMode::easeInOut, 1)),
         true},
        {"custom easing with handles outside", CurveDataSource::easing(EasingCurve::custom({0.3f, -0.6f}, {0.7f, 1.6f})),
         true},
        {"a spline that would overshoot is clamped", CurveDataSource::spline(steep), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        view->setCurve(c.curve);
        const auto points = view->curvePoints();
        ASSERT_EQ(points.size(), 201u);
        // Both start beyond any real y, so the first point replaces them; hi can use lo because lo
        // is initialised before it in the same declaration.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const auto& p : points) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
        // The square spans y from 20 to 220. One point of slack, 0.005 of the curve's value, keeps
        // rounding at the edges from counting as leaving; going out at either the top or the
        // bottom is enough.
        EXPECT_EQ(lo < 20 - 1 || hi > 220 + 1, c.leaves) << lo << " " << hi;
    }
}

TEST_F(Curves, AViewNarrowerThanItsInsetsDrawsNothing) {
    make(Theme::light);
    // With insets of 10 on each side, 20 leaves a width of exactly zero and 5 a negative one. NaN
    // is a case of its own, since every ordered comparison with it is false and a plain "width <=
    // 0" would let it through.
    for (const double width : {20.0, 5.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(width);
        view->setFrame({{0, 0}, {width, 240}});
        EXPECT_FALSE(view->square());
        EXPECT_TRUE(view->curvePoints().empty());
        (void)shot();  // drawn without a point Cairo cannot take
    }
    // The good frame is put back so that the infinite inset alone is the reason for having no
    // square.
    view->setFrame({{0, 0}, {220, 240}});
    view->setLeftInset(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(view->square());
}

TEST_F(Curves, ACustomEasingShowsItsHandlesAndTheLightThemeGreyCentres) {
    for (const Theme theme : THEME_ALL_CASES) {
        SCOPED_TRACE(theme == Theme::dark ? "dark" : "light");
        make(theme, 2);
        // The handles end at the control points: 0.6 and 0.1 give (10 + 120, 220 - 20) = (130,
        // 200), 0.4 and 0.9 give (90, 40).
        view->setCurve(CurveDataSource::easing(EasingCurve::custom({0.6f, 0.1f}, {0.4f, 0.9f})));
        const image::Image picture = shot();
        pemlark::testing::TempDirectory temp;
        test::writeWindowPicture(*window, test::pictureFolder(temp.path()),
                                 std::string("curve-handles-") + (theme == Theme::dark ? "dark" : "light"));
        // The theme's colour is resolved for the same style as the window's, to compare with what
        // was drawn.
        const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(theme)};
        const graphics::Color accent = theme::colors().accent_2.resolved(traits);
        // Half-way along each handle: from (10, 220) to (130, 200), and from (210, 20) to (90, 40);
        // the nearest pixel to the accent among the few the anti-aliased line touches.
        for (const graphics::Point p : {graphics::Point{70, 210}, graphics::Point{150, 30}}) {
            double best = 1e9;
            // At scale 2 a step of half a point is one pixel, so this looks at the pixel itself
            // and its neighbours above and below. The distance is the sum over three channels and
            // runs from 0 to 3.
            for (int dy = -1; dy <= 1; ++dy) {
                const graphics::Color seen = pixel(picture, p.x, p.y + dy * 0.5, 2);
                best = std::min(best, std::abs(seen.red - accent.red) + std::abs(seen.green - accent.green) +
                                          std::abs(seen.blue - accent.blue));
            }
            EXPECT_LT(best, 0.25) << p.x;
        }
        // Inside the start icon, left of where the curve and the handle leave it.
        const graphics::Color centre = pixel(picture, 8.75, 221, 2);
        SCOPED_TRACE(centre.red);
        if (theme == Theme::light) {
            EXPECT_NEAR(centre.red, 0.2, 0.03) << "the grey diamond on the icon";
        } else {
            EXPECT_GT(centre.red, 0.5) << "the icon alone";
        }
    }
}

TEST_F(Curves, ACustomEasingIsDrawnWhereNumpyPutsIt) {
    // Trying the import first reports an absent numpy as a missing prerequisite instead of a
    // wrongly drawn curve.
    if (pemlark::test::runShell("/usr/bin/python3 -c 'import numpy'") != 0)
        PEMLARK_MISSING() << "python3-numpy is needed (scripts/install-deps)";
    constexpr double SCALE = 2;
    make(Theme::light, SCALE);
    const Float2 out{0.65f, 0.05f}, in{0.25f, 1.0f};
    view->setCurve(CurveDataSource::easing(EasingCurve::custom(out, in)));
    const image::Image picture = shot();
    pemlark::testing::TempDirectory temp;
    const auto raw = temp.path() / "curve.bgra";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script opens it.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.pixels.data()), std::streamsize(picture.pixels.size()));
    test::writeWindowPicture(*window, test::pictureFolder(temp.path()), "curve-custom-light");
    const char* fixtures = std::getenv("PEMLARK_FIXTURES");
    // This must come before the path is built, which cannot take a null pointer. A value of
    // /a/fixtures leads to /a/toolkit/check_curve.py.
    ASSERT_TRUE(fixtures) << "ctest sets PEMLARK_FIXTURES";
    const std::string script = (std::filesystem::path(fixtures).parent_path() / "toolkit" / "check_curve.py").string();
    std::string output;
    // The literals 2 10 20 200 repeat SCALE, the left and top insets and the square's side; change
    // them together with make or SCALE. Standard error joins the output so that a failure shows
    // the script's own message.
    const int status = pemlark::test::runShell(
        "/usr/bin/python3 " + pemlark::test::shellQuoted(script) + " " + pemlark::test::shellQuoted(raw.string()) + " " +
            std::to_string(picture.width) + " " + std::to_string(picture.height) + " 2 10 20 200 " +
            std::to_string(out.x) + " " + std::to_string(out.y) + " " + std::to_string(in.x) + " " + std::to_string(in.y) +
            " 2>&1",
        &output);
    EXPECT_EQ(status, 0) << output;
}

}  // namespace
}  // namespace pemlark
