// The export screen over a real project's editor screen, headless on the stepped clock: the tabs
// and the stored tab it opens on, the width modes (999 and 1000, 599 and 600) with the
// inspectors' groups, constraints and insets, the refresh loop's flags, background loads, the
// file-type lists, and what the editor underneath does while the screen shows; pictures.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceType.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "tests/testkit/TestShell.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/views/PickerListView.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/ui/export/ExportPanel.hpp"
#include "engine/ui/export/ExportPreviewView.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/MetalView.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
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
    E& show(double width = 1280, std::vector<AnyProjectResourceHandle> resources = {}) {
        open({width, 800});
        return presentOverTheEditor(std::move(resources));
    }
    // Over the editor screen open now.
    E& presentOverTheEditor(std::vector<AnyProjectResourceHandle> resources = {}) {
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
        show(1280, std::vector<AnyProjectResourceHandle>(c.resources, AnyProjectResourceHandle{AnimationClipHandle{GUID()}}));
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
                if (c.compact) {
                    ASSERT_FALSE(groups.empty());
                    EXPECT_EQ(groups[0].controls.size(), 2u) << "the file-type dropdown joins the type group";
                }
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

// A clip whose content runs from frame 1 to length: one timeline layer holding one drawing.
void giveLength(AnimationClip& clip, int64_t length) {
    auto track = std::make_shared<StandardAnimationLayer>(GUID());
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), track->id(), 1, length);
    track->drawings = {drawing->id()};
    clip.drawings.add(drawing);
    clip.layers.add(track);
    clip.data.animationLayerOrder.push_back(track->id());
    clip.cachedData.reset();
}

class ExportChoicesTest : public ExportScreenTest {
protected:
    // Scenes of the lengths, the editor's clip at position shown; a length of 0 is a scene whose
    // clip cannot be read.
    void makeScenes(const std::vector<int64_t>& lengths, size_t shown) {
        open();
        const AnimationClipHandle editorClip{animationEditor().currentClip()->id()};
        std::vector<AnimationClipHandle> scenes;
        for (size_t i = 0; i < lengths.size(); ++i) {
            if (lengths[i] == 0) {
                scenes.push_back(AnimationClipHandle{GUID()});
                continue;
            }
            std::shared_ptr<AnimationClip> clip =
                i == shown ? animationEditor().currentClip()
                           : clips().createAnimationClip(GUID(), "Scene " + std::to_string(i), 12, {640, 480}, false, false);
            if (i != shown) std::dynamic_pointer_cast<ProjectResources>(project->resources())->add(AnimationClipHandle{clip->id()});
            giveLength(*clip, lengths[i]);
            scenes.push_back(AnimationClipHandle{clip->id()});
        }
        project->setScenes(scenes);
        (void)editorClip;
    }
    [[nodiscard]] std::string ranges() const {
        std::string text;
        for (const auto& [a, b] : exportScreen->exportClipsContext->absoluteFrameRangesOfAllScenes)
            text += std::to_string(a) + "-" + std::to_string(b) + " ";
        return text;
    }
    E::ExportSettings& choices() const { return exportScreen->exportSettings; }
};

