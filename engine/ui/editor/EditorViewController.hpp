#pragma once
// The editor view of one open clip: the top toolbar, the tool toolbar and the right toolbar
// beside the canvas, the full-screen button, the message banner, the canvas's undo, redo and
// page-flip gestures, the key commands, file drops and the stylus's barrel buttons. The Editor
// makes it on first use (through the engine) and keeps it; it holds the Editor weakly and every
// closure it installs holds it weakly. Its view lies over the canvas and lets touches through
// where it shows no chrome. EditorViewController.cpp: construction; +Layout: layout, full
// screen and canvas fit; +Refresh: the refresh by flags; +KeyCommands: the 58 commands;
// +Toolbars: the side toolbars; +Drop: the colour picker, drops and messages; +Panels: the side
// panel of layers and properties and the answers the layer list asks; +Popovers: the layer and
// effect action popovers. Main thread only.
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/ToolScreen.hpp"
#include "engine/ui/inspector/BoneInspectorScreens.hpp"
#include "engine/ui/inspector/EffectActionsPresenter.hpp"
#include "engine/ui/layers/ClipLayerRowActions.hpp"
#include "engine/ui/layers/LayerMaskActions.hpp"
#include "engine/ui/layers/LayerRows.hpp"
#include "engine/ui/panels/LayerPanelsHost.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/input/Drop.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"
#include "platform/ui/input/Pencil.hpp"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class SlidingPanelView;
class GroupLayer;
enum class LayerType : int64_t;
class LayersPanelView;
class LayerPropertiesHost;
class PropertyInspectorDelegate;

class ActionsPopover;
class BreadCrumbsView;
class Button;
class ColorPickerViewController;
class Editor;
class ScreensEngine;
class DebugViewController;
class EditorTopToolbar;
class NotificationView;
class Popover;
class TapGestureRecognizer;
class Toolbar;
class ToolbarItem;
class ToolbarItemGroup;
struct KeyboardInfo;
struct ImportOptions;

namespace ui {
class Image;
class LayoutConstraint;
class TextInput;
}

// Notifications of the editor the banner shows: a message (its text as data) and a text edit
// refused because the text was trimmed.
inline constexpr std::string_view MESSAGE_NOTIFICATION = "com.vantorel.pemlark.editor.message";
inline constexpr std::string_view DID_ATTEMPT_TRIMMED_TEXT_EDIT_NOTIFICATION =
    "com.vantorel.pemlark.editor.didAttemptTrimmedTextEdit";
// Posted on the editor's notifications after the view's size changed.
inline constexpr std::string_view WINDOW_SIZE_CHANGED_NOTIFICATION = "com.vantorel.pemlark.editor.windowSizeChanged";

