#pragma once
// The editor view of one open clip: the top toolbar, the tool toolbar and the right toolbar
// beside the canvas, the full-screen button, the message banner, the canvas's undo, redo and
// page-flip gestures, the key commands, file drops and the stylus's barrel buttons. The Editor
// makes it on first use (through the engine) and keeps it; it holds the Editor weakly and every
// closure it installs holds it weakly. Its view lies over the canvas and lets touches through
// where it shows no chrome. The screen keeps its life and its refresh by flags; each role is an
// object it owns: EditorLayout (frames, full screen, canvas fit), EditorToolbars, EditorPanels
// (the side panel, the colour picker, the layer list and its popovers), EditorKeyCommands,
// EditorDropTarget, EditorCanvasGestures (gestures and stylus) and EditorBanner. Main thread only.
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/tools/ToolScreen.hpp"
#include "engine/ui/inspector/BoneInspectorScreens.hpp"
#include "engine/ui/editor/EditorBanner.hpp"
#include "engine/ui/editor/EditorCanvasGestures.hpp"
#include "engine/ui/editor/EditorDropTarget.hpp"
#include "engine/ui/editor/EditorKeyCommands.hpp"
#include "engine/ui/editor/EditorLayout.hpp"
#include "engine/ui/editor/EditorPanels.hpp"
#include "engine/ui/editor/EditorToolbars.hpp"
#include "engine/ui/inspector/EffectActionsPresenter.hpp"
#include "engine/ui/panels/LayerPanelsHost.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Observation.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

class Editor;
class EditorBanner;
class EditorCanvasGestures;
class EditorDropTarget;
class EditorKeyCommands;
class EditorLayout;
class EditorPanels;
class EditorToolbars;
class ScreensEngine;
class ToolbarItemGroup;

// Notifications of the editor the banner shows: a message (its text as data) and a text edit
// refused because the text was trimmed.
inline constexpr std::string_view MESSAGE_NOTIFICATION = "com.vantorel.pemlark.editor.message";
inline constexpr std::string_view DID_ATTEMPT_TRIMMED_TEXT_EDIT_NOTIFICATION =
    "com.vantorel.pemlark.editor.didAttemptTrimmedTextEdit";
// Posted on the editor's notifications after the view's size changed.
inline constexpr std::string_view WINDOW_SIZE_CHANGED_NOTIFICATION = "com.vantorel.pemlark.editor.windowSizeChanged";

