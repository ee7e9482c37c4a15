/*
 * Runs a three-state machine (idle, swiping, actions) from one pan recogniser. handlePan drives
 * it: beginSwipe asks the delegate for actions and puts up the guard and actions views, further
 * movement shifts the row, and the release runs an action, reveals the buttons or calls reset. The
 * way back to idle leads through reset to cleanUp, which removes both views and informs the
 * delegate. The row's resting centre is recorded only while idle, and beginSwipe refuses a row
 * that isn't exactly there, so a change of direction needs an unanimated reset first.
 */
#include "engine/toolkit/collection/SwipeController.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

constexpr double BUTTON_WIDTH = 70;       // points per action
constexpr double MAX_ACTIONS_SHARE = 0.75;  // of the row's width
constexpr double VERTICAL_RATIO = 1.6;    // |ty| × this against |tx|

// Over the displaced row: takes every touch that reaches it.
class BlockingView final : public ui::View {
public:
    using ui::View::View;
    // Ignores the point and asks no subview, so the row's content below the guard gets no touch.
    std::shared_ptr<ui::View> hitTest(graphics::Point, const ui::Event* = nullptr) override {
        return shared_from_this();
    }
};

// One action's button, inset by the action's margin.
class SwipeActionsButton final : public ui::View {
public:
    SwipeActionsButton(const std::shared_ptr<SwipeAction>& action, graphics::Rect frame) : ui::View(frame) {
        swipeAction = action;
        auto b = ui::PushButton::make(ui::ButtonType::system);
        if (action->title) {
            b->setTitle(*action->title);
            b->setTitleColor(action->textColor);
            b->titleLabel()->setFont(action->font);
        }
        if (action->image) b->setImage(action->image);
        b->setBackgroundColor(action->backgroundColor);
        b->layer().setCornerRadius(action->cornerRadius);
        b->layer().setMasksToBounds(true);
        addSubview(b);
        margin = action->margin;
        // Capturing this makes no ownership cycle: the button is a subview of this view, which in
        // turn refers to it only weakly.
        b->addAction(ui::CONTROL_EVENT_TOUCH_UP_INSIDE, [this](ui::Control&) {
            if (onPress && swipeAction) onPress(*swipeAction);
        });
        b->setAccessibilityIdentifier("swipe.action." + action->title.value_or(""));
        button = b;
    }
    // The button fills the view inset by the action's margin.
    void layoutSubviews() override {
        ui::View::layoutSubviews();
        // With margins of 4, a 70 × 44 view gives the button the origin (4, 4) and the size 62 ×
        // 36.
        if (auto b = button.lock())
            b->setFrame({{margin.left, margin.top},
                         {bounds().size.width - margin.left - margin.right, bounds().size.height - margin.top - margin.bottom}});
    }
    // Set by beginSwipe after construction; until then a press does nothing.
    std::function<void(SwipeAction&)> onPress;
    std::shared_ptr<SwipeAction> swipeAction;
    ui::EdgeInsets margin;
    std::weak_ptr<ui::PushButton> button;
};

}  // namespace

// The buttons of a configuration, against the row's right edge.
class SwipeController::ActionsView final : public ui::View {
public:
    using ui::View::View;
    // The way from an action's completion back to the controller.
    std::weak_ptr<SwipeController> delegate;
};

// Compares exactly: 0, 0.5 or NaN give no direction.
std::optional<SwipeDirection> swipeDirectionFromRaw(double raw) {
    if (raw == -1) return SwipeDirection::left;
    if (raw == 1) return SwipeDirection::right;
    return std::nullopt;
}

SwipeAction::SwipeAction(std::optional<std::string> title, Handler handler)
    : title(std::move(title)), font(text::PlatformFont::systemFont(11)), handler(std::move(handler)) {}

std::shared_ptr<SwipeActionsConfiguration> SwipeActionsConfiguration::immediate(std::shared_ptr<SwipeAction> action) {
    auto c = std::make_shared<SwipeActionsConfiguration>(std::vector{std::move(action)});
    c->immediateMode = true;
    return c;
}

SwipeController::SwipeController(Passkey, const std::shared_ptr<ui::View>& swipingView) : mSwipingView(swipingView) {}

// The recogniser is attached here and not in the constructor, because weak_from_this is still
// empty until make_shared has finished. A null view is fatal.
std::shared_ptr<SwipeController> SwipeController::make(const std::shared_ptr<ui::View>& swipingView) {
    if (!swipingView) fatalError("SwipeController: no swiping view");
    auto c = std::make_shared<SwipeController>(Passkey{}, swipingView);
    swipingView->addGestureRecognizer(c->panGestureRecognizer());
    return c;
}

