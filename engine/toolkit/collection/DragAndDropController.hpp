#pragma once
// The program's own drag and drop inside one window. Registered views get a long-press
// recogniser; a press asks the drag delegate what to drag, lifts those views, and once the
// finger has moved a few points replaces them by snapshots that follow it as a loose, slightly
// rotated stack with a counter badge. On release the drop delegate drops through a
// DropCoordinator, which animates the snapshots into a rectangle or away; when every animation
// has ended the drag delegate hears that the drag is finished. Knows nothing of collections.
// Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace pemlark {

namespace ui {
class Label;
class View;
class Window;
}  // namespace ui
class EditHistory;
class DragAndDropController;
class LongPressGestureRecognizer;
class TargetViewAnimator;
class ViewAnimating;
class ViewAnimatorGroup;

enum class DragState : int64_t {
    idle = 0, willBeginLift = 1, didBeginLift = 2, willBeginDrag = 3, dragging = 4, willBeginDrop = 5, didBeginDrop = 6
};
[[nodiscard]] std::optional<DragState> dragStateFromRaw(int64_t raw);
// dragging, willBeginDrop and didBeginDrop: the states in which dragged items are held.
[[nodiscard]] bool isHeldByDragState(DragState state);

// What is dragged; the controller only stores and hands back drag items.
class DragItem {
public:
    virtual ~DragItem() = default;
};

class DragConfiguration {
public:
    std::vector<std::shared_ptr<DragItem>> dragItems;
    std::vector<std::shared_ptr<ui::View>> views;  // to lift and snapshot; the last on top
};

// The badge with the number of dragged items.
class DragCounterView;

struct DragPreview {
    std::shared_ptr<ui::View> view;  // the snapshot, a subview of the window
    std::shared_ptr<ViewAnimating> animator;
};

class DragSession {
public:
    explicit DragSession(std::vector<std::shared_ptr<DragItem>> items);
    ~DragSession();
    DragSession(const DragSession&) = delete;
    DragSession& operator=(const DragSession&) = delete;

    std::vector<std::shared_ptr<DragItem>> dragItems;
    std::vector<DragPreview> dragPreviews;  // configuration order, last on top
    std::weak_ptr<DragCounterView> dragCounter;
    std::shared_ptr<TargetViewAnimator> dragCounterAnimator;
    std::shared_ptr<ui::GestureRecognizer> gestureRecOnWindow;
    std::shared_ptr<ui::GestureRecognizer> gestureRecThatInitiatedLift;
    std::shared_ptr<DragConfiguration> configuration;  // during the lift
    graphics::Point touchLocationDuringLift;             // window coordinates
    std::shared_ptr<ViewAnimatorGroup> dropAnimatorGroup;

    // The badge's counter (0 without a badge).
    [[nodiscard]] int64_t counter() const;
    [[nodiscard]] std::shared_ptr<ui::View> counterView() const;
};

class DropCoordinator {
public:
    DropCoordinator(std::shared_ptr<DragSession> session, DragAndDropController& controller);
    std::shared_ptr<DragSession> dragSession;
    bool initiatedDrop = false;
    std::shared_ptr<ViewAnimatorGroup> dropAnimatorGroup;
    DragAndDropController& controller;  // outlives the drop

    // Every snapshot into the rectangle (in view's coordinates).
    void drop(graphics::Rect rect, const ui::View& view);
    // The snapshots fade, all but the first scattering.
    void dropWithCancelAnimation();
};

class DragDelegate {
public:
    virtual ~DragDelegate() = default;
    virtual std::shared_ptr<DragConfiguration> dragDelegateDragConfigurationForDragOn(DragAndDropController& controller,
                                                                                     ui::View& view,
                                                                                     graphics::Point locationInView) = 0;
    virtual void dragDelegateWillBeginLiftWith(DragAndDropController& controller, DragSession& session) = 0;
    virtual void dragDelegateWillBeginDragWith(DragAndDropController& controller, DragSession& session) = 0;
    virtual void dragDelegateDidBeginDragWith(DragAndDropController& controller, DragSession& session) = 0;
    virtual void dragDelegateDidCancelDragWith(DragAndDropController& controller, DragSession* session) = 0;
    virtual void dragDelegateDidUpdateDragLocation(DragAndDropController& controller, graphics::Point location,
                                                   ui::View& window, DragSession& session) = 0;
    virtual void dragDelegateWillFinish(DragAndDropController& controller, DragSession& session) = 0;
};

