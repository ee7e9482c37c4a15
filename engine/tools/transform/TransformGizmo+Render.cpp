// The transform gizmo's overlay: the sub-tool's nodes, the box and rotation lines, the snapping
// guides, the warp grid with its point lines, and the handle sprites from the interface atlas.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/transform/TransformGizmo+Private.hpp"
#include "engine/tools/transform/TransformGizmoDelegate.hpp"

namespace pemlark {

using namespace transformgizmo;

namespace {

// Takes the end points in screen space, the space handle frames live in; the view matrix passed by
// the callers brings them to the canvas. An invertColorWeight of 0 keeps the given colour, and the
// warp lines pass 1.
LineNode lineNode(const AffineTransform& view, const AffineTransform& projection, std::vector<LineNode::Line> lines,
                  RGBColor color, float alpha, float invertColorWeight) {
    LineNode node(view, projection, std::move(lines), color, alpha);
    node.aaWeight = 1;
    node.invertColorWeight = invertColorWeight;
    return node;
}

}  // namespace

// Draws from what the last refresh() left behind: handle frames and hidden flags, mContentBounds
// and mScreenToLayer. Nothing is laid out here, so a change in the delegate shows at its old place
// until refresh() runs.
void TransformGizmo::render(RenderQueue& queue) {
    if (isHidden()) return;
    const std::shared_ptr<Canvas> c = canvas();
    if (!c) return;
    const std::shared_ptr<CanvasEngine> engine = c->engine();
    if (!engine) return;
    const std::shared_ptr<TransformGizmoDelegate> d = delegate();
    // Queued first, ahead of the gizmo's own lines and sprites.
    if (d) d->renderOverlay(queue);

    const AffineTransform canvasToScreen = c->canvasToScreen();
    const AffineTransform screenToCanvas = canvasToScreen.inverted();
    const Int2 size = c->size();
    // Read right to left: canvas units are scaled to a span of 2 with y flipped, then shifted by
    // (-1, 1). On a canvas 200 wide, x = 50 gives 0.5 and then -0.5; y = 0 lands at 1, the top.
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    // Dims the box lines and the resize, rotation and warp sprites. Guides, warp lines and the
    // pivot sprite set their own opacity.
    const float alpha = mPivotIsBeingEdited ? 0.3f : 1;

    std::vector<LineNode::Line> box;
    if (!mIsEditingWarp) {
        // Handles 0 to 3 run round the box, so the modulo joins the last corner to the first.
        for (size_t k = 0; k < 4; ++k)
            box.push_back({centreOf(*mResizeHandles[k]), centreOf(*mResizeHandles[(k + 1) % 4]), 1});
        // No handle is chosen as furthest until refresh() has got as far as the rotation handle,
        // hence the null test.
        if (mFurthestHandleFromPivot && !mRotationHandle->isHidden())
            box.push_back({centreOf(*mFurthestHandleFromPivot), centreOf(*mRotationHandle), 1});
    }
    queue.push(lineNode(screenToCanvas, projection, std::move(box), RGBColor(0, 0, 0), alpha, 0));

    if (mSnappingContext) {
        std::vector<LineNode::Line> guides = mSnappingContext->createVisualizationLines(theme::snappingLineWidth);
        queue.push(lineNode(screenToCanvas, projection, std::move(guides), RGBColor(theme::snappingLineColor), 1, 0));
    }

    const auto sprite = [&](const GizmoHandle& h, GizmoHandleImageKey key, float opacity) {
        const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage(key);
        if (!image) return;
        const Float2 centre = centreOf(h);
        // The width serves for both axes, so a sprite is drawn square whatever the frame's height.
        const float w = float(h.frame().width());
        // The unit quad is centred on the origin; its top row goes to the top of the screen.
        const AffineTransform place{w, 0, 0, -w, centre.x, centre.y};
        CompositeNode node(image->quad, projection * screenToCanvas * place, image->texture);
        node.opacity = opacity;
        queue.push(node);
    };

    if (mIsEditingWarp && d) {
        const WarpTransformOffsets warp = d->getWarpOffsets();
        const PerspectiveTransformOffsets perspective = d->getPerspectiveOffsets();
        // Inverting twice returns the layer-to-screen matrix, also for a flat layer, since
        // inverted() hands such a matrix back unchanged.
        const AffineTransform layerToScreen = mScreenToLayer.inverted();
        const Float3x3 homography = perspective.homography();
        // The patch's grid curves (rows and columns through the control points' rest places),
        // each as a chain of short lines through the warp and the perspective.
        constexpr int CURVE_STEPS = 16;
        std::vector<LineNode::Line> grid;
        // A copy, because the interior point lines below still need the warp with its z offsets.
        WarpTransformOffsets flat = warp;
        flat.resetZOffsets();
        const auto onScreen = [&](Float2 unit) {
            const Float3 warped = flat.warp(unit);
            return layerToScreen * placeInContent(mContentBounds, homography, {warped.x, warped.y});
        };
        // Four rows and four columns at 0, 1/3, 2/3 and 1, each of 16 pieces: 128 lines in all.
        for (int k = 0; k < 4; ++k) {
            const float at = float(k) / 3;
            for (const bool row : {true, false}) {
                Float2 previous = onScreen(row ? Float2{0, at} : Float2{at, 0});
                for (int step = 1; step <= CURVE_STEPS; ++step) {
                    const float t = float(step) / CURVE_STEPS;
                    const Float2 next = onScreen(row ? Float2{t, at} : Float2{at, t});
                    grid.push_back({previous, next, 1});
                    previous = next;
                }
            }
        }
        queue.push(lineNode(screenToCanvas, projection, std::move(grid), RGBColor(0, 0, 0), 0.5f, 1));
        std::vector<LineNode::Line> pointLines;
        for (size_t n = 0; n < mWarpHandles.size(); ++n) {
            const GizmoHandle& h = *mWarpHandles[n];
            if (h.isHidden()) continue;
            // Warp handles carry negated fractions from 0 to -1, so either end value marks the
            // rim. In a 4 by 4 grid the interior ones are 5, 6, 9 and 10.
            const bool interior = h.idX != 0 && h.idX != -1 && h.idY != 0 && h.idY != -1;
            if (interior) {
                // An interior control point need not lie on the surface, so its line runs to the
                // surface point at the handle's rest place; abs() undoes the negated ids.
                const Float3 warped = warp.warp({std::abs(h.idX), std::abs(h.idY)});
                const Float2 at = placeInContent(mContentBounds, homography, {warped.x, warped.y});
                pointLines.push_back({centreOf(h), layerToScreen * at, 1});
            } else {
                // Ties a rim handle to the corner of its own quarter, counting four handles to a
                // row: n = 7 gives 0 + 3 = 3, n = 8 gives 12 + 0 = 12. A corner yields itself and
                // gets no line.
                const size_t corner = 12 * size_t(n > 7) + 3 * size_t(n % 4 > 1);
                if (corner != n && corner < mWarpHandles.size())
                    pointLines.push_back({centreOf(h), centreOf(*mWarpHandles[corner]), 1});
            }
        }
        queue.push(lineNode(screenToCanvas, projection, std::move(pointLines), RGBColor(0, 0, 0), 0.3f, 1));
        for (const auto& h : mWarpHandles)
            if (!h->isHidden()) sprite(*h, GizmoHandleImageKey::handle, alpha);
    }
    for (const auto& h : mResizeHandles)
        if (!h->isHidden()) sprite(*h, GizmoHandleImageKey::handle, alpha);
    if (!mRotationHandle->isHidden()) sprite(*mRotationHandle, GizmoHandleImageKey::handle, alpha);
    if (!mPivotHandle->isHidden()) {
        const std::shared_ptr<Preferences> preferences = engine->preferences();
        sprite(*mPivotHandle, GizmoHandleImageKey::pivotHandle, preferences && preferences->pivotEditingEnabled() ? 1 : 0.5f);
    }
}

}  // namespace pemlark
