// The toolkit's screens drawn headless in light and dark: the tabbed screen regular (its whole
// row highlighted, then only the label area) and compact, its flow stack page, the banner and the
// breadcrumbs; the curves of each kind and the shape grid; the brush preview in size and strength
// mode. PNGs kept in $PEMLARK_UI_SCREEN_DIR when it is set, for looking at them; a few of their
// colours checked against the theme's.
#include "ToolkitScreens.hpp"

#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/navigation/TabCell.hpp"
#include "engine/toolkit/popovers/BrushPreviewPopover.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/BrushTestSupport.hpp"
#include "tests/toolkit/BrushPreviewEngine.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace pemlark {
namespace {

// The bytes of a pixel are blue, green, red, alpha, hence the reversed indices, and rows follow
// each other without padding. Coordinates are truncated to whole pixels and must lie inside the
// picture. The windows here have scale 1, so a point in the window is also a pixel.
graphics::Color screenPixel(const image::Image& shot, double x, double y) {
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (int64_t(y) * shot.width + int64_t(x)) * 4;
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0};
}

// The default tolerance is two steps of an 8-bit channel. Alpha is not compared.
void expectNear(const graphics::Color& seen, const graphics::Color& wanted, const char* what, double tolerance = 2.0 / 255) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(seen.red, wanted.red, tolerance);
    EXPECT_NEAR(seen.green, wanted.green, tolerance);
    EXPECT_NEAR(seen.blue, wanted.blue, tolerance);
}

const char* themeName(Theme t) { return t == Theme::dark ? "dark" : "light"; }

class ScreensGallery : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        test::useProgramLook();
    }
    // The current theme is global and the tests leave it at the last one they drew, so it is put
    // back to dark for whatever runs next.
    void TearDown() override { setCurrentTheme(Theme::dark); }
    std::shared_ptr<ui::Window> window(Theme t, graphics::Size size) {
        // Set before the colours are read below. The window's style is overridden to match, so
        // that dynamic colours resolve for the same theme.
        setCurrentTheme(t);
        auto w = std::make_shared<ui::Window>(size, 1);
        w->setOverrideUserInterfaceStyle(uiStyle(t));
        w->setBackgroundColor(theme::colors().background_1);
        return w;
    }
    void picture(ui::Window& w, const std::string& name) { test::writeWindowPicture(w, test::pictureFolder(temp.path()), name); }

    pemlark::testing::TempDirectory temp;
    // Time moves only when a test steps this clock, so pictures do not depend on how long drawing
    // takes.
    dispatch::ManualClock clock;
};

TEST_F(ScreensGallery, TheTabbedScreenRegularAndCompactWithBannerAndBreadcrumbs) {
    for (const Theme t : THEME_ALL_CASES) {
        SCOPED_TRACE(themeName(t));
        // Theme colours are resolved with the style the window was given, so that expected and
        // drawn colours are of the same theme.
        const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(t)};
        for (const bool beneath : {true, false}) {
            auto w = window(t, {640, 460});
            auto root = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {640, 460}});
            w->addSubview(root);
            screens::Scene scene = screens::makeScene(*root, beneath);
            scene.settings.tabs->selectTab(GUID("easing"));
            scene.banner->show(1.5);
            w->layoutIfNeeded();
            picture(*w, std::string("screens-tabbed-") + (beneath ? "row" : "label") + "-highlight-" + themeName(t));
            const image::Image shot = w->snapshot();
            // Null when the tab has no cell or one of another type, so it is asserted before its
            // bounds are used.
            const auto row = std::dynamic_pointer_cast<TabCell>(scene.settings.tabs->tabCollectionView()->cell(GUID("easing")));
            ASSERT_TRUE(row);
            // Converting to no view gives window coordinates, which are what the snapshot is
            // indexed by.
            const graphics::Rect r = row->convertToView(row->bounds(), nullptr);
            // A point near the row's top right corner, which is highlighted in both modes. The one
            // near the bottom edge, read next, is what tells a highlight of the whole row from one
            // of the label area.
            expectNear(screenPixel(shot, r.maxX() - 8, r.minY() + 6), theme::colors().accent_2.resolved(traits),
                       "the selected row's label area");
            const graphics::Color below = screenPixel(shot, r.maxX() - 8, r.maxY() - 4);
            // In label mode no exact colour is expected below the label, only one that differs
            // from the accent: the red and blue differences must add up to more than 0.05.
            if (beneath) expectNear(below, theme::colors().accent_2.resolved(traits), "the whole row");
            else EXPECT_GT(std::abs(below.red - theme::colors().accent_2.resolved(traits).red) +
                               std::abs(below.blue - theme::colors().accent_2.resolved(traits).blue), 0.05) << "not beneath";
            const graphics::Rect plate = scene.banner->plate()->convertToView(scene.banner->plate()->bounds(), nullptr);
            expectNear(screenPixel(shot, plate.minX() + 12, plate.minY() + plate.size.height / 2), theme::colors().background_0.resolved(traits),
                       "the banner's plate");

            // The pictures that follow have no highlight mode in their names, so they are taken in
            // one pass per theme and not overwritten by the other.
            if (!beneath) continue;
            scene.settings.tabs->setCompactMode(true);
            w->layoutIfNeeded();
            picture(*w, std::string("screens-tabbed-compact-") + themeName(t));
            // Back to the regular layout first, as the flow stack and picker pictures show the
            // pages in that mode.
            scene.settings.tabs->setCompactMode(false);
            scene.settings.tabs->selectTab(GUID("layers"));
            w->layoutIfNeeded();
            scene.settings.stack->refresh(false);  // now that the page has its width
            w->layoutIfNeeded();
            picture(*w, std::string("screens-flowstack-") + themeName(t));
            scene.settings.tabs->selectTab(GUID("export"));
            scene.settings.picker->refresh();
            w->layoutIfNeeded();
            picture(*w, std::string("screens-picker-") + themeName(t));
        }
    }
}

