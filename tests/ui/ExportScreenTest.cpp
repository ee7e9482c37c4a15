// The export screen over a real project's editor screen, headless on the stepped clock: the tabs
// and the stored tab it opens on, the width modes (999 and 1000, 599 and 600) with the
// inspectors' groups, constraints and insets, the refresh loop's flags, background loads, the
// file-type lists, and what the editor underneath does while the screen shows; pictures.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceType.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Gradient.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/views/PickerListView.hpp"
#include "engine/ui/export/ExportPanel.hpp"
#include "engine/ui/export/ExportPreviewView.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/TypedDimensionCases.hpp"

#include <algorithm>
#include <any>
#include <functional>
#include <utility>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using E = ExportViewController;

// Tests here put an ExportViewController over the editor screen that the base fixture opens.
// Stored choices such as the tab have to be in the preferences before show() or
// presentOverTheEditor(), because the screen takes its tab from them while opening. The fixture
// keeps its own shared pointer to the screen, so a test can still read the timer, the flags and
// the settings after the screen was dismissed.
class ExportScreenTest : public EditorScreenFixture {
protected:
    // The export screen refers to the editor and the engine, so it is released before the base
    // fixture takes those down.
    void TearDown() override {
        exportScreen.reset();
        EditorScreenFixture::TearDown();
    }
    Preferences& preferences() const { return *engine->preferences(); }
    // Reads the whole settings object, changes one field and writes it back, so the other stored
    // export settings survive. It touches the preferences only; a screen that is already open
    // keeps its tab.
    void storeTab(ExportTab tab) {
        PersistentExportSettings stored = preferences().exportSettings();
        stored.exportTab = tab;
        preferences().setExportSettings(stored);
    }
    // The screen presented full screen over the editor screen in a window of the width.
    E& show(double width = 1280, std::vector<AnyProjectResourceHandle> resources = {}) {
        // Each call opens a new editor screen, so a loop over widths or tabs starts from a new
        // window in every pass, and the screen of the pass before is replaced below.
        open({width, 800});
        return presentOverTheEditor(std::move(resources));
    }
    // Over the editor screen open now.
    E& presentOverTheEditor(std::vector<AnyProjectResourceHandle> resources = {}) {
        // Every input of the screen is set before present(): the clip, the resources and the frame
        // are what it builds its panels and settings from. settle() then lets the stepped clock
        // run the appearance and the first timer ticks, so callers see a screen whose first
        // refresh is done.
        exportScreen = std::make_shared<E>();
        // The frame comes from the editor's view, so the width given to show() is also the width
        // at which the export screen picks its width mode.
        exportScreen->initialViewFrame = screen->view()->bounds();
        exportScreen->animationEditor = screen->editor();
        exportScreen->engine = engine;
        // The exported clip is the one the editor shows. A test that exports another clip has to
        // build the screen itself, as showClip does further down.
        exportScreen->currentClipId = animationEditor().currentClip()->id();
        exportScreen->selectedResources = std::move(resources);
        exportScreen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
        screen->present(exportScreen, false);
        settle();
        return *exportScreen;
    }
    // The tab controller knows its tabs by id only, so the selected id is compared with the id of
    // each shown tab. The result is empty when nothing is selected or the id belongs to none of
    // them.
    [[nodiscard]] std::optional<ExportTab> shownTab() const {
        const auto& selected = exportScreen->tabbedViewController->selectedTabId();
        for (const ExportTab tab : E::shownTabs())
            if (selected && *selected == E::tabId(tab)) return tab;
        return std::nullopt;
    }
    // Converts the view's own bounds into the panel's coordinates, so views nested at different
    // depths can be measured against each other.
    [[nodiscard]] graphics::Rect frameInPanel(const ui::View& view, const ExportPanel& panel) const {
        return view.convertToView(view.bounds(), &panel);
    }

    // Empty until show() or presentOverTheEditor() ran, and replaced by each further call.
    // References taken from an earlier screen must not be used after that.
    std::shared_ptr<E> exportScreen;
};

TEST_F(ExportScreenTest, ItOpensOnTheStoredTabOrOnTheProjectTabForSeveralResources) {
    // storedAfter differs from stored only where opening overrides the stored choice: with two
    // resources the stored image tab gives way to the project tab, and that tab is then written to
    // the preferences. One resource is not enough for this, as the GIF row shows.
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
        {"stored PSD opens again", ExportTab::psd, 0, ExportTab::psd, ExportTab::psd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored anew in each pass, because the pass with two resources leaves the project tab in
        // the preferences.
        storeTab(c.stored);
        // Fills the vector with copies of one handle to a new id. How many resources there are
        // decides the tab here, not what they refer to.
        show(1280, std::vector<AnyProjectResourceHandle>(c.resources, AnyProjectResourceHandle{AnimationClipHandle{GUID()}}));
        EXPECT_EQ(shownTab(), c.opens);
        EXPECT_EQ(preferences().exportSettings().exportTab, c.storedAfter);
        // The cast checks two things at once: that a view is visible, and that it is an export
        // panel whose own tab can be compared with the selected one.
        const auto visible = std::dynamic_pointer_cast<ExportPanel>(exportScreen->tabbedViewController->currentlyVisibleView());
        ASSERT_TRUE(visible) << "the tab's panel shows";
        EXPECT_EQ(visible->exportTab(), c.opens);
        EXPECT_EQ(exportScreen->tabbedViewController->tabs().size(), 6u);
        EXPECT_EQ(exportScreen->exportPanels.size(), 6u);
    }
}

TEST_F(ExportScreenTest, WidthModesSwapTheTabColumnForADropdownAndStackTheInspector) {
    // The two modes are separate switches. Below 1000 the tab column becomes a dropdown, and below
    // 600 the inspector also moves under the preview, so 600 is compact but still has two columns
    // while 599 is both.
    struct Case {
        double width;
        bool compact, singleColumn;
    };
    for (const Case& c : {Case{1000, false, false}, Case{999, true, false}, Case{600, true, false}, Case{599, true, true}}) {
        SCOPED_TRACE(c.width);
        show(c.width);
        EXPECT_EQ(exportScreen->tabbedViewController->compactMode(), c.compact);
        // The two constraint sets exclude each other. If one were switched on before or without
        // switching the other off, the layout would hold contradicting constraints.
        for (const auto& k : exportScreen->singleColumnModeConstraints) EXPECT_EQ(k->isActive(), c.singleColumn);
        for (const auto& k : exportScreen->multiColumnModeConstraints) EXPECT_EQ(k->isActive(), !c.singleColumn);
        for (const std::shared_ptr<ExportPanel>& panel : exportScreen->exportPanels) {
            SCOPED_TRACE(int(panel->exportTab()));
            // The panel hands out a weak pointer to its inspector, so it is locked for as long as
            // the checks below use it.
            const auto inspector = panel->inspector.lock();
            ASSERT_TRUE(inspector);
            const auto& groups = inspector->inspector()->primaryControlGroups;
            // The type group is known by the fixed id of its first control, not by a title. The
            // two emptiness checks come first because a panel may have no group, or a group
            // without controls, and [0] would then read past the end.
            const bool typeGroupFirst =
                !groups.empty() && !groups[0].controls.empty() && groups[0].controls[0].id() == GUID(TabbedViewController::DROPDOWN_ID);
            EXPECT_EQ(typeGroupFirst, c.compact) << "the export-type dropdown leads in compact mode only";
            // The video, image and image sequence panels offer a choice of file type; the other
            // three have one format each and so no list.
            const bool hasList = panel->exportTab() == ExportTab::video || panel->exportTab() == ExportTab::image ||
                                 panel->exportTab() == ExportTab::imageSequence;
            EXPECT_EQ(bool(panel->pickerListView.lock()), hasList);
            if (hasList) {
                // In compact mode the list still exists but is hidden, and its job passes to a
                // second dropdown in the first inspector group. A panel therefore never offers
                // both at once.
                EXPECT_EQ(panel->pickerListView.lock()->isHidden(), c.compact);
                if (c.compact) {
                    ASSERT_FALSE(groups.empty());
                    EXPECT_EQ(groups[0].controls.size(), 2u) << "the file-type dropdown joins the type group";
                }
            }
            // The inspector starts at 93 where the file-type list stands beside it, and at 6 where
            // there is no list or it is hidden. A video panel thus goes from 93 at width 1000 to 6
            // at 999.
            EXPECT_EQ(panel->inspectorLeftConstraint.lock()->constant(), hasList && !c.compact ? 93 : 6);
        }
        // The visible panel's geometry.
        const auto panel = std::dynamic_pointer_cast<ExportPanel>(exportScreen->tabbedViewController->currentlyVisibleView());
        ASSERT_TRUE(panel);
        const auto inspector = panel->inspector.lock();
        // Both frames are taken in the panel's coordinates, so the edges can be compared although
        // the inspector and the button bar have different parents.
        const graphics::Rect box = frameInPanel(*inspector, *panel);
        const ui::View* bar = ui::test::findViewByAccessibilityIdentifier(*panel, "export/button_bar");
        ASSERT_TRUE(bar);
        const graphics::Rect buttons = frameInPanel(*bar, *panel);
        const double panelWidth = panel->bounds().size.width, panelHeight = panel->bounds().size.height;
        // In one column the inspector stops 80 above the panel's bottom to leave room for the
        // buttons. The bar is 44 high and ends 24 above the bottom, so it starts at 68 and a gap
        // of 12 is left between the two.
        if (c.singleColumn) {
            EXPECT_NEAR(box.maxX(), panelWidth, 0.5) << "the inspector spans the panel";
            EXPECT_NEAR(box.maxY(), panelHeight - 80, 0.5);
            EXPECT_NEAR(buttons.minX(), 14, 0.5);
        } else {
            // With two columns the inspector has a fixed width of 300 and the full height, and the
            // button bar fills the rest of the width from 4 beyond it.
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
    // How many refreshes the opening takes is not fixed, so the count is kept and the checks below
    // compare with it.
    const int64_t afterOpening = exportScreen->controlRefreshCount();
    EXPECT_GE(afterOpening, 1);
    // The timer goes on ticking here with no flag set, which shows that a tick alone does not
    // rebuild the controls.
    settle(12);
    EXPECT_EQ(exportScreen->controlRefreshCount(), afterOpening) << "no reasons: no refresh";
    // Flags are or-ed in, never assigned, when a reason is added, so reasons that come between two
    // ticks gather in one word. The tick handles them together and then clears the word.
    exportScreen->refreshFlags |= E::REFRESH_SETTINGS_CHANGED;
    exportScreen->refreshFlags |= E::REFRESH_JPEG_QUALITY_CHANGED;
    settle(12);
    EXPECT_EQ(exportScreen->controlRefreshCount(), afterOpening + 1) << "two reasons, one refresh";
    EXPECT_EQ(exportScreen->refreshFlags, 0u);
    // A changed setting by itself redraws the controls and leaves the preview alone. Code that
    // changes what the picture looks like therefore has to set a second, more exact flag beside
    // it.
    EXPECT_EQ(E::PREVIEW_REFRESH_MASK & E::REFRESH_SETTINGS_CHANGED, 0u);
    // 0xFFF is the twelve low bits. The mask with these two flags has to cover exactly those, so a
    // flag added in a thirteenth bit and put into the mask makes this check fail until it is
    // adjusted.
    EXPECT_EQ(E::PREVIEW_REFRESH_MASK | E::REFRESH_SETTINGS_CHANGED | E::REFRESH_PROJECT_CHANGED, 0xFFFu)
        << "every other reason renders the preview again";

    // Background loads: only a video frame is a reason.
    for (const ResourceType type : {ResourceType::texture, ResourceType::videoFrame}) {
        // Cleared in each pass so that a flag from the pass before cannot count for this one.
        exportScreen->refreshFlags = 0;
        exportScreen->onResourceFinishedLoading(int64_t(type));
        // A loaded texture leaves the word at 0, while a video frame sets exactly one flag. The
        // preview shows the frame's picture, so it has to be drawn again once the real frame is
        // there.
        EXPECT_EQ(exportScreen->refreshFlags, type == ResourceType::videoFrame ? E::REFRESH_RESOURCE_LOADED : 0u);
    }
    // From here on there is no settle(): a tick would consume the flags before the checks could
    // read them.
    exportScreen->refreshFlags = 0;

    // A tab change stores the tab and is a reason; the shown tab again reaches nobody.
    exportScreen->tabbedViewController->selectTab(E::tabId(ExportTab::gif));
    // The tab is stored within the selectTab() call itself, without waiting for a tick, so closing
    // the screen right after a tab change does not lose it.
    EXPECT_EQ(preferences().exportSettings().exportTab, ExportTab::gif);
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_EXPORT_TAB_CHANGED);
    exportScreen->refreshFlags = 0;
    // Selecting the tab that already shows must not count as a change; otherwise each press on it
    // would rebuild the controls and the preview.
    exportScreen->tabbedViewController->selectTab(E::tabId(ExportTab::gif));
    EXPECT_EQ(exportScreen->refreshFlags, 0u);
}

TEST_F(ExportScreenTest, AChosenFileTypeIsStoredAndMarksTheSettingsAndTheType) {
    show();
    // panel() returns the base type, and the casts give access to the file-type pickers that the
    // video and image panels own.
    const auto video = std::dynamic_pointer_cast<VideoExportPanel>(exportScreen->panel(ExportTab::video));
    const auto image = std::dynamic_pointer_cast<ImageExportPanel>(exportScreen->panel(ExportTab::image));
    ASSERT_TRUE(video && video->fileTypePicker && image && image->fileTypePicker);
    exportScreen->refreshFlags = 0;
    video->fileTypePicker->select(ExportVideoFileType::mov, nullptr);
    EXPECT_EQ(preferences().exportSettings().videoFileType, ExportVideoFileType::mov);
    // The type flag goes with the settings flag because the type has effects beyond its own row:
    // the codec, the transparency and the JPEG quality controls all depend on it.
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED | E::REFRESH_FILE_TYPE_CHANGED);
    image->fileTypePicker->select(ExportImageFileType::tga, nullptr);
    EXPECT_EQ(preferences().exportSettings().imageFileType, ExportImageFileType::tga);
    // The stored types show in the lists after a refresh.
    PersistentExportSettings stored = preferences().exportSettings();
    // The preferences are changed behind the list's back here, so it still shows MOV until
    // refreshControls() reads them again. Calling that directly avoids waiting for a tick.
    stored.videoFileType = ExportVideoFileType::mp4;
    preferences().setExportSettings(stored);
    video->refreshControls();
    EXPECT_EQ(video->fileTypePicker->selectedItem, ExportVideoFileType::mp4);
    EXPECT_EQ(image->fileTypePicker->allItems.size(), 5u);
}

