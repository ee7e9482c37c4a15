/*
 * Builds a draggable handle view and passes its gestures on to a delegate. setUp wires a
 * one-finger pan and an optional tap to the handle through weak pointers; each pan event then
 * updates the location, the filter and the phase, in that order, before the delegate is told. The
 * delegate reads these back from the handle, so they must be current before the call.
 */
#include "engine/canvas/GizmoHandle.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {

namespace {

// Grey rim, dark ring, light dot: diameters in points and their colours.
struct Ring {
    double diameter;
    const ui::Color theme::Colors::*color;
};
// Largest first: later subviews lie on top, so each ring leaves only the rim of the one before
// visible.
constexpr Ring RINGS[] = {{18, &theme::Colors::gizmoGrey}, {16, &theme::Colors::gizmoDark}, {12, &theme::Colors::gizmoLight}};

}  // namespace

// Set up after construction, because the weak captures and addSubview need a shared_ptr that does
// not exist inside the constructor.
std::shared_ptr<GizmoHandle> GizmoHandle::make(const GizmoHandleOptions& options) {
    auto handle = std::make_shared<GizmoHandle>(Passkey{}, options);
    setUp(handle, options);
    return handle;
}

void GizmoHandle::setUp(const std::shared_ptr<GizmoHandle>& handle, const GizmoHandleOptions& options) {
    // The handle's recognisers keep these closures; a strong capture would make the handle own
    // itself and never go away.
    const std::weak_ptr<GizmoHandle> weak = handle;
    auto drag = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& rec) {
        if (auto self = weak.lock()) self->dragged(rec);
    });
    drag->maximumNumberOfTouches = 1;
    handle->addGestureRecognizer(drag);
    handle->mDragRec = drag;

    if (options.parent) {
        options.parent->addSubview(handle);
        // A parent that is not a GizmoHandleDelegate still holds the handle, which then has no
        // delegate until setDelegate.
        if (auto delegate = std::dynamic_pointer_cast<GizmoHandleDelegate>(options.parent)) handle->mDelegate = delegate;
    }
    handle->mHistory = options.history;
    // The context keeps the first history it was given.
    if (options.history) drag->connect(options.history);

    if (options.tappable) {
        auto tap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer&) {
            if (auto self = weak.lock()) self->tapped();
        });
        setUniversalDelegate(*tap, std::make_shared<UniversalGestureRecognizerDelegate>(
                                       UniversalGestureRecognizerDelegate::Options::simultaneous));
        tap->setDelaysTouchesBegan(false);
        handle->addGestureRecognizer(tap);
        // A touch that moves is a drag, never a tap.
        tap->requireToFail(drag);
        handle->mTapRec = tap;
    }

    if (options.defaultAppearance) {
        const double w = options.size;
        for (const Ring& ring : RINGS) {
            // Centred in the square: for a size of 40, the 18-point ring starts at 11.
            const double d = ring.diameter;
            auto circle = std::make_shared<ui::View>(graphics::Rect{{(w - d) / 2, (w - d) / 2}, {d, d}});
            circle->setBackgroundColor(theme::colors().*ring.color);
            circle->layer().setCornerRadius(d / 2);
            // Touches on the rings must reach the handle itself, which carries the recognisers.
            circle->setUserInteractionEnabled(false);
            handle->addSubview(circle);
        }
    }
}

GizmoHandle::GizmoHandle(Passkey, const GizmoHandleOptions& options)
    : View({{0, 0}, {options.size, options.size}}), id(options.id), idX(options.idX), idY(options.idY) {}

GizmoHandle::~GizmoHandle() = default;

bool GizmoHandle::pointInside(graphics::Point p, const ui::Event*) const {
    // Lower edges count and upper ones do not: a 20-point handle with padding 12 is hit for x from
    // -12 up to but not including 32.
    const graphics::Rect b = bounds();
    return p.x >= b.minX() - hitboxPadding && p.x < b.maxX() + hitboxPadding && p.y >= b.minY() - hitboxPadding &&
           p.y < b.maxY() + hitboxPadding;
}

void GizmoHandle::dragged(PanGestureRecognizer& rec) {
    const ui::GestureRecognizer::State state = rec.state();
    const bool measured = state == ui::GestureRecognizer::State::began || state == ui::GestureRecognizer::State::changed;
    // A fresh filter, so that positions of the previous drag cannot decide where this one rested.
    if (state == ui::GestureRecognizer::State::began) mDragFilter = PreciseDragFilter{};

    const std::shared_ptr<GizmoHandleDelegate> d = delegate();
    std::shared_ptr<ui::View> space = d ? d->getDragSpaceView(*this) : nullptr;
    // Without a delegate or a view from it the superview serves, and without that the handle
    // itself.
    if (!space) space = superview();
    // The lifting event may come with no touch left: the drag is then where it last was.
    if (rec.numberOfTouches() > 0) mDragLocation = Float2(rec.location(space ? space.get() : this));
    mDragFilter.addInput(mDragLocation);
    // In any state but began and changed the rested position replaces the last one; if the filter
    // has none, the last location stands.
    if (!measured)
        if (const std::optional<Float2> rested = mDragFilter.getLastDesiredValue()) mDragLocation = *rested;
    mDragState = continuousInputState(state);
    if (d) d->gizmoHandleDragged(*this);
}

void GizmoHandle::tapped() {
    const std::shared_ptr<TapGestureRecognizer> tap = tapRec();
    const std::shared_ptr<GizmoHandleDelegate> d = delegate();
    if (tap && d) d->gizmoHandleTapped(*this, *tap);
}

}  // namespace pemlark
