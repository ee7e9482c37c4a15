/*
 * Works out which target pixels text, shape and combined nodes can touch, and whether two nodes
 * would draw the same pixels. The rectangles let VectorOperation pick a small texture, and the
 * comparison lets it reuse one already drawn. Text and shape nodes take a local float rectangle
 * through mv, check that it is finite and round it outward to padded integers; combined nodes ask
 * their elements. An absent rectangle means the extent is unknown, a zero one that there is
 * nothing to draw.
 */
#include "engine/render/VectorNodes.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

// Far beyond any render target, and small enough that the padding cannot overflow.
constexpr float VECTOR_BOUNDS_LIMIT = 1.0e12f;

// Tests the far corner as well, since two finite floats can overflow when added: 3e38 + 3e38 is
// infinite.
bool isFiniteRect(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.x) &&
           std::isfinite(r.size.y) && std::isfinite(r.origin.x + r.size.x) && std::isfinite(r.origin.y + r.size.y);
}

// Floor of the origin to ceiling of the far corner, 10 pixels more on every side.
IntRect paddedPixelBounds(const Rect& r) {
    // Converting a float outside the int64_t range is undefined, so values are clamped first. A
    // NaN would pass through the clamp, which is why callers run isFiniteRect beforehand.
    const auto lane = [](float v) { return std::clamp(v, -VECTOR_BOUNDS_LIMIT, VECTOR_BOUNDS_LIMIT); };
    const auto lo = [&](float v) { return int64_t(std::floor(lane(v))); };
    const auto hi = [&](float v) { return int64_t(std::ceil(lane(v))); };
    const int64_t left = lo(r.origin.x), top = lo(r.origin.y);
    const int64_t right = hi(r.origin.x + r.size.x), bottom = hi(r.origin.y + r.size.y);
    // An origin of 3.4 and a width of 5.2 give left 3 and right 9, so x is -7 and the width 26.
    return {left - 10, top - 10, std::max<int64_t>(right - left + 20, 0), std::max<int64_t>(bottom - top + 20, 0)};
}

// A running rectangle that starts at zero keeps the origin inside: the points (10, 10) and (20,
// 20) give (0, 0) to (20, 20), not a 10 by 10 square.
void includeVectorPoint(Rect& r, Float2 p) {
    const float minX = std::min(r.minX(), p.x), minY = std::min(r.minY(), p.y);
    const float maxX = std::max(r.maxX(), p.x), maxY = std::max(r.maxY(), p.y);
    r = {{minX, minY}, {maxX - minX, maxY - minY}};
}

// A circle's square or an oval's rectangle: it replaces a running rectangle of zero size and
// is skipped when of zero size itself.
void includeVectorArea(Rect& r, const Rect& area) {
    if (r.size.x == 0 && r.size.y == 0) {
        r = area;
    } else if (area.size.x != 0 || area.size.y != 0) {
        const float minX = std::min(r.minX(), area.minX()), minY = std::min(r.minY(), area.minY());
        const float maxX = std::max(r.maxX(), area.maxX()), maxY = std::max(r.maxY(), area.maxY());
        r = {{minX, minY}, {maxX - minX, maxY - minY}};
    }
}

}  // namespace

bool VectorNode::isEqual(const ShapeTextureContent& other) const {
    const auto* node = dynamic_cast<const VectorNode*>(&other);
    return node && rendersSameContent(*node);
}

std::optional<IntRect> TextNode::getSafeAABB() const {
    if (!textLayoutData) return std::nullopt;
    const Rect r = textLayoutData->visualTextBounds.aabbAfterTransform(mv);
    if (!isFiniteRect(r)) return std::nullopt;
    return paddedPixelBounds(r);
}

std::optional<IntRect> TextNode::getSafeAABB(const IntRect&) const { return getSafeAABB(); }

