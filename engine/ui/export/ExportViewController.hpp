#pragma once
// The full-screen export screen of the open project: a title bar, a column of tabs (video, GIF,
// still image, image sequence, project) and, for the selected tab, its panel (ExportPanel) with
// the choices' inspector and the Cancel and Export buttons. Below 1000 points of width the tab
// column gives way to an export-type dropdown in each inspector; below 600 each panel stacks its
// inspector above its other content. Changes only add reasons to refreshFlags (the editor's
// report of an edit, undo or redo among them); a 15 Hz timer turns them into one refresh of the
// visible panel. While shown, the editor underneath is inactive, its canvas does not render and
// the project is not saved. Main thread only.
#include "engine/core/PersistentExportSettings.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/io/export/ExportSettings.hpp"
#include "engine/io/export/Exporter.hpp"
#include "engine/storage/ExportResult.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/ui/export/ExportControlGroups.hpp"
#include "engine/ui/export/ExportRun.hpp"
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
        // The editor reported an edit, an undo or a redo: the next tick follows the project.
        REFRESH_PROJECT_CHANGED = 0x400,
        // The PSD tab's effects were rasterised or ignored: the preview draws them or leaves them out.
        REFRESH_EFFECTS_CHANGED = 0x800,
    };
    // Every reason but settingsChanged renders the preview again (a project change through the
    // reasons its following adds).
    static constexpr uint64_t PREVIEW_REFRESH_MASK = 0xBFB;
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
        // What the user set in this visit: a change of the project clamps a frame set into the
        // new range and moves one not set to its end; the size follows the clip's unless chosen.
        bool firstFrameChosen = false;
        bool lastFrameChosen = false;
        bool resolutionChosen = false;
        std::weak_ptr<ExportViewController> vC;

        [[nodiscard]] ExportClipRange range() const { return mRange; }
        // A change forgets the resolution chosen for a clip that is not a scene; then the frames
        // span the new range, as set by no one.
        void setRange(ExportClipRange range);
        // The stored resolution, else the project's (all scenes) or the current clip's.
        [[nodiscard]] Resolution resolution() const;
        // The user's choice: stored with the clip it was chosen for.
        void setResolution(Resolution resolution);
        // Stored with the clip like a choice, but taken from the clip: it follows the clip's size.
        void takeResolution(Resolution resolution);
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
        // The user's entry of an end, clamped; it stays set (clamped again) as the project changes.
        void chooseFirstFrame(int64_t frame);
        void chooseLastFrame(int64_t frame);

    private:
        ExportClipRange mRange = ExportClipRange::currentClip;
    };
    struct CurrentClipInfo {
        bool currentClipIsScene = false;
        Resolution currentClipResolution{1, 1};
        float currentClipFps = 1;
        // The size an export of the clip starts from: its camera's, else its own.
        Resolution currentClipExportResolution{1, 1};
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
    uint64_t refreshFlags = 0;
    std::shared_ptr<RenderTimer> updateTimer;
    // Active below 600 points of width, and at 600 and more.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> singleColumnModeConstraints;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> multiColumnModeConstraints;

    // The export kind's groups; in compact mode the export-type dropdown group comes first,
    // extended by customizeTypeGroup when given.
    [[nodiscard]] std::vector<InspectorControlGroup> controlGroups(
        ExportTab tab, const std::function<void(InspectorControlGroup&)>& customizeTypeGroup);
    // The control groups' builder.
    [[nodiscard]] ExportControlGroups& controls() { return *mControls; }
    // Every panel's inspector gets freshly built groups.
    void rebuildPanelControls();
    // Compact and single-column modes from the view's width.
    void updateLayoutMode();
    // Consumes refreshFlags: the visible panel's controls (and its preview) refresh.
    void onUpdateTimer();
    // A resource finished loading in the background: a video frame marks resourceLoaded.
    void onResourceFinishedLoading(int64_t resourceType);
    // The export run of the Export button.
    [[nodiscard]] ExportRun& run() { return *mRun; }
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
    std::unique_ptr<ExportRun> mRun;
    std::unique_ptr<ExportControlGroups> mControls;
};

// The project changed under the screen: the clip's facts and the scenes are read again, an end
// of the range the user set is clamped into the new range and one not set moves to its bound, the
// size follows a new size of the clip's unless the user chose one in this visit, and the visible
// panel and its preview are marked to refresh. Not while a run's exporter runs (the update timer
// rests then; the exporter is made as the run starts): a run exports what was on screen when it
// started.
void followProject(ExportViewController& screen);

}  // namespace pemlark