TEST_F(ExportScreenTest, WhileShownTheEditorRestsAndNothingSavesUntilTheScreenIsDismissed) {
    show();
    Editor& editor = ed();
    // The context is shared with the editor and outlives the export screen, so its savingEnabled
    // switch can be read before, during and after the visit.
    const auto context = animationEditor().editContext();
    ASSERT_TRUE(context);
    ASSERT_TRUE(editor.canvas() && editor.canvas()->renderTimer());
    // Joins three independent switches into one text, so a failed comparison shows all of them and
    // not just the first that is wrong.
    const auto state = [&] {
        return std::string(editor.active() ? "active " : "inactive ") + (context->savingEnabled ? "saving " : "not-saving ") +
               (editor.canvas()->renderTimer()->enabled() ? "rendering" : "still");
    };
    EXPECT_EQ(state(), "inactive not-saving still");
    // The refresh loop runs only while the screen is shown; the last check of this test sees it
    // stopped again.
    EXPECT_TRUE(exportScreen->updateTimer->enabled());

    // Covered by another screen and uncovered: nothing on the cover, the rest again after it.
    auto cover = std::make_shared<ui::ViewController>();
    cover->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    exportScreen->present(cover, false);
    settle();
    EXPECT_EQ(state(), "inactive not-saving still");
    // Saving is switched on by hand while the cover is up. Without this it would still be off from
    // the first appearance, and the check after the uncovering would prove nothing.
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
    // Runs the button's own callback instead of sending a touch, so the test covers what Cancel
    // does and not the hit testing.
    cancel->onPress();
    settle(60);
    EXPECT_FALSE(screen->presentedViewController());
    // All three switches must come back together. An editor that is active but has saving left off
    // would take edits and never write them.
    EXPECT_EQ(state(), "active saving rendering");
    // The screen object still lives through the fixture's pointer although it is dismissed, so its
    // timer has to be stopped by the dismissal and not by the destructor.
    EXPECT_FALSE(exportScreen->updateTimer->enabled());
}

// A clip whose content runs from frame 1 to length: one timeline layer holding one drawing.
void giveLength(AnimationClip& clip, int64_t length) {
    // The layer is added beside those the clip already has, so a second call does not replace the
    // first one's content: with 6 and then 8 the clip runs to 8, the longer of the two.
    auto track = std::make_shared<StandardAnimationLayer>(GUID());
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), track->id(), 1, length);
    // The drawing is entered twice: the track lists its id, and the clip's collection holds the
    // object that the id is looked up in. With only one of them the layer would have no content to
    // find.
    track->drawings = {drawing->id()};
    clip.drawings.add(drawing);
    clip.layers.add(track);
    clip.data.animationLayerOrder.push_back(track->id());
    // The layers were added directly and not through an edit, so nothing has told the clip that
    // its cached data is out of date. Dropping it makes the length come from the new layer.
    clip.cachedData.reset();
}

// Adds projects with several scenes, and short ways to read the screen's settings and frame
// ranges. makeScenes() opens the editor but not the export screen, so tests call
// presentOverTheEditor() after it.
class ExportChoicesTest : public ExportScreenTest {
protected:
    // Scenes of the lengths, the editor's clip at position shown; a length of 0 is a scene whose
    // clip cannot be read.
    void makeScenes(const std::vector<int64_t>& lengths, size_t shown) {
        open();
        const AnimationClipHandle editorClip{animationEditor().currentClip()->id()};
        std::vector<AnimationClipHandle> scenes;
        for (size_t i = 0; i < lengths.size(); ++i) {
            // A handle with a new id for which no clip is made: the project lists the scene, but
            // looking its clip up finds nothing.
            if (lengths[i] == 0) {
                scenes.push_back(AnimationClipHandle{GUID()});
                continue;
            }
            // The scene at the position shown is the clip the editor already has open. The others
            // are new clips and must also be added to the project's resources, which is done just
            // below for them alone.
            std::shared_ptr<AnimationClip> clip =
                i == shown ? animationEditor().currentClip()
                           : clips().createAnimationClip(GUID(), "Scene " + std::to_string(i), 12, {640, 480}, false, false);
            if (i != shown) std::dynamic_pointer_cast<ProjectResources>(project->resources())->add(AnimationClipHandle{clip->id()});
            giveLength(*clip, lengths[i]);
            scenes.push_back(AnimationClipHandle{clip->id()});
        }
        // Scenes are set last, in the order of the lengths, because this order decides where each
        // one starts in the joined frame count.
        project->setScenes(scenes);
        (void)editorClip;
    }
    // Writes the ranges as one text such as "1-10 11-15 ", with a space after each, so a missing,
    // extra or shifted scene shows in a single comparison.
    [[nodiscard]] std::string ranges() const {
        std::string text;
        for (const auto& [a, b] : exportScreen->exportClipsContext->absoluteFrameRangesOfAllScenes)
            text += std::to_string(a) + "-" + std::to_string(b) + " ";
        return text;
    }
    // Looks the screen up on each call, so after another presentation it gives the settings of the
    // new screen and not those of the old one.
    E::ExportSettings& choices() const { return exportScreen->exportSettings; }
};

