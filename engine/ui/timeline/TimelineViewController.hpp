#pragma once
// The timeline panel under the canvas: the playback toolbar on top, the layer column on the left,
// the frame-number ruler above the rows, the rows of drawings and exposure bars laid out by the
// timeline layout, the selected-frame indicator and the contents toolbar at the bottom. Each
// gesture that changes the clip goes through the animation editor's named commands; selection and
// zoom are written to the project's edit state and the clip's timeline state. Made by the editor
// screen's timeline factory for an animation editor, which keeps it while the project is open; it
// holds the editor and its sliding panel weakly. Main thread only.
//
//   TimelineViewController.cpp              fields, views, panel height, frame width, snapping
//   TimelineViewController+Refresh.cpp      what each refresh reason rebuilds and reloads
//   TimelineViewController+Taps.cpp         taps, rubber-band selection, pinch zoom, audio route
//   TimelineViewController+DragAndDrop.cpp  drags of drawings and group bars
//   TimelineViewController+DataSource.cpp   the rows' sections, items and cells
//   TimelineViewController+LayerColumn.cpp  the layer column's cells and answers
//   TimelineViewController+Toolbars.cpp     the two toolbars and their popovers
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/layers/ClipLayerRowActions.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/timeline/FrameNumbersViewDelegate.hpp"
#include "engine/ui/timeline/TimelineGeometry.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class GestureRecognizer;
class View;
}  // namespace ui
class AnimationDrawing;
class AnimationEditor;
class BaseLayer;
class Editor;
class FrameNumbersView;
struct ImportError;
struct ImportNote;
struct KeyframeUIState;
struct LayerMaskActions;
class LongPressGestureRecognizer;
class PinchGestureRecognizer;
class SelectedFrameIndicator;
class SlidingPanelView;
class StandardAnimationLayer;
class ThemeRefreshing;
class Toolbar;
class ToolbarItem;
class ToolbarItemGroup;
class ScreensEngine;
class UniversalGestureRecognizerDelegate;

// What one refresh does, decided from its reasons and the panel's state (36.103's table).
struct TimelineRefreshPlan {
    bool zoom = false;
    bool animateRows = false;
    bool arrangePlaybackToolbar = false;
    bool refreshPlaybackToolbar = false;
    bool rebuild = false;
    bool reload = false;
    bool refreshHeight = false;
    bool openTransformHierarchy = false;
    bool syncSecondarySelection = false;
    bool operator==(const TimelineRefreshPlan&) const = default;
};
struct TimelineRefreshContext {
    bool keyframeMode = false;
    bool expanded = false;
    bool insetChanged = false;
    bool isRetiming = false;
    bool transformToolSelected = false;
    bool transformHierarchyOpen = false;
};
[[nodiscard]] TimelineRefreshPlan planTimelineRefresh(RefreshFlags flags, const TimelineRefreshContext& context);

// Writes the Boolean of the frame-by-frame layer.
void setStandardAnimationLayerFlag(StandardAnimationLayer& layer, bool StandardAnimationLayer::*flag, bool value);

