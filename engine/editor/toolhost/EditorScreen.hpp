#pragma once
// What the tool host and the animation editor ask of the editor screen: a view controller that
// refreshes for an editor refresh, installs the timeline panel of the animation editor, tells the
// part of the canvas no toolbar or panel covers, shows the backup reminder and closes its popovers
// for the open project's screen, and keeps the reminder, the project's breadcrumbs and the undo
// and redo taps while they show. The screen (engine/ui/editor) implements it; the EditorEngine makes
// one per Editor, which keeps it. Main thread only.
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Rect.hpp"
#include "platform/ui/Forward.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace pemlark {

class BreadCrumbsView;

class EditorScreen : public ui::ViewController {
public:
    // Makes the timeline panel of an animation editor; installed by the editor screen.
    using TimelineFactory = std::function<std::shared_ptr<TimelineScreen>(AnimationEditor&)>;

    // Creates and installs the timeline panel for the animation editor (as a child pinned into
    // this view) and gives it; none without a factory or when the factory gives none.
    virtual std::shared_ptr<TimelineScreen> addTimeline(AnimationEditor& animationEditor) = 0;
    [[nodiscard]] virtual std::shared_ptr<TimelineScreen> timeline() const = 0;
    // The screen's refresh for an editor refresh.
    virtual void refresh(RefreshFlags flags) = 0;
    // The part of the canvas no toolbar or panel covers, in canvas pixels or in points.
    [[nodiscard]] virtual Rect visibleCanvasRect(bool inPoints, bool includingKeyboard) const = 0;
    // The margins a colour picker popover keeps from the screen's edges and toolbars; the base
    // keeps 10 points on every side.
    [[nodiscard]] virtual ui::EdgeInsets colorPickerPopoverMargins() const { return {10, 10, 10, 10}; }
    // Whether a picked effect goes onto the selected drawing layers rather than the selected
    // timeline layers: the screen's layers panel has an inspector that shows its first tab (or
    // has no second one). The base has no layers panel: false.
    [[nodiscard]] virtual bool effectsTargetDrawingLayers() const { return false; }
    // Slides the side panel's properties in where they are not shown; the base has no side panel.
    virtual void showPropertiesContainer() {}
    // Closes an open popover or presented sheet, else ends the text tool's typing.
    virtual void dismissPopoversAndKeyboard() = 0;
    // Replaces the shortcut key commands with those of the user's shortcuts over the defaults (the
    // settings sheet's keyboard tab calls it after each change); the base has none.
    virtual void makeKeyCommands(const KeyboardShortcutMap& customShortcuts) { (void)customShortcuts; }
    // Shows the backup reminder card over the canvas (kept in backupReminderView while it shows).
    virtual void showBackupReminder(const std::shared_ptr<ui::View>& reminder) = 0;
    // Presents the quick guide of a Preferences::QuickGuideOptions member from this screen, or
    // from the top-most controller presented over it; false when the screen has no such guide
    // (the base has none), so the guide does not count as shown.
    virtual bool presentQuickGuide(int64_t guide, bool fromTopViewController) {
        (void)guide, (void)fromTopViewController;
        return false;
    }

    TimelineFactory timelineFactory;
    // The backup reminder while it shows.
    std::weak_ptr<ui::View> backupReminderView;
    // The open project's breadcrumbs, set by its screen.
    std::weak_ptr<BreadCrumbsView> breadCrumbsView;
    // The multi-finger taps that undo and redo.
    std::weak_ptr<ui::GestureRecognizer> undoTapRec;
    std::weak_ptr<ui::GestureRecognizer> redoTapRec;
};

}  // namespace pemlark
