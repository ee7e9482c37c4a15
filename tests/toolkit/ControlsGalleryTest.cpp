// The middle controls drawn headless in light and dark: the controls page (labelled sliders,
// segmented controls, expanding bars collapsed, expanded and compact), each alert builder's
// alert, and the progress screen with and without its bar, a message and a cancel button. PNGs
// checked by pngcheck, kept in $PEMLARK_UI_SCREEN_DIR when it is set, grounds and fills equal to
// the theme's colours.
#include "ControlsGallery.hpp"
#include "ToolkitTestSupport.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// The windows here have a scale of 1, so a point in view coordinates is also a pixel; fractions
// are cut off.
graphics::Color shownAt(const image::Image& shot, double x, double y) {
    return test::pictureColourAt(shot, int64_t(x), int64_t(y));
}

// Allows two steps of an 8-bit channel, enough for rounding when colours are drawn and read back.
void expectShown(const graphics::Color& seen, const graphics::Color& wanted, const char* what) {
    test::expectColourNear(seen, wanted, 2.0 / 255, what);
}

// The current theme is global, so it has to be put back even when an assertion leaves the test
// early. The destructor always sets dark, not the theme found before, so nested scopes would not
// restore the outer one.
struct ThemeScope {
    explicit ThemeScope(Theme t) { setCurrentTheme(t); }
    ~ThemeScope() { setCurrentTheme(Theme::dark); }
};

// The style goes first because the refresh works from the controller's traits; the update comes
// last so that the window shows the new colours.
void applyTheme(ui::Window& window, ui::ViewController& root, Theme t) {
    window.setOverrideUserInterfaceStyle(uiStyle(t));
    applyThemeForTraitCollection(root);
    window.update();
}

const char* themeName(Theme t) { return t == Theme::dark ? "dark" : "light"; }

TEST(ControlsGallery, TheControlsPageInLightAndDark) {
    test::useProgramLook();
    dispatch::drainMainQueue();
    pemlark::testing::TempDirectory temp;
    const auto dir = test::pictureFolder(temp.path());
    for (const Theme t : THEME_ALL_CASES) {
        SCOPED_TRACE(themeName(t));
        ThemeScope scope(t);
        // Made before the window and therefore destroyed after it, so the views never outlive the
        // clock that drives their animations.
        dispatch::ManualClock clock;
        auto window = std::make_shared<ui::Window>(controlsgallery::SIZE, 1);
        auto page = controlsgallery::makePage(window);
        // Makes the sliders read their getValue closures, which gives the texts checked at the
        // end.
        page->slider->refresh();
        page->rightToLeft->refresh();
        applyTheme(*window, *page->root, t);
        // Lets animations run out, so that the picture shows the controls at rest.
        testkit::advanceAndDrainSeconds(clock, 1);
        window->update();
        test::writeWindowPicture(*window, dir, std::string("controls-") + themeName(t));

        const image::Image shot = window->snapshot();
        // Theme colours depend on the interface style, so the expected ones are resolved with the
        // style the window was given.
        const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(t)};
        const auto& c = theme::colors();
        expectShown(shownAt(shot, 5, 5), c.background_1.resolved(traits), "the ground");
        // The page starts with segment 1 selected, so the left half of this control is unselected
        // and the right half selected. Both samples are taken 16 points down, the middle of its
        // height of 32, close to the outer ends and away from the titles.
        const graphics::Rect two = page->segmented[0]->frame();
        expectShown(shownAt(shot, two.origin.x + 5, two.origin.y + 16), c.segmentedControlBackground.resolved(traits),
                    "the unselected segment");
        expectShown(shownAt(shot, two.maxX() - 6, two.origin.y + 16), c.segmentedControlIndicator.resolved(traits),
                    "the selected one");
        const graphics::Rect bar = page->collapsed->frame();
        expectShown(shownAt(shot, bar.maxX() - 10, bar.origin.y + 10), c.background_2.resolved(traits), "a bar");
        const graphics::Rect open = page->expanded->frame();
        // A bar is 50 points high when closed, so 90 points below its top lies in the panel that
        // opens underneath.
        expectShown(shownAt(shot, open.maxX() - 10, open.origin.y + 90), c.background_2.resolved(traits),
                    "the expanded panel below the bar");
        // The same region at the left edge shows the page's ground, since the panel does not
        // extend under the disclosure button.
        expectShown(shownAt(shot, open.origin.x + 5, open.origin.y + 95), c.background_1.resolved(traits),
                    "the disclosure column cut away");
        EXPECT_EQ(page->slider->input()->text(), "0.4");
        EXPECT_EQ(page->rightToLeft->input()->text(), "12.5 px");
    }
}

