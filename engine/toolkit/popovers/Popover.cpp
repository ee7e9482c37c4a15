/*
 * Runs a popover from presentation to removal. present picks a host controller, adds the popover
 * to its view and calls setUp, which places it and registers the observers that place it again or
 * close it. Each placement goes through refreshPopoverSizeAndPosition, which gathers the inputs
 * for placePopover and turns the result into the frame and the outline layer. hitTest and
 * pointInside route touches outside the bounds and start the closing tap, while handlePanelDrag
 * turns the popover into a floating panel by giving it an origin of its own. The observers and
 * gesture handlers hold the popover weakly, so they do not keep it alive.
 */
#include "engine/toolkit/popovers/Popover.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/ToolkitGeometry.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/popovers/PopoverPlacement.hpp"
#include "engine/toolkit/views/HittestViews.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include <cmath>

namespace pemlark {
namespace {

// The floating panel's grab area and handle, points.
constexpr double GRAB_AREA_HEIGHT = 30;
constexpr double GRAB_AREA_HALF_WIDTH = 100;
constexpr graphics::Size GRAB_HANDLE_SIZE{40, 6};
constexpr double GRAB_HANDLE_TOP = 6;
constexpr double CLOSE_BUTTON_SIZE = 20;
constexpr double CLOSE_BUTTON_INSET = 12;

// The popovers below the view opened from a view inside the popover (a menu of one of its rows).
void collectPopoversFrom(const ui::View& view, const Popover& popover, std::vector<std::shared_ptr<Popover>>& out) {
    for (const std::shared_ptr<ui::View>& sub : view.subviews()) {
        // The popover's own subtree is left out: what is hosted inside it leaves the view tree
        // together with it.
        if (sub.get() == &popover) continue;
        if (auto other = std::dynamic_pointer_cast<Popover>(sub))
            if (const auto source = other->sourceView.lock(); source && source->isDescendant(popover))
                out.push_back(std::move(other));
        // The search goes on below a popover already collected, because its own subtree may host
        // others with a source in the given popover.
        collectPopoversFrom(*sub, popover, out);
    }
}

}  // namespace

Popover::Popover() = default;

Popover::Popover(std::shared_ptr<ui::ViewController> content) : viewController(std::move(content)) {}

Popover::~Popover() {
    // The registration is ended here for a popover destroyed without another setUp having replaced
    // it.
    if (mRemoveDismissObserver) mRemoveDismissObserver();
}

// Needs the popover to be owned by a shared_ptr and already in its superview with the content's
// parent set, as present arranges; without a superview there is no placement, no bounds
// observation and no shade.
void Popover::setUp() {
    const std::weak_ptr<Popover> weak = std::static_pointer_cast<Popover>(shared_from_this());
    if (viewController) {
        const auto& content = viewController->view();
        addSubview(content);
        ui::fill(shared_from_this(), content);
    }
    refreshPopoverSizeAndPosition(false);
    if (viewController) {
        mSizeChangeObservation = viewController->observePreferredContentSize([weak](const graphics::Size&) {
            if (const auto self = weak.lock()) self->refreshPopoverSizeAndPosition(self->options.keepsOriginDuringResize);
        });
    }
    if (const auto parent = superview()) {
        // The new placement is queued on the main queue, so it runs after the bounds change has
        // been delivered and not within it. The popover may be gone by then, which is why the
        // queued block locks the weak pointer again.
        mWindowSizeChangeObservation = parent->observeBounds([weak](const graphics::Rect&) {
            dispatch::Queue::main().async([weak] {
                if (const auto self = weak.lock()) self->refreshPopoverSizeAndPosition(self->options.keepsOriginDuringResize);
            });
        });
    }
    // The content's parent is the host chosen by present. When that controller starts to be
    // dismissed, the popover closes with it.
    if (viewController && viewController->parent()) {
        mParentDismissObservation = viewController->parent()->observeIsBeingDismissed([weak](const bool& dismissed) {
            if (const auto self = weak.lock(); self && dismissed) self->dismiss(self->options.dismissAnimatedOnTap);
        });
    }
    // A popover that is presented again runs setUp again; dropping the earlier registration keeps
    // one dismiss request from being handled twice.
    if (mRemoveDismissObserver) mRemoveDismissObserver();
    mRemoveDismissObserver = Alert::notifications().on(std::string(REQUEST_DISMISS_NOTIFICATION), [weak] {
        if (const auto self = weak.lock()) self->didReceiveDismissNotification();
    });
    if (const auto parent = superview(); parent && options.showDarkeningBackground) {
        auto shade = std::make_shared<HittestBlockingView>();
        shade->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
        addSubview(shade);
        sendSubviewToBack(*shade);
        // The shade is a child of the popover but is pinned to the parent's edges, so it reaches
        // beyond the popover's own bounds and darkens the whole host view.
        ui::fill(parent, shade);
    }
    if (options.canBeFloatingPanel) makeFloatingPanelControls();
    // pointInside compares touch timestamps with this time, so it has to be taken at each setUp.
    mSystemUptimeAtPopoverSetup = ui::mediaTime();
}

void Popover::makeFloatingPanelControls() {
    const std::weak_ptr<Popover> weak = std::static_pointer_cast<Popover>(shared_from_this());
    mPanelDragRec = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->handlePanelDrag(rec);
    });
    mPanelDragRec->doesNotGenerateHistoryEdits();
    addGestureRecognizer(mPanelDragRec);

    auto handle = std::make_shared<ui::View>();
    handle->setTranslatesAutoresizingMaskIntoConstraints(false);
    handle->setBackgroundColor(theme::colors().foreground_20);
    handle->layer().setCornerRadius(GRAB_HANDLE_SIZE.height / 2);
    // With interaction off, the handle does not take the touch itself, and a drag that starts on
    // it reaches the popover's recognizer.
    handle->setUserInteractionEnabled(false);
    addSubview(handle);
    ui::LayoutConstraint::activate({
        handle->widthAnchor().constraintEqualToConstant(GRAB_HANDLE_SIZE.width),
        handle->heightAnchor().constraintEqualToConstant(GRAB_HANDLE_SIZE.height),
        handle->centerXAnchor().constraint(centerXAnchor()),
        handle->topAnchor().constraint(topAnchor(), GRAB_HANDLE_TOP),
    });

    mPanelCloseButton = Button::make(ui::ButtonType::custom);
    mPanelCloseButton->setAccessibilityIdentifier("popover.floatingPanel.close");
    if (const auto close = ui::Image::named("general/close_button"))
        mPanelCloseButton->setImage(close->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate));
    mPanelCloseButton->setTintColor(theme::colors().foreground_20);
    // The button stays hidden while the popover is attached to its source; handlePanelDrag shows
    // it when the panel is torn off.
    mPanelCloseButton->setHidden(true);
    mPanelCloseButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(mPanelCloseButton);
    // The option gives the button's centre, the constraint needs its top: a centre at 30 gives 30
    // - 20 / 2 = 20. Without the option the top is 12, the same inset as on the right.
    const double top = options.floatingPanelCloseButtonCenterY ? *options.floatingPanelCloseButtonCenterY -
                                                                     CLOSE_BUTTON_SIZE / 2
                                                               : CLOSE_BUTTON_INSET;
    ui::LayoutConstraint::activate({
        mPanelCloseButton->widthAnchor().constraintEqualToConstant(CLOSE_BUTTON_SIZE),
        mPanelCloseButton->heightAnchor().constraintEqualToConstant(CLOSE_BUTTON_SIZE),
        mPanelCloseButton->rightAnchor().constraint(rightAnchor(), -CLOSE_BUTTON_INSET),
        mPanelCloseButton->topAnchor().constraint(topAnchor(), top),
    });
    mPanelCloseButton->onPress = [weak] {
        if (const auto self = weak.lock()) self->dismiss(false);
    };
}