class EditorViewController final : public EditorScreen,
                                   public ui::DropInteractionDelegate,
                                   public ui::PencilInteractionDelegate,
                                   public ui::GestureRecognizerDelegate,
                                   public LayerPanelsHost,
                                   public LayerCellConfigurationDelegate,
                                   public EffectActionsPresenter,
                                   public BoneInspectorScreens,
                                   public ToolScreen {
public:
    // The undo steps kept when memory runs short.
    static constexpr int64_t MEMORY_WARNING_KEPT_STEPS = 10;
    // Points: a root view this wide or narrower is the compact project toolbar's.
    static constexpr double MOBILE_WIDTH_THRESHOLD = 744;
    // Points: a view whose shorter side is below this is forced into full screen.
    static constexpr double forcedFullscreenSizeLimit = 500;
    static constexpr double TOOLBAR_WIDTH = 50;
    static constexpr double TOP_TOOLBAR_HEIGHT = 50;
    static constexpr double LAYERS_PANEL_WIDTH = 300;
    static constexpr double FULLSCREEN_BUTTON_SIZE = 42;
    static constexpr double CANVAS_FIT_ANIMATION = 0.12;  // seconds
    // The drop types the editor takes, in order.
    static const std::vector<std::string>& acceptedDropTypes();

    struct RightToolbarContext {
        bool hideDeleteButton = false;
        bool shouldShowLayersPanel = false;
    };
    // How often each element of the chrome was refreshed, by the refresh's steps.
    struct RefreshCounts {
        int64_t fullScreen = 0, handedness = 0, rightToolbar = 0, leftToolbar = 0, layersPanel = 0, inspector = 0,
                topToolbar = 0, layersPanelTop = 0, layersPanelBottom = 0, drawingGuide = 0, colorPicker = 0;
        bool operator==(const RefreshCounts&) const = default;
    };

    EditorViewController(std::weak_ptr<Editor> editor, std::optional<graphics::Rect> initialViewFrame);
    ~EditorViewController() override;

    // Before the view loads: the editor, the engine, the group shown first in the top toolbar and
    // the frame.
    void inject(std::weak_ptr<Editor> editor, std::weak_ptr<ScreensEngine> engine,
                std::shared_ptr<ToolbarItemGroup> customToolbarGroup, std::optional<graphics::Rect> initialViewFrame);
    [[nodiscard]] std::shared_ptr<Editor> editor() const { return mEditor.lock(); }
    [[nodiscard]] std::shared_ptr<ScreensEngine> screensEngine() const { return mEngine.lock(); }
    [[nodiscard]] const std::shared_ptr<ToolbarItemGroup>& customToolbarGroup() const { return mCustomToolbarGroup; }

    // EditorScreen
    std::shared_ptr<TimelineScreen> addTimeline(AnimationEditor& animationEditor) override;
    [[nodiscard]] std::shared_ptr<TimelineScreen> timeline() const override { return mTimeline.lock(); }
    void refresh(RefreshFlags flags) override;
    // The canvas minus the chrome, in canvas pixels or in points; the keyboard below counts when
    // asked.
    [[nodiscard]] Rect visibleCanvasRect(bool inPoints, bool includingKeyboard) const override;

    // The chrome.
    [[nodiscard]] const std::shared_ptr<EditorTopToolbar>& topToolbar() const { return mTopToolbar; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& leftToolbar() const { return mLeftToolbar; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& rightToolbar() const { return mRightToolbar; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& colorButtonToolbar() const { return mColorButtonToolbar; }
    [[nodiscard]] const std::shared_ptr<NotificationView>& notificationView() const { return mNotificationView; }
    [[nodiscard]] std::shared_ptr<Button> fullscreenButton() const { return mFullscreenButton.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> colorButton() const { return mColorButton.lock(); }
    [[nodiscard]] std::shared_ptr<ColorPickerViewController> colorPicker() const { return mColorPicker.lock(); }
    [[nodiscard]] const RightToolbarContext& rightToolbarContext() const { return mRightToolbarContext; }
    [[nodiscard]] const RefreshCounts& refreshCounts() const { return mRefreshCounts; }
    [[nodiscard]] int64_t refreshCount() const { return mRefreshCount; }

    // Full screen: the user's request, the need of a small view, the state shown.
    [[nodiscard]] bool isInFullScreenMode() const { return mIsInFullScreenMode; }
    [[nodiscard]] bool userRequestedFullscreenMode() const { return mUserRequestedFullscreenMode; }
    [[nodiscard]] bool needsForcedFullscreenMode() const { return mNeedsForcedFullscreenMode; }
    [[nodiscard]] bool isInLeftHandedMode() const { return mIsInLeftHandedMode; }
    [[nodiscard]] bool isTouchingScreen() const { return mIsTouchingScreen; }
    [[nodiscard]] bool initialized() const { return mInitialized; }
    // The forced-full-screen alert while the user may not leave, else flips the user's request.
    void toggleFullscreen();

    // Layout (EditorViewController+Layout.cpp).
    void layoutSideToolbars();
    void positionLayersPanelTop();
    void positionBackupReminder();
    [[nodiscard]] ui::EdgeInsets colorPickerPopoverMargins() const;
    // Re-fits the canvas when it sits at the fit, no stroke runs and the visible width exceeds 300.
    void updateCanvasLayout(bool animated);
    void onWindowSizeChanged();
    // The full-screen state the user's request and the forced need ask for.
    void updateFullscreenMode();

    // Panels (EditorViewController+Panels.cpp): the side panel with the layer list and the
    // inspector, shown and hidden by the two toggles.
    static constexpr size_t GROUP_LAYER_IS_VECTOR_GROUP_CACHE_CAPACITY = 1000;
    void togglePanels(bool layers, bool properties, bool animated);
    // ToolScreen: whether the colour picker is among the screen's children; the layer list
    // hidden and the properties shown, then the right toolbar refreshed.
    [[nodiscard]] bool isColorPickerShown() const override;
    void showToolInspector() override;
    [[nodiscard]] bool canShowLayersContainer() const;
    [[nodiscard]] bool canShowPropertiesContainer() const;
    [[nodiscard]] SlidingState layersContainerSlidingState() const;
    [[nodiscard]] SlidingState propertiesContainerSlidingState() const override;
    [[nodiscard]] bool layersContainerExpanded() const { return layersContainerSlidingState() == SlidingState::expanded; }
    [[nodiscard]] bool propertiesContainerExpanded() const {
        return propertiesContainerSlidingState() == SlidingState::expanded;
    }
    [[nodiscard]] std::shared_ptr<LayersPanelView> layersPanel() const { return mLayersPanel.lock(); }
    [[nodiscard]] bool effectsTargetDrawingLayers() const override;
    // Fills the inspector for the selection; unless forced, only marks it while it is hidden.
    void refreshInspector(bool force);
    [[nodiscard]] bool didDeferInspectorRefresh() const { return mDidDeferInspectorRefresh; }
    void rebuildLayerHierarchy();
    void scrollToSelectedLayer(bool animated);
    // A group whose children in the clip are all path layers or placeholders (cached by id).
    [[nodiscard]] bool groupLayerIsVectorGroupForUI(const GroupLayer& group);
    [[nodiscard]] size_t groupLayerIsVectorGroupCacheSize() const { return mVectorGroupCache.size(); }
    void resetCachesAfterEdit();
    [[nodiscard]] std::shared_ptr<const ui::Image> layerKindIcon(const BaseLayer& layer);

    // Layer and effect action popovers (EditorViewController+Popovers.cpp).
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeNewLayerActionsPopover();
    // None when no entry applies.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeLayerActionsPopover(LayersView& list, LayerCell& cell,
                                                                          const BaseLayer& layer);
    void presentLayerActionsPopover(LayersView& list, LayerCell& cell, const BaseLayer& layer);
    // The effect (none: the effects section) of the layer, from the view; the name cell, when
    // given, may be renamed.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeEffectActionsPopover(const std::shared_ptr<BaseLayer>& effect,
                                                                           const GUID& layerId, LayerCell* nameCell);
    void presentEffectActions(const std::shared_ptr<BaseLayer>& effect, const GUID& layerId,
                              const std::shared_ptr<ui::View>& from, LayerCell* nameCell = nullptr);
    // EffectActionsPresenter: the popover of an effect row in the inspector, without renaming.
    void presentEffectActionsPopover(const std::shared_ptr<BaseLayer>& effect, const GUID& layerId,
                                     const std::shared_ptr<ui::View>& from) override {
        presentEffectActions(effect, layerId, from);
    }
    // BoneInspectorScreens: the rig's hierarchy and bindings pages, and the IK feedback-loop
    // guide in a modal sheet.
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeBoneHierarchyScreen(
        const std::weak_ptr<AnimationEditor>& editor, const GUID& boneEffectId) override;
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeBoneBindingsScreen(
        const std::weak_ptr<AnimationEditor>& editor, const GUID& boneEffectId) override;
    void presentIKFeedbackLoopGuide() override;
    // The mask entries of a layer's popover and the layer's siblings in the tree, bottom first;
    // layers found through the Editor's resolver.
    using MaskActions = LayerMaskActions;
    [[nodiscard]] static MaskActions maskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy,
                                                 Editor& editor);
    // The new-layer popover's entry: a layer of the kind above the selected one or in its group.
    void addLayerFromPanel(LayerType kind);

    // LayerPanelsHost
    [[nodiscard]] std::shared_ptr<Editor> layerPanelsEditor() const override { return mEditor.lock(); }
    [[nodiscard]] std::shared_ptr<FlattenedHierarchy> layerHierarchy() const override { return mLayerHierarchy; }
    void configureLayersPanelRow(LayersView& list, LayerCell& cell, const GUID& id) override;
    void configureTimelineRow(LayersView& list, LayerCell& cell, const GUID& id) override;

    // The layer list: its rows, the layer of a row (from the editor's resolver), and whether
    // a drop may go into the row (a group, not a collapsed vector group).
    [[nodiscard]] LayerRows layerRows();
    [[nodiscard]] std::shared_ptr<BaseLayer> listedLayer(const GUID& id) const;
    [[nodiscard]] bool canLayerBeParent(const GUID& id);
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override;

    void dismissPopoversAndKeyboard() override;
    void showBackupReminder(const std::shared_ptr<ui::View>& reminder) override;
    // The editor, effects and pixel-layer transform guides; the others are not part of this
    // build yet.
    bool presentQuickGuide(int64_t guide, bool fromTopViewController) override;
    // ToolScreen: the guide presented from this screen.
    void showQuickGuide(int64_t guide) override { presentQuickGuide(guide, false); }

    // Key commands (EditorViewController+KeyCommands.cpp). Rebuilt from the user's shortcuts
    // over the defaults; the settings screen calls it after each change.
    void makeKeyCommands(const KeyboardShortcutMap& customShortcuts) override;
    [[nodiscard]] const std::vector<KeyCommand>& storedKeyCommands() const { return mKeyCommands; }
    // The commands with their priority: over the system's handling unless a text input has focus.
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands() override;
    // What the action's command does.
    void perform(KeyboardShortcutEditorAction action);
    // Selects the tool (the editor ignores one it has not) and announces it in the banner.
    void selectTool(std::optional<ToolType> tool, std::optional<std::string> name = std::nullopt);
    // What the tool's toolbar item, menu item and key do: selectTool, the crop tool announced by
    // name (its description is empty). The gradient tool edits the gradient of the open colour
    // panel and the bone and mesh tools the selected effect of their kind: without it, the banner
    // says for HELP_MESSAGE_DURATION seconds how they are entered, and for the gradient tool the
    // colour panel opens.
    void chooseTool(ToolType tool);
    static constexpr double HELP_MESSAGE_DURATION = 3;
    // The keys of the tools and steps that the 58 bindable actions lack: "c" crop, Shift+"g"
    // gradient, Ctrl+"+" zoom in; a bindable action on the same key comes first.
    [[nodiscard]] static const std::vector<ui::KeyCommand>& extraKeyCommands();
    // With FLICKMOTH_DEBUG_UI=1 in the environment, Ctrl+Alt+Shift+D presents the debug panel for
    // this editor; else no command.
    [[nodiscard]] static std::optional<ui::KeyCommand> debugPanelKeyCommand();
    // The debug panel over the editor, for its animation editor; the panel presented.
    std::shared_ptr<DebugViewController> presentDebugPanel();
    // The tooltip of the tool's toolbar item: its name and key as the menus write them ("Brush
    // (B)"), and for the gradient tool where it is used.
    [[nodiscard]] std::string toolTip(ToolType tool) const;
    // The brush size one step down or up: steps of 1 to 10, 5 to 50, 10 to 100, 25 to 200, 50 to
    // 300, then 100.
    [[nodiscard]] static int64_t brushSizeStep(int64_t size, bool increase);
    // The active brush tool's strength plus delta, clamped to 0 to 1 (from 0.5 without a brush).
    void adjustBrushStrength(float delta);

    // Toolbars (EditorViewController+Toolbars.cpp).
    std::shared_ptr<ToolbarItem> makeColorButtonItem();
    std::shared_ptr<Toolbar> makeLeftToolbar();
    std::shared_ptr<Toolbar> makeRightToolbar();
    // Whether a bone (mesh) effect of the selected layer or animation layer is selected.
    [[nodiscard]] bool isInBoneMode() const;
    [[nodiscard]] bool isInMeshMode() const;

    // Colour picker, drops and messages (EditorViewController+Drop.cpp).
    void toggleColorPicker();
    void showMessage(const std::string& text, double duration);
    bool canHandle(ui::DropInteraction& interaction, const ui::DropSession& session) override;
    ui::DropProposal sessionDidUpdate(ui::DropInteraction& interaction, const ui::DropSession& session) override;
    void performDrop(ui::DropInteraction& interaction, const ui::DropSession& session) override;
    // The dropped files: palettes join the colour library; the rest is imported into the open
    // clip behind the progress screen (images as layers, sound and movies as clips). A save
    // follows; then the note alerts and the banner, or the error's alert.
    void importDroppedFiles(const std::vector<std::filesystem::path>& files);
    // Into the current clip, always.
    [[nodiscard]] static ImportOptions dropImportOptions();

    // Stylus and gesture answers.
    void didReceiveTap(ui::PencilInteraction& interaction, const ui::PencilTap& tap) override;
    void didReceiveSqueeze(ui::PencilInteraction& interaction, const ui::PencilSqueeze& squeeze) override;
    void performPencilPreferredAction(ui::PencilPreferredAction action);
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;
    bool gestureRecognizerShouldRequireFailure(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;
    // A new undoable action ends the taps of an undo or redo being recognised.
    void cancelUndoRedoTaps();

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewSafeAreaInsetsDidChange() override;

private:
    void buildTopToolbar();
    void buildFullscreenButton();
    void buildCanvasGestures();
    void buildBanner();
    void observeNotifications();
    void initialCanvasFit();
    void refreshDrawingGuideGizmo();
    void refreshRightToolbarContext();
    void buildLayersPanel();
    [[nodiscard]] bool canMergeAllVisible() const;
    void presentActions(const std::shared_ptr<ActionsPopover>& menu, const std::shared_ptr<ui::View>& from);
    void refreshLayersPanel(RefreshFlags flags);
    [[nodiscard]] std::shared_ptr<EditorViewController> self();

    std::weak_ptr<Editor> mEditor;
    std::weak_ptr<ScreensEngine> mEngine;
    std::shared_ptr<ToolbarItemGroup> mCustomToolbarGroup;
    std::optional<graphics::Rect> mInitialViewFrame;
    std::weak_ptr<TimelineScreen> mTimeline;
    // The timeline's panel at the bottom edge and the cover of the bottom safe area under it.
    std::shared_ptr<SlidingPanelView> mTimelinePanel;
    std::shared_ptr<ui::View> mTimelineSafeAreaCover;
    std::weak_ptr<ColorPickerViewController> mColorPicker;
    std::weak_ptr<LayersPanelView> mLayersPanel;
    std::shared_ptr<PropertyInspectorDelegate> mInspectorDelegate;
    // What the layer properties' controls ask for the editor (+Panels.cpp).
    std::shared_ptr<LayerPropertiesHost> mPropertiesHost;
    std::shared_ptr<FlattenedHierarchy> mLayerHierarchy;
    std::shared_ptr<ClipLayerRowActions> mLayerRowActions;
    // Most recently used first; the map points into the list.
    std::list<std::pair<GUID, bool>> mVectorGroupCacheOrder;
    std::unordered_map<GUID, std::list<std::pair<GUID, bool>>::iterator> mVectorGroupCache;
    bool mDidDeferInspectorRefresh = false;
    std::shared_ptr<EditorTopToolbar> mTopToolbar;
    std::shared_ptr<Toolbar> mLeftToolbar, mRightToolbar, mColorButtonToolbar;
    RightToolbarContext mRightToolbarContext;
    bool mIsInLeftHandedMode = false;
    std::shared_ptr<NotificationView> mNotificationView;
    std::weak_ptr<ui::View> mColorButton;
    std::weak_ptr<ui::View> mTopSafeAreaBackgroundView;
    std::weak_ptr<Button> mFullscreenButton;
    std::shared_ptr<ui::LayoutConstraint> mFullscreenButtonDefaultTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> mFullscreenButtonFullscreenModeTopConstraint;
    bool mIsInFullScreenMode = false;
    bool mUserRequestedFullscreenMode = false;
    bool mNeedsForcedFullscreenMode = false;
    std::shared_ptr<ui::GestureRecognizer> mTouchTracker;
    std::shared_ptr<ui::GestureRecognizerDelegate> mTouchTrackerDelegate;
    std::shared_ptr<ui::Interaction> mDropInteraction, mPencilInteraction;
    AutoremovedObservers mObservations;
    std::vector<KeyCommand> mKeyCommands;
    bool mIsTouchingScreen = false;
    bool mInitialized = false;
    graphics::Size mPreviousSyncViewSize, mPreviousViewSize;
    RefreshCounts mRefreshCounts;
    int64_t mRefreshCount = 0;
};

}  // namespace pemlark