// Uses mPan directly: panGestureRecognizer() could create a recogniser here, whose weak reference
// would already be expired.
SwipeController::~SwipeController() {
    if (auto v = mSwipingView.lock(); v && mPan) v->removeGestureRecognizer(*mPan);
}

// Created on first use, then reused. The callback holds the controller weakly, since the
// controller owns the recogniser and a strong capture would keep both alive for good.
const std::shared_ptr<PanGestureRecognizer>& SwipeController::panGestureRecognizer() {
    if (!mPan) {
        std::weak_ptr<SwipeController> weak = weak_from_this();
        mPan = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& r) {
            if (auto self = weak.lock()) self->handlePan(r);
        });
        mPan->doesNotGenerateHistoryEdits();
        mPan->setDelegate(weak);
        // A wheel over a row scrolls its list: the row's recognisers would otherwise take it first.
        mPan->pansWithScrollWheel = false;
    }
    return mPan;
}

const std::shared_ptr<TapGestureRecognizer>& SwipeController::tapGestureRecognizer() {
    if (!mTap) {
        std::weak_ptr<SwipeController> weak = weak_from_this();
        mTap = std::make_shared<TapGestureRecognizer>([weak] {
            if (auto self = weak.lock()) self->closeRevealed();
        });
        mTap->setDelegate(weak);
        mTap->setCancelsTouchesInView(true);
    }
    return mTap;
}

// Looks neither at the distance nor at the state of the pan: its first callback closes the row,
// and reset then takes the recogniser off the guard.
const std::shared_ptr<PanGestureRecognizer>& SwipeController::cancelPanRecognizer() {
    if (!mCancelPan) {
        std::weak_ptr<SwipeController> weak = weak_from_this();
        mCancelPan = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer&) {
            if (auto self = weak.lock()) self->closeRevealed();
        });
        mCancelPan->doesNotGenerateHistoryEdits();
        mCancelPan->setDelegate(weak);
        mCancelPan->pansWithScrollWheel = false;
    }
    return mCancelPan;
}

// Lets the row's pan run beside other recognisers, such as a list's scrolling; handlePan withdraws
// by itself when the movement proves vertical.
bool SwipeController::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) {
    return true;
}

// A swipe under the finger, or a reveal still animating, is in the swiping state and so isn't
// touched.
void SwipeController::resetImmediately() {
    if (mState == State::actions) reset(false);
}

void SwipeController::closeRevealed() {
    if (mState == State::actions) reset(true);
}

// 0 without a direction, which makes the positions computed from it fall on the resting centre.
double SwipeController::sign() const {
    if (!mSwipeDirection) return 0;
    return *mSwipeDirection == SwipeDirection::right ? 1 : -1;
}

void SwipeController::stopAnimator() {
    if (mAnimator && mAnimator->state() == ui::AnimatingState::active) mAnimator->stopAnimation(true);
}