// Safe to call at any time: without content or a superview it does nothing. With keepOrigin the
// current frame's origin is handed to the placement as the one to keep.
void Popover::refreshPopoverSizeAndPosition(bool keepOrigin) {
    const auto parent = superview();
    if (!viewController || !parent) return;
    PopoverPlacementInput in;
    in.superviewSize = parent->bounds().size;
    in.contentSize = viewController->preferredContentSize();
    in.margins = options.popoverLayoutMargins;
    in.safeArea = options.parentSafeAreaOverride ? *options.parentSafeAreaOverride : viewController->view()->safeAreaInsets();
    in.permittedArrowDirections = options.permittedArrowDirections;
    in.arrowSize = options.arrowSize;
    if (const auto source = sourceView.lock()) {
        const graphics::Rect area = sourceRect ? *sourceRect : source->bounds();
        // Placement works in the superview's coordinates, so the source area is converted to them.
        // If the source view no longer exists, the input's source is left as it was initialised.
        in.source = source->convertToView(area, parent.get());
    }
    in.floatingPanelOrigin = mFloatingPanelOrigin;
    if (keepOrigin) in.keptOrigin = frame().origin;
    const PopoverPlacementResult result = placePopover(in);
    // The size is applied even when no placement comes back; in that case the origin, the arrow
    // and the outline stay as they were.
    setFrame({frame().origin, result.size});
    if (!result.placement) return;
    const PopoverPlacement& p = *result.placement;
    setFrame(p.frame);
    mArrowDirection = p.arrowDirection;
    mDrawArrow = p.drawArrow;
    // The outline is drawn in the popover's own coordinates, so the frame's origin is taken off
    // the tip. A tip at (150, 220) with the frame at (100, 234) becomes (50, -14), which is 14
    // points above the top edge.
    const graphics::Path path = popoverOutlinePath({.width = p.size.width,
                                                    .height = p.size.height,
                                                    .cornerRadius = options.cornerRadius,
                                                    .arrowSize = options.arrowSize,
                                                    .arrowDirection = p.arrowDirection,
                                                    .tip = {p.tip.x - p.frame.origin.x, p.tip.y - p.frame.origin.y},
                                                    .drawArrow = p.drawArrow});
    if (!mShapeLayer) {
        mShapeLayer = std::make_shared<ui::ShapeLayer>();
        // The negative z position keeps the filled shape behind the content; the layer is made
        // once and later placements change its path.
        mShapeLayer->setZPosition(-1);
        layer().insertSublayer(mShapeLayer, 0);
    }
    mShapeLayer->setPath(path);
    mShapeLayer->setLineWidth(options.showOutline ? 1 : 0);
    refreshTheme();
}

