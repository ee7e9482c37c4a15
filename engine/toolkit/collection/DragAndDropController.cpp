/*
 * Runs a drag from long press to drop as a state machine over one session at a time. A long press
 * on a registered view lifts the configured views; moving past a threshold swaps them for
 * snapshots in the window that follow the finger, and letting go hands a coordinator to the drop
 * delegate. The closing animations join the session's animator group, and the group's completions
 * clear the session and return the state to idle. Until then a new long press is refused.
 */
#include "engine/toolkit/collection/DragAndDropController.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/toolkit/ToolkitGeometry.hpp"
#include "engine/toolkit/animation/ViewAnimator.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pemlark {

class DragCounterView final : public ui::View {
public:
    // The radius is half the 30-point side, which makes the badge a circle; a long number shrinks
    // to fit its label.
    DragCounterView() : ui::View({{0, 0}, {30, 30}}) {
        layer().setCornerRadius(15);
        setBackgroundColor(ui::Color(0.2, 0.78, 0.35));
        auto l = std::make_shared<ui::Label>(graphics::Rect{{0, 0}, {30, 30}});
        l->setTextAlignment(ui::TextAlignment::center);
        l->setFont(text::PlatformFont::systemFont(17));
        l->setTextColor(ui::Color::white(1));
        l->setAdjustsFontSizeToFitWidth(true);
        addSubview(l);
        label = l;
        setAccessibilityIdentifier("drag.counter");
    }
    int64_t counter = 0;
    std::weak_ptr<ui::Label> label;
};

namespace {

graphics::AffineTransform scale(double s) { return {s, 0, 0, s, 0, 0}; }
// The entries are a, b, c, d and a zero translation; an angle of 0 gives {1, 0, 0, 1, 0, 0}, the
// identity.
graphics::AffineTransform rotation(double angle) {
    return {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
}

}  // namespace

std::optional<DragState> dragStateFromRaw(int64_t raw) {
    // The range check comes before the cast, so -1 and 7 give nullopt while 0 to 6 become a state.
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<DragState>(raw);
}

// The lift states don't count as held: until the drag starts, the views are still in their place
// and no preview exists.
bool isHeldByDragState(DragState s) {
    return s == DragState::dragging || s == DragState::willBeginDrop || s == DragState::didBeginDrop;
}

void cancelRecognizer(ui::GestureRecognizer& recognizer) {
    // A recogniser that is already disabled must stay so; without this check the toggle below
    // would switch it on.
    if (!recognizer.isEnabled()) return;
    recognizer.setEnabled(false);
    recognizer.setEnabled(true);
}

DragSession::DragSession(std::vector<std::shared_ptr<DragItem>> items)
    : dragItems(std::move(items)), dropAnimatorGroup(std::make_shared<ViewAnimatorGroup>()) {}

// Takes out of the window whatever the session put there, so dropping the last reference to a
// session is enough to clean up. The recogniser is asked for its current view, since it may have
// been removed earlier.
DragSession::~DragSession() {
    if (gestureRecOnWindow)
        if (auto v = gestureRecOnWindow->view()) v->removeGestureRecognizer(*gestureRecOnWindow);
    if (dragCounterAnimator) dragCounterAnimator->stopAnimation(false);
    if (auto badge = dragCounter.lock()) badge->removeFromSuperview();
    for (auto& p : dragPreviews)
        if (p.view) p.view->removeFromSuperview();
}

// The number lives in the badge, so the answer is 0 before the badge is made and after it is gone.
int64_t DragSession::counter() const {
    auto badge = dragCounter.lock();
    return badge ? badge->counter : 0;
}

std::shared_ptr<ui::View> DragSession::counterView() const { return dragCounter.lock(); }

// The group is read from the member because session has been moved from by then; this relies on
// dragSession being declared ahead of dropAnimatorGroup.
DropCoordinator::DropCoordinator(std::shared_ptr<DragSession> session, DragAndDropController& controller)
    : dragSession(std::move(session)), dropAnimatorGroup(dragSession->dropAnimatorGroup), controller(controller) {}

void DropCoordinator::drop(graphics::Rect rect, const ui::View& view) {
    // Tells ended() that the delegate chose an animation, so it doesn't add the cancel animation
    // on top.
    initiatedDrop = true;
    controller.animateDrop(dropAnimatorGroup, [rect, &view](size_t, DragPreview& p) {
        auto superview = p.view->superview();
        if (!superview) return;
        // The tilt from createPreviews is removed first, so that the frame is set on an unrotated
        // view. The rect is given in the target view's coordinates and converted to those of the
        // preview's superview.
        p.view->setTransform(graphics::AffineTransform::identity);
        p.view->setFrame(superview->convertFromView(rect, &view));
    });
}

void DropCoordinator::dropWithCancelAnimation() {
    initiatedDrop = true;
    DragAndDropController& c = controller;
    controller.animateDrop(dropAnimatorGroup, [&c](size_t i, DragPreview& p) { c.cancelAnimation(i, p); });
}

DragAndDropController::DragAndDropController() = default;
DragAndDropController::~DragAndDropController() = default;

double DragAndDropController::uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
}