TEST_F(ExportChoicesTest, ScenesAreLaidEndToEndAndTheEditorsFrameIsTheSingleFrame) {
    // ranges is where each scene lies in the joined count, and single is the editor's frame moved
    // into it. With lengths 10, 5 and 7 the second scene starts at 11, so frame 3 of it becomes 10
    // + 3 = 13. In the second row the shown scene is the first and nothing is added: 3 stays 3.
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
        // The editor's frame and the project's name are set before the screen opens, because the
        // settings take both over at that moment.
        project->mutableEditState().currentFrame = 3;
        project->setName("Film");
        presentOverTheEditor();
        ASSERT_TRUE(exportScreen->exportClipsContext);
        EXPECT_EQ(ranges(), c.ranges);
        EXPECT_TRUE(exportScreen->currentClipInfo.currentClipIsScene);
        EXPECT_EQ(choices().range(), ExportClipRange::allScenes);
        EXPECT_EQ(choices().name, "Film") << "a scene exports the project";
        // The export opens on the whole range: first and last are compared with the bounds the
        // screen itself reports and not with numbers, as the ranges were checked above.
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
    // The clip belongs to the project's resources but is not among its scenes. That is what makes
    // the screen choose the current clip as its range.
    std::dynamic_pointer_cast<ProjectResources>(project->resources())->add(AnimationClipHandle{clip->id()});
    giveLength(*clip, 8);
    auto camera = std::make_shared<CameraLayer>(GUID());
    // Differs from the clip's own 320 by 200, so the later checks can tell which of the two sizes
    // was taken.
    camera->resolution = {160, 90};
    clip->layers.add(camera);
    // The camera counts only once the clip names it as its camera layer; being among the layers is
    // not enough to say which camera frames the clip.
    clip->data.cameraLayer = camera->id();
    // Does what presentOverTheEditor() does, but with the clip's id given. The editor goes on
    // showing its own clip, so the exported clip and the editor's clip differ.
    const auto showClip = [&](const GUID& id) {
        exportScreen = std::make_shared<E>();
        exportScreen->initialViewFrame = screen->view()->bounds();
        exportScreen->animationEditor = screen->editor();
        exportScreen->engine = engine;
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
    // The screen is dismissed and a new one built, so a size that is still there afterwards was
    // kept outside the screen's own object.
    exportScreen->dismiss(false);
    settle();
    showClip(clip->id());
    EXPECT_EQ(choices().resolution(), (Resolution{800, 600}));
    exportScreen->dismiss(false);
    settle();
    showClip(animationEditor().currentClip()->id());
    // The kept size belongs to one clip. For the editor's clip it is dropped and that clip's own
    // size is used, since 800 by 600 was never chosen for it.
    EXPECT_EQ(choices().resolution(), animationEditor().currentClip()->resolution);
    exportScreen->dismiss(false);
    settle();

    // Switching the range away and back forgets it: the project's for all scenes, the clip's own
    // (not its camera's) for the clip.
    showClip(clip->id());
    choices().setResolution({800, 600});
    // Changing the range throws the chosen size away, because the size of one clip need not fit
    // the whole project. On the way back the clip's 320 by 200 is used, although the first opening
    // took the camera's 160 by 90.
    choices().setRange(ExportClipRange::allScenes);
    EXPECT_EQ(choices().resolution(), project->resolution());
    choices().setRange(ExportClipRange::currentClip);
    EXPECT_EQ(choices().resolution(), (Resolution{320, 200}));

    // The last frame never goes below the first.
    choices().firstFrame = 5;
    // Assigning the fields directly leaves them in any order until clampFrames() runs. It then
    // lifts the last frame from 2 to the first frame 5, and pulls the single frame from 99 down to
    // 8, the clip's length.
    choices().lastFrame = 2;
    choices().imageExportFrame = 99;
    choices().clampFrames();
    EXPECT_EQ(choices().lastFrame, 5);
    EXPECT_EQ(choices().imageExportFrame, 8);
}

TEST_F(ExportChoicesTest, TransparencyAndTheCodecFollowEachOther) {
    show();
    // The file type lives in the preferences while transparency, codec and audio are the project's
    // choices, so the two are changed through different objects. The getters below combine both.
    const auto fileType = [&](ExportVideoFileType type) {
        PersistentExportSettings stored = preferences().exportSettings();
        stored.videoFileType = type;
        preferences().setExportSettings(stored);
    };
    fileType(ExportVideoFileType::mov);
    EXPECT_FALSE(choices().includeTransparency());
    EXPECT_TRUE(choices().includeAudio());
    EXPECT_EQ(choices().videoCodec(), ExportVideoCodec::h264);
    // The codec and the transparency are kept in step from both sides. Switching alpha on moves
    // H.264 to H.265, choosing H.264 switches alpha off, and choosing ProRes 4444 switches it on
    // and stays as chosen.
    choices().setIncludeTransparency(true);
    EXPECT_EQ(choices().videoCodec(), ExportVideoCodec::h265) << "H.264 keeps no alpha";
    choices().setVideoCodec(ExportVideoCodec::h264);
    EXPECT_FALSE(choices().includeTransparency());
    choices().setVideoCodec(ExportVideoCodec::proRes4444);
    EXPECT_TRUE(choices().includeTransparency());
    EXPECT_EQ(choices().videoCodec(), ExportVideoCodec::proRes4444);
    fileType(ExportVideoFileType::mp4);
    // The ProRes choice is not erased by the MP4: it is only overruled while that type is set, and
    // the saved project below still holds it.
    EXPECT_EQ(choices().videoCodec(), ExportVideoCodec::h264) << "an MP4 is H.264 whatever is stored";
    choices().setIncludeAudio(false);
    EXPECT_FALSE(choices().includeAudio());

    // Others read what a save keeps: sqlite3 and json the project's choices, json the stored ones.
    choices().setResolution({720, 480});
    // The screen is closed before the save, so what is written has to come from the project's
    // state and not from the open screen.
    exportScreen->dismiss(false);
    settle(10);
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    std::string row;
    // The project's database is read with the sqlite3 tool and not with the program's own reader,
    // so a mistake made in both writing and reading cannot hide. The CAST lets json_extract work
    // on text even where the column holds bytes.
    ASSERT_EQ(test::runShell("sqlite3 " + test::shellQuoted((ProjectPaths::projectFolderPath(project->id()) / "data").string()) +
                                 " " + test::shellQuoted("SELECT json_extract(CAST(value AS TEXT), '$.exS') FROM meta_d WHERE key = 'eS';"),
                             &row),
              0)
        << row;
    std::string keys;
    // printf '%s' passes the row on unchanged, where echo could treat backslashes in it as
    // escapes. The Python line prints the sorted keys and then the values, so a key added or lost
    // changes the text too.
    ASSERT_EQ(test::runShell("printf '%s' " + test::shellQuoted(row) +
                                 " | python3 -c 'import json, sys; d = json.load(sys.stdin); "
                                 "print(sorted(d), d[\"re\"], d[\"iA\"], d[\"iT\"], d[\"vC\"], d[\"cI\"] is not None)'",
                             &keys),
              0)
        << keys;
    // The values are the choices made above: 720 by 480, audio off, transparency still on, and the
    // codec chosen before the switch to MP4.
    EXPECT_EQ(keys, "['cI', 'iA', 'iT', 're', 'v', 'vC'] {'w': 720, 'h': 480} False True 2 True\n");
    // Written to a file in the test's own folder, so the real preferences are not touched.
    const std::filesystem::path saved = test::engineTestRoot() / "export-preferences.json";
    ASSERT_TRUE(Preferences::save(preferences(), saved).ok());
    ASSERT_EQ(test::runShell("python3 -c 'import json, sys; e = json.load(open(sys.argv[1]))[\"exS\"]; "
                             "print(e[\"eT\"], e[\"vFT\"], \"aT\" in e)' " + test::shellQuoted(saved.string()),
                             &keys),
              0)
        << keys;
    EXPECT_EQ(keys, "0 0 False\n") << "defaults left out";
    // A new screen is needed because the one before was dismissed; choices() refers to this one
    // from here on.
    presentOverTheEditor();

    // The reset keeps the tab and forgets the project's choices.
    storeTab(ExportTab::gif);
    choices().setResolution({50, 50});
    // The tab is kept so that the reset does not throw the user out of the panel it was pressed
    // in. The chosen size of 50 by 50 belongs to the project and goes with the rest.
    exportScreen->resetExportSettings();
    EXPECT_EQ(preferences().exportSettings().exportTab, ExportTab::gif);
    EXPECT_EQ(preferences().exportSettings().videoFileType, ExportVideoFileType::mp4);
    EXPECT_TRUE(choices().includeAudio());
    EXPECT_NE(choices().resolution(), (Resolution{50, 50}));
    // Checked without a settle() in between, since the next tick would clear the word. All flags
    // are set because a reset can change any control and the picture too.
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_ALL);
    EXPECT_FALSE(exportScreen->projectNeedsAudio()) << "no scene holds audio";
}

// A 24 fps clip exported at 12 uses every other frame, 1, 3, 5 and so on, so preview frame 4 shows
// 3 and 5 stays. The count starts at the first frame: from 5 it is 5, 7, 9, and 10 shows 9. Frame
// 30 lies past the end and gives 24. An export faster than the clip can move a frame too: 4 at 30
// fps shows 3.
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
    // The fixed seed gives the same cases on each run, so a failure can be repeated.
    std::mt19937 random(4242);
    // Tenths of a frame per second, from 10 to 600, which gives clip rates of 1.0 to 60.0
    // including uneven ones such as 23.9.
    std::uniform_int_distribution<int> tenths(10, 600);
    std::uniform_int_distribution<int64_t> frames(1, 120);
    for (int i = 0; i < 3000; ++i) {
        // The export rate takes turns between two kinds. For an odd i the division by 10 is done
        // in integers and gives a whole rate, as 239 gives 23; for an even i it is done after the
        // conversion to float and keeps the tenth, as 239 gives 23.9.
        const float clipFps = float(tenths(random)) / 10, exportFps = float(tenths(random) / (i % 2 ? 10 : 1)) / (i % 2 ? 1 : 10);
        // The length is at least 1, so last is never below first, and ranges of a single frame are
        // among the cases.
        const int64_t first = frames(random), last = first + frames(random) - 1;
        const int64_t preview = std::uniform_int_distribution<int64_t>(first, last)(random);
        const int64_t shown = ExportPreviewView::snappedFrame(preview, first, last, clipFps, exportFps);
        SCOPED_TRACE(testing::Message() << "clip " << clipFps << " export " << exportFps << " frames " << first << "-"
                                        << last << " preview " << preview << " shows " << shown);
        // The lists come from the functions that say which frames a GIF and a video visit, so the
        // preview is held to those and not to a second copy of the arithmetic. Both are asked,
        // because a frame found in one list need not be in the other.
        const std::vector<int64_t> gif = gifFrameVisits(first, last, exportFps, clipFps);
        EXPECT_NE(std::find(gif.begin(), gif.end(), shown), gif.end());
        const std::vector<VideoFrameVisit> video = videoFrameVisits(first, last, exportFps, clipFps);
        EXPECT_TRUE(std::any_of(video.begin(), video.end(), [&](const VideoFrameVisit& v) { return v.frame == shown; }));
        // One broken case is enough to find the reason, and the other thousands would only repeat
        // it.
        if (HasFailure()) break;
    }
}

TEST_F(ExportScreenTest, EachPanelPlacesItsPreviewBoxBesideOrAboveTheInspector) {
    struct Case {
        // slider means the panel has a frame slider, image that it has a view for the exporter's
        // picture, and canvasHidden that the live canvas is covered up by that picture.
        ExportTab tab;
        bool slider, image, canvasHidden;
    };
    // The GIF panel alone hides the canvas and shows just the exporter's picture. The image panels
    // have both views, and video and project draw on the canvas only. A single image and the
    // project have no slider.
    const std::vector<Case> cases{{ExportTab::video, true, false, false},
                                  {ExportTab::gif, true, true, true},
                                  {ExportTab::image, false, true, false},
                                  {ExportTab::imageSequence, true, true, false},
                                  {ExportTab::project, false, false, false}};
    // 600 and 599 lie on both sides of the change between one and two columns, so one pixel of
    // width moves the box from beside the inspector to above it.
    for (const double width : {600.0, 1280.0, 599.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << width << " tab " << int(c.tab));
            storeTab(c.tab);
            show(width);
            const std::shared_ptr<ExportPanel> panel = exportScreen->panel(c.tab);
            ASSERT_TRUE(panel);
            const auto preview = panel->previewView.lock();
            // The preview is held weakly by the panel, and its canvas and drawing view are used
            // below without further checks.
            ASSERT_TRUE(preview && preview->mtkView && preview->canvas);
            EXPECT_EQ(bool(preview->frameSelectionSlider), c.slider);
            EXPECT_EQ(!preview->previewImageView.expired(), c.image);
            EXPECT_EQ(preview->mtkView->isHidden(), c.canvasHidden);
            // The preview always frames the whole export, so its canvas must not be panned or
            // zoomed.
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
            // The box keeps a margin of 18 on each side. With a slider it ends 64 below the
            // drawing, so 46 more are left there for the slider's row.
            EXPECT_NEAR(box.maxY(), drawing.maxY() + (c.slider ? 64 : 18), 0.5);
            // Beside the inspector the preview may use the height down to 150 above the
            // inspector's end, the space in which the button bar lies. In one column the box is
            // limited to 300 high, so the inspector below it still gets room.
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
            // Compares the aspect ratios by multiplying across, which needs no division by a side.
            // The tolerance is the larger side of the export, so it allows about one point of
            // error in the drawing: at 640 by 480, one point too high changes the second product
            // by 640.
            EXPECT_NEAR(drawing.size.width * double(resolution.height), drawing.size.height * double(resolution.width),
                        double(std::max(resolution.width, resolution.height)));
            if (const auto image = preview->previewImageView.lock()) {
                // Nearest keeps the pixels of the file sharp when they are enlarged, so the user
                // sees what was encoded and not a smoothed version.
                EXPECT_EQ(image->magnificationFilter(), ui::ContentsFilter::nearest);
                EXPECT_NEAR(frameInPanel(*image, *panel).size.width, drawing.size.width, 0.5);
            }
        }
    }
}

// The display may ask the preview for a frame while the screen closes after its editor: the frame
// stays clear (it ended the program before).
TEST_F(ExportScreenTest, APreviewFrameAskedForAfterTheEditorClosedIsClear) {
    show();
    const auto preview = exportScreen->panel(ExportTab::video)->previewView.lock();
    ASSERT_TRUE(preview);
    // Drops the export screen's reference only; the editor screen of the fixture is still open
    // underneath. The preview has to notice that the reference is gone before it asks the editor
    // for a clip.
    exportScreen->animationEditor.reset();
    RenderQueue queue;
    const CanvasDelegateRenderResultInfo info = preview->render(queue);
    EXPECT_FALSE(info.needsScreenSpaceAA);
    // The queue must hold exactly one clear node. An empty queue would leave the view with
    // whatever was drawn before.
    ASSERT_EQ(queue.nodes.size(), 1u);
    EXPECT_EQ(queue.nodes[0].type(), RenderNodeType::clear);
}

