// The export screen over a real project's editor screen, headless on the stepped clock: the tabs
// and the stored tab it opens on, the width modes (999 and 1000, 599 and 600) with the
// inspectors' groups, constraints and insets, the refresh loop's flags, background loads, the
// file-type lists, and what the editor underneath does while the screen shows; pictures.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceType.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/views/PickerListView.hpp"
#include "engine/ui/export/ExportPanel.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/LayoutConstraint.hpp"

#include <memory>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using E = ExportViewController;

class ExportScreenTest : public EditorScreenFixture {
protected:
    void TearDown() override {
        exportScreen.reset();
        EditorScreenFixture::TearDown();
    }
    Preferences& preferences() const { return *engine->preferences(); }
    void storeTab(ExportTab tab) {
        PersistentExportSettings stored = preferences().exportSettings();
        stored.exportTab = tab;
        preferences().setExportSettings(stored);
    }
    // The screen presented full screen over the editor screen in a window of the width.
    E& show(double width = 1280, std::vector<GUID> resources = {}) {
        open({width, 800});
        exportScreen = std::make_shared<E>();
        exportScreen->initialViewFrame = screen->view()->bounds();
        exportScreen->animationEditor = screen->editor();
        exportScreen->currentClipId = animationEditor().currentClip()->id();
        exportScreen->selectedResources = std::move(resources);
        exportScreen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
        screen->present(exportScreen, false);
        settle();
        return *exportScreen;
    }
    [[nodiscard]] std::optional<ExportTab> shownTab() const {
        const auto& selected = exportScreen->tabbedViewController->selectedTabId();
        for (const ExportTab tab : E::shownTabs())
            if (selected && *selected == E::tabId(tab)) return tab;
        return std::nullopt;
    }
    [[nodiscard]] graphics::Rect frameInPanel(const ui::View& view, const ExportPanel& panel) const {
        return view.convertToView(view.bounds(), &panel);
    }

    std::shared_ptr<E> exportScreen;
};

