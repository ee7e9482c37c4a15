#pragma once
// The full-screen export screen of the open project: a title bar, a column of tabs (video, GIF,
// still image, image sequence, project) and, for the selected tab, its panel (ExportPanel) with
// the choices' inspector and the Cancel and Export buttons. Below 1000 points of width the tab
// column gives way to an export-type dropdown in each inspector; below 600 each panel stacks its
// inspector above its other content. Changes only add reasons to refreshFlags; a 15 Hz timer
// turns them into one refresh of the visible panel. While shown, the editor underneath is
// inactive, its canvas does not render and the project is not saved. Main thread only.
#include "engine/core/PersistentExportSettings.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/io/export/ExportSettings.hpp"
#include "engine/io/export/Exporter.hpp"
#include "engine/storage/ExportResult.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {

namespace ui {
class LayoutConstraint;
class LayoutXAxisAnchor;
}  // namespace ui
class AnimationEditor;
class EditorEngine;
class ExportPanel;
class ScreensEngine;
class Project;
class Progress;
class ProjectResources;
class RenderTimer;
struct AnyProjectResourceHandle;
class Toolbar;
struct InspectorControlGroup;
class AnyInspectorControl;

class ExportViewController final : public ui::ViewController, public TabbedViewControllerDelegate {
public:
    static constexpr double COMPACT_MODE_WIDTH_THRESHOLD = 1000;
    static constexpr double SINGLE_COLUMN_WIDTH_THRESHOLD = 600;
    static constexpr double TITLE_BAR_HEIGHT = 70;
    // A panel's inspector column in two columns; the preview box and the button bar beside it
    // by the gap, or under it within the panel's side margins in one column.
    static constexpr double INSPECTOR_WIDTH = 300;
    static constexpr double COLUMN_GAP = 4;
    static constexpr double PANEL_MARGIN = 14;
    static constexpr double UPDATE_RATE = 15;  // ticks per second

    // Why the visible panel must refresh (an option set).
    enum RefreshFlag : uint64_t {
        REFRESH_RESOLUTION_CHANGED = 0x1,
        REFRESH_FRAMES_CHANGED = 0x2,
        REFRESH_SETTINGS_CHANGED = 0x4,
        REFRESH_RESOURCE_LOADED = 0x8,
        REFRESH_GIF_QUALITY_CHANGED = 0x10,
        REFRESH_FILE_TYPE_CHANGED = 0x20,
        REFRESH_JPEG_QUALITY_CHANGED = 0x40,
        REFRESH_ANTIALIASING_CHANGED = 0x80,
        REFRESH_TRANSPARENCY_CHANGED = 0x100,
        REFRESH_EXPORT_TAB_CHANGED = 0x200,
    };
    // Every reason but settingsChanged renders the preview again.
    static constexpr uint64_t PREVIEW_REFRESH_MASK = 0x3FB;
    static constexpr uint64_t REFRESH_ALL = ~uint64_t(0);

    // The tabs shown, in order. The PSD tab waits for its exporter: the others keep their ids
    // and raw values.
    [[nodiscard]] static const std::vector<ExportTab>& shownTabs();
    // The tab's id: a GUID of its localised title.
    [[nodiscard]] static GUID tabId(ExportTab tab);
    // The stored tab the screen opens on: a tab that is not shown opens on video (the stored
    // value is kept).
    [[nodiscard]] static ExportTab openingTab(ExportTab stored);

    // The choices of one visit. Resolution, audio, transparency and codec live in the open
    // project's edit state and are reached through the screen; the frames stay inside the range.
    struct ExportSettings {
        std::string name;
        int64_t firstFrame = 1;
        int64_t lastFrame = 1;
        int64_t imageExportFrame = 1;
        bool keepResolutionAspectRatio = true;
        float fps = 0;
        std::weak_ptr<ExportViewController> vC;

        [[nodiscard]] ExportClipRange range() const { return mRange; }
        // A change forgets the resolution chosen for a clip that is not a scene; then the frames
        // span the new range.
        void setRange(ExportClipRange range);
        // The stored resolution, else the project's (all scenes) or the current clip's.
        [[nodiscard]] Resolution resolution() const;
        // Stored with the clip it was chosen for.
        void setResolution(Resolution resolution);
        [[nodiscard]] bool includeAudio() const;
        void setIncludeAudio(bool include);
        [[nodiscard]] bool includeTransparency() const;
        // Turning it on moves an H.264 codec (or ProRes 4444 where it cannot be written) to HEVC.
        void setIncludeTransparency(bool include);
        // The stored codec only for a MOV with transparency; H.264 otherwise.
        [[nodiscard]] ExportVideoCodec videoCodec() const;
        // The transparency follows whether the codec keeps alpha.
        void setVideoCodec(ExportVideoCodec codec);
        // lo <= firstFrame <= lastFrame <= hi and lo <= imageExportFrame <= hi.
        void clampFrames();

