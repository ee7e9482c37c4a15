#pragma once
// The view controller of an Editor: the editor screen's view with the panels the animation
// editor reaches (the timeline, the backup reminder, the undo and redo tap recognisers). Made by
// the Editor on first use and kept by it; holds the Editor weakly. The screen's toolbars and
// panels build on it; headless it is a plain view. Main thread only.
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Rect.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class AnimationEditor;
class Editor;
class TimelineViewController;

namespace ui {
class GestureRecognizer;
class View;
}

class EditorViewController : public ui::ViewController {
public:
    // Makes the timeline panel of an animation editor; installed by the editor screen.
    using TimelineFactory = std::function<std::shared_ptr<TimelineViewController>(AnimationEditor&)>;

    // The undo steps kept each way when memory runs short.
    static constexpr int64_t MEMORY_WARNING_KEPT_STEPS = 10;

    EditorViewController(std::weak_ptr<Editor> editor, std::optional<graphics::Rect> initialViewFrame);

    [[nodiscard]] std::shared_ptr<Editor> editor() const { return mEditor.lock(); }
    // Creates and installs the timeline panel for the animation editor (as a child pinned into
    // this view) and gives it; none without a factory or when the factory gives none.
    std::shared_ptr<TimelineViewController> addTimeline(AnimationEditor& animationEditor);
    [[nodiscard]] std::shared_ptr<TimelineViewController> timeline() const { return mTimeline.lock(); }
    // The screen's refresh for an editor refresh.
    virtual void refresh(RefreshFlags flags);
    [[nodiscard]] int64_t refreshCount() const { return mRefreshCount; }
    // The part of the canvas no toolbar or panel covers, in canvas pixels or in points: the
    // canvas's render size (points: divided by its view's content scale). The screen adds no
    // chrome over the canvas yet, so nothing is inset; the keyboard is not tracked either.
    [[nodiscard]] Rect visibleCanvasRect(bool inPoints, bool includingKeyboard) const;

    TimelineFactory timelineFactory;
    // The backup reminder while it shows.
    std::weak_ptr<ui::View> backupReminderView;
    // The multi-finger taps that undo and redo.
    std::weak_ptr<ui::GestureRecognizer> undoTapRec;
    std::weak_ptr<ui::GestureRecognizer> redoTapRec;

protected:
    std::shared_ptr<ui::View> loadView() override;
    // Trims the undo history to its last 10 steps whenever the resource manager exceeds its
    // memory limit.
    void viewDidLoad() override;

private:
    std::weak_ptr<Editor> mEditor;
    std::optional<graphics::Rect> mInitialViewFrame;
    std::weak_ptr<TimelineViewController> mTimeline;
    int64_t mRefreshCount = 0;
    AutoremovedObservers mObservations;
};

}  // namespace pemlark