TEST_F(ExportScreenTest, ItOpensOnTheStoredTabOrOnTheProjectTabForSeveralResources) {
    struct Case {
        const char* name;
        ExportTab stored;
        size_t resources;
        ExportTab opens, storedAfter;
    };
    const Case cases[] = {
        {"stored video", ExportTab::video, 0, ExportTab::video, ExportTab::video},
        {"stored GIF", ExportTab::gif, 1, ExportTab::gif, ExportTab::gif},
        {"two resources", ExportTab::image, 2, ExportTab::project, ExportTab::project},
        {"stored PSD: not shown yet, kept", ExportTab::psd, 0, ExportTab::video, ExportTab::psd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeTab(c.stored);
        show(1280, std::vector<GUID>(c.resources, GUID()));
        EXPECT_EQ(shownTab(), c.opens);
        EXPECT_EQ(preferences().exportSettings().exportTab, c.storedAfter);
        const auto visible = std::dynamic_pointer_cast<ExportPanel>(exportScreen->tabbedViewController->currentlyVisibleView());
        ASSERT_TRUE(visible) << "the tab's panel shows";
        EXPECT_EQ(visible->exportTab(), c.opens);
        EXPECT_EQ(exportScreen->tabbedViewController->tabs().size(), 5u);
        EXPECT_EQ(exportScreen->exportPanels.size(), 5u);
    }
}

TEST_F(ExportScreenTest, WidthModesSwapTheTabColumnForADropdownAndStackTheInspector) {
    struct Case {
        double width;
        bool compact, singleColumn;
    };
    for (const Case& c : {Case{1000, false, false}, Case{999, true, false}, Case{600, true, false}, Case{599, true, true}}) {
        SCOPED_TRACE(c.width);
        show(c.width);
        EXPECT_EQ(exportScreen->tabbedViewController->compactMode(), c.compact);
        for (const auto& k : exportScreen->singleColumnModeConstraints) EXPECT_EQ(k->isActive(), c.singleColumn);
        for (const auto& k : exportScreen->multiColumnModeConstraints) EXPECT_EQ(k->isActive(), !c.singleColumn);
        for (const std::shared_ptr<ExportPanel>& panel : exportScreen->exportPanels) {
            SCOPED_TRACE(int(panel->exportTab()));
            const auto inspector = panel->inspector.lock();
            ASSERT_TRUE(inspector);
            const auto& groups = inspector->inspector()->primaryControlGroups;
            const bool typeGroupFirst =
                !groups.empty() && !groups[0].controls.empty() && groups[0].controls[0].id() == GUID(TabbedViewController::DROPDOWN_ID);
            EXPECT_EQ(typeGroupFirst, c.compact) << "the export-type dropdown leads in compact mode only";
            const bool hasList = panel->exportTab() == ExportTab::video || panel->exportTab() == ExportTab::image ||
                                 panel->exportTab() == ExportTab::imageSequence;
            EXPECT_EQ(bool(panel->pickerListView.lock()), hasList);
            if (hasList) {
                EXPECT_EQ(panel->pickerListView.lock()->isHidden(), c.compact);
                EXPECT_EQ(groups.empty() ? size_t(0) : groups[0].controls.size(), c.compact ? 2u : 0u)
                    << "the file-type dropdown joins the type group";
            }
            EXPECT_EQ(panel->inspectorLeftConstraint.lock()->constant(), hasList && !c.compact ? 93 : 6);
        }
        // The visible panel's geometry.
        const auto panel = std::dynamic_pointer_cast<ExportPanel>(exportScreen->tabbedViewController->currentlyVisibleView());
        ASSERT_TRUE(panel);
        const auto inspector = panel->inspector.lock();
        const graphics::Rect box = frameInPanel(*inspector, *panel);
        const ui::View* bar = ui::test::findViewByAccessibilityIdentifier(*panel, "export/button_bar");
        ASSERT_TRUE(bar);
        const graphics::Rect buttons = frameInPanel(*bar, *panel);
        const double panelWidth = panel->bounds().size.width, panelHeight = panel->bounds().size.height;
        if (c.singleColumn) {
            EXPECT_NEAR(box.maxX(), panelWidth, 0.5) << "the inspector spans the panel";
            EXPECT_NEAR(box.maxY(), panelHeight - 80, 0.5);
            EXPECT_NEAR(buttons.minX(), 14, 0.5);
        } else {
            EXPECT_NEAR(box.size.width, 300, 0.5);
            EXPECT_NEAR(box.maxY(), panelHeight, 0.5);
            EXPECT_NEAR(buttons.minX(), box.maxX() + 4, 0.5);
        }
        EXPECT_NEAR(buttons.maxX(), panelWidth - 14, 0.5);
        EXPECT_NEAR(buttons.maxY(), panelHeight - 24, 0.5);
        EXPECT_NEAR(buttons.size.height, 44, 0.5);
    }
}

TEST_F(ExportScreenTest, TheTimerRefreshesTheVisiblePanelOncePerTickOfPendingReasons) {
    show();
    EXPECT_EQ(exportScreen->refreshFlags, 0u) << "the first ticks consumed every flag set at building";
    const int64_t afterOpening = exportScreen->controlRefreshCount();
    EXPECT_GE(afterOpening, 1);
    settle(12);
    EXPECT_EQ(exportScreen->controlRefreshCount(), afterOpening) << "no reasons: no refresh";
    exportScreen->refreshFlags |= E::REFRESH_SETTINGS_CHANGED;
    exportScreen->refreshFlags |= E::REFRESH_JPEG_QUALITY_CHANGED;
    settle(12);
    EXPECT_EQ(exportScreen->controlRefreshCount(), afterOpening + 1) << "two reasons, one refresh";
    EXPECT_EQ(exportScreen->refreshFlags, 0u);
    EXPECT_EQ(E::PREVIEW_REFRESH_MASK & E::REFRESH_SETTINGS_CHANGED, 0u);
    EXPECT_EQ(E::PREVIEW_REFRESH_MASK | E::REFRESH_SETTINGS_CHANGED, 0x3FFu);

    // Background loads: only a video frame is a reason.
    for (const ResourceType type : {ResourceType::texture, ResourceType::videoFrame}) {
        exportScreen->refreshFlags = 0;
        exportScreen->onResourceFinishedLoading(int64_t(type));
        EXPECT_EQ(exportScreen->refreshFlags, type == ResourceType::videoFrame ? E::REFRESH_RESOURCE_LOADED : 0u);
    }
    exportScreen->refreshFlags = 0;

    // A tab change stores the tab and is a reason; the shown tab again reaches nobody.
    exportScreen->tabbedViewController->selectTab(E::tabId(ExportTab::gif));
    EXPECT_EQ(preferences().exportSettings().exportTab, ExportTab::gif);
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_EXPORT_TAB_CHANGED);
    exportScreen->refreshFlags = 0;
    exportScreen->tabbedViewController->selectTab(E::tabId(ExportTab::gif));
    EXPECT_EQ(exportScreen->refreshFlags, 0u);
}

