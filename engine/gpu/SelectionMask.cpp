/*
 * Turns a selection into render nodes that draw it as a mask. appendSelectionMaskNodes makes one
 * shapes node from the areas and, for a soft edge, a blur node that is given boxes around the
 * outlines from maskShapeOutlineBoxes. renderSelectionMask wraps those nodes in a switch to a mask
 * texture and back. Nothing is drawn here: the returned texture holds the mask only once the queue
 * has run.
 */
#include "engine/gpu/SelectionMask.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of absolute time.
constexpr double ABSOLUTE_TIME_EPOCH = 978307200.0;

// Moves the dashes of the outline 40 units a second: a value from −800 to 800.
float marchingAntsPhase() {
    const double absoluteTime = Date::now().timeIntervalSince1970 - ABSOLUTE_TIME_EPOCH;
    // The remainder is taken in double, before narrowing, because a float could not hold so large
    // a product finely enough to move smoothly. It rounds to the nearest multiple: 30 seconds give
    // 1200, which becomes −400.
    return float(std::remainder(absoluteTime * 40.0, 1600.0));
}

// The longest side, in target pixels, of an outline piece's box.
constexpr float OUTLINE_PIECE = 16;

// Collects integer boxes that together cover a path's outline, in small pieces so that they stay
// close to it. It only borrows the vector, which must outlive it.
struct OutlineBoxes {
    std::vector<IntRect>& out;

    void box(std::initializer_list<Float2> points) {
        Float2 lo = *points.begin(), hi = lo;
        for (const Float2 p : points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        out.push_back(IntRect::containing(Rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y)));
    }
    void line(Float2 a, Float2 b) {
        const float length = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        // A length of 40 gives 3 pieces. The cap keeps the conversion to int in range for huge
        // lengths, and a line of no length still gives one box.
        const int pieces = int(std::min(std::ceil(length / OUTLINE_PIECE), 1e6f));
        for (int i = 0; i < std::max(pieces, 1); ++i) {
            const float t0 = float(i) / float(std::max(pieces, 1)), t1 = float(i + 1) / float(std::max(pieces, 1));
            box({a + (b - a) * t0, a + (b - a) * t1});
        }
    }
    void cubic(Float2 p0, Float2 p1, Float2 p2, Float2 p3, int depth) {
        // The largest distance on either axis between any two of the four points, which is the
        // longer side of their common box.
        const float span = std::max({std::abs(p1.x - p0.x), std::abs(p2.x - p0.x), std::abs(p3.x - p0.x),
                                     std::abs(p1.y - p0.y), std::abs(p2.y - p0.y), std::abs(p3.y - p0.y),
                                     std::abs(p2.x - p1.x), std::abs(p3.x - p1.x), std::abs(p3.x - p2.x),
                                     std::abs(p2.y - p1.y), std::abs(p3.y - p1.y), std::abs(p3.y - p2.y)});
        // A Bézier curve stays inside the hull of its control points, so their box covers it.
        // Written as a negation, the test also stops on a span that is not a number; the depth
        // limit bounds the recursion for huge curves.
        if (!(span > OUTLINE_PIECE) || depth >= 24) {
            box({p0, p1, p2, p3});
            return;
        }
        // de Casteljau at one half.
        const Float2 a = (p0 + p1) * 0.5f, b = (p1 + p2) * 0.5f, c = (p2 + p3) * 0.5f;
        const Float2 d = (a + b) * 0.5f, e = (b + c) * 0.5f, m = (d + e) * 0.5f;
        cubic(p0, a, d, m, depth + 1);
        cubic(m, e, c, p3, depth + 1);
    }
};

}  // namespace

std::vector<IntRect> maskShapeOutlineBoxes(const MaskShapesNode& node) {
    std::vector<IntRect> out;
    OutlineBoxes boxes{out};
    using Type = graphics::Path::ElementType;
    // Points are transformed before any splitting, so piece lengths are measured in target pixels
    // whatever the zoom.
    const auto at = [&](const graphics::Point& p) { return node.mv * Float2{float(p.x), float(p.y)}; };
    for (const MaskShape& shape : node.shapes) {
        // The boxes follow the path itself and not the width of a stroke, so a single stroked
        // shape empties the result, including boxes already gathered.
        if (shape.stroke) return {};
        Float2 current{}, start{};
        for (const graphics::Path::Element& e : shape.path.elements()) {
            switch (e.type) {
                case Type::moveToPoint:
                    if (!(current == start)) boxes.line(current, start);  // the fill closes each subpath
                    current = start = at(e.points[0]);
                    break;
                case Type::addLineToPoint: {
                    const Float2 p = at(e.points[0]);
                    boxes.line(current, p);
                    current = p;
                    break;
                }
                case Type::addQuadCurveToPoint: {
                    // The end point comes first in the element and the control point second.
                    const Float2 c = at(e.points[1]), p = at(e.points[0]);
                    // Raises the quadratic to the same curve as a cubic, with controls two thirds
                    // of the way to c. On one axis, ends 0 and 0 with c = 6 give controls 4 and 4,
                    // and both forms pass through 3 at the middle.
                    boxes.cubic(current, current + (c - current) * (2.0f / 3), p + (c - p) * (2.0f / 3), p, 0);
                    current = p;
                    break;
                }
                case Type::addCurveToPoint: {
                    const Float2 p = at(e.points[0]);
                    boxes.cubic(current, at(e.points[1]), at(e.points[2]), p, 0);
                    current = p;
                    break;
                }
                case Type::closeSubpath:
                    boxes.line(current, start);
                    // Elements that follow without a move continue from the subpath's start.
                    current = start;
                    break;
            }
        }
        // The last subpath has no later move to close it.
        if (!(current == start)) boxes.line(current, start);
    }
    return out;
}