TEST_F(ExportScreenTest, TheFrameSliderMovesInWholeFramesAndRendersOnlyOnAChange) {
    show();
    const auto preview = exportScreen->panel(ExportTab::video)->previewView.lock();
    ASSERT_TRUE(preview && preview->frameSelectionSlider);
    // The frames are written directly into the settings, which tells nobody, so the flag that a
    // control would set is set by hand.
    exportScreen->exportSettings.firstFrame = 2;
    exportScreen->exportSettings.lastFrame = 9;
    exportScreen->refreshFlags |= E::REFRESH_FRAMES_CHANGED;
    settle(12);
    EXPECT_EQ(preview->previewFrame, 2) << "clamped into the range on refresh";
    EXPECT_EQ(preview->frameSelectionSlider->slider()->minimumValue, 2);
    EXPECT_EQ(preview->frameSelectionSlider->slider()->maximumValue, 9);
    // The slider cuts a position down to its whole frame, so 4.7 is still frame 4 and the next
    // frame begins exactly at 5.
    EXPECT_EQ(preview->frameSelectionSlider->slider()->valueRemapping(4.7f), 4.0f);
    EXPECT_TRUE(preview->canvas->needsRefreshRect().size.x == 0) << "the canvas rendered what was asked";

    // renders says whether the step must ask for a new picture. 4.7 gives frame 4 and asks, 4.2
    // gives 4 again and does not, and 12 and 0 are pulled to the ends 9 and 2, which are new
    // frames.
    struct Step {
        float value;
        int64_t frame;
        bool renders;
    };
    for (const Step& s : {Step{4.7f, 4, true}, Step{4.2f, 4, false}, Step{12, 9, true}, Step{0, 2, true}}) {
        SCOPED_TRACE(s.value);
        preview->frameSelectionSlider->onValueChanged({s.value, ContinuousInputState::changed});
        EXPECT_EQ(preview->previewFrame, s.frame);
        // Read before the settle() below, because drawing empties the rectangle. A size of zero
        // means nothing is waiting to be drawn.
        EXPECT_EQ(preview->canvas->needsRefreshRect().size.x != 0, s.renders);
        // Lets the canvas draw what was asked for, so the next step begins with an empty
        // rectangle.
        settle(2);
    }
    // The previewed frame follows the clip's rate: 12 fps of a 24 fps clip shows every other frame
    // from the first (2).
    exportScreen->exportSettings.setRange(ExportClipRange::currentClip);
    // The frames are set after the range, so a change of range cannot replace them. The same order
    // is kept again for all scenes below.
    exportScreen->exportSettings.firstFrame = 2;
    exportScreen->exportSettings.lastFrame = 9;
    exportScreen->currentClipInfo.currentClipFps = 24;
    exportScreen->exportSettings.fps = 12;
    // From first frame 2 a half rate visits 2, 4, 6 and 8, so frame 5 shows 4. previewFrame itself
    // stays 5, and only the frame drawn is moved.
    preview->previewFrame = 5;
    EXPECT_EQ(preview->previewedFrame(), 4);
    // All scenes sample at the project's rate.
    exportScreen->exportSettings.setRange(ExportClipRange::allScenes);
    exportScreen->exportSettings.firstFrame = 2;
    exportScreen->exportSettings.lastFrame = 9;
    // Half of the project's rate gives the same sampling as before, so the expected frame is 4
    // again although the clip's own rate was set to 24.
    exportScreen->exportSettings.fps = project->fps() / 2;
    EXPECT_EQ(preview->previewedFrame(), 4);
}

TEST_F(ExportScreenTest, TheImageTabPreviewsTheChosenFrameAndSharpBehavioursSkipAntialiasing) {
    storeTab(ExportTab::image);
    show();
    const auto preview = exportScreen->panel(ExportTab::image)->previewView.lock();
    ASSERT_TRUE(preview);
    exportScreen->exportSettings.lastFrame = 1;
    // This tab has no slider: the previewed frame follows the single frame chosen for the image,
    // and it does so at the refresh.
    exportScreen->exportSettings.imageExportFrame = 1;
    exportScreen->refreshFlags |= E::REFRESH_FRAMES_CHANGED;
    settle(12);
    EXPECT_EQ(preview->previewFrame, 1);

    // Antialiasing would soften the edges that both nearest behaviours are chosen for, so only the
    // standard one uses it. The preview reads the stored behaviour when asked, which is why no
    // tick is needed between storing and checking.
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
    // Returns a copy of the groups, not a reference, so a rebuild of the panel while the test runs
    // does not take them away.
    const auto groupsOf = [&](ExportTab tab) { return exportScreen->panel(tab)->inspector.lock()->inspector()->primaryControlGroups; };
    const auto findFps = [&](ExportTab tab) -> std::optional<InspectorControlGroup> {
        for (const InspectorControlGroup& g : groupsOf(tab))
            if (!g.controls.empty() && g.controls[0].id() == GUID(std::string("fps"))) return g;
        return std::nullopt;
    };
    ASSERT_TRUE(findFps(ExportTab::video));
    EXPECT_EQ(findFps(ExportTab::video)->controls.size(), 1u) << "no played-rate row for a video";
    EXPECT_FALSE(findFps(ExportTab::image));
    // Kept by value for the whole test: fps and plays below are taken from it and are used even
    // after the screen is gone.
    const InspectorControlGroup gifGroup = *findFps(ExportTab::gif);
    ASSERT_EQ(gifGroup.controls.size(), 2u);
    const SliderControl* fps = gifGroup.controls[0].as<SliderControl>();
    const InputControl<std::string>* plays = gifGroup.controls[1].as<InputControl<std::string>>();
    ASSERT_TRUE(fps && plays);
    EXPECT_FALSE(plays->onValueChange) << "the row is read-only";

    const std::shared_ptr<Slider> slider = Slider::make();
    // The rounding sits in the slider that the control sets up, so a loose slider is configured to
    // try it. 23.6 becomes 24, and the half 12.5 goes up to 13.
    fps->configure(*slider);
    EXPECT_EQ(slider->valueRemapping(23.6f), 24.0f);
    EXPECT_EQ(slider->valueRemapping(12.5f), 13.0f);

    // The row shows the delay the writer stores: truncated hundredths (60 plays at 100, not 50).
    struct Case {
        float reported, stored;
        const char* shown;
    };
    // A GIF stores a frame's time in whole hundredths of a second. 24 fps would need 4.17, stored
    // as 4, and plays at 100 / 4 = 25; 30 gives 3 and 33.3; 12 gives 8 and 12.5; 60 gives 1 and
    // 100. Rates outside 1 to 60 are pulled in first, so 99 is stored as 60, and NaN ends at 1.
    for (const Case& c : {Case{24, 24, "25"}, Case{30, 30, "33.3"}, Case{12, 12, "12.5"}, Case{60, 60, "100"},
                          Case{0, 1, "1"}, Case{99, 60, "100"}, Case{std::nanf(""), 1, "1"}}) {
        SCOPED_TRACE(c.reported);
        exportScreen->refreshFlags = 0;
        // The report ends a drag here, yet the flag checked below is the settings flag alone.
        fps->onChange({c.reported, ContinuousInputState::ended});
        EXPECT_EQ(exportScreen->exportSettings.fps, c.stored);
        EXPECT_EQ(fps->current(), c.stored);
        EXPECT_EQ(plays->value(), c.shown);
        EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED) << "controls only, no new preview";
    }
    // Gone: the readers give their gone values and the writers change nothing.
    exportScreen.reset();
    // The editor is closed as well, so the controls can reach neither the screen nor the project
    // behind it.
    close();
    EXPECT_EQ(fps->current(), 0);
    EXPECT_EQ(plays->value(), "");
    // There is no value left to compare. The call has to return without reaching for the screen
    // that is gone.
    fps->onChange({30, ContinuousInputState::changed});
}

// Ink the file formats change: a gradient band (a GIF's palette, dithered), and flat squares with
// sharp edges (a JPEG's blocks at low quality).
void drawPictureFixture(AnimationClip& clip) {
    // A clip that already has a layer named Ink is left as it is, so calling this again for the
    // same clip does not draw the fixture twice.
    for (const auto& id : clip.data.animationLayerOrder)
        if (const auto layer = clip.layers[id]; layer && layer->name == "Ink") return;
    auto layer = std::make_shared<StandardAnimationLayer>(GUID());
    layer->name = "Ink";
    clip.layers.add(layer);
    clip.data.animationLayerOrder.push_back(layer->id());
    // Unlike giveLength(), this reports each addition to the clip, so that the picture caches
    // learn of the new layers and the drawing and the canvas shows them.
    clip.markLayerAsAdded(layer->id());
    // The ink covers frames 1 to 6, so the previewed frame at the start of the range always has
    // something to show.
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), 1, 6);
    // Builds a closed rectangle from its corner and its size: four points without curve handles,
    // in their own vector layer. The layer is added to the drawing, which shows it, and also to
    // the clip, which holds all layers by id.
    const auto shape = [&](Float2 o, Float2 size, Fill fill) {
        auto vector = std::make_shared<VectorLayer>(GUID());
        Path path;
        path.subpaths.push_back(
            {{{o, {}, {}}, {o + Float2{size.x, 0}, {}, {}}, {o + size, {}, {}}, {o + Float2{0, size.y}, {}, {}}}, true});
        VectorLayerShape s;
        s.path = std::move(path);
        s.fill = std::move(fill);
        vector->shapes.push_back(std::move(s));
        drawing->add(*vector);
        clip.layers.add(vector);
        clip.markLayerAsAdded(vector->id());
    };
    GradientFill band;
    band.gradient.add(RGBAColor{0.1f, 0.2f, 0.9f, 1}, 0);
    band.gradient.add(RGBAColor{0.95f, 0.85f, 0.1f, 1}, 1);
    // The gradient runs exactly from the band's left edge to its right edge, 40 + 560 = 600, so
    // the full range of colours lies in view and the palette has the most steps to reproduce.
    band.start = {40, 0};
    band.end = {600, 0};
    shape({40, 40}, {560, 160}, Fill::gradient(band));
    shape({80, 260}, {160, 160}, Fill::color(RGBAColor{0.85f, 0.1f, 0.15f, 1}));
    shape({300, 260}, {120, 120}, Fill::color(RGBAColor{0.1f, 0.6f, 0.3f, 1}));
    shape({460, 300}, {100, 100}, Fill::color(RGBAColor{0.05f, 0.05f, 0.05f, 1}));
    // The drawing is entered into the clip after its shapes are in it, and only then reported as
    // added, so whoever handles the report finds it complete.
    clip.drawings.add(drawing);
    layer->drawings.push_back(drawing->id());
    clip.markDrawingAsAdded(drawing->id());
    clip.markLayerAsUpdated(layer->id());
    clip.cachedData.reset();
}

