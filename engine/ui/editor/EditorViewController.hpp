#pragma once
// The editor view of one open clip: the top toolbar, the tool toolbar and the right toolbar
// beside the canvas, the full-screen button, the message banner, the canvas's undo, redo and
// page-flip gestures, the key commands, file drops and the stylus's barrel buttons. The Editor
// makes it on first use (through the engine) and keeps it; it holds the Editor weakly and every
// closure it installs holds it weakly. Its view lies over the canvas and lets touches through
// where it shows no chrome. EditorViewController.cpp: construction; +Layout: layout, full
// screen and canvas fit; +Refresh: the refresh by flags; +KeyCommands: the 58 commands;
// +Toolbars: the side toolbars; +Drop: the colour picker, drops and messages; +Popovers: the
// layer and effect action popovers. Main thread only.
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Drop.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/Pencil.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class SlidingPanelView;

class ActionsPopover;
class BreadCrumbsView;
class Button;
class ColorPickerViewController;
class Editor;
class EditorTopToolbar;
class NotificationView;
class Popover;
class TapGestureRecognizer;
class Toolbar;
class ToolbarItem;
class ToolbarItemGroup;
struct KeyboardInfo;

namespace ui {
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
                                   public ui::GestureRecognizerDelegate {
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

    // Before the view loads: the editor, the group shown first in the top toolbar and the frame.
    void inject(std::weak_ptr<Editor> editor, std::shared_ptr<ToolbarItemGroup> customToolbarGroup,
                std::optional<graphics::Rect> initialViewFrame);
    [[nodiscard]] std::shared_ptr<Editor> editor() const { return mEditor.lock(); }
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
    // Set by the screen of the open project.
    std::weak_ptr<BreadCrumbsView> breadCrumbsView;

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

    // Panels. The layers panel is not part of this build: the toggles only re-fit the canvas.
    void togglePanels(bool layers, bool properties, bool animated);
    [[nodiscard]] bool canShowLayersContainer() const;
    [[nodiscard]] bool canShowPropertiesContainer() const;
    [[nodiscard]] bool layersContainerExpanded() const { return false; }
    [[nodiscard]] bool propertiesContainerExpanded() const { return false; }

    // Closes an open popover or presented sheet, else ends the text tool's typing.
    void dismissPopoversAndKeyboard();
    void showBackupReminder(const std::shared_ptr<ui::View>& reminder);

    // Key commands (EditorViewController+KeyCommands.cpp). Rebuilt from the user's shortcuts
    // over the defaults; the settings screen calls it after each change.
    void makeKeyCommands(const KeyboardShortcutMap& customShortcuts);
    [[nodiscard]] const std::vector<KeyCommand>& storedKeyCommands() const { return mKeyCommands; }
    // The commands with their priority: over the system's handling unless a text input has focus.
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands() override;
    // What the action's command does.
    void perform(KeyboardShortcutEditorAction action);
    // Selects the tool (the editor ignores one it has not) and announces it in the banner.
    void selectTool(std::optional<ToolType> tool, std::optional<std::string> name = std::nullopt);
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
    // The dropped files imported into the open clip, one by one; the banner and a save follow
    // a success, an alert each failure.
    void importDroppedFiles(const std::vector<std::filesystem::path>& files);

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
    [[nodiscard]] std::shared_ptr<EditorViewController> self();

    std::weak_ptr<Editor> mEditor;
    std::shared_ptr<ToolbarItemGroup> mCustomToolbarGroup;
    std::optional<graphics::Rect> mInitialViewFrame;
    std::weak_ptr<TimelineScreen> mTimeline;
    // The timeline's panel at the bottom edge and the cover of the bottom safe area under it.
    std::shared_ptr<SlidingPanelView> mTimelinePanel;
    std::shared_ptr<ui::View> mTimelineSafeAreaCover;
    std::weak_ptr<ColorPickerViewController> mColorPicker;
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