// Runs inside an animation block, so the new alpha and centre are the values animated to. The
// first preview fades in place and the others scatter: with an offset of 50, a centre at (100,
// 200) ends between 50 and 150 across and 150 and 250 down. The offset must not be negative, as
// uniform needs lo to be no greater than hi.
void DragAndDropController::cancelAnimation(size_t index, DragPreview& preview) {
    preview.view->setAlpha(0);
    if (index == 0) return;
    const double m = options.cancelDropMaxRandomOffset;
    graphics::Point c = preview.view->center();
    c.x += uniform(-m, m);
    c.y += uniform(-m, m);
    preview.view->setCenter(c);
}

bool DragAndDropController::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                                                           ui::GestureRecognizer&) {
    return true;
}

DragAndDropController::ViewData* DragAndDropController::data(const ui::View& view) {
    const auto it = mViewData.find(&view);
    // Records are keyed by address, and a new view can get the address of a dead one. Comparing
    // with the weak reference keeps such a view from inheriting the old record.
    if (it == mViewData.end() || it->second.view.lock().get() != &view) return nullptr;
    return &it->second;
}

bool DragAndDropController::isRegistered(const ui::View& view) const {
    const auto it = mViewData.find(&view);
    return it != mViewData.end() && it->second.view.lock().get() == &view;
}

std::shared_ptr<LongPressGestureRecognizer> DragAndDropController::longPressRecognizer(const ui::View& view) const {
    const auto it = mViewData.find(&view);
    return it == mViewData.end() ? nullptr : it->second.longPressRec;
}

// The controller must already be owned by a shared_ptr, or the weak pointer is empty and the
// handler does nothing. It is weak because the controller's own records hold the recogniser.
std::shared_ptr<LongPressGestureRecognizer> DragAndDropController::makeLongPressRecognizer() {
    std::weak_ptr<DragAndDropController> weak = weak_from_this();
    auto r = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
        if (auto self = weak.lock()) self->handleLongPress(rec);
    });
    if (options.doesNotGenerateHistoryEdits)
        r->doesNotGenerateHistoryEdits();
    else
        r->connect(options.history.lock());
    r->setDelegate(weak);
    if (options.longPressDuration) r->minimumPressDuration = *options.longPressDuration;
    return r;
}

// Adding a view again replaces its recogniser instead of stacking a second one. insert_or_assign
// also overwrites a stale record left at the same address.
void DragAndDropController::add(const std::shared_ptr<ui::View>& view) {
    if (ViewData* old = data(*view)) view->removeGestureRecognizer(*old->longPressRec);
    auto r = makeLongPressRecognizer();
    view->addGestureRecognizer(r);
    mViewData.insert_or_assign(view.get(), ViewData{view, r, nullptr});
}

// A drag already begun from this view goes on: its recogniser has moved to the window, and the
// record holds the replacement made in began().
void DragAndDropController::remove(const ui::View& view) {
    ViewData* d = data(view);
    if (!d) {
        Logger::shared().warning("view was not known by DragAndDropController");
        return;
    }
    if (auto v = d->view.lock()) v->removeGestureRecognizer(*d->longPressRec);
    mViewData.erase(&view);
}

// Gives no window while the application isn't active, which makes began() refuse the drag.
std::shared_ptr<ui::Window> DragAndDropController::findWindow(const ui::View& view) const {
    if (ui::Application::state() != ui::ApplicationState::active) return nullptr;
    return view.window();
}

