#include "engine/ui/editor/EditorViewController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/View.hpp"

namespace pemlark {

EditorViewController::EditorViewController(std::weak_ptr<Editor> editor, std::optional<graphics::Rect> initialViewFrame)
    : mEditor(std::move(editor)), mInitialViewFrame(initialViewFrame) {}

std::shared_ptr<ui::View> EditorViewController::loadView() {
    return std::make_shared<ui::View>(mInitialViewFrame.value_or(graphics::Rect{}));
}

void EditorViewController::viewDidLoad() {
    const auto editor = mEditor.lock();
    if (!editor) return;
    std::weak_ptr<Editor> weakEditor = mEditor;
    mObservations.add(editor->engine()->resourceManager()->notifications().on(
        std::string(ResourceManager::EXCEEDED_MEMORY_LIMIT_NOTIFICATION), [weakEditor] {
            const auto e = weakEditor.lock();
            if (const auto history = e ? e->history() : nullptr) history->trimHistory(MEMORY_WARNING_KEPT_STEPS);
        }));
}

std::shared_ptr<TimelineScreen> EditorViewController::addTimeline(AnimationEditor& animationEditor) {
    if (!timelineFactory) return nullptr;
    std::shared_ptr<TimelineScreen> timeline = timelineFactory(animationEditor);
    if (!timeline) return nullptr;
    if (const auto old = mTimeline.lock()) old->removeFromParent();
    addChild(timeline);
    view()->addSubview(timeline->view());
    ui::fill(view(), timeline->view());
    timeline->didMoveToParent(this);
    mTimeline = timeline;
    return timeline;
}

Rect EditorViewController::visibleCanvasRect(bool inPoints, bool includingKeyboard) const {
    (void)includingKeyboard;
    const auto editor = mEditor.lock();
    const auto canvas = editor ? editor->canvas() : nullptr;
    if (!canvas) return {};
    const IntRect size = canvas->renderSize();
    Rect rect{{0, 0}, {float(size.size.x), float(size.size.y)}};
    const double scale = canvas->view() ? canvas->view()->contentScaleFactor() : 1;
    if (inPoints && scale > 0) rect.size = rect.size * float(1 / scale);
    return rect;
}

void EditorViewController::refresh(RefreshFlags flags) {
    (void)flags;
    ++mRefreshCount;
}

}  // namespace pemlark