TEST_F(ScreensGallery, CurvesOfEachKindAndTheShapeGrid) {
    for (const Theme t : THEME_ALL_CASES) {
        SCOPED_TRACE(themeName(t));
        auto w = window(t, {920, 320});
        auto root = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {920, 320}});
        w->addSubview(root);
        const screens::Sheet sheet = screens::makeSheet(*root);
        w->layoutIfNeeded();
        picture(*w, std::string("screens-sheet-") + themeName(t));
        // The shape grid is checked by its layout, nine items; the curves are only drawn into the
        // picture.
        EXPECT_EQ(sheet.shapes->collectionView()->layoutState().attributes.size(), 9u);
    }
}

using GalleryPreviewEngine = test::BrushPreviewEngine;

TEST_F(ScreensGallery, TheBrushPreviewInSizeAndStrengthMode) {
    // A global flag, set before the fixture and engine are made and cleared after the inner block
    // has destroyed them.
    CanvasEngine::IS_TESTING = true;
    {
        brush_test::BrushFixture fx;
        auto engine = std::make_shared<GalleryPreviewEngine>(fx);
        auto brush = fx.brush(brush_test::plainSettings());
        for (const Theme t : THEME_ALL_CASES) {
            SCOPED_TRACE(themeName(t));
            auto w = window(t, {440, 220});
            // The window is given only the views; this list keeps the popovers themselves alive
            // while the frames run.
            std::vector<std::shared_ptr<BrushPreviewPopover>> previews;
            for (const auto mode : {BrushPreviewPopover::PreviewMode::size, BrushPreviewPopover::PreviewMode::strength}) {
                auto preview = std::make_shared<BrushPreviewPopover>();
                preview->engine = engine;
                preview->brush = brush;
                preview->brushSize = 60;
                preview->brushStrength = 0.45f;
                preview->worldToCanvasScale = 1.5f;
                preview->previewMode = mode;
                // Two squares of 200 side by side, from 10 to 210 and from 230 to 430, in a window
                // 440 wide.
                preview->view()->setFrame({{mode == BrushPreviewPopover::PreviewMode::size ? 10.0 : 230.0, 10}, {200, 200}});
                preview->view()->setOverrideUserInterfaceStyle(uiStyle(t));
                preview->view()->setBackgroundColor(theme::colors().panelBackground);
                preview->view()->layer().setCornerRadius(8);
                w->addSubview(preview->view());
                previews.push_back(preview);
            }
            w->layoutIfNeeded();
            // Four steps of a sixtieth of a second, each draining the queued work, let the
            // previews draw before the picture is taken.
            for (int i = 0; i < 4; ++i) testkit::advanceAndDrain(clock, std::chrono::nanoseconds(16'666'667));
            // The rendering thread is synced with first and the last command buffer waited for
            // next, so the snapshot does not read a dab that is still being drawn.
            Threads::sync(Threads::rendering(), [] {});
            fx.renderer->waitForLastCommandBuffer();
            picture(*w, std::string("screens-brush-preview-") + themeName(t));
            // The label gives the brush size as set: the canvas scale of 1.5 does not turn 60 into
            // 90. A strength of 0.45 reads as 45%.
            EXPECT_EQ(previews[0]->label()->text(), "60px");
            EXPECT_EQ(previews[1]->label()->text(), "45%");
            const image::Image shot = w->snapshot();
            // The centre of the size preview: 10 + 200 / 2 both ways.
            const graphics::Color dab = screenPixel(shot, 110, 110);
            // White on dark, nearly black (about 0.08) on light. Only the red channel is read.
            const double expected = t == Theme::dark ? 1.0 : 20.0 / 255;
            EXPECT_NEAR(dab.red, expected, 0.05) << "the dab's colour at its centre";
            for (const auto& p : previews) p->view()->removeFromSuperview();
        }
        // Work still queued may use the engine and the fixture, so it is finished before the block
        // destroys them.
        testkit::drainAll();
    }
    CanvasEngine::IS_TESTING = false;
}

}  // namespace
}  // namespace pemlark