std::optional<IntRect> VectorShapeNode::getSafeAABB() const {
    Rect r = Rect::zero;
    for (const VectorShape& shape : shapes) {
        for (const VectorPathCommand& command : shape.path.commands) {
            const auto& v = command.value;
            if (const auto* c = std::get_if<VectorPathCommand::MoveTo>(&v)) {
                includeVectorPoint(r, c->point);
            } else if (const auto* c = std::get_if<VectorPathCommand::LineTo>(&v)) {
                includeVectorPoint(r, c->point);
            } else if (const auto* c = std::get_if<VectorPathCommand::CurveTo>(&v)) {
                // A Bezier curve stays within the hull of its end and control points, so its
                // extrema need not be solved; the rectangle may be larger than the curve.
                includeVectorPoint(r, c->point);
                includeVectorPoint(r, c->c1);
                includeVectorPoint(r, c->c2);
            } else if (const auto* c = std::get_if<VectorPathCommand::QuadCurveTo>(&v)) {
                includeVectorPoint(r, c->point);
                includeVectorPoint(r, c->c);
            } else if (const auto* c = std::get_if<VectorPathCommand::CircleArc>(&v)) {
                includeVectorArea(r, Rect::fromCenter(c->center, Float2{2 * c->radius, 2 * c->radius}));
            } else if (const auto* c = std::get_if<VectorPathCommand::Oval>(&v)) {
                includeVectorArea(r, c->inRect);
            }
        }
        if (shape.stroke) {
            // Covers the miter limit of 10 set in VectorShapeOperation::render. An outside stroke
            // of width 3 is drawn 6 wide, so a miter tip lies up to 10 * 6 / 2 = 30 from its
            // corner, the grow used here. The running rectangle grows as a whole, earlier shapes
            // included.
            const float grow = shape.stroke->width * (shape.stroke->lineJoin == LineJoinStyle::miter ? 10.0f : 1.0f);
            r = {r.origin - Float2{grow, grow},
                 Float2{std::max(r.size.x + 2 * grow, 0.0f), std::max(r.size.y + 2 * grow, 0.0f)}};
        }
    }
    const Rect transformed = r.aabbAfterTransform(mv);
    // Zero instead of none lets a combined node skip this shape and keep the bounds of its other
    // elements.
    if (!isFiniteRect(transformed)) return IntRect::zero;
    return paddedPixelBounds(transformed);
}

std::optional<IntRect> VectorShapeNode::getSafeAABB(const IntRect&) const { return getSafeAABB(); }

const VectorNode* vectorNodeView(const AnyRenderNode& node) {
    if (!isVectorType(node.type())) return nullptr;
    return dynamic_cast<const VectorNode*>(&node.node());
}

bool TextNode::rendersSameContent(const VectorNode& other) const {
    const auto* text = dynamic_cast<const TextNode*>(&other);
    // Opacity, tint and blend mode are left out because they apply when the texture is composited;
    // mv is baked into the pixels.
    return text && text->textDescriptor == textDescriptor && text->mv == mv;
}

VectorShapeBlendMode VectorShapeNode::shapeBlendMode(size_t i) const {
    return shapeBlendModes && i < shapeBlendModes->size() ? (*shapeBlendModes)[i] : VectorShapeBlendMode::normal;
}

bool VectorShapeNode::rendersSameContent(const VectorNode& other) const {
    const auto* shape = dynamic_cast<const VectorShapeNode*>(&other);
    if (!shape || shape->mv != mv || shape->shapes != shapes || shape->clearColor != clearColor ||
        shape->fillRule != fillRule)
        return false;
    // A missing mode draws as normal, so a missing list equals one of normal modes.
    for (size_t i = 0; i < shapes.size(); ++i)
        if (shape->shapeBlendMode(i) != shapeBlendMode(i)) return false;
    return true;
}

bool CombinedVectorNode::rendersSameContent(const VectorNode& other) const {
    const auto* combined = dynamic_cast<const CombinedVectorNode*>(&other);
    if (!combined || combined->nodes.size() != nodes.size()) return false;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i]->rendersSameContent(*combined->nodes[i])) return false;
    return true;
}

std::optional<IntRect> CombinedVectorNode::getSafeAABB() const {
    IntRect bounds = IntRect::zero;
    const auto isEmpty = [](const IntRect& r) { return r.size.x == 0 && r.size.y == 0; };
    for (const auto& node : nodes) {
        const std::optional<IntRect> r = node->getSafeAABB();
        if (!r) return std::nullopt;
        if (isEmpty(*r)) continue;
        // The first non-empty rectangle replaces the zero one; a union with it would stretch
        // elements at 100 to 150 back to 0.
        if (isEmpty(bounds)) {
            bounds = *r;
            continue;
        }
        const Int2 lo{std::min(bounds.x(), r->x()), std::min(bounds.y(), r->y())};
        const Int2 hi{std::max(bounds.maxPoint().x, r->maxPoint().x), std::max(bounds.maxPoint().y, r->maxPoint().y)};
        bounds = {lo, hi - lo};
    }
    return bounds;
}

}  // namespace pemlark