class EditorViewController final : public EditorScreen,
                                   public LayerPanelsHost,
                                   public EffectActionsPresenter,
                                   public BoneInspectorScreens,
                                   public ToolScreen {
public:
    // Points: a root view this wide or narrower is the compact project toolbar's.
    static constexpr double MOBILE_WIDTH_THRESHOLD = 744;

    // How often the screen was refreshed, and each element of the chrome by the refresh's steps.
    struct RefreshCounts {
        int64_t total = 0, fullScreen = 0, handedness = 0, rightToolbar = 0, leftToolbar = 0, layersPanel = 0, inspector = 0,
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
    [[nodiscard]] std::shared_ptr<EditorViewController> self();

    // The roles the screen hands out, each an object it owns.
    [[nodiscard]] EditorLayout& layout() const { return *mLayout; }
    [[nodiscard]] EditorToolbars& toolbars() const { return *mToolbars; }
    [[nodiscard]] EditorPanels& panels() const { return *mPanels; }
    [[nodiscard]] EditorKeyCommands& editorKeyCommands() const { return *mKeyCommands; }
    [[nodiscard]] EditorCanvasGestures& gestures() const { return *mGestures; }
    [[nodiscard]] EditorBanner& banner() const { return *mBanner; }

    // EditorScreen
    std::shared_ptr<TimelineScreen> addTimeline(AnimationEditor& animationEditor) override;
    [[nodiscard]] std::shared_ptr<TimelineScreen> timeline() const override { return mTimeline.lock(); }
    void refresh(RefreshFlags flags) override;
    // The canvas minus the chrome, in canvas pixels or in points; the keyboard below counts when
    // asked.
    [[nodiscard]] Rect visibleCanvasRect(bool inPoints, bool includingKeyboard) const override;
    [[nodiscard]] ui::EdgeInsets colorPickerPopoverMargins() const override;
    [[nodiscard]] bool effectsTargetDrawingLayers() const override;
    void showPropertiesContainer() override;
    void dismissPopoversAndKeyboard() override;
    void showBackupReminder(const std::shared_ptr<ui::View>& reminder) override;
    // The editor, effects and pixel-layer transform guides; the others are not part of this
    // build yet.
    bool presentQuickGuide(int64_t guide, bool fromTopViewController) override;
    // Rebuilt from the user's shortcuts over the defaults; the settings screen calls it after
    // each change.
    void makeKeyCommands(const KeyboardShortcutMap& customShortcuts) override;
    // The commands with their priority: over the system's handling unless a text input has focus.
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands() override;

    [[nodiscard]] RefreshCounts& refreshCounts() { return mRefreshCounts; }

    // ToolScreen: whether the colour picker is among the screen's children; the layer list
    // hidden and the properties shown, then the right toolbar refreshed; the guide presented
    // from this screen.
    [[nodiscard]] bool isColorPickerShown() const override;
    void showToolInspector() override;
    void showQuickGuide(int64_t guide) override { presentQuickGuide(guide, false); }

    // LayerPanelsHost
    [[nodiscard]] std::shared_ptr<Editor> layerPanelsEditor() const override { return mEditor.lock(); }
    [[nodiscard]] std::shared_ptr<FlattenedHierarchy> layerHierarchy() const override;
    [[nodiscard]] SlidingState propertiesContainerSlidingState() const override;
    void configureLayersPanelRow(LayersView& list, LayerCell& cell, const GUID& id) override;
    void configureTimelineRow(LayersView& list, LayerCell& cell, const GUID& id) override;

    // EffectActionsPresenter: the popover of an effect row in the inspector, or of an effects section.
    void presentEffectActionsPopover(const std::shared_ptr<BaseLayer>& effect, const GUID& layerId,
                                     const std::shared_ptr<ui::View>& from, LayerCell* nameCell) override;
    // BoneInspectorScreens: the rig's hierarchy and bindings pages, and the IK feedback-loop
    // guide in a modal sheet.
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeBoneHierarchyScreen(
        const std::weak_ptr<AnimationEditor>& editor, const GUID& boneEffectId) override;
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeBoneBindingsScreen(
        const std::weak_ptr<AnimationEditor>& editor, const GUID& boneEffectId) override;
    void presentIKFeedbackLoopGuide() override;

    // The editor guide of the first visit, once the screen and its container are on screen and
    // nothing is presented over them: what came up first (an alert of the project's damage) is
    // seen and dismissed before it. A container that appears after this screen calls it then.
    void presentEditorGuideIfDue();

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewSafeAreaInsetsDidChange() override;
    // A change of the light or dark look re-applies the theme from the topmost parent controller,
    // which the walk from the window's root does not reach while the project's screen is presented.
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;

private:
    std::weak_ptr<Editor> mEditor;
    std::weak_ptr<ScreensEngine> mEngine;
    std::optional<graphics::Rect> mInitialViewFrame;
    std::weak_ptr<TimelineScreen> mTimeline;
    std::shared_ptr<EditorLayout> mLayout;
    std::shared_ptr<EditorToolbars> mToolbars;
    std::shared_ptr<EditorPanels> mPanels;
    std::shared_ptr<EditorKeyCommands> mKeyCommands;
    std::shared_ptr<EditorDropTarget> mDropTarget;
    std::shared_ptr<EditorCanvasGestures> mGestures;
    std::shared_ptr<EditorBanner> mBanner;
    DrawingGuideOverlay mDrawingGuides;
    AutoremovedObservers mObservations;
    ui::Observation mCoveringDismissal;  // of what is presented over the editor, while the guide waits
    RefreshCounts mRefreshCounts;
};

}  // namespace pemlark