void Popover::refreshTheme() {
    // The layer exists only after the first successful placement, which calls this method itself,
    // so a theme change before that needs no work.
    if (!mShapeLayer) return;
    mShapeLayer->setFillColor(themeCGColor(options.backgroundColor ? *options.backgroundColor : theme::colors().panelBackground));
    mShapeLayer->setStrokeColor(themeCGColor(theme::colors().separator));
}

// Points inside the bounds go the normal way. For points outside, the passthrough views are asked
// in list order, and the first one containing the point decides the result.
std::shared_ptr<ui::View> Popover::hitTest(graphics::Point p, const ui::Event* event) {
    if (options.hittestPassthroughViews && !rectContains(bounds(), p)) {
        for (const auto& entry : *options.hittestPassthroughViews) {
            if (!entry.view) continue;
            // When the popover lies inside the entry's view, that view's hit test would come back
            // to this method and recurse. The loop ends here, so later entries are not asked
            // either.
            if (isDescendant(*entry.view)) break;
            const graphics::Point q = convertToView(p, entry.view.get());
            if (!entry.view->pointInside(q, event)) continue;
            auto hit = entry.view->hitTest(q, event);
            if (entry.consumeTouchesOnSubviews) return hit;
            // Without consumeTouchesOnSubviews only a hit on the view itself counts; a hit on one
            // of its subviews gives null, and neither later entries nor the popover are tried.
            return hit == entry.view ? hit : nullptr;
        }
    }
    return ui::View::hitTest(p, event);
}