TEST_F(ExportScreenTest, PicturesOfEveryTabInLightAndDark) {
    test::useProgramLook();  // the same icons whichever tests ran before
    struct Case {
        const char* name;
        Theme theme;
        double width;
        ExportTab tab;
        // The last three fields have defaults, so only the JPEG row and the frame-timeline PSD row
        // have to name them.
        ExportImageFileType imageType = ExportImageFileType::png;
        float jpegQuality = 1;
        PSDExportMode psdMode = PSDExportMode::singleFrame;
    };
    // Every tab in light and dark, each compared with its golden picture (tolerance of
    // testkit::expectGoldenPicture: 0.5 % of the pixels may differ by more than 24 of 255).
    for (const Case& c : {Case{"export-video-wide-light", Theme::light, 1280, ExportTab::video},
                          Case{"export-video-wide-dark", Theme::dark, 1280, ExportTab::video},
                          Case{"export-image-compact-light", Theme::light, 900, ExportTab::image},
                          Case{"export-image-compact-dark", Theme::dark, 900, ExportTab::image},
                          Case{"export-project-single-column-light", Theme::light, 560, ExportTab::project},
                          Case{"export-project-single-column-dark", Theme::dark, 560, ExportTab::project},
                          Case{"export-gif-compact-light", Theme::light, 900, ExportTab::gif},
                          Case{"export-gif-compact-dark", Theme::dark, 900, ExportTab::gif},
                          Case{"export-jpeg-single-column-light", Theme::light, 560, ExportTab::image,
                               ExportImageFileType::jpeg, 0.1f},
                          Case{"export-psd-wide-light", Theme::light, 1280, ExportTab::psd},
                          Case{"export-psd-frame-timeline-compact-dark", Theme::dark, 900, ExportTab::psd,
                               ExportImageFileType::png, 1, PSDExportMode::frameTimeline}}) {
        SCOPED_TRACE(c.name);
        storeTab(c.tab);
        PersistentExportSettings stored = preferences().exportSettings();
        // Every field that a row may change is written in each pass, because the preferences
        // outlive the screen. Without this the quality 0.1 of the JPEG row would still be stored
        // in the rows after it.
        stored.imageFileType = c.imageType;
        stored.jpegQuality = c.jpegQuality;
        stored.gifBitDepth = 3;  // few colours: the palette shows in the band
        stored.psdExportOptions.mode = c.psdMode;
        preferences().setExportSettings(stored);
        open({c.width, 800});
        // The ink is drawn after the editor opened and before the export screen is put over it, so
        // the first preview already contains it.
        drawPictureFixture(*animationEditor().currentClip());
        presentOverTheEditor();
        setTheme(c.theme);
        // The theme changes under a screen that is already built, so every refresh flag is set to
        // have the controls and the preview made again in the new colours.
        exportScreen->refreshFlags = E::REFRESH_ALL;
        settle(24);  // the exporter's picture follows a still canvas
        if (c.imageType == ExportImageFileType::jpeg) {
            // The JPEG's picture is encoded and decoded off the main thread: it is in before the
            // screen's picture is taken, however long that took.
            const auto preview = exportScreen->panel(c.tab)->previewView.lock();
            ASSERT_TRUE(preview);
            // settle() moves the stepped clock only and cannot hurry work on another thread. This
            // waits until the picture has really arrived, and fails the test if it never does.
            ASSERT_TRUE(testkit::drainUntil([&] {
                const auto image = preview->previewImageView.lock();
                return image && image->image();
            }));
            // A few more steps, so the picture that just arrived is also drawn before the screen
            // is captured.
            settle(2);
        }
        const std::vector<std::byte> png = writePNG(c.name);
        ASSERT_FALSE(png.empty());
        testkit::expectGoldenPicture("export", c.name, png);
    }
}

// The controls of every tab, built the way the panels build them and driven through their own
// callbacks.
class ExportControlsTest : public ExportChoicesTest {
protected:
    // A build of a tab's groups, kept alive while its controls are used.
    struct Built {
        // The groups own the controls, and get() returns pointers into them. A Built must
        // therefore stay alive for as long as a control taken from it is used, which is why tests
        // keep it in a named variable.
        std::vector<InspectorControlGroup> groups;
        template <class C>
        const C* get(const char* key) const {
            // Finds the first control whose id is made from the key. The result is null when there
            // is none, and also when the control is of another kind than asked for, so tests check
            // it before use.
            for (const InspectorControlGroup& g : groups)
                for (const AnyInspectorControl& c : g.controls)
                    if (c.id() == GUID(std::string(key))) return c.as<C>();
            return nullptr;
        }
    };
    // Each group as its title key (or "-") and its controls' fixed ids ("*" for a random one).
    static std::string shape(const std::vector<InspectorControlGroup>& groups) {
        // A GUID made from a given text is the same each time, so a control's id can be turned
        // back into its key by trying all of them. An id made at random matches none and becomes
        // "*".
        static const char* const ids[] = {"name", "range", "image_export_frame", "frame_range", "resolution", "fixed_aspect",
                                          "upscaling_strategy", "movie_size", "fps", "include_audio", "include_alpha", "alpha_codec",
                                          "aa_quality", "jpeg_quality", "gif_bit_depth", "dithering_enabled",
                                          "gif_transparency_threshold", "drawing_sequence_export", "psd_export_mode",
                                          "psd_export_effects_behaviour", "psd_export_rasterize_vector",
                                          "psd_export_rasterize_text", "psd_export_export_animation_layers_as_groups",
                                          TabbedViewController::DROPDOWN_ID};
        static const char* const titles[] = {"name", "export.range", "property.resolution", "property_group.audio",
                                             "property_group.codec", "export.quality", "project_info"};
        std::string out;
        for (const InspectorControlGroup& g : groups) {
            // "-" stands for a group without a title and "?" for a title that is not in the list,
            // so an unexpected title shows up in the comparison instead of passing as untitled.
            std::string title = g.title ? "?" : "-";
            for (const char* t : titles)
                if (g.title && *g.title == localized(t)) title = t;
            out += title + "[";
            for (size_t i = 0; i < g.controls.size(); ++i) {
                std::string id = "*";
                for (const char* k : ids)
                    if (g.controls[i].id() == GUID(std::string(k))) id = k;
                out += (i ? " " : "") + id;
            }
            out += "] ";
        }
        return out;
    }
    // Builds new groups that are not those on the panel. Their callbacks act on the same screen
    // and settings, so changes made through them are real.
    Built build(ExportTab tab) const { return Built{exportScreen->controls().makeControlGroups(tab)}; }
    // Reads, changes and writes back the stored settings as a whole. It sets no refresh flag, so
    // panels already built learn of the change only at a later refresh.
    void store(const std::function<void(PersistentExportSettings&)>& change) {
        PersistentExportSettings stored = preferences().exportSettings();
        change(stored);
        preferences().setExportSettings(stored);
    }
};

TEST_F(ExportControlsTest, EachTabListsItsGroupsInOrderAndThePanelsShowThem) {
    show();
    // The three groups that the video, GIF and image sequence tabs begin with. The image tab has a
    // single frame in place of the frame range, so its row spells them out.
    const std::string frames = "name[name] export.range[range frame_range] "
                               "property.resolution[resolution fixed_aspect upscaling_strategy] ";
    struct Case {
        ExportTab tab;
        std::string groups;
    };
    for (const Case& c : {Case{ExportTab::gif, frames + "-[fps *] export.quality[gif_bit_depth dithering_enabled "
                                                        "gif_transparency_threshold aa_quality] -[*] "},
                          Case{ExportTab::image, "name[name] export.range[range image_export_frame] "
                                                 "property.resolution[resolution fixed_aspect upscaling_strategy] "
                                                 "export.quality[jpeg_quality aa_quality] -[*] "},
                          Case{ExportTab::imageSequence,
                               frames + "export.quality[jpeg_quality aa_quality] -[drawing_sequence_export] -[*] "},
                          Case{ExportTab::project, "project_info[* * * *] -[* * * *] "}}) {
        SCOPED_TRACE(int(c.tab));
        EXPECT_EQ(shape(build(c.tab).groups), c.groups);
    }
    // The video tab's shape follows the audio check and the alpha codecs this machine writes.
    struct Video {
        // The audio check and the two codecs are passed in by hand, so the expected shapes do not
        // depend on the machine the test runs on.
        bool audio, hevc, prores;
        std::string middle;
    };
    // The codec dropdown appears only where there is a choice, with both codecs available. With
    // one of them the transparency switch stands alone, and with neither the whole codec group is
    // left out.
    for (const Video& v : {Video{true, true, true, "property_group.audio[include_audio] property_group.codec[include_alpha alpha_codec] "},
                           Video{false, true, false, "property_group.codec[include_alpha] "},
                           Video{false, false, true, "property_group.codec[include_alpha] "}, Video{false, false, false, ""}}) {
        SCOPED_TRACE(v.middle);
        // The movie's size, under the resolution, for H.264's even sides.
        std::string video = frames;
        // 19 is the length of "upscaling_strategy]", so the closing bracket is replaced too and
        // comes back after the added row.
        video.replace(video.find("upscaling_strategy]"), 19, "upscaling_strategy movie_size]");
        EXPECT_EQ(shape(exportScreen->controls().makeVideoControlGroups(v.audio, v.hevc, v.prores)),
                  video + "-[fps] " + v.middle + "export.quality[aa_quality] -[*] ");
    }
    // The movie's size: as asked on even sides, one pixel larger on an odd side, and said so.
    const auto movieSize = [&] {
        // Builds the groups again on each call, so the text belongs to the settings of that
        // moment. A missing row gives a text that no expected size can equal.
        for (const InspectorControlGroup& group : exportScreen->controls().makeVideoControlGroups(false, false, false))
            for (const AnyInspectorControl& control : group.controls)
                if (const auto* row = control.as<InputControl<std::string>>(); row && row->id == GUID("movie_size"))
                    return row->value();
        return std::string("no row");
    };
    // The flag says which side was entered, true for the width. Both entries fit the same 4 to 3
    // ratio, so the second does not disturb the first.
    exportScreen->controls().changeResolutionSide(320, true);
    exportScreen->controls().changeResolutionSide(240, false);
    EXPECT_EQ(movieSize(), "320 × 240");
    exportScreen->controls().changeResolutionSide(321, true);
    const Resolution odd = exportScreen->exportSettings.resolution();
    ASSERT_EQ(odd.width, 321);
    // height & 1 is 1 for an odd height and 0 for an even one, so an odd side goes up by one and
    // an even side stays. The width 321 becomes 322 in the same way.
    const std::string even = std::to_string(322) + " × " + std::to_string(odd.height + (odd.height & 1));
    EXPECT_EQ(movieSize(), formatted(localized("export.movie_size.even_sides"), even));
    // The panels need not follow: this screen's editor is gone before its next refresh.
    exportScreen->refreshFlags = 0;
    // The panels show the builds (the type dropdown leads in compact mode).
    for (const std::shared_ptr<ExportPanel>& panel : exportScreen->exportPanels) {
        SCOPED_TRACE(int(panel->exportTab()));
        // Compares what the panels show with new builds, so a panel that builds its groups in
        // another way or misses one is found.
        EXPECT_EQ(shape(panel->inspector.lock()->inspector()->primaryControlGroups), shape(build(panel->exportTab()).groups));
    }
    show(900);
    const auto& compact = exportScreen->panel(ExportTab::gif)->inspector.lock()->inspector()->primaryControlGroups;
    // In compact mode the type dropdown is put before the groups and nothing else changes. The GIF
    // tab has no file types, so the dropdown stands in that group alone.
    EXPECT_EQ(shape(compact), "-[" + std::string(TabbedViewController::DROPDOWN_ID) + "] " + shape(build(ExportTab::gif).groups));
}

