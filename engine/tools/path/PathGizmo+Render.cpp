// The path gizmo's overlay, in screen points mapped to the canvas target: the snapping guides,
// the tangent lines and handles of the selected point, then the control points as at most two
// batched sprite draws (the faint secondary batch first).
#include "engine/tools/path/PathGizmo.hpp"

#include "engine/tools/path/PathGizmo+Private.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"

namespace pemlark {
namespace {

using namespace path_gizmo;


// The lines are given in screen points: the view transform takes them to the canvas and the
// projection from there to the target.
LineNode gizmoLines(const AffineTransform& view, const AffineTransform& projection, std::vector<LineNode::Line> lines,
                    RGBColor color) {
    LineNode node(view, projection, std::move(lines), color, 1);
    node.aaWeight = 1;
    node.invertColorWeight = 0;
    return node;
}

}  // namespace

// Draws from the frames and indices that the last refresh left on the handles and moves none of
// them, so a changed path shows its new points only after a refresh.
void PathGizmo::render(RenderQueue& queue) {
    const std::shared_ptr<PathGizmoDelegate> owner = delegate.lock();
    const std::shared_ptr<Canvas> c = canvas.lock();
    if (!owner || !c) return;
    const std::shared_ptr<CanvasEngine> engine = c->engine();
    const Int2 size = c->size();
    // An empty canvas would make the projection below divide by zero.
    if (!engine || size.x <= 0 || size.y <= 0) return;
    const GizmoHandleImageKey key = owner->getControlPointAtlasKey(*this);
    const AffineTransform screenToCanvas = c->canvasToScreen().inverted();
    // Maps canvas coordinates to the range -1 to 1 with y turned upwards. On an 800 × 600 canvas
    // (0, 0) goes to (-1, 1), (400, 300) to (0, 0) and (800, 600) to (1, -1).
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    const AffineTransform toTarget = projection * screenToCanvas;
    // A unit quad centred on the origin, w points across at centre; its top row at the top.
    const auto place = [&](Float2 centre, float w) { return toTarget * AffineTransform{w, 0, 0, -w, centre.x, centre.y}; };

    // The gizmo's own context exists only during a drag and takes precedence over the owner's.
    const std::shared_ptr<SnappingContext> snapping = mSnappingContext ? mSnappingContext : owner->getSnappingContext();
    if (snapping)
        queue.push(gizmoLines(screenToCanvas, projection, snapping->createVisualizationLines(1.5f), RGBColor(theme::snappingLineColor)));

    if (mSelectedControlHandles) {
        // refresh takes the handle of a zero tangent off the view but keeps the object, so having
        // a superview is the test for being shown. The raw pointers stay valid because
        // mSelectedControlHandles still holds the handles.
        std::vector<const GizmoHandle*> tangents;
        for (const std::shared_ptr<GizmoHandle>& h : {mSelectedControlHandles->inControlHandle, mSelectedControlHandles->outControlHandle})
            if (h && h->superview()) tangents.push_back(h.get());
        const float grey = 120.0f / 255.0f;
        for (const GizmoHandle* h : tangents)
            queue.push(gizmoLines(screenToCanvas, projection,
                                  {{centreOf(*h), mSelectedControlHandles->selectedControlPointScreenPosition, 1.5f}},
                                  RGBColor(grey, grey, grey)));
        // Pushed after the lines so that the sprites cover the line ends. A missing image drops
        // the tangent sprites alone; the control points below are still attempted.
        if (const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage(GizmoHandleImageKey::pathControlHandle))
            for (const GizmoHandle* h : tangents) {
                CompositeNode node(image->quad, place(centreOf(*h), float(h->frame().size.width)), image->texture);
                node.opacity = 1;
                queue.push(node);
            }
    }

    const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage(key);
    if (!image) return;
    const PathControlPointIndexSet selected = owner->getSelectedControlPointIndices();
    std::vector<AffineTransform> primary, secondary;
    for (const std::shared_ptr<GizmoHandle>& h : mHandles) {
        // The lookup relies on the indices refresh stamped on each handle, not on the handle's
        // place in the list.
        const bool isSelected = selected.contains(Path::ControlPointIndex{h->idI, h->idJ});
        float factor = 1;
        switch (renderMode) {
            case PathGizmoRenderMode::default_: factor = 1; break;
            // Only the drawn size shrinks: a 16-point handle is drawn 6.4 points wide while its
            // frame, and so its touch area, stays the same.
            case PathGizmoRenderMode::selection: factor = isSelected ? 1 : 0.4f; break;
            case PathGizmoRenderMode::transform:
                // Here continue leaves the switch and goes to the next handle, so an unselected
                // point lands in neither batch.
                if (!isSelected) continue;
                factor = 0.6f;
                break;
        }
        // In the default mode with nothing selected every point is primary. Once something is
        // selected the others keep their full size but go to the fainter batch; in selection mode
        // they do so even when the selection is empty.
        const bool inPrimary = isSelected || (renderMode == PathGizmoRenderMode::default_ && selected.empty());
        (inPrimary ? primary : secondary).push_back(place(centreOf(*h), factor * float(h->frame().size.width)));
    }
    // Pushed first so that selected points lie over their faint neighbours where they overlap.
    if (!secondary.empty()) {
        BatchedCompositeNode node(image->quad, std::move(secondary), image->texture);
        node.opacity = 0.6f;
        queue.push(std::move(node));
    }
    if (!primary.empty()) {
        BatchedCompositeNode node(image->quad, std::move(primary), image->texture);
        node.opacity = 1;
        queue.push(std::move(node));
    }
}

}  // namespace pemlark
