// The text gizmo's overlay: the text frame, the caret (two leaning strokes when split), the
// selection knobs and the width handle sprites.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/text/TextGizmo.hpp"

#include <optional>
#include <vector>

namespace pemlark {

namespace {

// The points must already be in view coordinates, and the view matrix passed here takes them on to
// the canvas. The line list is moved into the node.
LineNode textOverlayLines(const AffineTransform& view, const AffineTransform& projection, std::vector<LineNode::Line> lines,
                  RGBColor color, float alpha, float aaWeight) {
    LineNode node(view, projection, std::move(lines), color, alpha);
    node.aaWeight = aaWeight;
    node.invertColorWeight = 0;
    return node;
}

Float2 renderPoint(const std::pair<float, float>& p) { return {p.first, p.second}; }

}  // namespace

void TextGizmo::render(RenderQueue& queue) {
    if (isHidden() || !mTextLayerId) return;
    const std::shared_ptr<Canvas> c = canvas();
    if (!c) return;
    const AffineTransform screenToCanvas = c->canvasToScreen().inverted();
    const Int2 size = c->size();
    // Takes canvas pixels to clip space: x from 0..width to -1..1 and y from 0..height to 1..-1,
    // since y runs down on the canvas and up in clip space. On a canvas 800 wide, x = 400 lands on
    // 0.
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    // The matrix is the one the last full refresh() stored, so the overlay is drawn where that
    // refresh placed the text.
    const AffineTransform layerToView = mScreenToLayer.inverted();
    const auto view = [&](Float2 p) { return layerToView * p; };

    const Rect& b = mContentBounds;
    // The corners are mapped one by one, so the frame turns and skews with the text.
    const Float2 corners[4] = {view(b.origin), view({b.maxX(), b.minY()}), view(b.maxPoint()), view({b.minX(), b.maxY()})};
    std::vector<LineNode::Line> frame;
    // The remainder joins the fourth corner back to the first and closes the frame.
    for (int k = 0; k < 4; ++k) frame.push_back({corners[k], corners[(k + 1) % 4], 1});
    queue.push(textOverlayLines(screenToCanvas, projection, std::move(frame), theme::textFrameColor, 1, 1));

    const TextEditingContext::Selection& s = mContext.selection();
    if (!mCaret.hidden && s.isCaret()) {
        const Caret::Location& top = mCaret.topInLayerPosition;
        const Caret::Location& bottom = mCaret.bottomInLayerPosition;
        const float lineHeight = mRenderData.layoutData ? mRenderData.layoutData->lineHeight : 0;
        Float2 o{0, 0};
        // The strokes lean when the caret is split. With a line height of 50 and left-to-right
        // text the shift is -3: the primary stroke moves 3 left at its top and 3 right at its
        // foot, and the secondary stroke leans the other way. In a caret that is not split the
        // shift is zero and the two strokes coincide.
        if (top.primary.x != top.secondary.x && top.direction)
            o = {(*top.direction == TextDirection::leftToRight ? -0.06f : 0.06f) * lineHeight, 0};
        const auto width = float(contentScaleFactor());
        std::vector<LineNode::Line> strokes = {{view(top.primary + o), view(bottom.primary - o), width},
                                               {view(top.secondary - o), view(bottom.secondary + o), width}};
        // The caret takes the text's own colour, and its blinking is the alpha that the timer
        // switches between 0 and 1.
        const RGBAColor& color = mRenderData.descriptor.style.color;
        queue.push(textOverlayLines(screenToCanvas, projection, std::move(strokes), color.rgb, mCaret.alpha, 0.8f));
    }

    if (!s.isCaret() && s.selectionHighlightRects && !s.selectionHighlightRects->empty()) {
        const std::vector<Rect>& rects = *s.selectionHighlightRects;
        const Float2 start = renderPoint(s.startPoint), end = renderPoint(s.endPoint);
        // The two bars can be of different heights, as the first takes the height of the first
        // highlighted rectangle and the second that of the last.
        const Float2 firstDown{0, rects.front().size.y}, lastDown{0, rects.back().size.y};
        std::vector<LineNode::Line> bars = {{view(start), view(start + firstDown), 2.5f},
                                            {view(end), view(end + lastDown), 2.5f}};
        queue.push(textOverlayLines(screenToCanvas, projection, std::move(bars), theme::textSelectionHandleColor, 1, 1));
        // The circles are placed in layer units, so a screen length of 6 is converted into those
        // units. The matrix below scales it back, which keeps the knobs the same size at different
        // zooms.
        const float radius = mScreenToLayer.transformedLength(6);
        std::vector<PerCircleData> knobs(2);
        knobs[0].position = {start.x, start.y};
        knobs[0].radius = radius;
        // The start knob sits at the top of its bar, this one at the foot of the end bar.
        knobs[1].position = {(end + lastDown).x, (end + lastDown).y};
        knobs[1].radius = radius;
        // The product applies from right to left: layer to view, view to canvas, canvas to clip
        // space.
        const AffineTransform layerToCanvasClip = projection * screenToCanvas * layerToView;
        queue.push(CircleNode(layerToCanvasClip, std::move(knobs), RGBAColor(theme::textSelectionHandleColor, 1)));
    }

    const std::shared_ptr<CanvasEngine> engine = c->engine();
    // Without the engine or its image the width handles are left out, while the frame, caret and
    // selection pushed above stay in the queue.
    if (!engine) return;
    const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage(GizmoHandleImageKey::handle);
    if (!image) return;
    for (const auto& h : mHandles) {
        const auto side = float(h->frame().width());
        const Float2 centre{float(h->center().x), float(h->center().y)};
        // Handle frames are in view coordinates already, so the layer's matrix is not used. The
        // image is scaled to the handle's width, mirrored in y and moved to its centre.
        const AffineTransform place{side, 0, 0, -side, centre.x, centre.y};
        CompositeNode node(image->quad, projection * screenToCanvas * place, image->texture);
        node.opacity = 1;
        queue.push(node);
    }
}

}  // namespace pemlark
