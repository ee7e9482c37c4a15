/*
 * Checks the editor's quick guide in a window on a stepped clock: what each page shows, where its
 * arrow stands, how the timeline page's four-second loop runs and stops, and how the pages look in
 * both themes. A test calls present() first, which fills guide and editor, then changes the page
 * with go() or startTimeline(). The timeline tests move time through stepTo(), which counts from
 * the last startTimeline(), and read what the layers show at that moment.
 */
#include "engine/ui/onboarding/EditorOnboarding.hpp"
#include "engine/ui/onboarding/IndicatorArrow.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/StackView.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/HelpTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using Page = EditorOnboardingScreen;

class OnboardingEditorGuideTest : public helptest::HelpFixture {
protected:
    // The guide presented in a window of the size, on its first page.
    void present(graphics::Size size = {900, 700}) {
        test::useProgramLook();  // the icons' pictures, some of them SVGs of the bundle
        ui::ViewController& from = open(size);
        // The window takes its style from the current theme here, so a test that wants the dark
        // look must set the theme before it calls present().
        window->setOverrideUserInterfaceStyle(uiStyle(currentTheme()));
        guide = OnboardingViewController::make<EditorOnboardingScreen>();
        presentQuickGuide(from, guide);
        settle(30);
        editor = std::dynamic_pointer_cast<OnboardingDummyEditor>(guide->onboardingView);
        ASSERT_TRUE(editor);
    }
    // The page, the clock standing still.
    void go(Page page) {
        guide->selectScreen(int64_t(page));
        window->update();
    }
    // The times since the timeline page came up, on the stepped clock.
    void stepTo(double seconds) {
        // The argument is the time since startTimeline(), not a step: after stepTo(0.5),
        // stepTo(0.7) advances the clock by 0.2. Times must therefore rise from call to call.
        testkit::advanceAndDrainSeconds(clock, seconds - mElapsed);
        mElapsed = seconds;
        if (window) window->update();
    }
    // Resets the count even if the timeline page is already up, where go() starts no new cycle;
    // the times given to stepTo() would then be off by what has already run. Leave the page first
    // to get a cycle from 0.
    void startTimeline() {
        go(Page::timeline);
        mElapsed = 0;
    }
    // Reads the layer at the current media time, which during an animation can differ from the
    // value set on the view.
    [[nodiscard]] static ui::LayerPresentation shown(const ui::View& v) { return v.layer().presentation(ui::mediaTime()); }
    // The position is the layer's centre, so half the height comes off to give the top edge.
    [[nodiscard]] double timelineY() const {
        const auto p = shown(*editor->timeline);
        return p.position.y - p.bounds.size.height / 2;
    }

    std::shared_ptr<OnboardingViewController> guide;
    std::shared_ptr<OnboardingDummyEditor> editor;

private:
    double mElapsed = 0;
};

TEST_F(OnboardingEditorGuideTest, EachPageShowsItsRegionAndPointsTheArrowAtIt) {
    present();
    const graphics::Rect f = editor->frame();
    ASSERT_NEAR(f.width(), 400, 1e-6) << "laid out at its natural size";
    // As the guide opens, before any page change: the arrow left of the tool column.
    EXPECT_NEAR(guide->arrow->center().x, f.minX() - 20, 1e-6);
    EXPECT_NEAR(guide->arrow->center().y, (f.minY() + f.maxY()) / 2, 1e-6);
    struct Row {
        Page page;
        const char* title;
        bool tools, timelineIcons, actions;
        graphics::Point arrow;
        double angle;  // the arrow's rotation: a = cos, b = sin
    };
    // The angles are quarter turns: −π/2 expects a = 0 and b = −1, π/2 expects a = 0 and b = 1,
    // and 0 expects a = 1 and b = 0.
    const Row rows[] = {
        {Page::tools, "tools", true, false, false, {f.minX() - 20, (f.minY() + f.maxY()) / 2}, -M_PI / 2},
        {Page::timeline, "timeline", false, true, false, {f.maxX() + 20, f.maxY() - 17.5}, M_PI / 2},
        {Page::actions, "actions", false, false, true, {f.minX() + 158, f.minY() - 17.5}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        go(r.page);
        EXPECT_EQ(guide->titleLabel->text(), localized(r.title));
        EXPECT_EQ(guide->overviewLabel->text(), localized("onboarding.overview"));
        EXPECT_EQ(guide->descriptionLabel->text(), "");
        EXPECT_FALSE(guide->arrow->isHidden());
        EXPECT_EQ(!editor->toolButtons->isHidden(), r.tools);
        for (const auto& b : editor->timelineButtons) EXPECT_EQ(!b->isHidden(), r.timelineIcons);
        EXPECT_EQ(!editor->actionsButton->isHidden(), r.actions);
        EXPECT_EQ(!editor->actionsPopover->isHidden(), r.actions);
        // The timeline page moves its arrow, so its point in the table is not compared here; the
        // next test follows it on the clock.
        if (r.page != Page::timeline) {
            EXPECT_NEAR(guide->arrow->center().x, r.arrow.x, 1e-6);
            EXPECT_NEAR(guide->arrow->center().y, r.arrow.y, 1e-6);
        }
        EXPECT_NEAR(guide->arrow->transform().a, std::cos(r.angle), 1e-9);
        EXPECT_NEAR(guide->arrow->transform().b, std::sin(r.angle), 1e-9);
        // The actions row comes after the timeline row, so this also checks that leaving the page
        // ends its animation.
        EXPECT_EQ(editor->isPlayingTimelineAnimation(), r.page == Page::timeline);
    }
}

TEST_F(OnboardingEditorGuideTest, TheTimelineOpensAndClosesEveryFourSecondsWithTheArrowOnItsBar) {
    present();
    const graphics::Rect f = editor->frame();
    startTimeline();
    struct Row {
        double t;           // seconds into the cycle
        double timelineY;   // shown
        double eject, unEject;
        double arrowY;
    };
    // The arrow sets out from 17 above the bottom edge but comes back to 17.5 above it. The
    // tolerance of 0.01 tells the two apart, so the first and last rows need different values.
    const double bar = f.maxY() - 17.5, open = f.minY() + 155.5;
    const Row rows[] = {
        {0.0, 265, 1, 0, f.maxY() - 17},
        {0.5, 265, 1, 0, f.maxY() - 17},
        {0.7, 265, 0.75, 0, f.maxY() - 17},      // pressed: halfway to 0.5
        {0.9, 265, 0.75, 0, f.maxY() - 17},      // released: halfway back
        {1.2, 265 - 127 * 0.5, 1, 0, (f.maxY() - 17 + open) / 2},
        {1.5, 138, 0, 1, open},                  // ejected: the icons swap
        {2.9, 138, 0, 0.75, open},
        {3.4, 138 + 127 * 0.5, 0, 1, (open + bar) / 2},
        {3.7, 265, 1, 0, bar},
    };
    // The timeline's top is at 265 when closed and 138 when open, so both halfway rows expect
    // 201.5: 265 − 63.5 and 138 + 63.5. The rows must stay in order of time for stepTo().
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        stepTo(r.t);
        EXPECT_NEAR(timelineY(), r.timelineY, 0.01);
        EXPECT_NEAR(shown(*editor->ejectButton).opacity, r.eject, 0.01);
        EXPECT_NEAR(shown(*editor->unEjectButton).opacity, r.unEject, 0.01);
        EXPECT_NEAR(shown(*guide->arrow).position.y, r.arrowY, 0.01);
    }
    // The loop starts over after four seconds, from the arrow at max y − 17.
    const auto first = editor->timelineAnimator();
    // This is 0.05 s into the second cycle, when the arrow has not yet left its starting point.
    stepTo(4.05);
    EXPECT_TRUE(editor->isPlayingTimelineAnimation());
    EXPECT_NE(editor->timelineAnimator(), first);
    EXPECT_NEAR(shown(*guide->arrow).position.y, f.maxY() - 17, 0.01);
    // Showing the timeline page again starts no second animation.
    const auto running = editor->timelineAnimator();
    go(Page::timeline);
    EXPECT_EQ(editor->timelineAnimator(), running);
}

