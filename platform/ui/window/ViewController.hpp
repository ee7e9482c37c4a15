#pragma once
// View controllers: each manages one view, made on first use; a parent contains child controllers
// (whose views it places in its own) and a controller presents another modally: over the full
// screen, as a sheet (centred, dimmed behind, closed by a tap outside unless modal in
// presentation), as a popover pointing at a source, or cross-dissolving. A presentation shows in
// the presenting view's window, in a container above everything; animated, it moves on the
// window's animators and the completion runs once it has ended. Outside a window a presentation
// is recorded and its completion runs at once; it shows once the presenter appears in a window.
// Every presentation and dismissal asked runs its completion once, whether it shows, waits or
// is refused. Controllers hear their view appear and disappear
// (presentation, containment, entering or leaving a window), lay out and change traits. A parent
// holds its children and a presenter its presented controller; the back references are weak.
// Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Observation.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/core/Traits.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

class Animator;
class PresentationContainer;

enum class ModalPresentationStyle : uint8_t { automatic, fullScreen, overFullScreen, formSheet, pageSheet, popover };
enum class ModalTransitionStyle : uint8_t { coverVertical, crossDissolve };

// The sides a popover's arrow may point to (an option set, the platform's raw bits): up means the
// popover is below its source.
enum PopoverArrowDirection : uint8_t {
    POPOVER_ARROW_DIRECTION_NONE = 0,
    POPOVER_ARROW_DIRECTION_UP = 1,
    POPOVER_ARROW_DIRECTION_DOWN = 2,
    POPOVER_ARROW_DIRECTION_LEFT = 4,
    POPOVER_ARROW_DIRECTION_RIGHT = 8,
    POPOVER_ARROW_DIRECTION_ANY = 15,
};

// Where a popover presentation points: the source view (held weakly) and a rectangle in it (none:
// its bounds), and the permitted arrows; with none permitted the popover is centred on the source.
class PopoverPresentationController {
public:
    std::weak_ptr<View> sourceView;
    std::optional<graphics::Rect> sourceRect;
    uint8_t permittedArrowDirections = POPOVER_ARROW_DIRECTION_ANY;
    std::optional<Color> backgroundColor;

    // After placement: the side the arrow points to (none: centred or not placed yet).
    [[nodiscard]] PopoverArrowDirection arrowDirection() const { return mArrowDirection; }

    // The popover's frame in a container of the bounds (window coordinates) for a content of the
    // size, pointing at the source rectangle (window coordinates); sets the arrow direction. The
    // first permitted side (up, down, left, right) where it fits wholly wins, else the one
    // showing most of it; it is kept MARGIN points inside the container.
    static constexpr double MARGIN = 10;
    static constexpr double ARROW_LENGTH = 13;
    [[nodiscard]] graphics::Rect place(graphics::Size content, graphics::Rect source, graphics::Rect container);

private:
    PopoverArrowDirection mArrowDirection = POPOVER_ARROW_DIRECTION_NONE;
};

// A sheet's look: its corner radius (none: SheetPresentationController::DEFAULT_CORNER_RADIUS).
class SheetPresentationController {
public:
    static constexpr double DEFAULT_CORNER_RADIUS = 12;
    std::optional<double> preferredCornerRadius;
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    // Windows narrower than this many points have a compact horizontal size class.
    static constexpr double COMPACT_WIDTH_LIMIT = 600;
    // Seconds a presentation or dismissal moves when animated.
    static constexpr double TRANSITION_DURATION = 0.3;

    ViewController() = default;
    ~ViewController() override;

    // The view, loaded (loadView, then viewDidLoad) on first use.
    const std::shared_ptr<View>& view();
    [[nodiscard]] bool isViewLoaded() const { return mView != nullptr; }
    [[nodiscard]] const std::shared_ptr<View>& viewIfLoaded() const { return mView; }

    // Responder: the presenter for a presented controller, else the view's superview (the
    // parent when the view is not loaded).
    [[nodiscard]] Responder* nextResponder() const override;
    [[nodiscard]] std::shared_ptr<Window> responderWindow() const override;

    // Containment. addChild makes the controller a child (leaving any parent first) and tells it
    // willMoveToParent; the caller adds its view and then calls didMoveToParent. removeFromParent
    // takes the view out of its superview and the controller out of its parent. A child's view
    // entering or leaving its parent's window makes it appear or disappear.
    void addChild(const std::shared_ptr<ViewController>& child);
    void removeFromParent();
    virtual void willMoveToParent(ViewController* parent) { (void)parent; }
    virtual void didMoveToParent(ViewController* parent) { (void)parent; }
    [[nodiscard]] std::shared_ptr<ViewController> parent() const { return mParent.lock(); }
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& children() const { return mChildren; }

