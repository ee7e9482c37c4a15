// The crop gizmo's overlay: the outline through the corner handles, the snapping guides and the
// corner and edge sprites from the interface atlas, turned to face the rectangle's inside.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/crop/CropGizmo.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace pemlark {

namespace {

// Queues the outline, then the guides of a running drag, then the handle sprites. It works out no
// layout of its own: centres and sizes come from the handle frames that refresh() set in screen
// points, and the nodes carry the transforms from screen to canvas and on to clip space. A hidden
// gizmo, or one without a canvas, queues nothing.
constexpr float QUARTER_TURN = std::numbers::pi_v<float> / 2;

LineNode lineNode(const AffineTransform& view, const AffineTransform& projection, std::vector<LineNode::Line> lines,
                  RGBColor color) {
    LineNode node(view, projection, std::move(lines), color, 1);
    node.aaWeight = 1;
    node.invertColorWeight = 0;
    return node;
}

Float2 centreOf(const GizmoHandle& h) { return Float2(h.center()); }

}  // namespace

void CropGizmo::render(RenderQueue& queue) {
    if (isHidden()) return;
    const std::shared_ptr<Canvas> c = canvas();
    if (!c) return;
    const AffineTransform screenToCanvas = c->canvasToScreen().inverted();
    const Int2 size = c->size();
    // Maps the canvas to clip space with y turned up: on a 200 × 100 canvas (0, 0) goes to (-1, 1)
    // and (200, 100) to (1, -1).
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};

    std::vector<LineNode::Line> outline;
    // Corners 0 to 3 run round the rectangle, so neighbours in index share a side and the modulo
    // closes the loop from 3 back to 0.
    for (size_t k = 0; k < 4; ++k)
        outline.push_back({centreOf(*mResizeHandles[k]), centreOf(*mResizeHandles[(k + 1) % 4]), 1});
    queue.push(lineNode(screenToCanvas, projection, std::move(outline), RGBColor(0, 0, 0)));

    if (mSnappingContext)
        queue.push(lineNode(screenToCanvas, projection, mSnappingContext->createVisualizationLines(theme::snappingLineWidth),
                            RGBColor(theme::snappingLineColor)));

    const std::shared_ptr<CanvasEngine> engine = c->engine();
    // Only the sprites need the engine; the lines above are already queued.
    if (!engine) return;
    // The unit quad is centred on the origin; its top row goes to the top of the screen.
    const auto sprite = [&](GizmoHandleImageKey key, Float2 centre, Float2 extent, int turns) {
        const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage(key);
        if (!image) return;
        const float angle = float(turns) * QUARTER_TURN;
        const float cs = std::cos(angle), sn = std::sin(angle);
        const AffineTransform place = AffineTransform{cs, -sn, sn, cs, centre.x, centre.y} *
                                      AffineTransform{extent.x, 0, 0, -extent.y, 0, 0};
        CompositeNode node(image->quad, projection * screenToCanvas * place, image->texture);
        node.opacity = 1;
        queue.push(node);
    };
    // Towards the inside, with screen y pointing down.
    static constexpr std::array<Float2, 4> INWARD{{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
    for (int k = 0; k < 4; ++k) {
        const GizmoHandle& h = *mResizeHandles[size_t(k)];
        if (h.isHidden()) continue;
        const auto w = float(h.frame().width()), hh = float(h.frame().height());
        // The sprite sits a third of its width inside the corner: 24 points wide with corner 0 at
        // (100, 100), it is centred on (108, 108).
        sprite(GizmoHandleImageKey::cropCornerHandle, centreOf(h) + INWARD[size_t(k)] * (w / 3), {w, hh}, k + 1);
    }
    for (int l = 0; l < 4; ++l) {
        const GizmoHandle& h = *mResizeHandles[size_t(4 + l)];
        if (h.isHidden()) continue;
        const auto w = float(h.frame().width()), hh = float(h.frame().height());
        // The extent applies before the turn, so odd edges swap their sides: the right handle's 8
        // × 24 frame gives a 24 × 8 quad, which a quarter turn stands upright.
        sprite(GizmoHandleImageKey::cropEdgeHandle, centreOf(h), l % 2 == 0 ? Float2{w, hh} : Float2{hh, w}, l);
    }
}

}  // namespace pemlark
