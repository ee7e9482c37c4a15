// When the editor screen and the effect commands present their quick guides, on a real project:
// once per guide, the bit set at presenting and saved with the preferences, FMH_SKIP_ONBOARDING
// (any value) presenting none.
#include "engine/editor/commands/Effects.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"
#include "tests/ui/OnboardingTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pemlark::editorscreentest {
namespace {

using Q = Preferences::QuickGuideOptions;

// Each test starts with the skip variable unset and no guide marked as shown, so a test that wants
// either state sets it before calling open().
class OnboardingRulesTest : public OnboardingFixture {
protected:
    void SetUp() override {
        EditorScreenFixture::SetUp();
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", std::nullopt);
        engine->preferences()->resetAllQuickGuides();
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left by the skip test would
        // silence the guides in tests run after it.
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", std::nullopt);
        EditorScreenFixture::TearDown();
    }
    // The last controller presented over the editor view's controller, else over the window's
    // root; none when neither presents one.
    [[nodiscard]] std::shared_ptr<ui::ViewController> top() const {
        std::shared_ptr<ui::ViewController> shown = view().presentedViewController();
        if (!shown) shown = window->rootViewController()->presentedViewController();
        while (shown && shown->presentedViewController()) shown = shown->presentedViewController();
        // This is the end of the chain: with the parallax guide over the editor and the effects
        // guide over that, it is the effects guide.
        return shown;
    }
    // Null when nothing is presented, and also when the topmost controller is of another kind.
    [[nodiscard]] std::shared_ptr<OnboardingViewController> shownGuide() const {
        return std::dynamic_pointer_cast<OnboardingViewController>(top());
    }
    void closeGuides() {
        // Guides go from the top down, with top() read again after each dismissal. With two guides
        // the third round finds nothing and returns; the bound of four keeps a controller that
        // stays up from looping forever.
        for (int i = 0; i < 4; ++i) {
            const auto shown = top();
            if (!shown || !shown->presentingViewController()) return;
            shown->presentingViewController()->dismiss(false);
            settle(2);
        }
    }
    [[nodiscard]] int64_t bits() const { return engine->preferences()->alreadyShownQuickGuides().rawValue; }
};

TEST_F(OnboardingRulesTest, TheEditorGuideShowsOnTheFirstVisitOnlyAndAgainAfterTheReset) {
    open();
    auto guide = shownGuide();
    ASSERT_TRUE(guide) << "the first visit";
    EXPECT_EQ(guide->guide(), OnboardingGuide::editor);
    EXPECT_EQ(guide->currentPage(), 0);
    EXPECT_TRUE(guide->isModalInPresentation);
    // Comparing the whole value, not one bit, also shows that no other guide was marked.
    EXPECT_EQ(bits(), Q::editorInterface.rawValue) << "set at presenting";
    guide->skipButton->onPress();
    settle(40);
    EXPECT_FALSE(shownGuide());
    open();
    EXPECT_FALSE(shownGuide()) << "the next visit";
    engine->preferences()->resetAllQuickGuides();
    open();
    EXPECT_TRUE(shownGuide()) << "after the reset";
}

TEST_F(OnboardingRulesTest, TheSkipVariableOfAnyValueShowsNoGuideButTheFeedbackLoopPageStillOpens) {
    for (const char* value : {"", "1"}) {
        SCOPED_TRACE(std::string("FMH_SKIP_ONBOARDING=") + value);
        // Done before open(), so that the all-ones value below comes from this round's opening and
        // not from the round before.
        engine->preferences()->resetAllQuickGuides();
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", value);
        open();
        EXPECT_FALSE(shownGuide());
        EXPECT_EQ(bits(), -1) << "all ones";
        const auto pixel = newPixelLayer();
        ASSERT_TRUE(pixel);
        ASSERT_TRUE(addEffect(animationEditor(), LayerType::parallaxEffect, *pixel));
        settle(2);
        EXPECT_FALSE(shownGuide()) << "no effect guide either";
        // Every bit is set at this point, so a direct request must present its guide without
        // asking the bits.
        view().presentIKFeedbackLoopGuide();
        settle(30);
        ASSERT_TRUE(shownGuide()) << "asked for, it opens";
        EXPECT_EQ(shownGuide()->guide(), OnboardingGuide::ikFeedbackLoop);
        closeGuides();
        engine->preferences()->resetAllQuickGuides();
        EXPECT_EQ(bits(), 0);
    }
}

TEST_F(OnboardingRulesTest, TheFirstParallaxEffectShowsTheParallaxThenTheEffectsGuideOnceAndTheBitsAreSaved) {
    // With the editor guide already marked, open() presents nothing and the parallax guide can go
    // directly over the editor.
    engine->preferences()->setAlreadyShownQuickGuides(Q::editorInterface);
    open();
    ASSERT_FALSE(shownGuide());
    const auto pixel = newPixelLayer();
    ASSERT_TRUE(pixel);
    ASSERT_TRUE(addEffect(animationEditor(), LayerType::parallaxEffect, *pixel));
    settle(30);
    // Read from the editor view itself, since top() would pass over this guide to the effects
    // guide lying on it.
    const auto parallax = std::dynamic_pointer_cast<OnboardingViewController>(view().presentedViewController());
    ASSERT_TRUE(parallax) << "the first parallax effect: its guide over the editor";
    EXPECT_EQ(parallax->guide(), OnboardingGuide::parallax);
    auto guide = shownGuide();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->guide(), OnboardingGuide::effects) << "then the effects guide from the top-most controller";
    EXPECT_EQ(guide->presentingViewController(), parallax);
    EXPECT_EQ(bits(), Q::editorInterface.rawValue | Q::parallax.rawValue | Q::effects.rawValue);
    closeGuides();
    ASSERT_FALSE(shownGuide());
    ASSERT_TRUE(addEffect(animationEditor(), LayerType::parallaxEffect, *pixel));
    settle(30);
    EXPECT_FALSE(shownGuide()) << "the next parallax effect";
    // A blur is another effect type, so this shows that the effects guide's bit holds for effects
    // other than parallax too.
    ASSERT_TRUE(addEffect(animationEditor(), LayerType::gaussianBlurEffect, *pixel));
    settle(30);
    EXPECT_FALSE(shownGuide()) << "the next effect";

    const testing::TempDirectory dir;
    const auto file = dir.path() / "preferences";
    ASSERT_TRUE(Preferences::save(*engine->preferences(), file).ok());
    // Asked only here, so that the guide checks above still run on a machine without python3.
    if (test::runShell("command -v python3") != 0) PEMLARK_MISSING() << "python3 is not installed";
    std::string out;
    // An outside parser shows that the file is real JSON and that the bits stand under its key,
    // which loading it back with Preferences could not show.
    ASSERT_EQ(test::runShell("python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[\"qG\"])' " +
                                 test::shellQuoted(file.string()),
                             &out),
              0)
        << out;
    EXPECT_EQ(out, std::to_string(Q::editorInterface.rawValue | Q::parallax.rawValue | Q::effects.rawValue) + "\n");
}

}  // namespace
}  // namespace pemlark::editorscreentest