TEST_F(ExportChoicesTest, ScenesAreLaidEndToEndAndTheEditorsFrameIsTheSingleFrame) {
    struct Case {
        const char* name;
        std::vector<int64_t> lengths;
        size_t shown;
        const char* ranges;
        int64_t single;
    };
    const Case cases[] = {
        {"10, 5, 7 on the second", {10, 5, 7}, 1, "1-10 11-15 16-22 ", 13},
        {"a missing scene leaves no gap", {10, 0, 5}, 0, "1-10 11-15 ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScenes(c.lengths, c.shown);
        project->editState().currentFrame = 3;
        project->setName("Film");
        presentOverTheEditor();
        ASSERT_TRUE(exportScreen->exportClipsContext);
        EXPECT_EQ(ranges(), c.ranges);
        EXPECT_TRUE(exportScreen->currentClipInfo.currentClipIsScene);
        EXPECT_EQ(choices().range(), ExportClipRange::allScenes);
        EXPECT_EQ(choices().name, "Film") << "a scene exports the project";
        const auto [lo, hi] = exportScreen->frameBounds(ExportClipRange::allScenes);
        EXPECT_EQ(choices().firstFrame, lo);
        EXPECT_EQ(choices().lastFrame, hi);
        EXPECT_EQ(choices().imageExportFrame, c.single);
        EXPECT_EQ(choices().fps, animationEditor().currentClip()->data.fps);
    }
}

TEST_F(ExportChoicesTest, AClipThatIsNoSceneExportsItselfAndTheResolutionIsKeptPerClip) {
    open();
    const auto clip = clips().createAnimationClip(GUID(), std::string("Walk"), 12, {320, 200}, false, false);
    std::dynamic_pointer_cast<ProjectResources>(project->resources())->add(AnimationClipHandle{clip->id()});
    giveLength(*clip, 8);
    auto camera = std::make_shared<CameraLayer>(GUID());
    camera->resolution = {160, 90};
    clip->layers.add(camera);
    clip->data.cameraLayer = camera->id();
    const auto showClip = [&](const GUID& id) {
        exportScreen = std::make_shared<E>();
        exportScreen->initialViewFrame = screen->view()->bounds();
        exportScreen->animationEditor = screen->editor();
        exportScreen->currentClipId = id;
        exportScreen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
        screen->present(exportScreen, false);
        settle();
    };
    showClip(clip->id());
    EXPECT_FALSE(exportScreen->currentClipInfo.currentClipIsScene);
    EXPECT_EQ(choices().range(), ExportClipRange::currentClip);
    EXPECT_EQ(choices().name, animationEditor().currentClip()->name()) << "the editor's clip names the file";
    EXPECT_EQ(choices().lastFrame, 8);
    EXPECT_EQ(choices().resolution(), (Resolution{160, 90})) << "the camera's resolution";

    // A chosen resolution stays for the same clip, and goes for another.
    choices().setResolution({800, 600});
    exportScreen->dismiss(false);
    settle();
    showClip(clip->id());
    EXPECT_EQ(choices().resolution(), (Resolution{800, 600}));
    exportScreen->dismiss(false);
    settle();
    showClip(animationEditor().currentClip()->id());
    EXPECT_EQ(choices().resolution(), animationEditor().currentClip()->resolution);
    exportScreen->dismiss(false);
    settle();

    // Switching the range away and back forgets it: the project's for all scenes, the clip's own
    // (not its camera's) for the clip.
    showClip(clip->id());
    choices().setResolution({800, 600});
    choices().setRange(ExportClipRange::allScenes);
    EXPECT_EQ(choices().resolution(), project->resolution());
    choices().setRange(ExportClipRange::currentClip);
    EXPECT_EQ(choices().resolution(), (Resolution{320, 200}));

    // The last frame never goes below the first.
    choices().firstFrame = 5;
    choices().lastFrame = 2;
    choices().imageExportFrame = 99;
    choices().clampFrames();
    EXPECT_EQ(choices().lastFrame, 5);
    EXPECT_EQ(choices().imageExportFrame, 8);
}

TEST_F(ExportChoicesTest, TransparencyAndTheCodecFollowEachOther) {
    show();
    const auto fileType = [&](ExportVideoFileType type) {
        PersistentExportSettings stored = preferences().exportSettings();
        stored.videoFileType = type;
        preferences().setExportSettings(stored);
    };
    fileType(ExportVideoFileType::mov);
    EXPECT_FALSE(choices().includeTransparency());
    EXPECT_TRUE(choices().includeAudio());
    EXPECT_EQ(choices().videoCodec(), ExportVideoCodec::h264);
    choices().setIncludeTransparency(true);
    EXPECT_EQ(choices().videoCodec(), ExportVideoCodec::h265) << "H.264 keeps no alpha";
    choices().setVideoCodec(ExportVideoCodec::h264);
    EXPECT_FALSE(choices().includeTransparency());
    choices().setVideoCodec(ExportVideoCodec::proRes4444);
    EXPECT_TRUE(choices().includeTransparency());
    EXPECT_EQ(choices().videoCodec(), ExportVideoCodec::proRes4444);
    fileType(ExportVideoFileType::mp4);
    EXPECT_EQ(choices().videoCodec(), ExportVideoCodec::h264) << "an MP4 is H.264 whatever is stored";
    choices().setIncludeAudio(false);
    EXPECT_FALSE(choices().includeAudio());

    // Others read what a save keeps: sqlite3 and json the project's choices, json the stored ones.
    choices().setResolution({720, 480});
    exportScreen->dismiss(false);
    settle(10);
    ASSERT_TRUE(library().save(*project, services()));
    std::string row;
    ASSERT_EQ(test::runShell("sqlite3 " + test::shellQuoted((ProjectManager::projectFolderPath(project->id()) / "data").string()) +
                                 " " + test::shellQuoted("SELECT json_extract(CAST(value AS TEXT), '$.exS') FROM meta_d WHERE key = 'eS';"),
                             &row),
              0)
        << row;
    std::string keys;
    ASSERT_EQ(test::runShell("printf '%s' " + test::shellQuoted(row) +
                                 " | python3 -c 'import json, sys; d = json.load(sys.stdin); "
                                 "print(sorted(d), d[\"re\"], d[\"iA\"], d[\"iT\"], d[\"vC\"], d[\"cI\"] is not None)'",
                             &keys),
              0)
        << keys;
    EXPECT_EQ(keys, "['cI', 'iA', 'iT', 're', 'v', 'vC'] {'w': 720, 'h': 480} False True 2 True\n");
    const std::filesystem::path saved = test::engineTestRoot() / "export-preferences.json";
    ASSERT_TRUE(Preferences::save(preferences(), saved).ok());
    ASSERT_EQ(test::runShell("python3 -c 'import json, sys; e = json.load(open(sys.argv[1]))[\"exS\"]; "
                             "print(e[\"eT\"], e[\"vFT\"], \"aT\" in e)' " + test::shellQuoted(saved.string()),
                             &keys),
              0)
        << keys;
    EXPECT_EQ(keys, "0 0 False\n") << "defaults left out";
    presentOverTheEditor();

    // The reset keeps the tab and forgets the project's choices.
    storeTab(ExportTab::gif);
    choices().setResolution({50, 50});
    exportScreen->resetExportSettings();
    EXPECT_EQ(preferences().exportSettings().exportTab, ExportTab::gif);
    EXPECT_EQ(preferences().exportSettings().videoFileType, ExportVideoFileType::mp4);
    EXPECT_TRUE(choices().includeAudio());
    EXPECT_NE(choices().resolution(), (Resolution{50, 50}));
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_ALL);
    EXPECT_FALSE(exportScreen->projectNeedsAudio()) << "no scene holds audio";
}