// Answers for the area outside the bounds as well, and has a side effect there: a fresh touch that
// no passthrough view claims queues the dismissal.
bool Popover::pointInside(graphics::Point p, const ui::Event* event) const {
    if (rectContains(bounds(), p)) return true;
    bool stopped = false;
    if (options.hittestPassthroughViews) {
        for (const auto& entry : *options.hittestPassthroughViews) {
            if (!entry.view) continue;
            const graphics::Point q = convertToView(p, entry.view.get());
            if (!entry.view->pointInside(q, event)) continue;
            // The hit test below can reach this popover again when it lies under the entry's view.
            // The flag makes that inner call stop here, which ends the recursion and also keeps
            // the inner call from queueing a dismissal.
            if (mCheckingPassthroughViewHittest || entry.consumeTouchesOnSubviews) {
                stopped = true;
                break;
            }
            mCheckingPassthroughViewHittest = true;
            const bool itself = entry.view->hitTest(q, event) == entry.view;
            mCheckingPassthroughViewHittest = false;
            if (itself) {
                stopped = true;
                break;
            }
        }
    }
    const bool floating = mFloatingPanelOrigin.has_value();
    if (!stopped && event && event->type() == ui::EventType::touches && !floating && options.dismissOnTap &&
        std::isfinite(event->timestamp()) && event->timestamp() > mSystemUptimeAtPopoverSetup) {
        // The touch that opened the popover came earlier and does not close it.
        std::shared_ptr<Popover> self = std::const_pointer_cast<Popover>(
            std::static_pointer_cast<const Popover>(shared_from_this()));
        // Dismissing can take views out of the tree, so it waits until the running hit test is
        // over. The block holds the popover strongly until then.
        dispatch::Queue::main().async([self] { self->dismiss(self->options.dismissAnimatedOnTap); });
    }
    // Claiming points outside the bounds makes a closing tap land on the popover and not on what
    // lies below it. A floating panel does not do this, so the rest of the screen stays usable.
    if (!floating && options.consumesTapForDismiss) return true;
    const auto source = sourceView.lock();
    if (!source || !options.alwaysConsumeTouchOnSourceView) return false;
    // Here the tap is claimed over the source view's whole area, even when sourceRect names a part
    // of it, so the source does not receive the tap as well.
    return source->pointInside(convertToView(p, source.get()), event);
}

void Popover::handlePanelDrag(PanGestureRecognizer& rec) {
    using State = ui::GestureRecognizer::State;
    const State s = rec.state();
    if (s == State::cancelled || s == State::failed) return;
    // The place of the first touch is checked at the start of each drag, and on later calls as
    // long as the popover is not floating. In a popover 320 points wide, the grab area spans x
    // from 60 to 260 and y down to 30.
    if (s == State::began || !mFloatingPanelOrigin) {
        const graphics::Point first = rec.firstTouchLocation;
        const bool inGrabArea = first.y <= GRAB_AREA_HEIGHT && std::abs(first.x - bounds().size.width / 2) <= GRAB_AREA_HALF_WIDTH;
        if (!inGrabArea) {
            cancel(rec);
            return;
        }
        // The first accepted drag tears the popover off. From here on an origin is set, which
        // stops closing by outside taps and by dismiss requests.
        if (!mFloatingPanelOrigin) {
            mFloatingPanelOrigin = frame().origin;
            if (auto* panel = dynamic_cast<FloatingPanelViewController*>(viewController.get())) panel->switchToFloatingPanel();
            if (mPanelCloseButton) mPanelCloseButton->setHidden(false);
        }
    }
    const graphics::Point t = rec.translation(this);
    mFloatingPanelOrigin = graphics::Point{mFloatingPanelOrigin->x + t.x, mFloatingPanelOrigin->y + t.y};
    // Resetting makes each call report only the movement since the last one. Moves of 5 and then 3
    // add up to 8; without the reset the second call would report 8 and the panel would move 13.
    rec.setTranslation({0, 0}, this);
    refreshPopoverSizeAndPosition(false);
    // While dragging, the origin follows the finger even where the placement puts the frame
    // elsewhere. At the end the frame's real origin is taken over, so the next drag starts from
    // where the panel is seen.
    if (s == State::ended) mFloatingPanelOrigin = frame().origin;
}

void Popover::dismiss(bool animated) {
    if (mBeingDismissed) return;
    if (willDismiss) willDismiss();
    mBeingDismissed = true;
    // What opened from inside it closes with it: left open it would point at nothing.
    if (const auto w = window()) {
        // The list is complete before the first dismissal, because an unanimated dismissal removes
        // views from the tree being walked. Each dismissed popover closes its own followers in the
        // same way, so whole chains close.
        std::vector<std::shared_ptr<Popover>> opened;
        collectPopoversFrom(*w, *this, opened);
        for (const std::shared_ptr<Popover>& other : opened) other->dismiss(animated);
    }
    if (!animated) {
        remove();
        return;
    }
    // The completion holds the popover until it has run.
    auto self = std::static_pointer_cast<Popover>(shared_from_this());
    animate([self] { self->setAlpha(0); }, [self] { self->remove(); });
}

