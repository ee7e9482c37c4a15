/*
 * Checks the three pages of the pixel-layer transform guide: moving the whole layer, moving a
 * selection, and the double-tap tip. The fixture presents the guide and keeps its demo view; the
 * tests turn pages through the guide and mostly set the demo's time in seconds directly, then read
 * transforms, alphas and hidden flags. The pages share the same views, so what one page leaves
 * behind matters to the next, and several checks cover the state just after a change of page. One
 * test runs the clock to show that changing the page restarts the animation.
 */
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "engine/ui/onboarding/PixelLayerTransformEditOnboarding.hpp"

#include "engine/toolkit/controls/Button.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "engine/ui/onboarding/EffectsOnboarding.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/ui/HelpTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using PixelPage = PixelLayerTransformEditOnboardingScreen;

// guide and demo are null until present() has run. guide changes the page and demo shows it, so
// the tests drive one and read the other.
class OnboardingPixelLayerGuideTest : public helptest::HelpFixture {
protected:
    void present() {
        test::useProgramLook();
        ui::ViewController& from = open({700, 560});
        window->setOverrideUserInterfaceStyle(uiStyle(currentTheme()));
        guide = OnboardingViewController::make<PixelPage>();
        presentQuickGuide(from, guide);
        settle(30);
        demo = std::dynamic_pointer_cast<PixelLayerTransformEditOnboardingView>(guide->onboardingView);
        ASSERT_TRUE(demo);
    }
    // The demo holds its subviews weakly. These helpers lock and dereference at once, so the view
    // has to be alive, which means the guide must still hold its view tree.
    [[nodiscard]] static double alpha(const std::weak_ptr<ui::View>& v) { return v.lock()->alpha(); }
    [[nodiscard]] static bool hidden(const std::weak_ptr<ui::View>& v) { return v.lock()->isHidden(); }
    [[nodiscard]] static graphics::AffineTransform transformOf(const std::weak_ptr<ui::View>& v) {
        return v.lock()->transform();
    }
    // The drawn part of the selection's outline, from 0 for nothing to 1 for the closed line.
    [[nodiscard]] double strokeEnd() const { return demo->selectionOutlineShape.lock()->strokeEnd(); }

    std::shared_ptr<OnboardingViewController> guide;
    std::shared_ptr<PixelLayerTransformEditOnboardingView> demo;
};