TEST(ExportPreviewFrames, ThePreviewSnapsToTheFrameTheExportSamples) {
    struct Case {
        int64_t preview, first, last;
        double clipFps, exportFps;
        int64_t shown;
    };
    for (const Case& c : {Case{4, 1, 24, 24, 12, 3}, Case{5, 1, 24, 24, 12, 5}, Case{4, 1, 24, 24, 30, 3},
                          Case{7, 1, 24, 24, 24, 7}, Case{30, 1, 24, 24, 24, 24}, Case{10, 5, 24, 24, 12, 9},
                          Case{3, 1, 3, 24, 16, 3}}) {
        SCOPED_TRACE(testing::Message() << c.preview << " of " << c.clipFps << " at " << c.exportFps);
        EXPECT_EQ(ExportPreviewView::snappedFrame(c.preview, c.first, c.last, c.clipFps, c.exportFps), c.shown);
    }
}

// Whatever the rates and the frame, the preview shows a frame the video and GIF runs write.
TEST(ExportPreviewFrames, ThePreviewedFrameIsAlwaysOneTheExportWrites) {
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> tenths(10, 600);
    std::uniform_int_distribution<int64_t> frames(1, 120);
    for (int i = 0; i < 3000; ++i) {
        const float clipFps = float(tenths(random)) / 10, exportFps = float(tenths(random) / (i % 2 ? 10 : 1)) / (i % 2 ? 1 : 10);
        const int64_t first = frames(random), last = first + frames(random) - 1;
        const int64_t preview = std::uniform_int_distribution<int64_t>(first, last)(random);
        const int64_t shown = ExportPreviewView::snappedFrame(preview, first, last, clipFps, exportFps);
        SCOPED_TRACE(testing::Message() << "clip " << clipFps << " export " << exportFps << " frames " << first << "-"
                                        << last << " preview " << preview << " shows " << shown);
        const std::vector<int64_t> gif = gifFrameVisits(first, last, exportFps, clipFps);
        EXPECT_NE(std::find(gif.begin(), gif.end(), shown), gif.end());
        const std::vector<VideoFrameVisit> video = videoFrameVisits(first, last, exportFps, clipFps);
        EXPECT_TRUE(std::any_of(video.begin(), video.end(), [&](const VideoFrameVisit& v) { return v.frame == shown; }));
        if (HasFailure()) break;
    }
}