void DragAndDropController::handleLongPress(ui::GestureRecognizer& recognizer) {
    using S = ui::GestureRecognizer::State;
    auto keep = weak_from_this().lock();  // a delegate may drop the controller's owner
    switch (recognizer.state()) {
    case S::began: began(recognizer); break;
    case S::changed: changed(recognizer); break;
    case S::ended: ended(recognizer); break;
    case S::cancelled:
    case S::failed: cancelled(recognizer); break;
    default: break;
    }
}

// Checks everything that can refuse the drag before creating the session, so a refusal leaves no
// state behind. The state is set before the delegate is told, so a second long press arriving
// meanwhile is turned away.
void DragAndDropController::began(ui::GestureRecognizer& recognizer) {
    auto view = recognizer.view();
    if (!view) return;
    // A registered view is required, and a session still playing its closing animation also blocks
    // a new drag. Cancelling the refused recogniser may call cancelled(), which ignores it while
    // another recogniser owns the session.
    if (mDragSession || mState != DragState::idle || !isRegistered(*view)) {
        cancelRecognizer(recognizer);
        return;
    }
    auto delegate = dragDelegate.lock();
    auto configuration =
        delegate ? delegate->dragDelegateDragConfigurationForDragOn(*this, *view, recognizer.location(view.get()))
                 : nullptr;
    if (!configuration) {
        Logger::shared().warning("No drag items. Drag will not begin!");
        cancelRecognizer(recognizer);
        return;
    }
    auto window = findWindow(*view);
    if (!window) {
        Logger::shared().warning("No window!. Drag will not begin!");
        cancelRecognizer(recognizer);
        return;
    }
    mWindow = window;
    auto session = std::make_shared<DragSession>(configuration->dragItems);
    mDragSession = session;
    session->configuration = configuration;
    session->gestureRecThatInitiatedLift = recognizer.shared_from_this();
    mState = DragState::willBeginLift;
    delegate->dragDelegateWillBeginLiftWith(*this, *session);
    for (const auto& v : configuration->views) liftView(*v);
    // Window coordinates; changed() measures the distance moved from this point.
    session->touchLocationDuringLift = recognizer.location(nullptr);
    // The running recogniser moves to the window so that the drag outlives the view it began on,
    // for example when a list removes that view. The view gets a fresh recogniser for its next
    // long press.
    window->addGestureRecognizer(recognizer.shared_from_this());
    if (ViewData* d = data(*view)) {
        d->longPressRec = makeLongPressRecognizer();
        view->addGestureRecognizer(d->longPressRec);
    }
    session->gestureRecOnWindow = recognizer.shared_from_this();
    mState = DragState::didBeginLift;
}

// Cancels the view's other gestures so they don't compete with the drag, then scales the view up.
// The long press is spared because it may be the one driving this drag, and a view may ask to keep
// others running. Views that aren't registered are skipped.
void DragAndDropController::liftView(ui::View& view) {
    ViewData* d = data(view);
    if (!d) return;
    auto* keeps = dynamic_cast<DraggableWithSimultaneousGestureRecognizersDuringDragAndDrop*>(&view);
    // A copy is walked, so a handler that changes the view's list on cancellation doesn't disturb
    // the loop.
    const auto recognizers = view.gestureRecognizers();
    for (const auto& r : recognizers) {
        if (r == d->longPressRec) continue;
        if (keeps && !keeps->shouldCancelGestureRecognizerOnLift(*r)) continue;
        cancelRecognizer(*r);
    }
    animateTransform(*d, scale(options.liftScale), nullptr);
}

void DragAndDropController::unliftView(ui::View& view, const std::shared_ptr<ViewAnimatorGroup>& group) {
    if (ViewData* d = data(view)) animateTransform(*d, graphics::AffineTransform::identity, group);
}

// Stops the record's running animation before starting the next, so two don't drive the same
// transform. Lifting passes no group; putting a view back passes the session's group, which then
// waits for it.
void DragAndDropController::animateTransform(ViewData& d, const graphics::AffineTransform& transform,
                                             const std::shared_ptr<ViewAnimatorGroup>& group) {
    if (d.animator) d.animator->stopAnimation(true);
    std::weak_ptr<ui::View> weakView = d.view;
    auto animator = ViewAnimator::make(options.animationDuration, ui::AnimationCurve::easeInOut, [weakView, transform] {
        if (auto v = weakView.lock()) v->setTransform(transform);
    });
    // The record drops its animator once it ends, if view and record are still there.
    std::weak_ptr<DragAndDropController> weak = weak_from_this();
    animator->animator().addCompletion([weak, weakView](ui::AnimatingPosition) {
        auto self = weak.lock();
        auto v = weakView.lock();
        if (self && v)
            if (ViewData* data = self->data(*v)) data->animator.reset();
    });
    // Joining the group and storing the animator come before the start, so a completion finds both
    // in place however soon it runs.
    if (group) animator->add(group);
    d.animator = animator;
    animator->startAnimation();
}