    private:
        ExportClipRange mRange = ExportClipRange::currentClip;
    };
    struct CurrentClipInfo {
        bool currentClipIsScene = false;
        Resolution currentClipResolution{1, 1};
        float currentClipFps = 1;
    };

    ExportViewController();
    ~ExportViewController() override;

    // The choices (every change through the screen's controls marks settingsChanged), the clip's
    // facts, its frame layout, and the resources of a library selection.
    ExportSettings exportSettings;
    CurrentClipInfo currentClipInfo;
    std::optional<ExportClipsContext> exportClipsContext;
    std::shared_ptr<ProjectResources> projectResourcesSubset;
    // The choices from the current clip and the project's scenes: name, range, frames, resolution
    // (kept while chosen for the same clip, else the clip's camera or the clip), frame rate.
    void updateExportContext();
    // Forgets the project's choices and restores the stored defaults but the tab.
    void resetExportSettings();
    // Whether any scene holds audio.
    [[nodiscard]] bool projectNeedsAudio() const;
    // (lo, hi) of a range: all scenes end to end, or 1 to the current clip's length; (1, 1)
    // without a context.
    [[nodiscard]] std::pair<int64_t, int64_t> frameBounds(ExportClipRange range) const;

    // Set before the view loads, by the editor screen.
    std::weak_ptr<AnimationEditor> animationEditor;
    std::weak_ptr<ScreensEngine> engine;
    // The engine while the editor lasts; none after.
    [[nodiscard]] std::shared_ptr<ScreensEngine> screensEngine() const {
        return animationEditor.expired() ? nullptr : engine.lock();
    }
    std::optional<GUID> currentClipId;
    std::vector<AnyProjectResourceHandle> selectedResources;
    std::vector<GUID> selectedFolders;
    std::optional<graphics::Rect> initialViewFrame;

    std::shared_ptr<Toolbar> toolbar;
    std::shared_ptr<TabbedViewController> tabbedViewController;
    std::vector<std::shared_ptr<ExportPanel>> exportPanels;
    // Present exactly while an export runs.
    std::shared_ptr<Progress> exportProgress;
    uint64_t refreshFlags = 0;
    std::shared_ptr<RenderTimer> updateTimer;
    // Active below 600 points of width, and at 600 and more.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> singleColumnModeConstraints;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> multiColumnModeConstraints;

