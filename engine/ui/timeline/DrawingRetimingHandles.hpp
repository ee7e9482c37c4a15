#pragma once
// The frame drawn around a selected drawing or group bar, with a handle at each end: dragging the
// left handle moves the item's first frame, the right handle its last, frame by frame, snapping
// to the edges of other items while the magnetic timeline is on. One drag is one undo step (the
// handles' recognisers are connected to the editor's history). The cell owns the view; the view
// holds the timeline weakly. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/ui/timeline/TimelineGeometry.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class Layer;
class ShapeLayer;
}  // namespace ui
class HistoryManager;
class PanGestureRecognizer;
class TimelineViewController;
class UniversalGestureRecognizerDelegate;

class DrawingRetimingHandles final : public ui::View, public ThemeRefreshing {
public:
    class RetimingHandle final : public ui::View, public ThemeRefreshing {
    public:
        using Edge = timeline::RetimingEdge;
        // A frame and the drag's state.
        using OnDrag = std::function<void(int64_t frame, ContinuousInputState state)>;
        static constexpr double WIDTH = 12;
        static constexpr double HIT_SLOP = 6;

        RetimingHandle();
        void setUp();

        std::weak_ptr<TimelineViewController> timeline;
        [[nodiscard]] std::shared_ptr<PanGestureRecognizer> dragRec() const { return mDragRec.lock(); }
        OnDrag onDrag;
        std::function<std::optional<GUID>()> getDrawingId;
        Edge edge = Edge::left;
        int64_t lastFrame = 0;
        bool isDragging = false;
        std::optional<timeline::RetimeSnappingContext> snapping;
        AutoremovedObservers observations;

        void applyThemeColors();
        void refreshTheme() override { applyThemeColors(); }
        // One event of the handle's recogniser: the frame under the touch (x in the rows'
        // content) and the recogniser's state.
        void handleDrag(double contentX, ui::GestureRecognizer::State state);
        [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;
        void layoutSubviews() override;

    private:
        std::weak_ptr<PanGestureRecognizer> mDragRec;
        std::shared_ptr<UniversalGestureRecognizerDelegate> mDelegate;
        std::shared_ptr<ui::Layer> mDragIndicator;
    };

    static std::shared_ptr<DrawingRetimingHandles> make();
    DrawingRetimingHandles();

    std::weak_ptr<TimelineViewController> timeline;
    std::shared_ptr<RetimingHandle> leftHandle, rightHandle;
    AutoremovedObservers observations;
    graphics::Size sizeAtLastLayout;

    // Sets the timeline on the view and both handles.
    void setTimeline(const std::weak_ptr<TimelineViewController>& timeline);
    // A recogniser that has a history keeps it.
    void connect(const std::shared_ptr<HistoryManager>& history);
    void applyThemeColors();
    void refreshTheme() override { applyThemeColors(); }

    void layoutSubviews() override;
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    std::shared_ptr<ui::ShapeLayer> mShape;
};

}  // namespace pemlark