void DragAndDropController::changed(ui::GestureRecognizer& recognizer) {
    auto session = mDragSession;
    if (!session) return;
    if (mState == DragState::didBeginLift) {
        const graphics::Point l = recognizer.location(nullptr);
        // The move must exceed the threshold: with 10, a shift of (6, 8) is exactly 10 and keeps
        // waiting, while (6, 9) is about 10.8 and starts the drag.
        if (!(distance(l, session->touchLocationDuringLift) > options.dragStartThreshold)) return;
        if (!session->configuration) return;
        // A view taken out of its superview during the lift has no place from which to position a
        // preview, so the whole drag is cancelled.
        for (const auto& v : session->configuration->views)
            if (!v->superview()) {
                cancelRecognizer(recognizer);
                return;
            }
        auto window = mWindow.lock();
        if (!window) {
            cancelRecognizer(recognizer);
            return;
        }
        mState = DragState::willBeginDrag;
        if (auto d = dragDelegate.lock()) d->dragDelegateWillBeginDragWith(*this, *session);
        // These three calls read the configuration, so it is released after them. The state
        // becomes dragging once previews and badge exist, because updatePreviewPositions relies on
        // them.
        createPreviews(*window);
        createDragCounter(*window);
        resetLiftedViews();
        session->configuration.reset();
        mState = DragState::dragging;
        if (auto d = dragDelegate.lock()) d->dragDelegateDidBeginDragWith(*this, *session);
    } else if (mState == DragState::dragging) {
        updatePreviewPositions(recognizer);
    }
}

// Makes one snapshot per view, placed over the original. The last one added lies on top and stays
// upright.
void DragAndDropController::createPreviews(ui::Window& window) {
    auto& previews = mDragSession->dragPreviews;
    previews.clear();
    const auto& views = mDragSession->configuration->views;
    for (size_t i = 0; i < views.size(); ++i) {
        const auto& v = views[i];
        auto snapshot = v->snapshotView();
        // An empty view stands in when no snapshot can be made, so previews keep the same count
        // and indexes as the views.
        if (!snapshot) snapshot = std::make_shared<ui::View>();
        snapshot->setAccessibilityIdentifier("drag.preview." + std::to_string(i));
        window.addSubview(snapshot);
        if (auto superview = v->superview()) snapshot->setCenter(superview->convertToView(v->center(), nullptr));
        // With three views, 0 and 1 are tilted and 2 is not; a single view isn't tilted. Writing i
        // + 1 avoids subtracting from an unsigned size.
        if (i + 1 < views.size())
            snapshot->setTransform(rotation(uniform(-options.maxRotationJitter, options.maxRotationJitter)));
        previews.push_back({snapshot, nullptr});
    }
}

void DragAndDropController::createDragCounter(ui::Window& window) {
    auto badge = std::make_shared<DragCounterView>();
    window.addSubview(badge);
    mDragSession->dragCounter = badge;
    badge->counter = static_cast<int64_t>(mDragSession->dragItems.size());
    if (auto l = badge->label.lock()) l->setText(std::to_string(badge->counter));
    // The badge is hidden for a single item but still exists, so counter() answers 1.
    if (badge->counter == 1) badge->setAlpha(0);
}

// Puts the originals back without animation, since the previews now stand for them. The running
// lift is stopped first so that it can't scale the view again.
void DragAndDropController::resetLiftedViews() {
    for (const auto& v : mDragSession->configuration->views) {
        ViewData* d = data(*v);
        if (!d) continue;
        if (d->animator) d->animator->stopAnimation(true);
        v->setTransform(graphics::AffineTransform::identity);
        d->animator.reset();
    }
}