TEST_F(OnboardingPixelLayerGuideTest, TheFirstPageMovesTheWholeLayerAndFadesItsBoxIn) {
    present();
    EXPECT_EQ(guide->pageCount(), 3);
    EXPECT_EQ(demo->preferredSize(), (graphics::Size{400, 300}));
    EXPECT_EQ(demo->defaultTransformToolButtonFrame, (graphics::Rect{{2, 37}, {46, 46}}));
    EXPECT_FALSE(demo->canvas.lock()->clipsToBounds()) << "the moved layer shows past the canvas";
    // All belong to the later pages and have to start hidden here.
    for (const auto& v : {demo->selectionOutline, demo->selectionLines, demo->transformGizmo, demo->sidebar})
        EXPECT_TRUE(hidden(v));
    struct Row {
        double t, dx, dy, border;
    };
    // The easing is cubic: e(x) = 4x³ up to the middle and 1 - (2(1 - x))³ / 2 after it. A quarter
    // of the way in, e is 0.0625, so the layer has moved by only (-5, -1.875).
    const double e025 = 4 * 0.25 * 0.25 * 0.25;
    const double eBorder = 0.5;  // e(0.5)
    // The move runs from 0.5 s to 1.5 s and the border fades in over the first 0.3 s of it. At
    // 0.65 s the border is at half its time and so at 0.5, while the move is only 0.15 in. The
    // times step back from 0.75 to 0.65, so this page's state has to follow from the time alone,
    // not from the step before.
    const Row rows[] = {
        {0, 0, 0, 0},          {0.49, 0, 0, 0},
        {0.75, -80 * e025, -30 * e025, 1 - std::pow(2 * (1 - (0.25 / 0.3)), 3) / 2},
        {0.65, -80 * 4 * 0.15 * 0.15 * 0.15, -30 * 4 * 0.15 * 0.15 * 0.15, eBorder},
        {0.8, -80 * 4 * 0.3 * 0.3 * 0.3, -30 * 4 * 0.3 * 0.3 * 0.3, 1},
        {1.0, -40, -15, 1},    {1.5, -80, -30, 1},
        {3.4, -80, -30, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        demo->applyAnimationTime(r.t);
        const graphics::AffineTransform m = transformOf(demo->pixelLayer);
        EXPECT_NEAR(m.tx, r.dx, 1e-4);
        EXPECT_NEAR(m.ty, r.dy, 1e-4);
        EXPECT_NEAR(demo->pixelLayer.lock()->layer().borderWidth(), r.border, 1e-4);
    }
    // The loop hands it progress: 3.5 s is one period.
    demo->applyAnimationPhase(1.0 / 3.5);
    // 1 / 3.5 of the period is 1.0 s, halfway through the move, hence half of -80.
    EXPECT_NEAR(transformOf(demo->pixelLayer).tx, -40, 1e-4);
}

TEST_F(OnboardingPixelLayerGuideTest, TheSecondPageDrawsTheSelectionSwitchesToolsAndMovesTheSelectionWithTheLayer) {
    present();
    // Turning the page also has to set up the canvas: clipping goes on, the sidebar appears, and
    // outline and mask take their elliptical paths.
    guide->showNextScreen();
    EXPECT_EQ(demo->currentScreen, PixelPage::createSelectionToEditPixels);
    EXPECT_TRUE(demo->canvas.lock()->clipsToBounds());
    EXPECT_FALSE(hidden(demo->sidebar));
    EXPECT_TRUE(hidden(demo->transformGizmo));
    EXPECT_EQ(demo->selectionOutlineShape.lock()->path(), demo->selectionOutlineEllipsePath);
    EXPECT_EQ(demo->selectionLinesMask.lock()->path(), demo->selectionLinesMaskEllipsePath);
    struct Row {
        double t, strokeEnd;
        bool hatch, selectionTool;
        double dx;
    };
    // The outline grows evenly over 0.5 s, the hatch comes when it closes, and the tool changes at
    // 1.2 s. The layer still rests at 1.59 s and has covered half its way at 2.1 s and all of it
    // at 2.6 s, with the same -80 as on the first page.
    const Row rows[] = {
        {0, 0, false, true, 0},      // nothing drawn yet
        {0.25, 0.5, false, true, 0}, // half the outline
        {0.5, 1, true, true, 0},     // complete, the outside hatched
        {1.19, 1, true, true, 0},
        {1.2, 1, true, false, 0},    // the transform tool, the selection still standing
        {1.59, 1, true, false, 0},
        {2.1, 1, true, false, -40},  // halfway, the selection travelling along
        {2.6, 1, true, false, -80},
        {3.4, 1, true, false, -80},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        demo->applyAnimationTime(r.t);
        EXPECT_NEAR(strokeEnd(), r.strokeEnd, 1e-9);
        EXPECT_FALSE(hidden(demo->selectionOutline));
        EXPECT_EQ(!hidden(demo->selectionLines), r.hatch);
        EXPECT_EQ(!hidden(demo->selectionToolButtonHighlight), r.selectionTool);
        EXPECT_EQ(!hidden(demo->transformToolButtonHighlight), !r.selectionTool);
        EXPECT_NEAR(transformOf(demo->pixelLayer).tx, r.dx, 1e-4);
        // The outline and the hole in the hatch carry the layer's own transform; if one of the
        // three were left out, the selection would drift off its pixels.
        EXPECT_EQ(transformOf(demo->selectionOutline), transformOf(demo->pixelLayer));
        EXPECT_EQ(demo->selectionLinesMask.lock()->affineTransform(), transformOf(demo->pixelLayer))
            << "the hole in the hatch moves with the selection";
    }
}

TEST_F(OnboardingPixelLayerGuideTest, TheTipPageTapsTheTransformToolTwiceInTheSelectionToolsPlace) {
    present();
    guide->showNextScreen();
    // At 2.2 s the second page is in the middle of its move, so there is an offset for the page
    // change to clear. The ASSERT makes sure of it, or the identity check below would prove
    // nothing.
    testkit::advanceAndDrainSeconds(clock, 2.2);
    demo->animationLoop->displayCallback();
    ASSERT_NE(transformOf(demo->pixelLayer), graphics::AffineTransform::identity);
    guide->showNextScreen();
    // The tip page's steps never touch the layer's transform, so an offset that survived the
    // change of page would stay for as long as the page is shown.
    EXPECT_EQ(transformOf(demo->pixelLayer), graphics::AffineTransform::identity)
        << "the restart ran the step of the page left behind at time 0";
    EXPECT_EQ(guide->titleLabel->text(), localized("onboarding.tip"));
    EXPECT_EQ(guide->descriptionLabel->text(), localized("onboarding.pixel_layer_transform.double_tap"));
    EXPECT_EQ(guide->nextButton->title(), localized("onboarding.done"));
    // The home frame starts at y = 37, so the transform tool moves down by 50 points here, into
    // the place of the hidden selection tool.
    const graphics::Rect selectionPlace{{2, 87}, {46, 46}};
    EXPECT_EQ(demo->transformToolButton.lock()->frame(), selectionPlace);
    EXPECT_EQ(demo->transformToolButtonHighlight.lock()->frame(), selectionPlace);
    EXPECT_TRUE(hidden(demo->selectionToolButton));
    EXPECT_TRUE(hidden(demo->selectionToolButtonHighlight));
    EXPECT_EQ(demo->selectionOutlineShape.lock()->path(), demo->selectionOutlineRectPath) << "a rectangle";
    EXPECT_EQ(demo->selectionLinesMask.lock()->path(), demo->selectionLinesMaskRectPath);
    EXPECT_DOUBLE_EQ(strokeEnd(), 1);
    struct Row {
        double t, alpha;
        bool highlightAndGizmo, selection;
    };
    // Each tap is a window of 0.2 s, the first from 0.3 s and the second from 1.3 s. Alpha falls
    // evenly from 1 to 0.2 in the first half and rises again in the second: 0.35 s is halfway
    // down, 1 - 0.8 / 2 = 0.6. The first tap's end brings the highlight and the gizmo, the
    // second's end the selection.
    const Row rows[] = {
        {0, 1, false, false},     {0.3, 1, false, false},   // before the first window
        {0.35, 0.6, false, false}, {0.4, 0.2, false, false}, // down to 0.2
        {0.45, 0.6, false, false}, {0.5, 1, true, false},    // back at 1: the gizmo shows
        {1.0, 1, true, false},                              // outside a window: kept
        {1.4, 0.2, true, false},  {1.5, 1, true, true},     // the second tap: the rectangle
        {3.0, 1, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        demo->applyAnimationTime(r.t);
        EXPECT_NEAR(alpha(demo->transformToolButton), r.alpha, 1e-6);
        EXPECT_NEAR(alpha(demo->transformToolButtonHighlight), r.alpha, 1e-6);
        EXPECT_EQ(!hidden(demo->transformToolButtonHighlight), r.highlightAndGizmo);
        EXPECT_EQ(!hidden(demo->transformGizmo), r.highlightAndGizmo);
        EXPECT_EQ(!hidden(demo->selectionOutline), r.selection);
        EXPECT_EQ(!hidden(demo->selectionLines), r.selection);
        EXPECT_EQ(transformOf(demo->pixelLayer), graphics::AffineTransform::identity) << "not touched here";
    }
    // Left inside a window, the alpha stays as that step set it.
    demo->applyAnimationTime(1.4);
    // 1.0 s lies outside both windows, so the step writes no alpha and the 0.2 from 1.4 s remains.
    // Unlike on the first page, the result depends on the steps taken before.
    demo->applyAnimationTime(1.0);
    EXPECT_NEAR(alpha(demo->transformToolButton), 0.2, 1e-6);

    // Back to the first page: the guide's title and the tool's home frame return.
    guide->selectScreen(0);
    EXPECT_EQ(guide->titleLabel->text(), localized("onboarding.pixel_layer_transform.title"));
    EXPECT_EQ(guide->overviewLabel->text(), localized("onboarding.quick_guide"));
    EXPECT_EQ(demo->transformToolButton.lock()->frame(), demo->defaultTransformToolButtonFrame);
}

TEST_F(OnboardingPixelLayerGuideTest, AnotherGuidesScreenChangesNothing) {
    present();
    auto other = OnboardingViewController::make<EffectsOnboardingScreen>();
    // With this label gone, configure has to manage without it when the screen belongs to another
    // guide.
    other->overviewLabel = nullptr;
    guide->showNextScreen();
    guide->showNextScreen();
    // Starts from the last page, since a wrong reset to the first page would go unnoticed if the
    // demo were still there.
    ASSERT_EQ(demo->currentScreen, PixelPage::doubleTapToSelect);
    demo->configure(*other);
    EXPECT_EQ(demo->currentScreen, PixelPage::doubleTapToSelect);
    EXPECT_EQ(guide->titleLabel->text(), localized("onboarding.tip"));
}

TEST_F(OnboardingPixelLayerGuideTest, PicturesOfEachPageAtThreePhasesInLightAndDark) {
    const testing::TempDirectory dir;
    for (Theme theme : {Theme::light, Theme::dark}) {
        // The theme comes first because present() reads it, and the guide is presented anew for
        // each theme.
        setCurrentTheme(theme);
        present();
        const std::string suffix = theme == Theme::light ? "-light" : "-dark";
        // The canvas is white in both themes: the stroke on it stays dark ink.
        ui::View* stroke = ui::test::findViewByAccessibilityIdentifier(*window, "onboarding.pixel_layer_transform.stroke");
        ASSERT_TRUE(stroke);
        const graphics::Color ink = stroke->tintColor().resolved(window->traitCollection());
        // The three channels add up to 3 for white and 0 for black, so a sum below 1 means dark
        // ink, in the dark theme too.
        EXPECT_LT(ink.red + ink.green + ink.blue, 1.0) << suffix;
        const std::pair<int, const char*> pages[] = {{0, "layer"}, {1, "selection"}, {2, "tip"}};
        // One row for each page, indexed by the page number. The phases are: before, during and
        // after the move; half an outline, the transform tool chosen, the selection moved; the
        // first tap at its faintest, the gizmo, the rectangle.
        const double times[3][3] = {{0.2, 1.0, 2.0}, {0.25, 1.3, 3.0}, {0.4, 1.0, 2.0}};
        for (const auto& [page, name] : pages) {
            guide->selectScreen(page);
            for (int i = 0; i < 3; ++i) {
                demo->applyAnimationTime(times[page][i]);
                test::expectWindowGolden(*window, test::pictureFolder(dir.path()), "onboarding",
                                         std::string("onboarding-pixel-layer-") + name + "-" + std::to_string(i + 1) + suffix);
            }
        }
    }
}

}  // namespace
}  // namespace pemlark