// The recogniser must be a ui::PanRecognizer, as the cast is unchecked. A view that is gone or has
// no superview ends the call at once.
void SwipeController::handlePan(ui::GestureRecognizer& recognizer) {
    auto view = mSwipingView.lock();
    if (!view) return;
    auto superview = view->superview();
    if (!superview) return;
    auto& pan = static_cast<ui::PanRecognizer&>(recognizer);
    // Measured in the superview, which stays put while the row itself moves under the finger.
    const graphics::Point t = pan.translation(superview.get());
    using S = ui::GestureRecognizer::State;
    switch (recognizer.state()) {
    case S::began:
        stopAnimator();
        // A pan may catch the row in mid-animation, so its start is kept apart from the resting
        // centre. The latter is taken only when idle; otherwise a displaced position would become
        // the new rest.
        mInitialCenterX = view->center().x;
        if (mState == State::idle) {
            mIdleCenterX = mInitialCenterX;
            if (t.x != 0) beginSwipe(recognizer, t.x >= 0 ? SwipeDirection::right : SwipeDirection::left);
        }
        [[fallthrough]];
    case S::changed: {
        // Displacement from rest, not from the start of this pan. With rest at 200 and the row
        // caught at 150, a translation of 20 gives -30 (still left) and one of 60 gives 10 (now
        // right).
        const double d = t.x + mInitialCenterX - mIdleCenterX;
        // Also true while no direction is set, so after a refusal by beginSwipe the delegate is
        // asked again at the next movement with a displacement.
        if (d != 0 && (!mSwipeDirection || (d < 0 && *mSwipeDirection == SwipeDirection::right) ||
                       (d >= 0 && *mSwipeDirection == SwipeDirection::left))) {
            reset(false);
            beginSwipe(recognizer, d >= 0 ? SwipeDirection::right : SwipeDirection::left);
        }
        if (mState != State::swiping) return;
        // Only the first movements of a swipe can turn out vertical. With the defaults, (8, 6)
        // does: 6 reaches the threshold of 5, and 6 × 1.6 = 9.6 is at least 8.
        if (mFramesSinceIdle < options.framesToCheckForVerticalSwipe) {
            if (std::abs(t.y) >= options.verticalThreshold && std::abs(t.y) * VERTICAL_RATIO >= std::abs(t.x)) {
                reset(false);
                // Switching the recogniser off and on cancels its gesture, so the rest of this
                // touch can't start the swipe again.
                if (recognizer.isEnabled()) {
                    recognizer.setEnabled(false);
                    recognizer.setEnabled(true);
                }
                return;
            }
        }
        stopAnimator();
        const auto actions = mActionsView.lock();
        const double w = actions ? actions->frame().size.width : 0;
        // Past the actions' width the row lags behind the finger. With a width of 70 and a
        // displacement of 170, over is 100 and 100 / (100 × 0.015 + 1) = 40, so the row stands 110
        // from rest. The excess stays below 1 / 0.015, about 67 points.
        const double over = std::abs(t.x + mInitialCenterX - mIdleCenterX) - w;
        graphics::Point c = view->center();
        c.x = over > 0 ? mIdleCenterX + (w + over / (over * options.elasticFactor + 1)) * sign() : t.x + mInitialCenterX;
        view->setCenter(c);
        layoutActionsView();
        ++mFramesSinceIdle;
        // Equality, not at least, so the delegate hears this once per swipe: by default at the
        // third movement, when the vertical check ends.
        if (mSwipeDirection && mFramesSinceIdle == options.framesToCheckForVerticalSwipe) {
            if (auto d = delegate.lock()) d->swipeControllerDidBeginSwipeWith(*this, *mSwipeDirection);
            mDidBeginSwipe = true;
        }
        return;
    }
    case S::ended: {
        if (mState != State::swiping) return;
        // Comes before the distance test, so the length of the swipe doesn't matter here. The
        // completion is empty because the row closes without waiting for the handler.
        if (mConfiguration && mConfiguration->immediateMode && !mConfiguration->actions.empty()) {
            const auto action = mConfiguration->actions.front();
            action->handler(*action, [] {});
            reset(true);
            return;
        }
        const auto actions = mActionsView.lock();
        // By default a row 60 points from rest opens to the full width of its actions, while one
        // at exactly 50 closes.
        if (std::abs(view->center().x - mIdleCenterX) > options.swipeActivationTreshold && actions) {
            const double target = mIdleCenterX + sign() * actions->frame().size.width;
            std::weak_ptr<SwipeController> weak = weak_from_this();
            animate(
                options.revealAnimationDuration,
                [weak, target] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (auto v = self->mSwipingView.lock()) v->setCenter({target, v->center().y});
                    self->layoutActionsView();
                },
                [weak] {
                    auto self = weak.lock();
                    if (!self) return;
                    // Set only when the reveal has ended; until then closeRevealed does nothing,
                    // and the guard has no recognisers to call it.
                    self->mState = State::actions;
                    if (auto guard = self->mGuardView.lock()) {
                        guard->addGestureRecognizer(self->tapGestureRecognizer());
                        guard->addGestureRecognizer(self->cancelPanRecognizer());
                    }
                });
        } else {
            reset(true);
        }
        return;
    }
    // A cancelled or failed pan puts the row back.
    default: reset(true); return;
    }
}