TEST_F(ExportControlsTest, ThePSDTabsRangeFollowsItsModeAndTheModeRebuildsThePanels) {
    show();
    // The groups after the range are the same in every mode, so they are written once and only the
    // range group varies in the cases.
    const std::string options = "-[psd_export_effects_behaviour psd_export_rasterize_vector psd_export_rasterize_text "
                                "psd_export_export_animation_layers_as_groups] export.quality[aa_quality] -[*] ";
    struct Case {
        PSDExportMode mode;
        std::string range;
    };
    // The mode decides which frames can be chosen: one frame, a range of them, or none at all,
    // since the video timeline takes just the choice between clip and scenes.
    for (const Case& c : {Case{PSDExportMode::singleFrame, "export.range[range image_export_frame] "},
                          Case{PSDExportMode::frameTimeline, "export.range[range frame_range] "},
                          Case{PSDExportMode::videoTimeline, "export.range[range] "},
                          Case{PSDExportMode::psdSequence, "export.range[range frame_range] "}}) {
        SCOPED_TRACE(int(c.mode));
        store([&](PersistentExportSettings& s) { s.psdExportOptions.mode = c.mode; });
        EXPECT_EQ(shape(build(ExportTab::psd).groups), "name[name] -[psd_export_mode] " + c.range + options);
    }
    // Choosing a mode in the dropdown stores it and gives every panel the new range group.
    store([](PersistentExportSettings& s) { s.psdExportOptions = {}; });
    const Built built = build(ExportTab::psd);
    const auto* mode = built.get<DropdownControl>("psd_export_mode");
    ASSERT_TRUE(mode && mode->options);
    EXPECT_EQ(mode->current(), localized("export.psd_export.mode.single_frame"));
    const auto& items = (*mode->options)[0].items;
    ASSERT_EQ(items.size(), 4u);
    // The third item is the video timeline. The second argument is an empty context, as the
    // callback needs only the item.
    mode->onChange(items[2], {});
    EXPECT_EQ(preferences().exportSettings().psdExportOptions.mode, PSDExportMode::videoTimeline);
    // Read with no settle() in between: choosing a mode rebuilds the panels within the callback
    // and does not wait for the timer.
    const auto& shown = exportScreen->panel(ExportTab::psd)->inspector.lock()->inspector()->primaryControlGroups;
    EXPECT_EQ(shape(shown), "name[name] -[psd_export_mode] export.range[range] " + options);
    // The toggles store one option each.
    const Built again = build(ExportTab::psd);
    // Taken from a second build, made after the mode changed. The toggle starts off because the
    // options were set back to their defaults above.
    const auto* groups = again.get<ToggleControl>("psd_export_export_animation_layers_as_groups");
    ASSERT_TRUE(groups);
    EXPECT_FALSE(groups->current());
    groups->onChange(true);
    // A toggle must write its own option and keep the others. The mode chosen a moment ago would
    // be lost if it stored a fresh set of options.
    const PSDExportOptions stored = preferences().exportSettings().psdExportOptions;
    EXPECT_TRUE(stored.alwaysExportAnimationLayersAsGroups);
    EXPECT_FALSE(stored.rasterizeVectorShapes);
    EXPECT_EQ(stored.mode, PSDExportMode::videoTimeline);
    // The effects segment stores its choice and has the preview drawn again, with or without them.
    const auto* effects = again.get<SegmentControl>("psd_export_effects_behaviour");
    ASSERT_TRUE(effects);
    // The segment control holds its view without the type of its values, so the cast brings back
    // the callbacks that take and return the effects behaviour.
    const auto segments = std::dynamic_pointer_cast<SegmentedControl<PSDExportEffectsBehaviour>>(effects->control);
    ASSERT_TRUE(segments && segments->onValueChanged && segments->getValue);
    exportScreen->refreshFlags = 0;
    segments->onValueChanged(PSDExportEffectsBehaviour::ignore);
    EXPECT_EQ(preferences().exportSettings().psdExportOptions.effectsBehaviour, PSDExportEffectsBehaviour::ignore);
    EXPECT_EQ(segments->getValue(), PSDExportEffectsBehaviour::ignore);
    EXPECT_NE(exportScreen->refreshFlags & E::PREVIEW_REFRESH_MASK, 0u) << "the preview is drawn again";
    // Exactly two flags: the settings flag for the controls, and the effects flag, which is in the
    // preview mask and so has the picture drawn again.
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED | E::REFRESH_EFFECTS_CHANGED);
}

TEST_F(ExportControlsTest, ASizeEntryIsCappedAndTheOtherSideKeepsTheAspectRatio) {
    show();
    const Built built = build(ExportTab::video);
    const auto* size = built.get<DualInputControl<int64_t>>("resolution");
    const auto* aspect = built.get<ToggleControl>("fixed_aspect");
    ASSERT_TRUE(size && aspect);
    struct Case {
        const char* name;
        // keep is whether the aspect ratio is fixed, and width says which field is typed into:
        // true for the left one, false for the right.
        bool keep, width;
        int64_t entered;
        Resolution after;
        uint64_t flags;
    };
    const uint64_t changed = E::REFRESH_SETTINGS_CHANGED | E::REFRESH_RESOLUTION_CHANGED;
    // All rows start from 1920 by 1080. Width 5000 is capped at 4096 and gives 4096 × 1080 / 1920
    // = 2304. Height 4096 would need a width of 7281, which is capped as well, so the ratio gives
    // way. Width 1000 gives 562.5, cut to 562, and an entry below 1 counts as 1, where the other
    // side is also kept at 1 or more.
    for (const Case& c : {Case{"width 5000", true, true, 5000, {4096, 2304}, changed},
                          Case{"height 4096", true, false, 4096, {4096, 4096}, changed},
                          Case{"width 1000 truncates", true, true, 1000, {1000, 562}, changed},
                          Case{"width 960", true, true, 960, {960, 540}, changed},
                          Case{"height 540", true, false, 540, {960, 540}, changed},
                          Case{"width 5000, ratio free", false, true, 5000, {4096, 1080}, changed},
                          Case{"width 0 is one pixel", true, true, 0, {1, 1}, changed},
                          Case{"height -3 is one pixel", true, false, -3, {1, 1}, changed},
                          Case{"width 0, ratio free", false, true, 0, {1, 1080}, changed}}) {
        SCOPED_TRACE(c.name);
        choices().setResolution({1920, 1080});
        // The ratio switch is set before the flags are cleared, so only the size entry can account
        // for the flags checked below.
        aspect->onChange(c.keep);
        exportScreen->refreshFlags = 0;
        (c.width ? size->onLeftValueChange : size->onRightValueChange)(c.entered);
        EXPECT_EQ(choices().resolution(), c.after);
        EXPECT_EQ(size->leftValue(), c.after.width);
        EXPECT_EQ(size->rightValue(), c.after.height);
        EXPECT_EQ(exportScreen->refreshFlags, c.flags);
    }
    // The size of the last case is found in the project's edit state, which is what lets it
    // survive the screen.
    EXPECT_EQ(project->editState().exportSettings->resolution, (Resolution{1, 1080})) << "stored with the project";
    EXPECT_EQ(size->leftRange, (InputRange<int64_t>{1, 4096})) << "the fields clamp as the entry does";
    EXPECT_EQ(size->rightRange, (InputRange<int64_t>{1, 4096}));
}

// The width field on the panel, typed into as a user does: the field shows what it stored.
TEST_F(ExportControlsTest, ATypedWidthIsClampedRoundedAndTrimmedAndOnlyTextIsRefused) {
    storeTab(ExportTab::image);
    show();
    ASSERT_EQ(shownTab(), ExportTab::image);
    const auto inspector = exportScreen->panel(ExportTab::image)->inspector.lock();
    ASSERT_TRUE(inspector);
    // The row is taken from the inspector's collection view by its id, so this is the cell a user
    // would type into and not a separate build.
    const auto row = std::dynamic_pointer_cast<DualInputControlCell<int64_t>>(
        inspector->inspector()->collectionView()->cell(GUID(std::string("resolution"))));
    ASSERT_TRUE(row) << "the resolution row is on the panel";
    // With the ratio free, the height must stay at 480 in every case, so a change to it could only
    // come from the wrong field being written.
    choices().keepResolutionAspectRatio = false;
    const auto& width = row->leftInput();
    for (const test::TypedDimensionCase& c : test::TYPED_DIMENSION_CASES) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        choices().setResolution({test::TYPED_DIMENSION_START, 480});
        // The start value is written past the row, so the row has to read it again. Otherwise the
        // field would still show the text of the case before.
        row->refresh();
        ASSERT_TRUE(width->input()->becomeFirstResponder());
        width->input()->setText(c.typed);
        // Giving up the focus is what commits the typed text. Before that, setText() has changed
        // only what stands in the field.
        width->input()->resignFirstResponder();
        // A case without a stored value is a text that is refused, and then both the field and the
        // setting must be back at the start value.
        const int64_t expected = c.stored.value_or(test::TYPED_DIMENSION_START);
        EXPECT_EQ(width->input()->text(), std::to_string(expected)) << "what the field shows";
        EXPECT_EQ(choices().resolution(), (Resolution{expected, 480})) << "what it stores";
    }
}

TEST_F(ExportControlsTest, SlidersClampAndStoreAndOnlyPictureChangesRenderThePreview) {
    show();
    const Built built = build(ExportTab::gif);
    const auto* depth = built.get<SliderControl>("gif_bit_depth");
    const auto* threshold = built.get<SliderControl>("gif_transparency_threshold");
    const auto* dithering = built.get<ToggleControl>("dithering_enabled");
    ASSERT_TRUE(depth && threshold && dithering);
    using S = ContinuousInputState;
    const uint64_t settings = E::REFRESH_SETTINGS_CHANGED, gif = E::REFRESH_GIF_QUALITY_CHANGED;
    struct Depth {
        float reported;
        int64_t stored;
    };
    // The depth is cut to a whole number and kept within 1 and 16: 7.9 gives 7, 0.5 gives 1, 99
    // gives 16, and NaN gives 1 instead of being converted to an integer.
    for (const Depth d : {Depth{7.9f, 7}, Depth{0.5f, 1}, Depth{99, 16}, Depth{std::nanf(""), 1}, Depth{16, 16}}) {
        SCOPED_TRACE(d.reported);
        exportScreen->refreshFlags = 0;
        depth->onChange({d.reported, S::changed});
        EXPECT_EQ(preferences().exportSettings().gifBitDepth, d.stored);
        EXPECT_EQ(depth->current(), float(d.stored));
        EXPECT_EQ(exportScreen->refreshFlags, settings | gif) << "every report renders the preview";
    }
    struct Threshold {
        float reported;
        S state;
        float stored;
        uint64_t flags;
    };
    // Every report stores its value, limited to 0 and 1, but only the ended state also asks for a
    // new preview, so a drag does not encode a picture for each step. A cancelled drag keeps its
    // last value without asking. NaN is stored as 0.
    for (const Threshold t : {Threshold{0.3f, S::began, 0.3f, settings}, Threshold{0.4f, S::changed, 0.4f, settings},
                              Threshold{0.6f, S::ended, 0.6f, settings | gif}, Threshold{0.7f, S::cancelled, 0.7f, settings},
                              Threshold{-1, S::changed, 0, settings}, Threshold{2, S::ended, 1, settings | gif},
                              Threshold{std::nanf(""), S::changed, 0, settings}}) {
        SCOPED_TRACE(t.reported);
        exportScreen->refreshFlags = 0;
        threshold->onChange({t.reported, t.state});
        EXPECT_EQ(preferences().exportSettings().gifAlphaThreshold, t.stored);
        EXPECT_EQ(exportScreen->refreshFlags, t.flags) << "the preview renders at the end of a drag only";
    }
    exportScreen->refreshFlags = 0;
    dithering->onChange(false);
    EXPECT_FALSE(preferences().exportSettings().ditheringEnabled);
    EXPECT_FALSE(dithering->current());
    EXPECT_EQ(exportScreen->refreshFlags, settings | gif);

    // The JPEG slider shows 100 % and rests for other image types; for a JPEG the stored quality.
    const Built image = build(ExportTab::image);
    const auto* jpeg = image.get<SliderControl>("jpeg_quality");
    ASSERT_TRUE(jpeg);
    // The stored quality is 0.4 all the same. The slider hides it for a PNG and does not overwrite
    // it, so it is back as soon as the type is JPEG again.
    store([](PersistentExportSettings& s) {
        s.imageFileType = ExportImageFileType::png;
        s.jpegQuality = 0.4f;
    });
    EXPECT_EQ(jpeg->current(), 1.0f);
    EXPECT_TRUE(jpeg->disabledIf());
    EXPECT_EQ(jpeg->format->format(jpeg->current()), "100%");
    // The slider was built before the type changed and still answers rightly, because its
    // callbacks read the preferences each time and keep no copy.
    store([](PersistentExportSettings& s) { s.imageFileType = ExportImageFileType::jpeg; });
    EXPECT_EQ(jpeg->current(), 0.4f);
    EXPECT_FALSE(jpeg->disabledIf());
    exportScreen->refreshFlags = 0;
    // Unlike the GIF threshold, the JPEG quality sets its preview flag already while the drag is
    // going on.
    jpeg->onChange({0.25f, S::changed});
    EXPECT_EQ(preferences().exportSettings().jpegQuality, 0.25f);
    EXPECT_EQ(exportScreen->refreshFlags, settings | E::REFRESH_JPEG_QUALITY_CHANGED);
}