void Popover::remove() {
    // Its superview may hold the last reference: it lives until the removal has ended.
    const std::shared_ptr<ui::View> held = shared_from_this();
    // The content is told before its view leaves the hierarchy and detached from its parent
    // afterwards, mirroring the order in which present attached it.
    if (viewController) viewController->willMoveToParent(nullptr);
    removeFromSuperview();
    if (viewController) viewController->removeFromParent();
    // Clearing the flag lets the same popover be presented and dismissed again.
    mBeingDismissed = false;
}

void Popover::didReceiveDismissNotification() {
    // A floating panel stays open on a request, and a popover that is already fading or not shown
    // has nothing to close. Otherwise it closes at once, without a fade.
    if (mFloatingPanelOrigin || mBeingDismissed || !superview()) return;
    if (willDismiss) willDismiss();
    remove();
}

void Popover::animate(std::function<void()> animations, std::function<void()> completion) {
    if (mAnimator && mAnimator->state() == ui::AnimatingState::active) mAnimator->stopAnimation(true);
    const std::weak_ptr<Popover> weak = std::static_pointer_cast<Popover>(shared_from_this());
    mAnimator = ui::Animator::make(options.animationDuration, ui::AnimationCurve::easeOut, std::move(animations));
    mAnimator->addCompletion([weak, completion = std::move(completion)](ui::AnimatingPosition) {
        if (completion) completion();
        // In a dismissal the closures hold the popover, while the popover holds the animator.
        // Dropping the animator after the completion has run breaks that cycle.
        if (const auto self = weak.lock()) self->mAnimator.reset();
    });
    mAnimator->startAnimation();
}

void present(ui::ViewController& presenter, const std::shared_ptr<Popover>& popover, bool animated) {
    if (!popover) return;
    // Opened from a row (the cell or a view in it): it closes when the row's cell is pooled.
    for (auto in = popover->sourceView.lock(); in && popover->viewController; in = in->superview())
        if (const auto cell = std::dynamic_pointer_cast<CollectionViewProCell>(in)) {
            cell->setOpenedPage(popover->viewController);
            break;
        }
    // The native route hands only the content controller to the platform: the Popover is not added
    // to a view and setUp does not run, so its placement, outline and touch handling do not apply.
    if (popover->options.presentAsNativePopover) {
        if (!popover->viewController) return;
        popover->viewController->modalPresentationStyle = ui::ModalPresentationStyle::popover;
        presenter.present(popover->viewController, false);
        return;
    }
    // The presenter's own window first: a desktop process may show windows of no scene.
    std::shared_ptr<ui::Window> window = presenter.isViewLoaded() ? presenter.view()->window() : nullptr;
    if (!window) window = getWindow();
    if (!window) return;
    // The ancestor that fills the window's content area, below a desktop window's menu bar.
    const graphics::Size windowSize = window->contentBounds().size;
    ui::ViewController* host = &presenter;
    while (host->view()->bounds().size != windowSize && host->parent()) host = host->parent().get();
    // No ancestor matched the window's size, so the presenter itself hosts. With a 1200 × 800
    // window, a 300 × 800 presenter and a 1200 × 800 parent, the loop stops at the parent and this
    // does not apply.
    if (host->view()->bounds().size != windowSize) host = &presenter;
    if (popover->viewController) host->addChild(popover->viewController);
    host->view()->addSubview(popover);
    if (popover->viewController) popover->viewController->didMoveToParent(host);
    // This has to follow the two steps above, since setUp reads both the superview and the
    // content's parent.
    popover->setUp();
    // An earlier animated dismissal leaves the alpha at 0, so a popover shown again without
    // animation would otherwise be invisible.
    popover->setAlpha(1);
    if (animated) {
        popover->setAlpha(0);
        const std::weak_ptr<Popover> weak = popover;
        auto fade = ui::Animator::make(popover->options.animationDuration, ui::AnimationCurve::easeOut, [weak] {
            if (const auto p = weak.lock()) p->setAlpha(1);
        });
        fade->startAnimation();
    }
}

void dismissPopover(ui::ViewController& content, bool animated) {
    // A view that has not been loaded cannot be in a popover, and asking for it would load it.
    // setUp adds the content's view directly to the popover, so looking at the immediate superview
    // is enough.
    if (content.isViewLoaded())
        if (auto* popover = dynamic_cast<Popover*>(content.view()->superview().get())) {
            popover->dismiss(animated);
            return;
        }
    // Reached for content presented natively, among others; this dismissal is animated whatever
    // the caller passed.
    content.dismiss(true);
    (void)animated;
}

}  // namespace pemlark