TEST_F(ExportScreenTest, EachPanelPlacesItsPreviewBoxBesideOrAboveTheInspector) {
    struct Case {
        ExportTab tab;
        bool slider, image, canvasHidden;
    };
    const std::vector<Case> cases{{ExportTab::video, true, false, false},
                                  {ExportTab::gif, true, true, true},
                                  {ExportTab::image, false, true, false},
                                  {ExportTab::imageSequence, true, true, false},
                                  {ExportTab::project, false, false, false}};
    for (const double width : {600.0, 1280.0, 599.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << width << " tab " << int(c.tab));
            storeTab(c.tab);
            show(width);
            const std::shared_ptr<ExportPanel> panel = exportScreen->panel(c.tab);
            ASSERT_TRUE(panel);
            const auto preview = panel->previewView.lock();
            ASSERT_TRUE(preview && preview->mtkView && preview->canvas);
            EXPECT_EQ(bool(preview->frameSelectionSlider), c.slider);
            EXPECT_EQ(!preview->previewImageView.expired(), c.image);
            EXPECT_EQ(preview->mtkView->isHidden(), c.canvasHidden);
            EXPECT_TRUE(preview->canvas->lockTransform());

            const ui::View* boxView = ui::test::findViewByAccessibilityIdentifier(*panel, "export/preview_box");
            ASSERT_TRUE(boxView);
            const graphics::Rect box = frameInPanel(*boxView, *panel);
            const graphics::Rect inspector = frameInPanel(*panel->inspector.lock(), *panel);
            const graphics::Rect inner = frameInPanel(*preview, *panel);
            const graphics::Rect drawing = frameInPanel(*preview->mtkView, *panel);
            const double panelWidth = panel->bounds().size.width;
            EXPECT_NEAR(box.minY(), 12, 0.5);
            EXPECT_NEAR(box.maxX(), panelWidth - 14, 0.5);
            EXPECT_NEAR(inner.minX(), box.minX() + 18, 0.5);
            EXPECT_NEAR(inner.maxX(), box.maxX() - 18, 0.5);
            EXPECT_NEAR(inner.minY(), box.minY() + 18, 0.5);
            EXPECT_NEAR(box.maxY(), drawing.maxY() + (c.slider ? 64 : 18), 0.5);
            if (width >= 600) {
                EXPECT_NEAR(box.minX(), inspector.maxX() + 4, 0.5);
                EXPECT_NEAR(inner.maxY(), inspector.maxY() - 150, 0.5);
            } else {
                EXPECT_NEAR(box.minX(), 14, 0.5);
                EXPECT_LE(box.size.height, 300.5);
                EXPECT_LE(box.maxY(), inspector.minY() - 8 + 0.5) << "the box stands above the inspector";
            }
            // The drawing view keeps the export's aspect ratio, at the top, centred.
            const Resolution resolution = exportScreen->exportSettings.resolution();
            EXPECT_NEAR(drawing.minY(), inner.minY(), 0.5);
            EXPECT_NEAR(drawing.minX() + drawing.size.width / 2, inner.minX() + inner.size.width / 2, 0.5);
            EXPECT_NEAR(drawing.size.width * double(resolution.height), drawing.size.height * double(resolution.width),
                        double(std::max(resolution.width, resolution.height)));
            if (const auto image = preview->previewImageView.lock()) {
                EXPECT_EQ(image->magnificationFilter(), ui::ContentsFilter::nearest);
                EXPECT_NEAR(frameInPanel(*image, *panel).size.width, drawing.size.width, 0.5);
            }
        }
    }
}