TEST_F(ExportScreenTest, AChosenFileTypeIsStoredAndMarksTheSettingsAndTheType) {
    show();
    const auto video = std::dynamic_pointer_cast<VideoExportPanel>(exportScreen->panel(ExportTab::video));
    const auto image = std::dynamic_pointer_cast<ImageExportPanel>(exportScreen->panel(ExportTab::image));
    ASSERT_TRUE(video && video->fileTypePicker && image && image->fileTypePicker);
    exportScreen->refreshFlags = 0;
    video->fileTypePicker->select(ExportVideoFileType::mov, nullptr);
    EXPECT_EQ(preferences().exportSettings().videoFileType, ExportVideoFileType::mov);
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED | E::REFRESH_FILE_TYPE_CHANGED);
    image->fileTypePicker->select(ExportImageFileType::tga, nullptr);
    EXPECT_EQ(preferences().exportSettings().imageFileType, ExportImageFileType::tga);
    // The stored types show in the lists after a refresh.
    PersistentExportSettings stored = preferences().exportSettings();
    stored.videoFileType = ExportVideoFileType::mp4;
    preferences().setExportSettings(stored);
    video->refreshControls();
    EXPECT_EQ(video->fileTypePicker->selectedItem, ExportVideoFileType::mp4);
    EXPECT_EQ(image->fileTypePicker->allItems.size(), 5u);
}

TEST_F(ExportScreenTest, WhileShownTheEditorRestsAndNothingSavesUntilTheScreenIsDismissed) {
    show();
    Editor& editor = ed();
    const auto context = animationEditor().editContext();
    ASSERT_TRUE(context);
    ASSERT_TRUE(editor.canvas() && editor.canvas()->renderTimer());
    const auto state = [&] {
        return std::string(editor.active() ? "active " : "inactive ") + (context->savingEnabled ? "saving " : "not-saving ") +
               (editor.canvas()->renderTimer()->enabled() ? "rendering" : "still");
    };
    EXPECT_EQ(state(), "inactive not-saving still");
    EXPECT_TRUE(exportScreen->updateTimer->enabled());

    // Covered by another screen and uncovered: nothing on the cover, the rest again after it.
    auto cover = std::make_shared<ui::ViewController>();
    cover->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    exportScreen->present(cover, false);
    settle();
    EXPECT_EQ(state(), "inactive not-saving still");
    context->savingEnabled = true;
    cover->dismiss(false);
    settle();
    EXPECT_FALSE(context->savingEnabled) << "appearing again turns saving off";

    // Cancel dismisses the screen: the editor comes back.
    const auto visible = exportScreen->tabbedViewController->currentlyVisibleView();
    ASSERT_TRUE(visible);
    ui::View* cancelView = ui::test::findViewByAccessibilityIdentifier(*visible, "export/cancel");
    ASSERT_TRUE(cancelView);
    auto* cancel = dynamic_cast<Button*>(cancelView);
    ASSERT_TRUE(cancel && cancel->onPress);
    cancel->onPress();
    settle(60);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(state(), "active saving rendering");
    EXPECT_FALSE(exportScreen->updateTimer->enabled());
}

TEST_F(ExportScreenTest, PicturesOfTheScreenWideInLightAndCompactInDark) {
    struct Case {
        const char* name;
        Theme theme;
        double width;
        ExportTab tab;
    };
    for (const Case& c : {Case{"export-video-wide-light", Theme::light, 1280, ExportTab::video},
                          Case{"export-image-compact-dark", Theme::dark, 900, ExportTab::image},
                          Case{"export-project-single-column-light", Theme::light, 560, ExportTab::project}}) {
        storeTab(c.tab);
        show(c.width);
        setTheme(c.theme);
        const std::vector<std::byte> png = writePNG(c.name);
        EXPECT_FALSE(png.empty()) << c.name;
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