    // Presentation. A controller presents one controller at a time; the presentation goes to
    // where it can show:
    // - asked of a controller being dismissed, it goes to that controller's presenter;
    // - while the presented controller is being dismissed, it waits for that dismissal to end;
    // - while the presented controller stays, it goes on top of the chain it heads, a passing
    //   controller (givesWayToPresentations) dismissed at once, not animated, to make room.
    // A controller already presented, or one of the chain it would go on, is refused; the
    // completion still runs.
    void present(const std::shared_ptr<ViewController>& controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this controller presents (with everything above it), else this controller
    // from its presenter. A dismissal already under way is not repeated: the completion runs
    // when it ends. With nothing to dismiss the completion runs at once.
    void dismiss(bool animated, std::function<void()> completion = {});
    // Takes this controller off by itself, as a screen that leaves on its own does (a progress
    // screen whose work ended, an answered alert): what was presented over it since stays, the
    // chain closing up onto this controller's presenter. Presenting nothing it is dismissed as
    // dismiss does; under others it goes at once, not animated, once a dismissal of what it
    // presents has ended. Not presented yet, a presentation of it that waits for a dismissal is
    // not made (its completion runs when the dismissal ends). The completion runs once it is
    // gone; at once when it is not presented, after the dismissal when one of it is under way.
    void withdraw(bool animated, std::function<void()> completion = {});
    // A controller that goes by itself (a passing notice): it presents nothing, and a
    // presentation asked of it or of its presenter dismisses it first.
    [[nodiscard]] virtual bool givesWayToPresentations() const { return false; }
    // Presents animated; when something is presented already, dismisses it first (not animated)
    // and presents in the dismissal's completion.
    void presentAfterDismissingPresented(const std::shared_ptr<ViewController>& controller);
    [[nodiscard]] std::shared_ptr<ViewController> presentedViewController() const { return mPresented; }
    [[nodiscard]] std::shared_ptr<ViewController> presentingViewController() const { return mPresenting.lock(); }
    // Whether the last presentation or dismissal was asked animated.
    [[nodiscard]] bool lastTransitionAnimated() const { return mLastTransitionAnimated; }
    // From the start of the presentation (or dismissal) until it has ended.
    [[nodiscard]] bool isBeingPresented() const { return mBeingPresented; }
    [[nodiscard]] bool isBeingDismissed() const { return mBeingDismissed; }
    // Called with isBeingDismissed whenever it changes.
    [[nodiscard]] Observation observeIsBeingDismissed(std::function<void(const bool&)> callback);

    // What containers show for the controller (a back button names the page it returns to).
    std::optional<std::string> title;

    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::automatic;
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::coverVertical;
    // A sheet that is modal in presentation is not closed by a tap outside it or by Escape.
    bool isModalInPresentation = false;
    // The style the presentation uses: automatic is a page sheet.
    [[nodiscard]] ModalPresentationStyle effectivePresentationStyle() const;
    // The popover's source and arrows while the style is popover, the sheet's look while it is
    // a form or page sheet; none otherwise.
    [[nodiscard]] PopoverPresentationController* popoverPresentationController();
    [[nodiscard]] SheetPresentationController* sheetPresentationController();

    // The size the controller prefers for its view in a popover or form sheet (0 × 0: none).
    [[nodiscard]] graphics::Size preferredContentSize() const { return mPreferredContentSize; }
    void setPreferredContentSize(graphics::Size size);
    [[nodiscard]] Observation observePreferredContentSize(std::function<void(const graphics::Size&)> callback);

    // The set class, else the parent's or presenter's, else compact in a window narrower than
    // COMPACT_WIDTH_LIMIT points and regular otherwise; unspecified outside a window.
    [[nodiscard]] UserInterfaceSizeClass horizontalSizeClass() const;
    void setHorizontalSizeClass(std::optional<UserInterfaceSizeClass> sizeClass) { mHorizontalSizeClass = sizeClass; }

    // The interface style of the controller's views (unspecified: the window's or the parent's).
    [[nodiscard]] UserInterfaceStyle overrideUserInterfaceStyle() const { return mOverrideStyle; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle style);
    // The traits of the view (loaded first).
    [[nodiscard]] TraitCollection traitCollection();
    // Insets added to the safe area of the view; a change tells this controller and its children
    // viewSafeAreaInsetsDidChange.
    [[nodiscard]] EdgeInsets additionalSafeAreaInsets() const { return mAdditionalSafeAreaInsets; }
    void setAdditionalSafeAreaInsets(EdgeInsets insets);

    // Lays out the view's tree now, this controller's and its children's views included (the
    // view is loaded first); each hears viewWillLayoutSubviews and viewDidLayoutSubviews.
    void layoutIfNeeded();

    // Appearance: around the view entering the screen (presented, added in a window, the window
    // shown) and leaving it. For a transition: will, then (after any animation) did, the
    // controller leaving before the one arriving each time; presenting over the full screen the
    // presenter disappears (and appears again at the dismissal), the other styles leave it on
    // screen and it hears nothing. Children whose views are in the view's tree hear their
    // parent's calls after it.
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // For a container that shows a child's view itself: begins (will) and ends (did) the child's
    // appearance or disappearance; a call that changes nothing does nothing.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Whether the view is on screen (between did appear and will disappear).
    [[nodiscard]] bool isAppeared() const { return mAppearance == Appearance::appeared; }

    // After the view's traits changed.
    virtual void traitCollectionDidChange(const TraitCollection& previous) { (void)previous; }
    // Around the layout of the view's subviews, in each layout pass that lays it out.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // After the safe area of the view changed.
    virtual void viewSafeAreaInsetsDidChange() {}

protected:
    // A plain view by default.
    virtual std::shared_ptr<View> loadView() { return std::make_shared<View>(); }
    virtual void viewDidLoad() {}

private:
    friend class View;
    friend class Window;
    friend class PresentationContainer;
    enum class Appearance : uint8_t { disappeared, appearing, appeared, disappearing };
    // The view entered (true) or left a window outside a transition: appear or disappear now.
    void viewMovedToWindow(bool inWindow);
    void appearanceWill(bool appearing, bool animated);
    void appearanceDid(bool animated);
    void setBeingDismissed(bool dismissing);
    // Shows the controller this one presents in the window: the container made and, animated,
    // moved in; the completion runs once it shows.
    void show(const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion,
              Window& window);
    // The presentation's end: appearance done, completion run.
    void finishPresentation(bool animated, bool presenterDisappears, const std::function<void()>& completion);
    // Shows a presentation recorded outside a window, once this controller is in one.
    void showRecorded();
    // After this controller left its presenter (null once gone): the completion, those of the
    // dismissals asked again meanwhile, then the presentations that waited, from the presenter
    // (refused without one).
    void endDismissal(const std::shared_ptr<ViewController>& presenter, const std::function<void()>& completion);

    // What waits on this controller's transitions: presentations asked while it is being
    // dismissed (its presenter makes them once the dismissal ends, in order), the completions of
    // dismissals asked again while it is under way, and the animation asked for a presentation
    // recorded outside a window; of this controller as presented, that a presentation of it waits
    // for a dismissal and has not been withdrawn.
    struct Waiting {
        struct Presentation {
            std::shared_ptr<ViewController> controller;
            bool animated = false;
            std::function<void()> completion;
        };
        std::vector<Presentation> presentations;
        std::vector<std::function<void()>> dismissals;
        bool recordedAnimated = false;
        bool toShow = false;
    };

    std::shared_ptr<View> mView;
    std::weak_ptr<ViewController> mParent;
    std::vector<std::shared_ptr<ViewController>> mChildren;
    std::shared_ptr<ViewController> mPresented;
    std::weak_ptr<ViewController> mPresenting;
    std::shared_ptr<PresentationContainer> mContainer;  // while presented in a window
    std::optional<UserInterfaceSizeClass> mHorizontalSizeClass;
    UserInterfaceStyle mOverrideStyle = UserInterfaceStyle::unspecified;
    EdgeInsets mAdditionalSafeAreaInsets;
    graphics::Size mPreferredContentSize;
    ObserverList<graphics::Size> mPreferredSizeObservers;
    ObserverList<bool> mDismissingObservers;
    std::unique_ptr<PopoverPresentationController> mPopover;
    std::unique_ptr<SheetPresentationController> mSheet;
    Appearance mAppearance = Appearance::disappeared;
    bool mAppearanceAnimated = false;
    bool mBeingPresented = false, mBeingDismissed = false;
    bool mLastTransitionAnimated = false;
    Waiting mWaiting;
};

// The controller at the top of the window's presentations: the root's chain followed through what
// each presents, or else through what a controller inside it presents (a popover's content
// presents the brush editor); the root itself when nothing is presented; none without a root.
[[nodiscard]] std::shared_ptr<ViewController> topViewController(const Window& window);

}  // namespace pemlark::ui
