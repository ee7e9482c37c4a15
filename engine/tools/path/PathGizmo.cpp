#include "engine/tools/path/PathGizmo.hpp"

#include "engine/canvas/Canvas.hpp"

#include <cmath>

namespace pemlark {

std::shared_ptr<PathGizmo> PathGizmo::make(std::weak_ptr<HistoryManager> history, graphics::Rect frame) {
    return std::make_shared<PathGizmo>(Passkey{}, std::move(history), frame);
}

PathGizmo::PathGizmo(Passkey, std::weak_ptr<HistoryManager> history, graphics::Rect frame)
    : ui::View(frame.size.width == 0 && frame.size.height == 0 ? graphics::Rect{frame.origin, {1, 1}} : frame),
      mHistory(std::move(history)) {}

void PathGizmo::refresh() {
    const std::shared_ptr<PathGizmoDelegate> owner = delegate.lock();
    if (!owner) return;
    const std::optional<Path> path = owner->getPath();
    if (!path) return;
    AffineTransform toScreen = owner->getLayerToWorldTransform();
    if (const std::shared_ptr<Canvas> c = canvas.lock()) toScreen = c->canvasToScreen() * c->worldToCanvas() * toScreen;
    mHandlePositions.clear();
    for (const Path::Subpath& subpath : path->subpaths)
        for (const PathControlPoint& point : subpath.controlPoints) {
            Float2 p = toScreen * point.position;
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) p = Float2::zero;
            mHandlePositions.push_back(p);
        }
}

void PathGizmo::render(RenderQueue& queue) { (void)queue; }

}  // namespace pemlark