    // The panel built for the screen: inspector, its constraints, content, button bar, controls.
    std::shared_ptr<ExportPanel> makePanel(std::shared_ptr<ExportPanel> panel);
    void registerPanel(const std::shared_ptr<ExportPanel>& panel);
    void addButtonBar(ExportPanel& panel, const ui::LayoutXAxisAnchor& inspectorRightAnchor);
    // The export kind's groups; in compact mode the export-type dropdown group comes first,
    // extended by customizeTypeGroup when given.
    [[nodiscard]] std::vector<InspectorControlGroup> controlGroups(
        ExportTab tab, const std::function<void(InspectorControlGroup&)>& customizeTypeGroup);
    // The kind's groups, built anew: what decides their shape (audio, alpha codecs, a resource
    // subset) is read now, every value at each refresh of the inspector.
    [[nodiscard]] std::vector<InspectorControlGroup> makeControlGroups(ExportTab tab);
    [[nodiscard]] std::vector<InspectorControlGroup> makeVideoControlGroups(bool includeAudioGroup, bool supportsHEVCWithAlpha,
                                                                           bool supportsProRes4444);
    [[nodiscard]] std::vector<InspectorControlGroup> makeImageSequenceControlGroups();
    // Name, mode, the range the stored mode asks for, the options, quality and reset.
    [[nodiscard]] std::vector<InspectorControlGroup> makePSDControlGroups();
    // The effects segments and the three rasterise and grouping toggles.
    [[nodiscard]] InspectorControlGroup makePSDOptionsGroup();
    // The project's facts (name, resolution, rate, folder size) and its resource counts.
    [[nodiscard]] std::vector<InspectorControlGroup> makeProjectInfoGroups();
    [[nodiscard]] InspectorControlGroup makeNameGroup();
    // The range segments, then the single frame or the first and last frames when shown.
    [[nodiscard]] InspectorControlGroup makeRangeGroup(bool singleFrame, bool showsFrames);
    // Width and height (at most 4096, the other side following the kept aspect ratio), the
    // aspect toggle and the render behaviour.
    [[nodiscard]] InspectorControlGroup makeResolutionGroup();
    // The frame-rate slider (whole rates, 1 to 60), on the GIF tab followed by the rate it plays at.
    [[nodiscard]] InspectorControlGroup makeFpsGroup(bool gif);
    // The transparency toggle (MOV only) and, where both alpha codecs can be written, the codec.
    [[nodiscard]] InspectorControlGroup makeTransparencyGroup(bool supportsHEVCWithAlpha, bool supportsProRes4444);
    [[nodiscard]] AnyInspectorControl makeJPEGQualitySlider();
    [[nodiscard]] AnyInspectorControl makeAntialiasingDropdown();
    [[nodiscard]] AnyInspectorControl makeGifBitDepthSlider();
    [[nodiscard]] AnyInspectorControl makeDitheringToggle();
    // Its drag re-evaluates the controls; only its end renders the preview again.
    [[nodiscard]] AnyInspectorControl makeGifAlphaThresholdSlider();
    [[nodiscard]] InspectorControlGroup makeResetGroup();
    // The user picks a range: the frames span it, the last frame its end.
    void changeRange(ExportClipRange range);
    // The user enters a width (or height): nothing for 0 or less, at most 4096.
    void changeResolutionSide(int64_t value, bool width);
    // A project folder's size: whole KB below 2^20 bytes, whole MB from there.
    [[nodiscard]] static std::string projectSizeText(uint64_t bytes);
    // The rate a GIF of the frame rate plays at, with one decimal at most.
    [[nodiscard]] static std::string effectiveGifRateText(float fps);
    // Every panel's inspector gets freshly built groups.
    void rebuildPanelControls();
    // Compact and single-column modes from the view's width.
    void updateLayoutMode();
    // Consumes refreshFlags: the visible panel's controls (and its preview) refresh.
    void onUpdateTimer();
    // A resource finished loading in the background: a video frame marks resourceLoaded.
    void onResourceFinishedLoading(int64_t resourceType);
    // The Export button: with a clips context and no run under way, the progress screen (with a
    // cancel button but for a still image) and, once it shows, the run.
    void startExport();
    // Starts the main-thread task that awaits the selected tab's exporter and hands its result on
    // while the screen exists.
    void performExport(std::shared_ptr<EditorEngine> engine, std::shared_ptr<Project> project, ExportClipsContext clips,
                       std::shared_ptr<Progress> progress);
    // A file goes to the share sheet over the progress screen; a failure ends the run and then
    // reports it. The update timer runs again.
    void handleExportResult(const ExportResult& result);
    // A completed share ends the run and says where the file was saved; a dismissed sheet asks
    // whether to save or discard the file.
    void onShareCompleted(bool completed, const std::filesystem::path& fileURL,
                          const std::shared_ptr<ui::ViewController>& presenter);
    void shareAgain(const std::filesystem::path& fileURL, const std::shared_ptr<ui::ViewController>& presenter);
    // Ends the run: the editor canvas renders again, the export folder is deleted with every file
    // in it, and the progress screen goes; then the continuation runs.
    void finishExport(std::function<void()> then);
    // Where the completed share saved the file: a desktop notification, or an alert that closes
    // itself where the desktop has no notifications.
    void announceSavedExport(const std::vector<std::filesystem::path>& saved);
    // What the last completed share saved.
    [[nodiscard]] const std::vector<std::filesystem::path>& savedExport() const { return mSavedExport; }
    // Nothing for a cancelled export; otherwise the failed-export alert.
    void showExportFailedAlert(ExportError error);
    // The exporter of the selected tab, its settings filled in; every preview render asks for one.
    [[nodiscard]] std::shared_ptr<const IExporter> makeExporter() const;
    // The panel of the tab, none when it has none.
    [[nodiscard]] std::shared_ptr<ExportPanel> panel(ExportTab tab) const;
    // How often the visible panel's controls were refreshed by the timer.
    [[nodiscard]] int64_t controlRefreshCount() const { return mControlRefreshCount; }

    void tabbedViewControllerDidChangeSelectedTab(TabbedViewController& controller, const GUID& tab) override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    [[nodiscard]] std::shared_ptr<ExportViewController> self();
    void applyPanelControls(ExportPanel& panel);
    // The single frame into the preview, then the preview's refresh.
    void refreshPreview(ExportPanel& panel);

    AutoremovedObservers mObservations;
    graphics::Size mPreviousViewSize;
    int64_t mControlRefreshCount = 0;
    std::vector<std::filesystem::path> mSavedExport;
    std::weak_ptr<ui::ViewController> mSavedAlert;
};

}  // namespace pemlark
