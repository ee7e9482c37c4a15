#pragma once
// The view controller of an Editor: the editor screen's view with the panels the animation
// editor reaches (the timeline, the backup reminder, the undo and redo tap recognisers). Made by
// the engine for an Editor on its first use and kept by it; holds the Editor weakly. The screen's
// toolbars and panels build on it; headless it is a plain view. Main thread only.
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class Editor;

class EditorViewController final : public EditorScreen {
public:
    // The undo steps kept each way when memory runs short.
    static constexpr int64_t MEMORY_WARNING_KEPT_STEPS = 10;

    EditorViewController(std::weak_ptr<Editor> editor, std::optional<graphics::Rect> initialViewFrame);

    [[nodiscard]] std::shared_ptr<Editor> editor() const { return mEditor.lock(); }
    std::shared_ptr<TimelineScreen> addTimeline(AnimationEditor& animationEditor) override;
    [[nodiscard]] std::shared_ptr<TimelineScreen> timeline() const override { return mTimeline.lock(); }
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] int64_t refreshCount() const { return mRefreshCount; }
    // The canvas's render size (points: divided by its view's content scale). The screen adds no
    // chrome over the canvas yet, so nothing is inset; the keyboard is not tracked either.
    [[nodiscard]] Rect visibleCanvasRect(bool inPoints, bool includingKeyboard) const override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    // Trims the undo history to its last 10 steps whenever the resource manager exceeds its
    // memory limit.
    void viewDidLoad() override;

private:
    std::weak_ptr<Editor> mEditor;
    std::optional<graphics::Rect> mInitialViewFrame;
    std::weak_ptr<TimelineScreen> mTimeline;
    int64_t mRefreshCount = 0;
    AutoremovedObservers mObservations;
};

}  // namespace pemlark