class DropDelegate {
public:
    virtual ~DropDelegate() = default;
    virtual void dropDelegatePerformDropWith(DragAndDropController& controller, DropCoordinator& coordinator) = 0;
};

// A registered view that keeps some of its recognisers through a lift.
class DraggableWithSimultaneousGestureRecognizersDuringDragAndDrop {
public:
    virtual ~DraggableWithSimultaneousGestureRecognizersDuringDragAndDrop() = default;
    virtual bool shouldCancelGestureRecognizerOnLift(ui::GestureRecognizer& recognizer) = 0;
};

class DragAndDropController : public ui::GestureRecognizerDelegate,
                              public std::enable_shared_from_this<DragAndDropController> {
public:
    struct Options {
        double animationDuration = 0.2;
        double liftScale = 1.1;
        double maxDragDelay = 0.9;
        double delayIncreasePerItem = 0.2;
        double maxRotationJitter = 0.1;  // radians
        double dragStartThreshold = 4.0;  // points
        double cancelDropMaxRandomOffset = 40.0;  // points per axis
        std::optional<double> longPressDuration;
        std::weak_ptr<EditHistory> history;
        bool doesNotGenerateHistoryEdits = false;
    };

    DragAndDropController();
    ~DragAndDropController() override;

    std::weak_ptr<DragDelegate> dragDelegate;
    std::weak_ptr<DropDelegate> dropDelegate;
    Options options;
    // The source of rotation jitter and scatter; tests seed it.
    std::mt19937_64 random{std::random_device{}()};

    [[nodiscard]] DragState state() const { return mState; }
    [[nodiscard]] const std::shared_ptr<DragSession>& dragSession() const { return mDragSession; }
    [[nodiscard]] bool isRegistered(const ui::View& view) const;
    [[nodiscard]] std::shared_ptr<LongPressGestureRecognizer> longPressRecognizer(const ui::View& view) const;

    void add(const std::shared_ptr<ui::View>& view);
    void remove(const ui::View& view);
    void handleLongPress(ui::GestureRecognizer& recognizer);

    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;

    // The drop animation: each snapshot animated by animation(index, preview), then removed.
    void animateDrop(const std::shared_ptr<ViewAnimatorGroup>& group,
                     const std::function<void(size_t, DragPreview&)>& animation);
    void cancelAnimation(size_t index, DragPreview& preview);
    [[nodiscard]] double uniform(double lo, double hi);

private:
    struct ViewData {
        std::weak_ptr<ui::View> view;
        std::shared_ptr<LongPressGestureRecognizer> longPressRec;
        std::shared_ptr<ViewAnimating> animator;
    };
    std::shared_ptr<LongPressGestureRecognizer> makeLongPressRecognizer();
    ViewData* data(const ui::View& view);
    void began(ui::GestureRecognizer& recognizer);
    void changed(ui::GestureRecognizer& recognizer);
    void ended(ui::GestureRecognizer& recognizer);
    void cancelled(ui::GestureRecognizer& recognizer);
    void liftView(ui::View& view);
    void unliftView(ui::View& view, const std::shared_ptr<ViewAnimatorGroup>& group);
    // The lift and unlift: the view's transform animated there, in the group when one is given.
    void animateTransform(ViewData& data, const graphics::AffineTransform& transform,
                          const std::shared_ptr<ViewAnimatorGroup>& group);
    void createPreviews(ui::Window& window);
    void createDragCounter(ui::Window& window);
    void resetLiftedViews();
    void updatePreviewPositions(ui::GestureRecognizer& recognizer);
    void finishDrag();
    void removeWindowRecognizer();
    std::function<void()> finishingCompletion();
    [[nodiscard]] std::shared_ptr<ui::Window> findWindow(const ui::View& view) const;

    DragState mState = DragState::idle;
    std::map<const ui::View*, ViewData> mViewData;
    std::shared_ptr<DragSession> mDragSession;
    std::weak_ptr<ui::Window> mWindow;
};

// Disables and enables again an enabled recogniser, which cancels its gesture.
void cancelRecognizer(ui::GestureRecognizer& recognizer);

}  // namespace pemlark