TEST_F(ExportControlsTest, DropdownsStoreTheirCaseAndIgnoreOtherData) {
    show();
    const Built built = build(ExportTab::video);
    const auto* aa = built.get<DropdownControl>("aa_quality");
    const auto* behaviour = built.get<DropdownControl>("upscaling_strategy");
    ASSERT_TRUE(aa && behaviour);
    ASSERT_TRUE(aa->options && aa->options->size() == 1u);
    const DropdownControl::Group& list = aa->options->front();
    // The dropdown takes groups of items, and with a single group its title repeats the control's
    // label.
    EXPECT_EQ(list.title, aa->label) << "one option group titled with the label";
    ASSERT_EQ(list.items.size(), 5u);
    EXPECT_EQ(list.items[0].title, localized("export.aa_quality.best"));
    EXPECT_EQ(list.items[4].title, localized("export.aa_quality.none"));
    const DropdownControl::DropdownContext context;
    exportScreen->refreshFlags = 0;
    // The fourth of five items, ordered from best to none. The choice travels in the item's data,
    // so the displayed text plays no part in what is stored.
    aa->onChange(list.items[3], context);
    EXPECT_EQ(preferences().exportSettings().aaQuality, ExportAntialiasingQuality::low);
    EXPECT_EQ(aa->current(), localized("export.aa_quality.low"));
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED | E::REFRESH_ANTIALIASING_CHANGED);
    exportScreen->refreshFlags = 0;
    // The data is a std::any, so it can hold a case of another enum or nothing at all. Both must
    // leave the setting and the flags untouched, since reading the wrong type out of it would
    // throw or give a false value.
    aa->onChange({"other", nullptr, nullptr, std::any(ExportResamplingBehaviour::nearest)}, context);
    aa->onChange({"empty", nullptr, nullptr, {}}, context);
    EXPECT_EQ(preferences().exportSettings().aaQuality, ExportAntialiasingQuality::low);
    EXPECT_EQ(exportScreen->refreshFlags, 0u) << "data of another kind is ignored";
    behaviour->onChange(behaviour->options->front().items[2], context);
    EXPECT_EQ(preferences().exportSettings().renderBehaviour, ExportResamplingBehaviour::nearestWithSharpVectors);
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED | E::REFRESH_RESOLUTION_CHANGED);

    // Transparency and codec: only a MOV keeps alpha, the codec only with transparency on.
    const std::vector<InspectorControlGroup> video = exportScreen->controls().makeVideoControlGroups(false, true, true);
    // Both codecs are passed as available, so the codec dropdown exists on any machine.
    const Built withCodec{video};
    const auto* alpha = withCodec.get<ToggleControl>("include_alpha");
    const auto* codec = withCodec.get<DropdownControl>("alpha_codec");
    ASSERT_TRUE(alpha && codec);
    store([](PersistentExportSettings& s) { s.videoFileType = ExportVideoFileType::mp4; });
    // The choice is kept although an MP4 shows the toggle as off. When the type becomes MOV a few
    // lines below, the toggle is on without being pressed again.
    choices().setIncludeTransparency(true);
    EXPECT_FALSE(alpha->current()) << "an MP4 shows no transparency";
    EXPECT_TRUE(alpha->disabledIf());
    EXPECT_TRUE(codec->disabledIf());
    store([](PersistentExportSettings& s) { s.videoFileType = ExportVideoFileType::mov; });
    EXPECT_TRUE(alpha->current());
    EXPECT_FALSE(alpha->disabledIf());
    EXPECT_FALSE(codec->disabledIf());
    exportScreen->refreshFlags = 0;
    codec->onChange(codec->options->front().items[0], context);  // H.264 keeps no alpha
    EXPECT_FALSE(alpha->current());
    EXPECT_TRUE(codec->disabledIf());
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED | E::REFRESH_TRANSPARENCY_CHANGED);
    // The codec was left at H.264 by the step before, so switching transparency on has to move it
    // to HEVC as well.
    alpha->onChange(true);
    EXPECT_EQ(codec->current(), localized("export.codec.hevc"));
}

TEST_F(ExportControlsTest, TheRangeSegmentsSpanTheRangeAndTheFramesStayInside) {
    // The scenes lie at 1-10, 11-15 and 16-22, and the editor shows the second. All scenes thus
    // span 1 to 22, and the current clip alone spans 1 to 5.
    makeScenes({10, 5, 7}, 1);
    presentOverTheEditor();
    const Built built = build(ExportTab::gif);
    const auto* range = built.get<SegmentControl>("range");
    const auto* frames = built.get<DualInputControl<int64_t>>("frame_range");
    ASSERT_TRUE(range && frames);
    const auto segments = std::dynamic_pointer_cast<SegmentedControl<ExportClipRange>>(range->control);
    ASSERT_TRUE(segments && segments->onValueChanged && segments->getValue);
    EXPECT_EQ(segments->selectedIndex(), 1) << "all scenes, selected at build";
    segments->onValueChanged(ExportClipRange::currentClip);
    EXPECT_EQ(segments->getValue(), ExportClipRange::currentClip);
    // For a single clip the frames count from that clip's own start, so the last one is 5 and not
    // 15, its place among the scenes.
    EXPECT_EQ(frames->rightValue(), 5);
    exportScreen->refreshFlags = 0;
    segments->onValueChanged(ExportClipRange::allScenes);
    EXPECT_EQ(frames->leftValue(), 1);
    EXPECT_EQ(frames->rightValue(), 22);
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED | E::REFRESH_FRAMES_CHANGED);

    // Entered frames are clamped into the range, never first after last.
    struct Entry {
        bool first;
        int64_t value;
        int64_t firstAfter, lastAfter;
    };
    // The entries build on each other within the range 1 to 22. Last 4 gives 1-4; first 30 is cut
    // to 22 and pushes the last up to 22; last 4 is then below the first and stays at 22; first -2
    // becomes 1; last 99 becomes 22.
    for (const Entry e : {Entry{false, 4, 1, 4}, Entry{true, 30, 22, 22}, Entry{false, 4, 22, 22}, Entry{true, -2, 1, 22},
                          Entry{false, 99, 1, 22}}) {
        SCOPED_TRACE(e.value);
        exportScreen->refreshFlags = 0;
        (e.first ? frames->onLeftValueChange : frames->onRightValueChange)(e.value);
        EXPECT_EQ(frames->leftValue(), e.firstAfter);
        EXPECT_EQ(frames->rightValue(), e.lastAfter);
        EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED | E::REFRESH_FRAMES_CHANGED);
    }
    const Built image = build(ExportTab::image);
    const auto* single = image.get<InputControl<int64_t>>("image_export_frame");
    ASSERT_TRUE(single);
    // The single frame has the same bounds as the range fields, so 40 ends at 22.
    single->onValueChange(40);
    EXPECT_EQ(single->value(), 22);

    // Without a clips context the frames are not reached.
    exportScreen->exportClipsContext.reset();
    // The flags are cleared after the context is gone. The change of range then still stores the
    // choice, but sets no frames flag, since there are no ranges to take frames from.
    exportScreen->refreshFlags = 0;
    segments->onValueChanged(ExportClipRange::currentClip);
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED);
}