// The first call gives each preview a follower, and later calls just move the followers' target,
// so the motion continues without a restart.
void DragAndDropController::updatePreviewPositions(ui::GestureRecognizer& recognizer) {
    auto& session = *mDragSession;
    const graphics::Point L = recognizer.location(nullptr);
    const size_t n = session.dragPreviews.size();
    for (size_t i = 0; i < n; ++i) {
        DragPreview& p = session.dragPreviews[i];
        if (auto follower = std::dynamic_pointer_cast<TargetViewAnimator>(p.animator)) {
            follower->target = L;
        } else {
            // Previews further down the stack trail more, up to a cap. With four previews, a step
            // of 0.05 and a cap of 0.1, the delays are 0.1 (0.15 capped), 0.1, 0.05 and 0.
            const double delay =
                std::min(options.delayIncreasePerItem * static_cast<double>(n - 1 - i), options.maxDragDelay);
            auto a = std::make_shared<TargetViewAnimator>(p.view, L, delay);
            a->startAnimation();
            p.animator = a;
        }
    }
    if (n > 0) {
        const graphics::Rect top = session.dragPreviews.back().view->frame();
        // Half the top preview's size right and up from the finger: for an 80 by 40 preview and a
        // touch at (100, 200) the badge heads for (140, 180).
        const graphics::Point target{L.x + top.size.width * 0.5, L.y - top.size.height * 0.5};
        if (session.dragCounterAnimator) {
            session.dragCounterAnimator->target = target;
        } else if (auto badge = session.dragCounter.lock()) {
            session.dragCounterAnimator = std::make_shared<TargetViewAnimator>(badge, target, 0);
            session.dragCounterAnimator->startAnimation();
        }
    }
    if (auto window = mWindow.lock())
        if (auto d = dragDelegate.lock()) d->dragDelegateDidUpdateDragLocation(*this, L, *window, session);
}

// The strong self keeps the controller alive until the closing animations are done; finishDrag
// then lets the session go. The session is held weakly because it owns the group that stores this
// completion.
std::function<void()> DragAndDropController::finishingCompletion() {
    auto self = shared_from_this();
    std::weak_ptr<DragSession> weakSession = mDragSession;
    return [self, weakSession] {
        // A group reaching zero again later must not end a newer drag.
        if (auto s = weakSession.lock(); s && s == self->mDragSession) self->finishDrag();
    };
}

// Animates the previews to where the callback puts them and removes them from the window
// afterwards. Does nothing without a session.
void DragAndDropController::animateDrop(const std::shared_ptr<ViewAnimatorGroup>& group,
                                        const std::function<void(size_t, DragPreview&)>& animation) {
    if (!mDragSession) return;
    auto& previews = mDragSession->dragPreviews;
    for (size_t i = 0; i < previews.size(); ++i) {
        // The follower must stop first, or it would keep pulling the preview towards the finger.
        if (previews[i].animator) previews[i].animator->stopAnimation(true);
        std::weak_ptr<DragSession> weakSession = mDragSession;
        auto view = previews[i].view;
        auto a = ViewAnimator::make(options.animationDuration, ui::AnimationCurve::easeIn, [weakSession, i, animation] {
            if (auto s = weakSession.lock())
                if (i < s->dragPreviews.size()) animation(i, s->dragPreviews[i]);
        });
        // The completion holds the view itself, so the preview is removed even if the session is
        // gone by then.
        a->animator().addCompletion([view](ui::AnimatingPosition) { view->removeFromSuperview(); });
        a->add(group);
        a->startAnimation();
        previews[i].animator = a;
    }
    if (auto badge = mDragSession->dragCounter.lock()) {
        // The fade takes half the time and stays out of the group, so it doesn't delay the end of
        // the drag. The badge is removed with the session.
        auto fade = ViewAnimator::make(options.animationDuration * 0.5, ui::AnimationCurve::easeIn, [badge] {
            badge->setAlpha(0);
        });
        fade->startAnimation();
    }
}