TEST_F(ExportScreenTest, TheFrameSliderMovesInWholeFramesAndRendersOnlyOnAChange) {
    show();
    const auto preview = exportScreen->panel(ExportTab::video)->previewView.lock();
    ASSERT_TRUE(preview && preview->frameSelectionSlider);
    exportScreen->exportSettings.firstFrame = 2;
    exportScreen->exportSettings.lastFrame = 9;
    exportScreen->refreshFlags |= E::REFRESH_FRAMES_CHANGED;
    settle(12);
    EXPECT_EQ(preview->previewFrame, 2) << "clamped into the range on refresh";
    EXPECT_EQ(preview->frameSelectionSlider->slider()->minimumValue, 2);
    EXPECT_EQ(preview->frameSelectionSlider->slider()->maximumValue, 9);
    EXPECT_EQ(preview->frameSelectionSlider->slider()->valueRemapping(4.7f), 4.0f);
    EXPECT_TRUE(preview->canvas->needsRefreshRect().size.x == 0) << "the canvas rendered what was asked";

    struct Step {
        float value;
        int64_t frame;
        bool renders;
    };
    for (const Step& s : {Step{4.7f, 4, true}, Step{4.2f, 4, false}, Step{12, 9, true}, Step{0, 2, true}}) {
        SCOPED_TRACE(s.value);
        preview->frameSelectionSlider->onValueChanged({s.value, ContinuousInputState::changed});
        EXPECT_EQ(preview->previewFrame, s.frame);
        EXPECT_EQ(preview->canvas->needsRefreshRect().size.x != 0, s.renders);
        settle(2);
    }
    // The previewed frame follows the clip's rate: 12 fps of a 24 fps clip shows every other frame
    // from the first (2).
    exportScreen->exportSettings.setRange(ExportClipRange::currentClip);
    exportScreen->exportSettings.firstFrame = 2;
    exportScreen->exportSettings.lastFrame = 9;
    exportScreen->currentClipInfo.currentClipFps = 24;
    exportScreen->exportSettings.fps = 12;
    preview->previewFrame = 5;
    EXPECT_EQ(preview->previewedFrame(), 4);
    // All scenes sample at the project's rate.
    exportScreen->exportSettings.setRange(ExportClipRange::allScenes);
    exportScreen->exportSettings.firstFrame = 2;
    exportScreen->exportSettings.lastFrame = 9;
    exportScreen->exportSettings.fps = project->fps() / 2;
    EXPECT_EQ(preview->previewedFrame(), 4);
}

TEST_F(ExportScreenTest, TheImageTabPreviewsTheChosenFrameAndSharpBehavioursSkipAntialiasing) {
    storeTab(ExportTab::image);
    show();
    const auto preview = exportScreen->panel(ExportTab::image)->previewView.lock();
    ASSERT_TRUE(preview);
    exportScreen->exportSettings.lastFrame = 1;
    exportScreen->exportSettings.imageExportFrame = 1;
    exportScreen->refreshFlags |= E::REFRESH_FRAMES_CHANGED;
    settle(12);
    EXPECT_EQ(preview->previewFrame, 1);

    for (const auto& [behaviour, antialiased] :
         {std::pair{ExportResamplingBehaviour::standard, true}, std::pair{ExportResamplingBehaviour::nearest, false},
          std::pair{ExportResamplingBehaviour::nearestWithSharpVectors, false}}) {
        PersistentExportSettings stored = preferences().exportSettings();
        stored.renderBehaviour = behaviour;
        preferences().setExportSettings(stored);
        EXPECT_EQ(preview->tssaEnabled(), antialiased) << int(behaviour);
    }
    // The exporter's picture of the file arrives once the canvas has been still.
    settle(24);
    EXPECT_TRUE(preview->previewImageView.lock()) << "the image panel shows the exporter's picture";
}