class TimelineViewController final : public TimelineScreen,
                                     public TimelineMetrics,
                                     public LayerPropertyRowActions,
                                     public LayerCellConfigurationDelegate,
                                     public CollectionViewProDataSource,
                                     public CollectionViewProDelegate,
                                     public CollectionViewProDragDelegate,
                                     public CollectionViewProDropDelegate,
                                     public FrameNumbersViewDelegate,
                                     public ui::DocumentPickerDelegate {
public:
    // The kind of file the add menu's picker imports.
    enum class FileImportTypeId : uint8_t { unknown, audio, video, image, imageSequence };
    // The rubber band of a multi-selection drag.
    struct MultiSelectionHighlight {
        graphics::Point dragOriginInScrollViewSpace;
        std::shared_ptr<ui::View> view;
    };
    // The state of a timeline-height drag.
    struct TempDragData {
        double offsetFromTimelineTop = 0;
        double timelineBottomGap = 0;
    };
    // The delay of a tap that opens a popover, in seconds.
    static constexpr double TAP_DELAY = 0.1;

    TimelineViewController();
    ~TimelineViewController() override;

    void inject(std::weak_ptr<AnimationEditor> editor, std::weak_ptr<SlidingPanelView> panel,
                std::weak_ptr<ScreensEngine> engine);
    [[nodiscard]] std::shared_ptr<ScreensEngine> screensEngine() const { return mEngine.lock(); }
    void setPanel(const std::shared_ptr<SlidingPanelView>& slidingPanel) override { panel = slidingPanel; }

    std::weak_ptr<AnimationEditor> editor;
    std::weak_ptr<SlidingPanelView> panel;
    AutoremovedObservers observations;
    std::shared_ptr<Toolbar> playbackToolbar;
    std::shared_ptr<ToolbarItemGroup> prevNextFrameToolbarGroup;
    std::shared_ptr<ToolbarItemGroup> toolbarExpandButton;
    std::shared_ptr<ToolbarItemGroup> toolbarCollapseButton;
    std::shared_ptr<Toolbar> layerContentsToolbar;
    std::weak_ptr<LayersView> layerMastersView;
    std::weak_ptr<FrameNumbersView> frameNumbersView;
    std::weak_ptr<ui::LayoutConstraint> frameNumbersViewHeightConstraint;
    bool isShowingFrameMarkers = false;
    std::weak_ptr<CollectionViewPro> layerContentsCollectionView;
    std::weak_ptr<SelectedFrameIndicator> selectedFrameIndicator;
    std::weak_ptr<ToolbarItem> transformHierarchyToolbarItem;
    std::optional<MultiSelectionHighlight> multiselectionHighlight;
    std::weak_ptr<LongPressGestureRecognizer> multiselectionRec;
    bool nextDragInTimelineShouldCreateMultiselection = false;
    bool isRetiming = false;
    std::optional<TimelineMode> timelineModeBeforeDrag;
    FileImportTypeId currentFileImportTypeId = FileImportTypeId::unknown;
    bool hasPerformedInitialScrollToFrame = false;
    std::shared_ptr<KeyframeUIState> keyframeState;
    std::shared_ptr<FlattenedHierarchy> layerHierarchy;
    bool isChangingTimelineZoom = false;
    double singleFrameWithAtStartOfPinch = 0;

    // --- Panel ------------------------------------------------------------------------------
    [[nodiscard]] double timelineTop() const override;
    [[nodiscard]] double collapsedTimelineTop() const;
    // The panel opens expanded as it first appears where the editor screen is at least this tall
    // (points): the rows show, and the canvas keeps most of the screen.
    static constexpr double MINIMUM_EDITOR_HEIGHT_FOR_OPEN_ROWS = 700;
    void expandTimeline();
    void collapseTimeline();
    void toggleTimeline() override;
    void refreshTimelineHeight();
    [[nodiscard]] double computeTimelineHeight() const;
    [[nodiscard]] bool isExpanded() const;

    // --- Frame width, insets, rows ------------------------------------------------------------
    [[nodiscard]] double singleFrameWidth() const;
    [[nodiscard]] double leftContentInset() const;
    bool updateLeftContentInset(double inset);
    void scrollToSelectedLayer(bool animated);
    void bringSelectionToFront();
    [[nodiscard]] std::vector<int64_t> snapFrames(const std::optional<GUID>& excludingDrawing, int64_t startOffset,
                                                  int64_t endOffset, bool onlyVisible) const;
    // The rows' heights, top to bottom (50 plus 30 per property row shown).
    [[nodiscard]] std::vector<double> rowHeights() const;
    [[nodiscard]] int64_t frameAtX(double x) const;
    [[nodiscard]] std::optional<int64_t> rowIndexAtY(double y) const;
    [[nodiscard]] std::optional<double> rowTop(int64_t row) const;
    [[nodiscard]] std::pair<double, double> rowVerticalRange(int64_t row) const;
    [[nodiscard]] std::shared_ptr<BaseLayer> layerAtRow(int64_t row) const;
    [[nodiscard]] std::optional<int64_t> indexOfSelectedLayer() const;
    [[nodiscard]] double rowHeightAt(int64_t row) const;
    // The frame width the cells' thumbnail grids were made at: the pinch's start while zooming.
    [[nodiscard]] double thumbnailFrameWidth() const;

    // --- Refresh ---------------------------------------------------------------------------
    void refresh(RefreshFlags flags) override;

    // --- Selection, taps, zoom --------------------------------------------------------------
    void select(const GUID& layerId, int64_t frame) override;
    void addToSecondarySelection(const GUID& id);
    void removeDrawingFromSecondarySelection(const GUID& id);
    void performAfterTapDelay(std::function<void()> action);
    void configureMultiselectionRecognizer(int64_t numberOfTapsRequired, bool nextDragCreatesMultiselection,
                                           bool enabled);
    void startMultiselection();
    void didDragForMultiSelection(LongPressGestureRecognizer& rec);
    void didPinchTimeline(PinchGestureRecognizer& rec);
    // The open output device went away: playback stops when it was on headphones.
    void handleAudioRouteChange(bool headphonesOrBluetoothRemoved);
    // What a tap opens after its delay (the actions popovers are the keyframe rows' own); the
    // last request is kept for inspection.
    struct PopoverRequest {
        std::string kind;  // "frameActions", "transformLayerActions", "layerFrameActions"
        std::optional<GUID> id;
        graphics::Rect sourceRect;
    };
    std::optional<PopoverRequest> lastPopoverRequest;
    std::function<void(const PopoverRequest&)> onPopoverRequest;

    // --- Ruler (FrameNumbersViewDelegate) -------------------------------------------------------
    [[nodiscard]] std::shared_ptr<AnimationEditor> rulerEditor() const override { return editor.lock(); }
    // The clip's loop turned on with its start (end) at the frame, at least 1, the other end moved
    // so the range stays ordered; none clears it. Outside the undo history.
    void setLoopStart(std::optional<int64_t> frame) override;
    void setLoopEnd(std::optional<int64_t> frame) override;

    // --- Frame actions popovers --------------------------------------------------------------------
    // For a drawing, or an empty spot of a row (no drawing); a transform row; a timeline group's
    // bar (nothing for another id). Empty groups are left out; an empty menu is not shown.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeFrameActions(const std::shared_ptr<AnimationDrawing>& drawing);
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeTransformLayerActions();
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeLayerFrameActions(const GUID& groupId);
    void showFrameActions(const std::shared_ptr<AnimationDrawing>& drawing, const std::shared_ptr<ui::View>& sourceView,
                          graphics::Rect sourceRect);
    void showTransformLayerActions(const std::shared_ptr<ui::View>& sourceView, graphics::Rect sourceRect);
    void showLayerFrameActions(const GUID& groupId, const std::shared_ptr<ui::View>& sourceView, graphics::Rect sourceRect);
    // Loop of the selected drawings and timeline groups, when there are two or more.
    [[nodiscard]] std::optional<ActionsPopover::Action> loopDrawingsAction();
    static void sortDrawingsByStart(std::vector<std::shared_ptr<AnimationDrawing>>& drawings);
    // The popover a tap asked for, from the view its rectangle is in.
    void showRequestedPopover(const PopoverRequest& request, const std::shared_ptr<ui::View>& source);

    // --- Keyframe rows ---------------------------------------------------------------------------
    // The actions on the keyframes of the rows over the frames, anchored at the view (and rect).
    struct KeyframeActionsRequest {
        std::vector<KeyframeTrack> tracks;
        bool onKeyframe = false;
        std::pair<int64_t, int64_t> absoluteFrames;
        bool useCurrentFrame = false;
        std::weak_ptr<ui::View> sourceView;
        std::optional<graphics::Rect> sourceRect;
    };
    std::optional<KeyframeActionsRequest> lastKeyframeActionsRequest;
    // Copy and delete on a keyframe, paste while keyframes can be pasted, multi-selection, and loop
    // with two or more selected keyframes of the tracks; useCurrentFrame: copy whole tracks, delete
    // at the current frame.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeKeyframeActions(const std::vector<KeyframeTrack>& tracks,
                                                                      bool onKeyframe,
                                                                      std::pair<int64_t, int64_t> absoluteFrames,
                                                                      bool useCurrentFrame);
    void showKeyframeActions(const std::vector<KeyframeTrack>& tracks, bool onKeyframe,
                             std::pair<int64_t, int64_t> absoluteFrames, bool useCurrentFrame,
                             const std::shared_ptr<ui::View>& sourceView, std::optional<graphics::Rect> sourceRect);

    // --- Layer and add popovers -------------------------------------------------------------------
    // What the layer row can do, anchored on its cell; none without the editor or the layer.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeLayerActions(const GUID& layerId, const std::shared_ptr<LayerCell>& cell);
    void showLayerActions(const GUID& layerId, const std::shared_ptr<LayerCell>& cell);
    // The add button's popover for the selected animation layer; none without one.
    [[nodiscard]] std::shared_ptr<ActionsPopover> showAddActions();
    // A new layer of the type directly above the layer (inside it, on top, when it is an open
    // group and fewer than two layers are selected); a group takes two or more selected siblings
    // in. One undo step.
    void addLayerNextToSelection(LayerType type, const GUID& selectedId);
    void showAddAudioChoices();
    void showAddImageChoices();
    // The document picker of the kind, remembered until it reports.
    void presentDocumentPicker(FileImportTypeId kind);
    void documentPickerDidPickDocuments(ui::DocumentPickerViewController& picker,
                                        const std::vector<std::filesystem::path>& urls) override;
    // The first file imported into the current clip (all of them for an image sequence); the
    // remembered kind goes back to unknown.
    void importPickedDocuments(const std::vector<std::filesystem::path>& urls);
    void handleImportCompletion(const std::vector<ImportNote>& notes, std::optional<ImportError> error);
    // The layer's Boolean set to the opposite of the value shown, as one named undo step.
    void toggleLayerFlag(const GUID& layerId, bool StandardAnimationLayer::*flag, bool shown, const std::string& actionKey,
                         const std::string& property);
    // The current clip's layer for the mask entries; none once the timeline or its editor is gone.
    [[nodiscard]] static std::shared_ptr<BaseLayer> layerForMaskActions(const GUID& id,
                                                                       const std::weak_ptr<TimelineViewController>& timeline);

    // --- Property rows -------------------------------------------------------------------------
    // The actions on a selected property row of the row's layer: hide, show the hidden rows, split
    // or join the position, collapse or expand a group, migrate whole-path keyframes, copy, paste
    // and delete the selected rows' keyframes. None without a keyframe state.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makePropertyActions(const KeyframeTrack& track, const GUID& rowLayer);
    void showPropertyActions(const KeyframeTrack& track, const GUID& rowLayer, const std::shared_ptr<ui::View>& sourceView);
    // The row hidden and out of the selection.
    void hideProperty(const KeyframeTrack& track, const GUID& rowLayer);
    // Keyframe mode, and the layer's hidden rows shown again: while the selected layer is inside
    // it, only its own rows, the layer's and their effects'.
    static void showAllProperties(AnimationEditor& editor, const GUID& layerId);

    // --- Drag and drop ------------------------------------------------------------------------
    void restoreTimelineModeAfterDrag();

    // --- Toolbars ------------------------------------------------------------------------------
    void arrangePlaybackToolbarGroups();
    void jumpToStart();
    void jumpToEnd();
    void toggleOnionSkin();
    void toggleLoop();
    void toggleKeyframeMode();
    void splitAudioClip();
    void openEasingCurvePopover(const std::shared_ptr<ui::View>& from);
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeFrameRatePopover();
    // The clip's scenes, over the editor screen.
    void openScenesPopover();
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeTransformHierarchyPopover();
    // The loop's start and end fields and its mode; without the editor an empty controller of
    // the same size.
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeLoopSettingsPopover();

    // --- Theme -----------------------------------------------------------------------------------
    // Registers the view for the theme's change notification; the bag keeps the registration.
    static void observeThemeChanges(const std::shared_ptr<ThemeRefreshing>& view, AutoremovedObservers& observations);

    // --- Layer column: its rows, the property rows' requests, the cells ---------------------------
    // The animation layers with the edit state's selection and the keyframe rows.
    [[nodiscard]] LayerRows layerRows();
    void selectProperty(LayersView& list, const GUID& layerId, const std::optional<KeyframeTrack>& track,
                        bool deselectOthers) override;
    void deselectProperty(const GUID& layerId, const std::optional<KeyframeTrack>& track) override;
    void hideProperty(const GUID& layerId, const KeyframeTrack& track) override;
    // The mask entries of a layer's actions popover, its layers found in the current clip.
    [[nodiscard]] LayerMaskActions maskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy, Editor& editor);
    void configure(LayersView& list, LayerCell& cell, const GUID& layerId) override;
    void setLayerVisible(const GUID& id, bool visible);
    void setAudioLayerSoundOn(const GUID& id, bool on);

    // --- Rows (data source and delegate) ------------------------------------------------------
    int64_t numberOfSections(CollectionViewPro& collectionView) override;
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProWillScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView) override;
    void collectionViewProDidScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView) override;
    void collectionViewProWillReloadData(CollectionViewPro& collectionView) override;
    void collectionViewProDidReloadData(CollectionViewPro& collectionView) override;
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    void collectionViewProDidTapScrollView(CollectionViewPro& collectionView, graphics::Point location) override;
    void collectionViewProDidSelect(CollectionViewPro& collectionView, CollectionViewProCell& cell,
                                    bool secondary) override;
    void collectionViewProDidDeselect(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    [[nodiscard]] std::optional<RGBColor> backgroundColorForRow(const GUID& layerId) const;

    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& collectionView,
                                                           CollectionViewProCell& cell,
                                                           graphics::Point locationInCell) override;
    void collectionViewProWillBeginLiftWith(CollectionViewPro& collectionView, CollectionDragSession& session) override;
    void collectionViewProDidCancelDragWith(CollectionViewPro& collectionView, CollectionDragSession* session) override;
    void collectionViewProDidFinishDragSession(CollectionViewPro& collectionView) override;
    std::optional<CollectionViewDropProposalIntent> collectionViewProDropIntentForHoverAt(
        CollectionViewPro& collectionView, graphics::Point location, CollectionDragSession& session) override;
    void collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                          CollectionViewProDropCoordinator& coordinator) override;

    // Views for the tests and the sessions.
    [[nodiscard]] std::shared_ptr<CollectionViewPro> rows() const { return layerContentsCollectionView.lock(); }
    [[nodiscard]] std::shared_ptr<PinchGestureRecognizer> pinchRecognizer() const { return mPinchRec; }
    [[nodiscard]] int64_t refreshCount() const { return mRefreshCount; }
    [[nodiscard]] const TimelineRefreshPlan& lastRefreshPlan() const { return mLastPlan; }
    // How often the rows and the layer column were reloaded in full (a frame change alone
    // moves only what shows the frame).
    [[nodiscard]] int64_t rowsReloadCount() const { return mRowsReloadCount; }

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    std::weak_ptr<ScreensEngine> mEngine;
    [[nodiscard]] std::shared_ptr<TimelineViewController> self();
    void buildPlaybackToolbar();
    void buildContentsToolbar();
    void handleHeightDrag(LongPressGestureRecognizer& rec);
    void showResetHeightPopover(graphics::Point location);
    void setNeedsRefresh(std::initializer_list<RefreshFlags> reasons) const;
    void presentActions(const std::shared_ptr<ActionsPopover>& menu, const std::shared_ptr<ui::View>& sourceView,
                        graphics::Rect sourceRect);
    [[nodiscard]] bool keyframeMode() const;
    void scrollToCurrentFrame(bool frameChanged);
    void syncSelection(RefreshFlags flags, bool laidOut, bool reloaded);

    std::shared_ptr<PinchGestureRecognizer> mPinchRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mSimultaneous;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mHeightDragDelegate;
    std::shared_ptr<ui::View> mColumnToolbarView;
    std::shared_ptr<ClipLayerRowActions> mLayerRowActions;
    int64_t mRefreshCount = 0;
    int64_t mRowsReloadCount = 0;
    TimelineRefreshPlan mLastPlan;
    graphics::Size mLastLayoutSize;
    bool mHasAppeared = false;
    std::optional<uint64_t> mRouteObserver;
};

}  // namespace pemlark