// Starts a swipe or leaves everything as it was: each check comes before the first change of
// state, so a refusal needs no undoing.
void SwipeController::beginSwipe(ui::GestureRecognizer& recognizer, SwipeDirection direction) {
    auto view = mSwipingView.lock();
    if (!view || mState != State::idle || view->center().x != mIdleCenterX) return;
    auto d = delegate.lock();
    if (!d) return;
    auto configuration = d->swipeControllerSwipeActionsFor(*this, direction);
    if (!configuration || configuration->actions.empty()) return;
    const graphics::Point t =
        static_cast<ui::PanRecognizer&>(recognizer).translation(view->superview().get());
    // The exact opposite of the vertical test in handlePan; change both together, or a swipe could
    // start and be dropped in the same call.
    if (!(std::abs(t.y) < options.verticalThreshold || std::abs(t.y) * VERTICAL_RATIO < std::abs(t.x))) return;
    mState = State::swiping;
    mConfiguration = configuration;
    mSwipeDirection = direction;

    auto guard = std::make_shared<BlockingView>(graphics::Rect{{0, 0}, view->bounds().size});
    view->addSubview(guard);
    view->bringSubviewToFront(*guard);
    mGuardView = guard;

    const size_t n = configuration->actions.size();
    const double h = view->frame().size.height;
    // On a row 320 wide, three actions get min(240, 210) = 210 points and four get min(240, 280) =
    // 240. Buttons keep their 70 points, and clipping cuts off what goes beyond.
    const double width = std::min(MAX_ACTIONS_SHARE * view->frame().size.width, BUTTON_WIDTH * static_cast<double>(n));
    auto actionsView = std::make_shared<ActionsView>(graphics::Rect{{0, 0}, {width, h}});
    actionsView->layer().setCornerRadius(configuration->cornerRadius);
    actionsView->layer().setMasksToBounds(true);
    actionsView->setClipsToBounds(true);
    actionsView->setAccessibilityIdentifier("swipe.actions");
    actionsView->delegate = weak_from_this();
    std::weak_ptr<ActionsView> weakActions = actionsView;
    for (size_t i = 0; i < n; ++i) {
        auto button = std::make_shared<SwipeActionsButton>(
            configuration->actions[i], graphics::Rect{{BUTTON_WIDTH * static_cast<double>(i), 0}, {BUTTON_WIDTH, h}});
        // The view is captured weakly, as it owns the button that stores this callback. A
        // completion arriving after the row has closed finds no view and so can't close a later
        // swipe.
        button->onPress = [weakActions](SwipeAction& action) {
            action.handler(action, [weakActions] {
                if (auto a = weakActions.lock())
                    if (auto c = a->delegate.lock()) c->closeRevealed();
            });
        };
        actionsView->addSubview(button);
    }
    // A sibling of the row, not a subview, so it doesn't move along; layoutActionsView must follow
    // each change of the row's centre.
    if (auto superview = view->superview()) superview->addSubview(actionsView);
    mActionsView = actionsView;
    layoutActionsView();
}

void SwipeController::layoutActionsView() {
    auto view = mSwipingView.lock();
    auto actions = mActionsView.lock();
    if (!view || !actions) return;
    const graphics::Rect f = view->frame();
    actions->setFrame({{f.maxX(), f.minY()}, actions->frame().size});
}

// When animated, the state, direction and configuration stay until cleanUp runs at the end, so a
// pan beginning meanwhile doesn't mistake the moving row for one at rest.
void SwipeController::reset(bool animated) {
    // Removed before the animation, so a second tap can't start the closing again.
    if (auto guard = mGuardView.lock()) {
        if (mTap) guard->removeGestureRecognizer(*mTap);
        if (mCancelPan) guard->removeGestureRecognizer(*mCancelPan);
    }
    std::weak_ptr<SwipeController> weak = weak_from_this();
    const auto back = [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto v = self->mSwipingView.lock()) v->setCenter({self->mIdleCenterX, v->center().y});
        self->layoutActionsView();
    };
    if (animated) {
        animate(options.finishAnimationDuration, back, [weak] {
            if (auto self = weak.lock()) self->cleanUp();
        });
    } else {
        // Stopped first, so that a running animation doesn't compete with the position set next.
        stopAnimator();
        back();
        cleanUp();
    }
}

void SwipeController::cleanUp() {
    if (auto a = mActionsView.lock()) a->removeFromSuperview();
    if (auto g = mGuardView.lock()) g->removeFromSuperview();
    mActionsView.reset();
    mGuardView.reset();
    // The delegate is called before the state and direction are cleared: it receives the
    // direction, and isIdle() is still false during the call. The flag falls first, so one
    // didBegin gets one didFinish.
    if (mDidBeginSwipe) {
        mDidBeginSwipe = false;
        if (auto d = delegate.lock()) d->swipeControllerDidFinishSwipeWith(*this, mSwipeDirection);
    }
    mState = State::idle;
    mFramesSinceIdle = 0;
    mSwipeDirection.reset();
    mConfiguration.reset();
}

// Stops the previous animation first, so a reveal and a closing never move the row at the same
// time.
void SwipeController::animate(double duration, std::function<void()> animations, std::function<void()> completion) {
    stopAnimator();
    mAnimator = ui::Animator::make(duration, ui::AnimationCurve::easeInOut, std::move(animations));
    if (completion) mAnimator->addCompletion([completion = std::move(completion)](ui::AnimatingPosition) { completion(); });
    mAnimator->startAnimation();
}

}  // namespace pemlark