TEST_F(ExportScreenTest, TheFrameRateSliderTakesWholeRatesAndTheGifRowShowsWhatTheFilePlays) {
    show();
    const auto groupsOf = [&](ExportTab tab) { return exportScreen->panel(tab)->inspector.lock()->inspector()->primaryControlGroups; };
    const auto findFps = [&](ExportTab tab) -> std::optional<InspectorControlGroup> {
        for (const InspectorControlGroup& g : groupsOf(tab))
            if (!g.controls.empty() && g.controls[0].id() == GUID(std::string("fps"))) return g;
        return std::nullopt;
    };
    ASSERT_TRUE(findFps(ExportTab::video));
    EXPECT_EQ(findFps(ExportTab::video)->controls.size(), 1u) << "no played-rate row for a video";
    EXPECT_FALSE(findFps(ExportTab::image));
    const InspectorControlGroup gifGroup = *findFps(ExportTab::gif);
    ASSERT_EQ(gifGroup.controls.size(), 2u);
    const SliderControl* fps = gifGroup.controls[0].as<SliderControl>();
    const InputControl<std::string>* plays = gifGroup.controls[1].as<InputControl<std::string>>();
    ASSERT_TRUE(fps && plays);
    EXPECT_FALSE(plays->onValueChange) << "the row is read-only";

    const std::shared_ptr<Slider> slider = Slider::make();
    fps->configure(*slider);
    EXPECT_EQ(slider->valueRemapping(23.6f), 24.0f);
    EXPECT_EQ(slider->valueRemapping(12.5f), 13.0f);

    // The row shows the delay the writer stores: truncated hundredths (60 plays at 100, not 50).
    struct Case {
        float reported, stored;
        const char* shown;
    };
    for (const Case& c : {Case{24, 24, "25"}, Case{30, 30, "33.3"}, Case{12, 12, "12.5"}, Case{60, 60, "100"},
                          Case{0, 1, "1"}, Case{99, 60, "100"}, Case{std::nanf(""), 1, "1"}}) {
        SCOPED_TRACE(c.reported);
        exportScreen->refreshFlags = 0;
        fps->onChange({c.reported, ContinuousInputState::ended});
        EXPECT_EQ(exportScreen->exportSettings.fps, c.stored);
        EXPECT_EQ(fps->current(), c.stored);
        EXPECT_EQ(plays->value(), c.shown);
        EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED) << "controls only, no new preview";
    }
    // Gone: the readers give their gone values and the writers change nothing.
    exportScreen.reset();
    close();
    EXPECT_EQ(fps->current(), 0);
    EXPECT_EQ(plays->value(), "");
    fps->onChange({30, ContinuousInputState::changed});
}

TEST_F(ExportScreenTest, PicturesOfTheScreenWideInLightAndCompactInDark) {
    struct Case {
        const char* name;
        Theme theme;
        double width;
        ExportTab tab;
        ExportImageFileType imageType = ExportImageFileType::png;
        float jpegQuality = 1;
    };
    for (const Case& c : {Case{"export-video-wide-light", Theme::light, 1280, ExportTab::video},
                          Case{"export-image-compact-dark", Theme::dark, 900, ExportTab::image},
                          Case{"export-project-single-column-light", Theme::light, 560, ExportTab::project},
                          Case{"export-gif-compact-dark", Theme::dark, 900, ExportTab::gif},
                          Case{"export-jpeg-single-column-light", Theme::light, 560, ExportTab::image,
                               ExportImageFileType::jpeg, 0.1f}}) {
        storeTab(c.tab);
        PersistentExportSettings stored = preferences().exportSettings();
        stored.imageFileType = c.imageType;
        stored.jpegQuality = c.jpegQuality;
        preferences().setExportSettings(stored);
        show(c.width);
        setTheme(c.theme);
        settle(24);  // the exporter's picture follows a still canvas
        const std::vector<std::byte> png = writePNG(c.name);
        EXPECT_FALSE(png.empty()) << c.name;
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