// The project changed under the open screen, as a movie handed to the program or the menu's Undo
// changes it: the visible panel's frame fields and its preview's slider show the new range at the
// next tick. An end the user typed stays (clamped into the range); one untouched moves with it.
TEST_F(ExportControlsTest, TheFramesFollowTheProjectLengthenedAndShortenedUnderTheScreen) {
    open();
    giveLength(*animationEditor().currentClip(), 6);
    const auto walk = clips().createAnimationClip(GUID(), std::string("Walk"), 12, {640, 480}, false, false);
    std::dynamic_pointer_cast<ProjectResources>(project->resources())->add(AnimationClipHandle{walk->id()});
    // Four times as long as the scene's 6 frames, so putting this clip into the scene visibly
    // moves the end of the range.
    giveLength(*walk, 24);
    presentOverTheEditor();
    const auto panel = exportScreen->panel(ExportTab::video);
    const auto preview = panel->previewView.lock();
    ASSERT_TRUE(preview && preview->frameSelectionSlider);
    const auto field = [&](bool first) {
        // The cell is looked up on every call, because a refresh may rebuild the inspector and a
        // pointer kept from before could belong to a cell that is gone.
        auto* cell = dynamic_cast<DualInputControlCell<int64_t>*>(
            ui::test::findViewByAccessibilityIdentifier(*panel, "inspector.frame_range"));
        EXPECT_TRUE(cell);
        return cell ? (first ? cell->leftInput() : cell->rightInput()) : nullptr;
    };
    // Reads the two text fields and the slider together, so a refresh that reaches the fields but
    // not the preview shows up as a difference within one text.
    const auto shown = [&] {
        return field(true)->input()->text() + "-" + field(false)->input()->text() + " slider " +
               std::to_string(int64_t(preview->frameSelectionSlider->slider()->minimumValue)) + "-" +
               std::to_string(int64_t(preview->frameSelectionSlider->slider()->maximumValue));
    };
    const auto type = [&](bool first, const std::string& text) {
        const auto& input = field(first)->input();
        // Types the way a user does: focus, text, and giving up the focus, which commits the entry
        // and marks that end as chosen by the user. The steps after it let the refresh bring the
        // value to the slider.
        ASSERT_TRUE(input->becomeFirstResponder());
        input->setText(text);
        input->resignFirstResponder();
        settle(4);
    };
    EXPECT_EQ(shown(), "1-6 slider 1-6");

    struct Step {
        const char* name;
        std::function<void()> act;
        const char* shows;
    };
    // The steps continue from one another and cannot be put in another order. The typed 3 stays
    // when the redo moves the untouched end from 6 to 24, the typed 20 is cut to 6 when the undo
    // shortens the scene, and each undo needs the insertion or redo before it.
    const Step steps[] = {
        {"the inserted clip lengthens the scene",
         [&] { insertResource(animationEditor(), {"action.insert_symbol", AnimationClipHandle{walk->id()}}); },
         "1-24 slider 1-24"},
        {"its undo shortens it", [&] { undo(ed()); }, "1-6 slider 1-6"},
        {"the first frame typed", [&] { type(true, "3"); }, "3-6 slider 3-6"},
        {"the redo keeps it and moves the last", [&] { redo(ed()); }, "3-24 slider 3-24"},
        {"the last frame typed", [&] { type(false, "20"); }, "3-20 slider 3-20"},
        {"the undo clamps it", [&] { undo(ed()); }, "3-6 slider 3-6"},
        {"a range picked again spans the clip and follows", [&] {
             // Picking the range again forgets that the ends were typed. That is why the redo
             // after it moves the end to 24 and does not leave it at the 6 it was cut to.
             exportScreen->controls().changeRange(ExportClipRange::allScenes);
             settle(4);
             redo(ed());
         }, "1-24 slider 1-24"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(exportScreen->refreshFlags & E::REFRESH_PROJECT_CHANGED, 0u) << "followed at the tick";
        EXPECT_EQ(shown(), step.shows);
        // The single frame of the image tabs has to follow too: if it kept a place past a
        // shortened end, the export would ask for a frame that no longer exists.
        EXPECT_LE(exportScreen->exportSettings.imageExportFrame, exportScreen->exportSettings.lastFrame);
        // The ranges held by the screen must have been computed again as well, not just the
        // fields. The project has one scene, so the last range ends where the clip's content ends.
        EXPECT_EQ(exportScreen->exportClipsContext->absoluteFrameRangesOfAllScenes.back().second,
                  animationEditor().currentClip()->getLastFrames(engine->resourceManager().get()).lastGloballyVisibleFrame);
    }
}

// The size follows the clip's camera while the user has not chosen one in this visit, and the
// preview takes its shape; a chosen size stays.
TEST_F(ExportControlsTest, TheSizeFollowsTheClipUnlessChosenInThisVisit) {
    open();
    AnimationClip& scene = *animationEditor().currentClip();
    giveLength(scene, 6);
    auto camera = std::make_shared<CameraLayer>(GUID());
    // Differs from the project's 640 by 480 in size and in shape, so it is clear from the first
    // check on that the camera is followed.
    camera->resolution = {320, 200};
    scene.layers.add(camera);
    scene.data.cameraLayer = camera->id();
    presentOverTheEditor();
    // Measured on the view that draws the preview, so it shows whether the layout took the new
    // shape, not only whether the setting changed. A missing preview gives 0, which matches no
    // expected ratio.
    const auto aspect = [&] {
        const auto preview = exportScreen->panel(ExportTab::video)->previewView.lock();
        return preview ? preview->mtkView->frame().size.width / preview->mtkView->frame().size.height : 0.0;
    };
    EXPECT_EQ(exportScreen->exportSettings.resolution(), (Resolution{320, 200}));
    // A layer edit of the camera, as the editor reports it.
    const auto resize = [&](Resolution to) {
        // Changes the camera directly and then reports it, as an edit does. Without the report the
        // screen has no reason to look at the clip again.
        camera->resolution = to;
        layerDidChange(ed(), *camera);
        settle();
    };
    resize({400, 400});
    EXPECT_EQ(exportScreen->exportSettings.resolution(), (Resolution{400, 400}));
    EXPECT_NEAR(aspect(), 1.0, 0.01) << "the preview takes the new shape";
    // The ratio is 1 to 1 at this point, so a width of 800 sets the height to 800 too. This entry
    // counts as the user's choice, and from here on the camera is no longer followed.
    exportScreen->controls().changeResolutionSide(800, true);
    settle();
    EXPECT_EQ(exportScreen->exportSettings.resolution(), (Resolution{800, 800}));
    resize({160, 90});
    EXPECT_EQ(exportScreen->exportSettings.resolution(), (Resolution{800, 800})) << "the user's size stays";
    EXPECT_NEAR(aspect(), 1.0, 0.01);

    // Another visit for the same clip keeps the size chosen before until the clip's changes.
    exportScreen->dismiss(false);
    settle();
    // A new screen starts without a choice made in this visit, but it finds the size stored with
    // the project for this clip and opens with that.
    presentOverTheEditor();
    EXPECT_EQ(exportScreen->exportSettings.resolution(), (Resolution{800, 800}));
    // The clip gets longer while its camera stays 160 by 90. A report about a clip whose size did
    // not change must not replace the stored 800 by 800.
    giveLength(scene, 8);
    layerDidChange(ed(), *camera);
    settle();
    EXPECT_EQ(exportScreen->exportSettings.resolution(), (Resolution{800, 800})) << "the camera kept its size";
    // Now the camera's size really changes and nothing was chosen in this visit, so the stored
    // size gives way to the new one.
    resize({320, 180});
    EXPECT_EQ(exportScreen->exportSettings.resolution(), (Resolution{320, 180}));
    EXPECT_NEAR(aspect(), 16.0 / 9.0, 0.02);
}

TEST_F(ExportControlsTest, TheProjectTabShowsTheProjectOrTheChosenResources) {
    show();
    // Collects label and value of the text rows in order and passes over other controls, such as
    // the reset button's kind, so the whole tab can be compared as one list.
    const auto rows = [&](const Built& built) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const InspectorControlGroup& g : built.groups)
            for (const AnyInspectorControl& c : g.controls)
                if (const auto* row = c.as<InputControl<std::string>>()) out.emplace_back(row->label, row->value());
        return out;
    };
    project->setName("Film");
    const Built whole = build(ExportTab::project);
    const auto shown = rows(whole);
    ASSERT_EQ(shown.size(), 8u);
    // The folder's size differs from run to run, so the expected text is made from the folder
    // itself with the same function. The function is then tested with fixed numbers below.
    const std::string folderSize =
        ExportControlGroups::projectSizeText(FileIO::getSizeOfDirectory(ProjectPaths::projectFolderPath(project->id())));
    const std::vector<std::pair<std::string, std::string>> expected{
        {localized("project_info.name"), "Film"},
        {localized("property.resolution"), "640 x 480px"},
        {localized("project_info.fps"), "12"},
        {localized("project_info.size"), folderSize},
        {localized("project_info.scene_count"), "1"},
        {localized("project_info.animation_count"), "0"},
        {localized("project_info.video_count"), "0"},
        {localized("project_info.audio_count"), "0"}};
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(whole.groups[0].controls[0].as<InputControl<std::string>>()->onValueChange) << "the project's name is not edited here";
    // Sizes are cut down, never rounded up: 1,048,575 bytes is one short of a megabyte and gives
    // 1023 KB, and 2047 bytes gives 1 KB. The unit changes at exactly 1,048,576 bytes.
    for (const auto& [bytes, text] : {std::pair<uint64_t, const char*>{(1u << 20) - 1, "1023 KB"}, {1u << 20, "1 MB"},
                                      {2047, "1 KB"}, {(5u << 20) + 7, "5 MB"}})
        EXPECT_EQ(ExportControlGroups::projectSizeText(bytes), text);

    // Resources chosen in the library: the name is the export's, no size, no scenes.
    auto subset = std::make_shared<ProjectResources>();
    // Handles to new ids are enough here, because the tab counts the chosen animations and does
    // not open them.
    subset->animations.set({AnimationClipHandle{GUID()}, AnimationClipHandle{GUID()}});
    exportScreen->projectResourcesSubset = subset;
    choices().name = "Pick";
    const Built chosen = build(ExportTab::project);
    const auto picked = rows(chosen);
    // A chosen subset has no folder of its own that could be measured, so the size row is left out
    // and the rows after it move up by one. The scene count is therefore row 3.
    ASSERT_EQ(picked.size(), 7u) << "no size row";
    EXPECT_EQ(picked[0].second, "Pick");
    EXPECT_EQ(picked[3], (std::pair{localized("project_info.scene_count"), std::string("0")}));
    EXPECT_EQ(picked[4].second, "2");
    const auto* name = chosen.groups[0].controls[0].as<InputControl<std::string>>();
    // The name can be edited in this case only: it names the export, while the whole project's
    // name belongs to the project and is read-only here.
    ASSERT_TRUE(name->onValueChange);
    exportScreen->refreshFlags = 0;
    name->onValueChange("Renamed");
    EXPECT_EQ(choices().name, "Renamed");
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_SETTINGS_CHANGED);
}

TEST_F(ExportControlsTest, GoneScreensGiveTheGoneValuesAndTheResetForgetsTheChoices) {
    show();
    // All builds are made while the screen is open and used after it is gone. The controls must
    // therefore hold the screen in a way that lets them notice its end.
    Built gif = build(ExportTab::gif);
    Built image = build(ExportTab::image);
    // Asks for the audio and codec rows directly, so all of them exist whatever the machine and
    // the project offer.
    Built video{exportScreen->controls().makeVideoControlGroups(true, true, true)};
    Built project = build(ExportTab::project);
    // Both values differ from the defaults, so the reset has something to undo.
    store([](PersistentExportSettings& s) {
        s.gifBitDepth = 5;
        s.aaQuality = ExportAntialiasingQuality::none;
    });
    // The reset button is the only control of the last group, and its id is random, so it is found
    // by its place and not by a key.
    const auto* reset = gif.groups.back().controls[0].as<ButtonControl>();
    ASSERT_TRUE(reset && reset->onPress);
    exportScreen->refreshFlags = 0;
    reset->onPress();
    // Compared with a newly made settings object and not with a number, so the check still holds
    // when the default changes.
    EXPECT_EQ(preferences().exportSettings().gifBitDepth, PersistentExportSettings{}.gifBitDepth);
    EXPECT_EQ(preferences().exportSettings().aaQuality, ExportAntialiasingQuality::high);
    EXPECT_EQ(exportScreen->refreshFlags, E::REFRESH_ALL);

    // After these two lines neither the screen nor the editor exists, while the builds above still
    // hold their controls.
    exportScreen.reset();
    close();
    EXPECT_EQ(gif.get<InputControl<std::string>>("name")->value(), "");
    EXPECT_EQ(gif.get<DualInputControl<int64_t>>("resolution")->leftValue(), 0);
    EXPECT_EQ(gif.get<DualInputControl<int64_t>>("frame_range")->rightValue(), 0);
    EXPECT_FALSE(gif.get<ToggleControl>("fixed_aspect")->current());
    EXPECT_EQ(gif.get<SliderControl>("gif_bit_depth")->current(), 1.0f);
    EXPECT_EQ(gif.get<SliderControl>("gif_transparency_threshold")->current(), 0.0f);
    EXPECT_FALSE(gif.get<ToggleControl>("dithering_enabled")->current());
    // The fallback is a real choice of the list and not an empty text, so a dropdown drawn once
    // more while the screen closes still shows a valid entry.
    EXPECT_EQ(gif.get<DropdownControl>("aa_quality")->current(), localized("export.aa_quality.high"));
    EXPECT_EQ(gif.get<DropdownControl>("upscaling_strategy")->current(),
              localized("export.resolution.render_behaviour.standard"));
    EXPECT_EQ(std::dynamic_pointer_cast<SegmentedControl<ExportClipRange>>(gif.get<SegmentControl>("range")->control)->getValue(),
              ExportClipRange::allScenes);
    EXPECT_EQ(image.get<InputControl<int64_t>>("image_export_frame")->value(), 0);
    EXPECT_EQ(image.get<SliderControl>("jpeg_quality")->current(), 1.0f);
    // Controls that can be disabled report themselves disabled once the screen is gone, so they do
    // not invite input that would go nowhere.
    EXPECT_TRUE(image.get<SliderControl>("jpeg_quality")->disabledIf());
    EXPECT_FALSE(video.get<ToggleControl>("include_audio")->current());
    EXPECT_FALSE(video.get<ToggleControl>("include_alpha")->current());
    EXPECT_TRUE(video.get<ToggleControl>("include_alpha")->disabledIf());
    EXPECT_EQ(video.get<DropdownControl>("alpha_codec")->current(), localized("export.codec.h264"));
    EXPECT_TRUE(video.get<DropdownControl>("alpha_codec")->disabledIf());
    // Only the second group is checked, the one with the counts; without a screen each row gives
    // an empty text.
    for (const AnyInspectorControl& c : project.groups[1].controls) EXPECT_EQ(c.as<InputControl<std::string>>()->value(), "");
    // Writers change nothing.
    gif.get<SliderControl>("gif_bit_depth")->onChange({3, ContinuousInputState::ended});
    gif.get<DualInputControl<int64_t>>("resolution")->onLeftValueChange(100);
    gif.get<InputControl<std::string>>("name")->onValueChange("x");
    // The reset was pressed with success before, so this shows that the same button has become
    // harmless and does not only lack a callback.
    reset->onPress();
    // The preferences belong to the engine and can still be read. A depth of 3 here would mean
    // that a control went on writing after its screen was gone.
    EXPECT_EQ(preferences().exportSettings().gifBitDepth, PersistentExportSettings{}.gifBitDepth);
}

}  // namespace
}  // namespace pemlark::editorscreentest
