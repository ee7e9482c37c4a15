/*
 * Turns the delegate's motion path into screen points and draws them as one batch of sprites.
 * refresh fills the list and render only reads it, so after a change of path or view the dots need
 * another refresh to follow. render places each dot in screen space and then takes it through
 * canvas space to clip space.
 */
#include "engine/tools/transform/MotionPathGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {

MotionPathGizmo::MotionPathGizmo() : View(graphics::Rect{{0, 0}, {1, 1}}) { layer().setAnchorPoint({0, 0}); }

void MotionPathGizmo::refresh() {
    const std::shared_ptr<MotionPathGizmoDelegate> d = mDelegate.lock();
    const std::shared_ptr<Canvas> c = canvas();
    if (!d || !c) return;
    const AffineTransform m = c->canvasToScreen() * c->worldToCanvas() * d->getLayerParentToWorld();
    // Cleared only once delegate and canvas are known to be there; otherwise the last points stay.
    mAllPositionsInScreenSpace.clear();
    for (const Float2 p : d->getMotionPathPositions()) mAllPositionsInScreenSpace.push_back(m * p);
}

void MotionPathGizmo::render(RenderQueue& queue) {
    const std::shared_ptr<Canvas> c = canvas();
    if (!c || mAllPositionsInScreenSpace.size() < 3) return;
    const std::shared_ptr<CanvasEngine> engine = c->engine();
    if (!engine) return;
    const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage(GizmoHandleImageKey::motionPathTweenedPosition);
    if (!image) return;
    const Int2 size = c->size();
    if (size.x <= 0 || size.y <= 0) return;
    const AffineTransform screenToCanvas = c->canvasToScreen().inverted();
    // Canvas positions to clip space with y turned over: on a 200 x 100 canvas, (0, 0) goes to
    // (-1, 1) and (200, 100) to (1, -1).
    const AffineTransform toClip =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    const AffineTransform toCanvasClip = toClip * screenToCanvas;
    std::vector<AffineTransform> transforms;
    transforms.reserve(mAllPositionsInScreenSpace.size());
    for (const Float2 p : mAllPositionsInScreenSpace)
        transforms.push_back(toCanvasClip * AffineTransform{DOT_SIZE, 0, 0, DOT_SIZE, p.x, p.y});
    BatchedCompositeNode node(image->quad, std::move(transforms), image->texture);
    node.opacity = DOT_OPACITY;
    queue.push(std::move(node));
}

bool MotionPathGizmo::pointInside(graphics::Point, const ui::Event*) const { return false; }

}  // namespace pemlark
