#include "engine/canvas/GizmoHandle.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"

namespace pemlark {

namespace {

ContinuousInputState dragPhase(ui::GestureRecognizer::State state) {
    using State = ui::GestureRecognizer::State;
    switch (state) {
    case State::began: return ContinuousInputState::began;
    case State::changed: return ContinuousInputState::changed;
    case State::possible:
    case State::ended: return ContinuousInputState::ended;
    case State::cancelled:
    case State::failed: return ContinuousInputState::cancelled;
    }
    return ContinuousInputState::ended;
}

}  // namespace

std::shared_ptr<GizmoHandle> GizmoHandle::make(const GizmoHandleOptions& options) {
    auto handle = std::make_shared<GizmoHandle>(Passkey{}, options);
    const std::shared_ptr<EditHistory>& history = options.history;
    const std::shared_ptr<ui::View>& parent = options.parent;
    const std::weak_ptr<GizmoHandle> weak = handle;
    handle->mDragRec = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& rec) {
        if (auto self = weak.lock()) self->handleDrag(rec);
    });
    handle->mDragRec->maximumNumberOfTouches = 1;
    if (history) handle->mDragRec->connect(history);
    handle->addGestureRecognizer(handle->mDragRec);
    if (parent) {
        parent->addSubview(handle);
        if (auto delegate = std::dynamic_pointer_cast<GizmoHandleDelegate>(parent)) handle->mDelegate = delegate;
    }
    return handle;
}

GizmoHandle::GizmoHandle(Passkey, const GizmoHandleOptions& options)
    : View({{0, 0}, {options.size, options.size}}),
      mId(options.id),
      mTappable(options.tappable),
      mDefaultAppearance(options.defaultAppearance),
      mIdX(options.idX),
      mIdY(options.idY) {}

GizmoHandle::~GizmoHandle() = default;

bool GizmoHandle::pointInside(graphics::Point p, const ui::Event*) const {
    const graphics::Rect b = bounds();
    return p.x >= b.minX() - hitboxPadding && p.x < b.maxX() + hitboxPadding && p.y >= b.minY() - hitboxPadding &&
           p.y < b.maxY() + hitboxPadding;
}

void GizmoHandle::handleDrag(PanGestureRecognizer& rec) {
    const auto parent = superview();
    // The lifting event may come with no touch left: the drag ends where it last was.
    if (rec.numberOfTouches() > 0) mDragLocation = rec.location(parent ? parent.get() : this);
    mDragState = dragPhase(rec.state());
    if (auto d = delegate()) d->gizmoHandleMoved(*this);
}

}  // namespace pemlark