TEST(ControlsGallery, EachAlertInLightAndDark) {
    test::useProgramLook();
    dispatch::drainMainQueue();
    pemlark::testing::TempDirectory temp;
    const auto dir = test::pictureFolder(temp.path());
    using Build = std::function<std::shared_ptr<ui::AlertController>(ui::ViewController&)>;
    // Stored as functions because each alert is built anew for both themes, on a root controller
    // of its own. The name also goes into the picture's file name, so it must be unique.
    const std::vector<std::pair<std::string, Build>> alerts{
        {"info", [](ui::ViewController& v) { return Alert::info("Export finished", "The video is in your files.", std::nullopt, &v); }},
        {"info-self-closing", [](ui::ViewController& v) { return Alert::info("Imported", "", 1.0, &v); }},
        {"info-two-buttons",
         [](ui::ViewController& v) {
             return Alert::info("Keep the changes?", "The brush was edited.", "Keep", "alert.cancel", &v,
                                ui::AlertActionStyle::default_, ui::AlertActionStyle::cancel, [] {});
         }},
        {"choice", [](ui::ViewController& v) { return Alert::choice("Import", "A layer of this name exists.", "Merge", "Replace", &v, [] {}, [] {}); }},
        {"choice-many",
         [](ui::ViewController& v) {
             return Alert::choice("Open as", "How should the file be opened?", v, {{"Layers", [] {}}, {"Frames", [] {}}, {"One image", [] {}}});
         }},
        {"warning", [](ui::ViewController& v) { return Alert::warning("Erase all frames?", "This cannot be undone.", "Erase", &v, [] {}); }},
        {"delete", [](ui::ViewController& v) { return Alert::deleteWarning("the brush", std::string("élan"), &v, [] {}); }},
    };
    for (const Theme t : THEME_ALL_CASES) {
        ThemeScope scope(t);
        for (const auto& [name, build] : alerts) {
            SCOPED_TRACE(name + " " + themeName(t));
            dispatch::ManualClock clock;
            auto window = std::make_shared<ui::Window>(graphics::Size{640, 400}, 1);
            auto root = std::make_shared<ui::ViewController>();
            window->setRootViewController(root);
            root->view()->setFrame({{0, 0}, {640, 400}});
            root->view()->setBackgroundColor(theme::colors().background_1);
            const auto alert = build(*root);
            applyTheme(*window, *root, t);
            // Twenty steps of 0.02 seconds add up to 0.4. That gives the presentation time to run
            // but stays below the 1.0 second after which the self-closing alert goes away, so it
            // is still up for the check that follows.
            for (int i = 0; i < 20; ++i) testkit::advanceAndDrainSeconds(clock, 0.02);
            // Compares the pointers: the builder has to present the very alert it returns.
            ASSERT_EQ(root->presentedViewController(), alert);
            window->update();
            test::writeWindowPicture(*window, dir, "alert-" + name + "-" + themeName(t));
            // Dismissing and draining while the window still exists keeps work left in the main
            // queue from reaching into the next case.
            root->dismiss(false);
            dispatch::drainMainQueue();
        }
    }
}

TEST(ControlsGallery, TheProgressScreenInLightAndDark) {
    test::useProgramLook();
    dispatch::drainMainQueue();
    pemlark::testing::TempDirectory temp;
    const auto dir = test::pictureFolder(temp.path());
    struct Case {
        const char* name;
        bool bar, cancel;
        // Null means that no message is set.
        const char* message;
    };
    const Case cases[] = {{"bar-message-cancel", true, true, "Reading layer 3 of 8"}, {"bar", true, false, nullptr},
                          {"no-bar-message", false, false, "Cleaning up"}};
    for (const Theme t : THEME_ALL_CASES) {
        ThemeScope scope(t);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + themeName(t));
            dispatch::ManualClock clock;
            auto window = std::make_shared<ui::Window>(graphics::Size{1024, 640}, 1);
            auto root = std::make_shared<ui::ViewController>();
            window->setRootViewController(root);
            root->view()->setFrame({{0, 0}, {1024, 640}});
            auto progress = std::make_shared<Progress>();
            // An empty function in place of the cancel callback gives the screen without a cancel
            // button.
            auto screen = ProgressViewController::create("Importing", progress, c.cancel ? std::function<void()>([] {}) : nullptr);
            // Set before presenting, so that the screen stays up until the test dismisses it.
            screen->autoDismiss = false;
            screen->showProgressIndicator = c.bar;
            root->present(screen, false);
            progress->setCurrentRangeTitle("Importing", c.message ? std::optional<std::string>(c.message) : std::nullopt);
            // At 60 percent, the point sampled at x 100 of 1024 is well inside the filled part of
            // the bar.
            progress->setValue(0.6f);
            applyTheme(*window, *root, t);
            // Half a second in steps of one frame, so that animations advance as they would on a
            // display.
            for (int i = 0; i < 30; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
            window->update();
            test::writeWindowPicture(*window, dir, std::string("progress-") + c.name + "-" + themeName(t));
            const image::Image shot = window->snapshot();
            const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(t)};
            expectShown(shownAt(shot, 5, 5), theme::colors().background_2.resolved(traits), "the ground");
            // The sample lies at half the height of 640, where the bar is drawn; without a bar
            // there is no accent colour to look for.
            if (c.bar)
                expectShown(shownAt(shot, 100, 320), theme::colors().accent.resolved(traits), "the filled bar");
            root->dismiss(false);
            dispatch::drainMainQueue();
        }
    }
}

}  // namespace
}  // namespace pemlark