// Has three outcomes: a running drag is dropped, a lift that never became a drag is put back, and
// anything else just resets to idle.
void DragAndDropController::ended(ui::GestureRecognizer& recognizer) {
    (void)recognizer;
    auto session = mDragSession;
    if (mState == DragState::dragging && session) {
        // Registered before the delegate runs, so that it is in place when the drop animations
        // end.
        session->dropAnimatorGroup->addCompletion(finishingCompletion());
        DropCoordinator coordinator(session, *this);
        mState = DragState::willBeginDrop;
        if (auto d = dropDelegate.lock()) d->dropDelegatePerformDropWith(*this, coordinator);
        // If the delegate started no drop, the previews would otherwise stay in the window and the
        // session would not end.
        if (!coordinator.initiatedDrop) coordinator.dropWithCancelAnimation();
        mState = DragState::didBeginDrop;
        // With no preview to animate nothing joins the group, so its completions have to be run by
        // hand. They are copied because running them may change the list.
        if (session->dropAnimatorGroup->counter <= 0) {
            const auto completions = session->dropAnimatorGroup->completions;
            for (const auto& c : completions) c();
        }
        return;
    }
    if (mState == DragState::didBeginLift && session) {
        if (auto d = dragDelegate.lock()) d->dragDelegateDidCancelDragWith(*this, session.get());
        if (session->configuration && !session->configuration->views.empty()) {
            auto group = session->dropAnimatorGroup;
            group->addCompletion(finishingCompletion());
            // Holds the group open while the views join. Two registered views take the counter
            // from 1 to 3, then to 2 here, and their animations bring it to 0; with none
            // registered it falls from 1 to 0 and the completions run at once.
            ++group->counter;
            for (const auto& v : session->configuration->views) unliftView(*v, group);
            if (--group->counter <= 0) {
                const auto completions = group->completions;
                for (const auto& c : completions) c();
            }
            removeWindowRecognizer();
        } else {
            // There are no views to put back, so the delegate is told and the session ends without
            // waiting for the group.
            if (auto d = dragDelegate.lock()) d->dragDelegateWillFinish(*this, *session);
            mState = DragState::idle;
            mDragSession.reset();
        }
        return;
    }
    mState = DragState::idle;
    mDragSession.reset();
}

void DragAndDropController::cancelled(ui::GestureRecognizer& recognizer) {
    auto session = mDragSession;
    if (session) {
        // During the lift gestureRecOnWindow isn't set yet, so the recogniser that began the lift
        // counts as the owner. A cancellation from another recogniser, such as a refused long
        // press, must not end this drag.
        const ui::GestureRecognizer* own =
            session->gestureRecOnWindow ? session->gestureRecOnWindow.get() : session->gestureRecThatInitiatedLift.get();
        if (own && own != &recognizer) return;
        auto group = session->dropAnimatorGroup;
        std::weak_ptr<DragAndDropController> weak = weak_from_this();
        std::weak_ptr<DragSession> weakSession = session;
        // Clears the state without calling dragDelegateWillFinish, which this method calls itself
        // further down. The session comparison keeps a late completion from ending a newer drag.
        group->addCompletion([weak, weakSession] {
            auto self = weak.lock();
            if (!self || self->mDragSession != weakSession.lock()) return;
            self->mState = DragState::idle;
            self->mDragSession.reset();
        });
        if (mState == DragState::didBeginLift && session->configuration)
            for (const auto& v : session->configuration->views) unliftView(*v, group);
        // A cancel during the lift has no previews, so animateDrop may add nothing; this hold lets
        // the counter still reach zero here when no view is being put back.
        ++group->counter;
        animateDrop(group, [this](size_t i, DragPreview& p) { cancelAnimation(i, p); });
        if (--group->counter <= 0) {
            const auto completions = group->completions;
            for (const auto& c : completions) c();
        }
        if (session->gestureRecOnWindow)
            if (auto v = session->gestureRecOnWindow->view()) v->removeGestureRecognizer(*session->gestureRecOnWindow);
    }
    // The session passed is null if the group has already finished, or if the press was refused
    // before a session was made.
    if (auto d = dragDelegate.lock()) d->dragDelegateDidCancelDragWith(*this, mDragSession.get());
    if (mDragSession) {
        if (auto d = dragDelegate.lock()) d->dragDelegateWillFinish(*this, *mDragSession);
    } else {
        mState = DragState::idle;
    }
}

// The delegate is told while the session and state are still in place; the local pointer keeps the
// session alive through that call.
void DragAndDropController::finishDrag() {
    if (auto session = mDragSession)
        if (auto d = dragDelegate.lock()) d->dragDelegateWillFinish(*this, *session);
    mState = DragState::idle;
    mDragSession.reset();
}

// Used when a lift ends without a drag; after a drop, the session's destructor removes the
// recogniser instead. Does nothing if the session has already ended.
void DragAndDropController::removeWindowRecognizer() {
    if (!mDragSession || !mDragSession->gestureRecOnWindow) return;
    if (auto v = mDragSession->gestureRecOnWindow->view()) v->removeGestureRecognizer(*mDragSession->gestureRecOnWindow);
    mDragSession->gestureRecOnWindow.reset();
}

}  // namespace pemlark
