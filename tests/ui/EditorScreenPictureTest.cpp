// The editor screen drawn headless at 1920 × 1080 in light and dark: as it opens, compact, in full
// screen, left-handed and with the actions popover; PNGs that pngcheck finds clean, light and dark
// different pictures, the chrome where the layout puts it. Kept in $PEMLARK_SCREENS_DIR when it is
// set, for looking at them.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/TestShell.hpp"

namespace pemlark::editorscreentest {
namespace {

graphics::Color pixelAt(const image::Image& shot, double x, double y) {
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (int64_t(y) * shot.width + int64_t(x)) * 4;
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0};
}

void expectColor(const graphics::Color& seen, const graphics::Color& wanted, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(seen.red, wanted.red, 2.0 / 255);
    EXPECT_NEAR(seen.green, wanted.green, 2.0 / 255);
    EXPECT_NEAR(seen.blue, wanted.blue, 2.0 / 255);
}

class EditorScreenPictureTest : public EditorScreenFixture {
protected:
    // Writes the picture in both themes and checks them; the shot of the last theme.
    void inBothThemes(const std::string& name, const std::function<void(const image::Image&, Theme)>& check) {
        std::vector<std::byte> pictures[2];
        for (const Theme theme : THEME_ALL_CASES) {
            SCOPED_TRACE(name + (theme == Theme::dark ? " dark" : " light"));
            setTheme(theme);
            pictures[theme == Theme::dark] = writePNG("editor-" + name + (theme == Theme::dark ? "-dark" : "-light"));
            check(window->snapshot(), theme);
        }
        EXPECT_NE(pictures[0], pictures[1]) << "light and dark differ";
        if (pemlark::test::runShell("command -v pngcheck") != 0) return;
        test::TempDir temp;
        const std::filesystem::path file = temp.path() / "shot.png";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(pictures[1].data()), std::streamsize(pictures[1].size()));
        std::string out;
        EXPECT_EQ(pemlark::test::runShell("pngcheck -q " + pemlark::test::shellQuoted(file.string()), &out), 0) << out;
    }
    [[nodiscard]] static graphics::Color themed(const ui::Color& color, Theme theme) {
        return color.resolved(ui::TraitCollection{.userInterfaceStyle = uiStyle(theme)});
    }
};

TEST_F(EditorScreenPictureTest, TheEditorAsItOpens) {
    open();
    inBothThemes("open", [&](const image::Image& shot, Theme theme) {
        ASSERT_EQ(shot.width, 1920);
        ASSERT_EQ(shot.height, 1080);
        const graphics::Color bar = themed(theme::colors().background_2, theme);
        // The timeline opens with its rows on a screen this tall; the side toolbars end at its top.
        const ui::View* collapse = find("timeline.collapse");
        ASSERT_TRUE(collapse && !collapse->isHidden()) << "the timeline is open";
        const double timelineTop = collapse->convertToView(collapse->bounds(), nullptr).minY();
        EXPECT_LT(timelineTop, 1000);
        const double low = timelineTop - 20;
        expectColor(pixelAt(shot, 25, low), bar, "the tool toolbar");
        expectColor(pixelAt(shot, 1895, low), bar, "the right toolbar");
        expectColor(pixelAt(shot, 600, 10), bar, "the top toolbar");
        const double grey = theme == Theme::light ? 180.0 / 255 : 20.0 / 255;
        expectColor(pixelAt(shot, 100, low), {grey, grey, grey, 1}, "the canvas around the artwork");
        const ui::View* gradient = find("editor/tool/gradient");
        ASSERT_TRUE(gradient);
        EXPECT_LE(gradient->convertToView(gradient->bounds(), nullptr).maxY(), timelineTop) << "every tool shows";
        EXPECT_TRUE(find("editor/tool/brush"));
        EXPECT_TRUE(find("editor/undo"));
        EXPECT_TRUE(find("editor/projects"));
    });
}

TEST_F(EditorScreenPictureTest, TheCompactEditorShowsTheMenuButtonOnly) {
    open({700, 1080});
    inBothThemes("compact", [&](const image::Image&, Theme) {
        EXPECT_FALSE(find("editor/projects")) << "hidden below 745 points";
        EXPECT_TRUE(find("editor/menu"));
    });
}

TEST_F(EditorScreenPictureTest, FullScreenHidesTheChromeButTheButton) {
    open();
    view().toggleFullscreen();
    ed().refresh();
    settle(20);
    inBothThemes("fullscreen", [&](const image::Image& shot, Theme) {
        EXPECT_TRUE(view().isInFullScreenMode());
        EXPECT_TRUE(find("editor/topToolbar")->isHidden());
        // The canvas's clear colour reaches the window's edges.
        const graphics::Color edge = pixelAt(shot, 10, 1000);
        EXPECT_NEAR(edge.red, edge.green, 1e-9);
        EXPECT_TRUE(find("editor/fullscreen"));
    });
}

TEST_F(EditorScreenPictureTest, LeftHandedModePutsTheToolsOnTheRight) {
    auto appearance = engine->preferences()->appearance();
    appearance.leftHandMode = true;
    engine->preferences()->setAppearance(appearance);
    open();
    inBothThemes("left-handed", [&](const image::Image&, Theme) {
        const ui::View* tools = find("editor/leftToolbar");
        ASSERT_TRUE(tools);
        EXPECT_EQ(tools->frame().origin.x, 1870);
        EXPECT_EQ(find("editor/rightToolbar")->frame().origin.x, 0);
    });
    appearance.leftHandMode = false;
    engine->preferences()->setAppearance(appearance);
}

TEST_F(EditorScreenPictureTest, TheActionsPopoverFromTheActionsButton) {
    open();
    const auto& items = view().customToolbarGroup()->items;
    items[6]->pressed();
    settle(10);
    inBothThemes("actions-popover", [&](const image::Image&, Theme) {
        const ui::View* popover = find("editor/actionsPopover");
        ASSERT_TRUE(popover) << "presented from the button";
        EXPECT_GT(popover->frame().size.height, 100);
    });
}

TEST_F(EditorScreenPictureTest, TheLayersPanelAndALayersActionsPopover) {
    open();
    for (int i = 0; i < 3; ++i)
        (void)addLayer(animationEditor(), AddLayerInDrawingAction{LayerType::pixel, {}, std::nullopt, i, true});
    view().togglePanels(true, true, false);
    settle(40);
    const auto panel = view().layersPanel();
    ASSERT_TRUE(panel);
    inBothThemes("layers-panel", [&](const image::Image&, Theme) {
        const ui::View* list = find("editor.layers");
        ASSERT_TRUE(list);
        EXPECT_TRUE(find("editor.inspector"));
        EXPECT_EQ(panel->slidingState(), SlidingState::expanded);
        EXPECT_NEAR(panel->frame().origin.x, 1920 - EditorViewController::TOOLBAR_WIDTH - LayersPanelView::WIDTH, 1);
    });
    const auto cell = panel->layersView()->collectionView()->cell(*ed().selectedLayer());
    ASSERT_TRUE(cell);
    view().presentLayerActions(*panel->layersView(), static_cast<LayerCell&>(*cell), *ed().selectedLayer());
    settle(10);
    inBothThemes("layer-actions", [&](const image::Image&, Theme) {
        const ui::View* popover = find("editor/layers/actions");
        ASSERT_TRUE(popover) << "presented from the row";
        EXPECT_GT(popover->frame().size.height, 200);
    });
}

}  // namespace
}  // namespace pemlark::editorscreentest
