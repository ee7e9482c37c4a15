/*
 * Turns mask-drawing requests into render nodes pushed on a queue that the class borrows by
 * reference. Nothing is drawn here: each append call builds one node and pushes it at once, so the
 * nodes stand in the queue in the order of the calls. Shapes take one extra step, since their
 * paths are first rewritten as vector commands by a free function. The queue is the only state,
 * and it must outlive the adapter.
 */
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"

#include "engine/geometry/VectorShape.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"

namespace pemlark {

VectorPath vectorPathOf(const graphics::Path& path) {
    using Type = graphics::Path::ElementType;
    // Coordinates end in single precision, where whole numbers are exact only up to 16777216.
    auto f = [](graphics::Point p) { return Float2{float(p.x), float(p.y)}; };
    VectorPath out;
    // Each element gives at most one command, so a single allocation is enough.
    out.commands.reserve(path.elements().size());
    for (const graphics::Path::Element& e : path.elements()) {
        // Only the points that belong to the element's type are read: one for a move or line, two
        // for a quadratic curve, three for a cubic, none for a close. They keep the element's
        // order.
        switch (e.type) {
            case Type::moveToPoint: out.commands.push_back(VectorPathCommand::moveTo(f(e.points[0]))); break;
            case Type::addLineToPoint: out.commands.push_back(VectorPathCommand::lineTo(f(e.points[0]))); break;
            case Type::addQuadCurveToPoint:
                out.commands.push_back(VectorPathCommand::quadCurveTo(f(e.points[0]), f(e.points[1])));
                break;
            case Type::addCurveToPoint:
                out.commands.push_back(VectorPathCommand::curveTo(f(e.points[0]), f(e.points[1]), f(e.points[2])));
                break;
            case Type::closeSubpath: out.commands.push_back(VectorPathCommand::closePath()); break;
        }
    }
    return out;
}

void SelectionMaskQueue::appendSetRenderTarget(const std::shared_ptr<FutureRenderTarget>& target,
                                               gpu::LoadAction loadAction) {
    mQueue.push(SetRenderTargetNode(target, loadAction));
}

void SelectionMaskQueue::appendGetRenderTarget(const std::shared_ptr<FutureRenderTarget>& target) {
    mQueue.push(GetRenderTargetNode(target));
}

void SelectionMaskQueue::appendClear() { mQueue.push(ClearNode()); }

void SelectionMaskQueue::appendVectorShapes(MaskShapesNode node) {
    VectorShapeNode shapes;
    shapes.mv = node.mv;
    shapes.clearColor = node.clearColor;
    shapes.fillRule = VectorShapeNode::FillRule::nonZero;
    std::vector<VectorShapeBlendMode> modes;
    modes.reserve(node.shapes.size());
    // Both lists grow by one on every pass, so entry i of the modes belongs to shape i. A shape
    // with neither fill nor stroke is still added, which keeps the indexes aligned.
    for (MaskShape& m : node.shapes) {
        VectorShape s;
        s.path = vectorPathOf(m.path);
        if (m.fill) s.fill = Fill::color(*m.fill);
        if (m.stroke) {
            PathStroke stroke;
            stroke.color = m.stroke->color;
            stroke.width = m.stroke->width;
            stroke.dash = PathStroke::Dash{m.stroke->dashPhase,
                                           {double(m.stroke->dashLengths[0]), double(m.stroke->dashLengths[1])}};
            s.stroke = std::move(stroke);
        }
        shapes.shapes.push_back(std::move(s));
        modes.push_back(m.blendMode);
    }
    shapes.shapeBlendModes = std::move(modes);
    mQueue.push(std::move(shapes));
}

void SelectionMaskQueue::appendGaussianBlur(float radius, int64_t taps, std::vector<IntRect> changingWithin) {
    mQueue.push(GaussianBlurNode(radius, taps, std::move(changingWithin)));
}

void SelectionMaskQueue::appendReleaseResource(ResourceHandlePtr handle) {
    mQueue.push(ReleaseResourceNode(std::move(handle)));
}

}  // namespace pemlark