void appendSelectionMaskNodes(const SelectionMaskSource& selection, MaskRenderNodeList& nodes,
                              const OverlayRenderContext& context, bool fullQualityBlur) {
    MaskShapesNode node;
    node.mv = context.viewMat * selection.selectionToWorld;
    // With no areas, everything counts as selected. Inversion also starts from a full mask, from
    // which the areas are then taken away.
    node.clearColor = selection.inverted || selection.areas.empty() ? RGBAColor::black : RGBAColor::clear;
    for (const SelectionArea& area : selection.areas) {
        // An additive area paints and a subtractive one erases; inversion swaps the two. An
        // inverted selection with one additive area thus starts black and has that area cut out.
        // Areas are applied in order, so a later one wins where they overlap.
        const bool selects = area.additive != selection.inverted;
        MaskShape shape;
        shape.path = area.path;
        shape.fill = selects ? RGBAColor::black : RGBAColor::clear;
        shape.blendMode = selects ? VectorShapeBlendMode::normal : VectorShapeBlendMode::subtract;
        node.shapes.push_back(std::move(shape));
    }
    if (selection.unfinishedArea) {
        // Widths and dashes in screen units, carried back through mv (or mv itself when it has no
        // inverse: inverted() returns it unchanged).
        const AffineTransform inverse = node.mv.inverted();
        const float dash = inverse.transformedLength(8);
        MaskShape outline;
        outline.path = *selection.unfinishedArea;
        outline.stroke = MaskOutlineStroke{RGBAColor(1, 0, 0, 1), inverse.transformedLength(2), {dash, dash},
                                           marchingAntsPhase()};
        outline.blendMode = VectorShapeBlendMode::normal;
        // This stroke makes maskShapeOutlineBoxes return an empty list while an area is still
        // being drawn.
        node.shapes.push_back(std::move(outline));
    }
    std::vector<IntRect> outlines;
    // Must come before the node is moved into the list.
    if (selection.softEdge > 0) outlines = maskShapeOutlineBoxes(node);
    nodes.appendVectorShapes(std::move(node));
    // Follows the shapes because it softens what they drew. The edge width is scaled to the view
    // and halved: 10 units at a zoom of 2 give 10.
    if (selection.softEdge > 0)
        nodes.appendGaussianBlur(context.viewMat.transformedLength(selection.softEdge) / 2, fullQualityBlur ? 0 : 10,
                                 std::move(outlines));
}

TextureHandle renderSelectionMask(const SelectionMaskSource& selection, MaskRenderNodeList& queue,
                                  const OverlayRenderContext& context, const std::optional<TextureHandle>& reusing,
                                  TexturePixelFormat pixelFormat, bool fullQualityBlur) {
    precondition(context.resourceManager != nullptr, "renderSelectionMask: no resource manager");
    ResourceManager& manager = *context.resourceManager;
    std::optional<TextureHandle> mask = reusing;
    // A texture passed in is used as it is; the canvas size and pixelFormat matter only for a new
    // one.
    if (!mask) {
        const TextureDescriptor descriptor = TextureDescriptor::create(context.canvasSize, pixelFormat);
        const std::shared_ptr<Texture> texture = getAndCaptureTexture(manager, descriptor);
        mask = TextureHandle(texture->id(), texture->descriptor().size, texture->descriptor().pixelFormat);
    }
    const ResourceHandlePtr maskHandle = std::make_shared<TextureHandle>(*mask);
    {
        // Captured for the queue until its release node runs.
        ResourceManager::MapLock lock(manager);
        if (!manager.getAndCaptureCore(maskHandle, false, false))
            fatalError("renderSelectionMask: the mask texture " + mask->id().text() + " cannot be obtained");
    }

    auto target = std::make_shared<FutureRenderTarget>();
    // Bound right away, since the mask texture already exists while recording.
    target->texture->initialize(*mask);
    target->loadAction = gpu::LoadAction::clear;

    // Records the queue's current target when it runs, so that it can be restored after the mask.
    auto previous = std::make_shared<FutureRenderTarget>();
    // Must precede the switch below, or the mask itself would be recorded as the target to return
    // to.
    queue.appendGetRenderTarget(previous);
    queue.appendSetRenderTarget(target, gpu::LoadAction::clear);
    queue.appendClear();
    appendSelectionMaskNodes(selection, queue, context, fullQualityBlur);
    // Placed after the last node that draws into the mask, so the texture stays captured
    // throughout.
    queue.appendReleaseResource(maskHandle);
    // Loading keeps what was drawn in the previous target before the mask; clearing would wipe it.
    queue.appendSetRenderTarget(previous, gpu::LoadAction::load);
    return *mask;
}

}  // namespace pemlark