TEST_F(OnboardingEditorGuideTest, LeavingTheTimelineMidwaySnapsItBackAndTheIconsKeepTheirAlpha) {
    present();
    startTimeline();
    stepTo(2.0);  // open, the un-eject icon showing
    // go() moves no time, so reading 265 right after it shows a jump from the open position at
    // 138, not an animation back.
    go(Page::tools);
    EXPECT_FALSE(editor->isPlayingTimelineAnimation());
    EXPECT_FALSE(editor->timelineAnimator());
    EXPECT_NEAR(timelineY(), 265, 1e-9);
    EXPECT_NEAR(editor->unEjectButton->alpha(), 1, 1e-9) << "kept as it showed";
    EXPECT_NEAR(editor->ejectButton->alpha(), 0, 1e-9);
    // Four more seconds make a whole cycle: a loop still running would again be at 2.0 s, with the
    // timeline open at 138.
    stepTo(6.0);
    EXPECT_NEAR(timelineY(), 265, 1e-9) << "nothing restarts";
    startTimeline();
    EXPECT_TRUE(editor->isPlayingTimelineAnimation()) << "a new cycle";
}

TEST_F(OnboardingEditorGuideTest, TheArrowOffsetsStayFixedWhenTheDemonstrationIsScaledDown) {
    present({360, 700});
    const double scale = editor->transform().a;
    EXPECT_LT(scale, 1);
    const graphics::Rect f = editor->frame();
    EXPECT_NEAR(f.size.width, 400 * scale, 0.5);
    go(Page::actions);
    // The offsets are added to the scaled frame unscaled: at a scale of 0.8 the arrow would still
    // stand 158 points in, not 126.4.
    EXPECT_NEAR(guide->arrow->center().x, f.minX() + 158, 1e-6);
    EXPECT_NEAR(guide->arrow->center().y, f.minY() - 17.5, 1e-6);
}

TEST_F(OnboardingEditorGuideTest, PicturesOfThePagesInLightAndDark) {
    test::useProgramLook();
    const testing::TempDirectory dir;
    struct Shot {
        const char* name;
        Page page;
        double t;  // seconds into the timeline cycle
    };
    const Shot shots[] = {{"tools", Page::tools, 0},         {"actions", Page::actions, 0},
                          {"timeline-closed", Page::timeline, 0.1}, {"timeline-opening", Page::timeline, 1.2},
                          {"timeline-open", Page::timeline, 2.0}};
    for (Theme theme : {Theme::light, Theme::dark}) {
        setCurrentTheme(theme);
        present({700, 560});
        for (const Shot& s : shots) {
            const std::string name = std::string("onboarding-editor-") + s.name + (theme == Theme::light ? "-light" : "-dark");
            SCOPED_TRACE(name);
            if (s.page == Page::timeline) {
                // Going through another page ends the running cycle. Without it the shot at 1.2
                // would carry on from the shot at 0.1 and show the cycle at 1.3.
                go(Page::tools);
                startTimeline();
                stepTo(s.t);
            } else {
                go(s.page);
            }
            test::expectWindowGolden(*window, test::pictureFolder(dir.path()), "onboarding", name);
        }
    }
}

}  // namespace
}  // namespace pemlark
