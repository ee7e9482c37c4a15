#pragma once
// Swipe actions for any view: a horizontal pan moves the view (elastically past its actions),
// uncovering the actions view against its right edge; on release the row opens to show the
// actions or snaps back, and an immediate configuration runs its one action at once. While the
// view is displaced a guard view over it takes every touch, and a tap or pan on it closes the
// row. The owner of the view owns the controller. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class Animator;
class Image;
}  // namespace ui
class PanGestureRecognizer;
class TapGestureRecognizer;
class SwipeController;

enum class SwipeDirection : int8_t { left = -1, right = 1 };
[[nodiscard]] std::optional<SwipeDirection> swipeDirectionFromRaw(double raw);

class SwipeAction {
public:
    // The handler calls the completion when its work is done; only then does the row close.
    using Handler = std::function<void(SwipeAction&, std::function<void()> completion)>;
    SwipeAction(std::optional<std::string> title, Handler handler);

    std::optional<std::string> title;
    std::shared_ptr<const ui::Image> image;
    std::shared_ptr<const text::PlatformFont> font;  // system font of size 11
    ui::Color textColor = ui::Color::white(1);
    ui::Color backgroundColor = ui::Color::white(0.5);
    double cornerRadius = 0;
    ui::EdgeInsets margin;
    Handler handler;
};

class SwipeActionsConfiguration {
public:
    explicit SwipeActionsConfiguration(std::vector<std::shared_ptr<SwipeAction>> actions)
        : actions(std::move(actions)) {}
    static std::shared_ptr<SwipeActionsConfiguration> immediate(std::shared_ptr<SwipeAction> action);

    std::vector<std::shared_ptr<SwipeAction>> actions;  // left to right
    double cornerRadius = 0;
    bool immediateMode = false;
};

class SwipeControllerDelegate {
public:
    virtual ~SwipeControllerDelegate() = default;
    // Asked at the start of every swipe.
    virtual std::shared_ptr<SwipeActionsConfiguration> swipeControllerSwipeActionsFor(SwipeController& controller,
                                                                                       SwipeDirection direction) = 0;
    // Once the swipe has survived the vertical check.
    virtual void swipeControllerDidBeginSwipeWith(SwipeController& controller, SwipeDirection direction) = 0;
    // When the row is back at rest after a didBegin.
    virtual void swipeControllerDidFinishSwipeWith(SwipeController& controller,
                                                   std::optional<SwipeDirection> direction) = 0;
};

class SwipeController : public ui::GestureRecognizerDelegate, public std::enable_shared_from_this<SwipeController> {
public:
    struct Options {
        double swipeActivationTreshold = 50;  // points
        double revealAnimationDuration = 0.1;
        double finishAnimationDuration = 0.2;
        double verticalThreshold = 5;  // points
        int64_t framesToCheckForVerticalSwipe = 3;
        double elasticFactor = 0.015;
    };
    enum class State : uint8_t { idle, swiping, actions };

    // Adds the pan recogniser to the view.
    static std::shared_ptr<SwipeController> make(const std::shared_ptr<ui::View>& swipingView);
    ~SwipeController() override;

    std::weak_ptr<SwipeControllerDelegate> delegate;
    Options options;

    [[nodiscard]] State state() const { return mState; }
    [[nodiscard]] bool isIdle() const { return mState == State::idle; }
    [[nodiscard]] std::shared_ptr<ui::View> swipingView() const { return mSwipingView.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> swipeActionsView() const { return mActionsView.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> tapGuardView() const { return mGuardView.lock(); }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer();
    [[nodiscard]] std::optional<SwipeDirection> swipeDirection() const { return mSwipeDirection; }

    // Closes revealed actions without animation; nothing in any other state.
    void resetImmediately();
    void handlePan(ui::GestureRecognizer& recognizer);
    // Closes revealed actions with animation (a tap or pan on the guard view).
    void closeRevealed();

    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;

private:
    struct Passkey {};

public:
    SwipeController(Passkey, const std::shared_ptr<ui::View>& swipingView);

private:
    class ActionsView;
    void beginSwipe(ui::GestureRecognizer& recognizer, SwipeDirection direction);
    void reset(bool animated);
    void cleanUp();
    void layoutActionsView();
    void animate(double duration, std::function<void()> animations, std::function<void()> completion);
    void stopAnimator();
    [[nodiscard]] double sign() const;
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& tapGestureRecognizer();
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& cancelPanRecognizer();

    std::weak_ptr<ui::View> mSwipingView;
    std::weak_ptr<ui::View> mActionsView;
    std::weak_ptr<ui::View> mGuardView;
    double mIdleCenterX = 0;
    double mInitialCenterX = 0;
    std::optional<SwipeDirection> mSwipeDirection;
    int64_t mFramesSinceIdle = 0;
    bool mDidBeginSwipe = false;
    State mState = State::idle;
    std::shared_ptr<SwipeActionsConfiguration> mConfiguration;  // while swiping or revealed
    std::shared_ptr<ui::Animator> mAnimator;
    std::shared_ptr<PanGestureRecognizer> mPan;
    std::shared_ptr<TapGestureRecognizer> mTap;
    std::shared_ptr<PanGestureRecognizer> mCancelPan;
};

}  // namespace pemlark
