/*
 * Turns a selection's areas into the shapes that point tests, mask drawing and cutting need.
 * AnySelectionArea forwards each request to the kind of area it holds, which yields either a
 * vector path in selection coordinates or closed Bezier outlines through a transform. Masks take
 * the vector paths by way of maskSource; toBezierShape and cuttingShape take the outlines. The
 * areas are handled in their stored order, because a later one overrides an earlier one wherever
 * they overlap.
 */
#include "engine/editor/toolhost/Selection.hpp"

#include "engine/gpu/SelectionMask.hpp"

namespace pemlark {
namespace {

// Joins several lambdas into one callable, so that std::visit picks the overload matching the
// command's type.
template <class... F>
struct SelectionOverloaded : F... {
    using F::operator()...;
};
template <class... F>
SelectionOverloaded(F...) -> SelectionOverloaded<F...>;

// The transform is applied in float and only the result is widened, so the doubles carry no more
// than float precision.
Double2 selectionPoint(const AffineTransform& t, Float2 p) {
    const Float2 q = t * p;
    return {double(q.x), double(q.y)};
}

// True only when all four points coincide exactly. A loop that ends where it starts but has
// handles elsewhere is a real curve and is kept.
bool selectionSegmentIsDegenerate(const Bezier64& b) { return b.p0 == b.p1 && b.p1 == b.p2 && b.p2 == b.p3; }

}  // namespace

VectorPath SelectionRect::toVectorPath() const {
    VectorPath path;
    if (!rect) return path;
    const float x = rect->origin.x, y = rect->origin.y, w = rect->size.x, h = rect->size.y;
    path.commands = {VectorPathCommand::moveTo({x, y}),         VectorPathCommand::lineTo({x + w, y}),
                     VectorPathCommand::lineTo({x + w, y + h}), VectorPathCommand::lineTo({x, y + h}),
                     VectorPathCommand::lineTo({x, y}),         VectorPathCommand::closePath()};
    return path;
}

std::vector<ClosedBezierPath64> SelectionRect::toBezierPath(const AffineTransform& t) const {
    if (!rect) return {};
    const float x = rect->origin.x, y = rect->origin.y, w = rect->size.x, h = rect->size.y;
    const Double2 corners[] = {selectionPoint(t, {x, y}), selectionPoint(t, {x + w, y}), selectionPoint(t, {x + w, y + h}),
                               selectionPoint(t, {x, y + h})};
    ClosedBezierPath64 path;
    // The modulo makes the last edge run from corner 3 back to corner 0, which closes the outline
    // without a separate command.
    for (size_t i = 0; i < 4; ++i) path.curves.push_back(Bezier64::fromLine(corners[i], corners[(i + 1) % 4]));
    return {std::move(path)};
}

VectorPath SelectionOval::toVectorPath() const {
    VectorPath path;
    if (rect) path.commands.push_back(VectorPathCommand::oval(*rect));
    return path;
}

std::vector<ClosedBezierPath64> SelectionOval::toBezierPath(const AffineTransform& t) const {
    if (!rect) return {};
    // k multiplies the full width and height, not the radii: with w = 100 a handle reaches about
    // 27.6 from the middle of the edge, of the 50 to the corner.
    constexpr float k = 0.27614236f;
    const float x = rect->origin.x, y = rect->origin.y, w = rect->size.x, h = rect->size.y;
    const float cx = x + w / 2, cy = y + h / 2;
    // Transforming the control points is enough, since an affine map of a cubic is the cubic of
    // its mapped points; rotation and skew therefore work too.
    auto p = [&t](float px, float py) { return selectionPoint(t, {px, py}); };
    ClosedBezierPath64 path;
    path.curves = {
        {p(cx, y), p(cx + k * w, y), p(x + w, cy - k * h), p(x + w, cy)},
        {p(x + w, cy), p(x + w, cy + k * h), p(cx + k * w, y + h), p(cx, y + h)},
        {p(cx, y + h), p(cx - k * w, y + h), p(x, cy + k * h), p(x, cy)},
        {p(x, cy), p(x, cy - k * h), p(cx - k * w, y), p(cx, y)},
    };
    return {std::move(path)};
}

std::vector<ClosedBezierPath64> FreehandSelection::toBezierPath(const AffineTransform& t) const {
    const auto& commands = path.commands;
    // The check on the first command also protects the std::get below, which throws if the variant
    // holds anything but a MoveTo.
    if (commands.size() < 3 || !commands.front().isMoveTo()) return {};
    const Double2 start = selectionPoint(t, std::get<VectorPathCommand::MoveTo>(commands.front().value).point);
    Double2 current = start;
    ClosedBezierPath64 outline;
    // Drops segments that are a single point, and moves current to the end of each segment so that
    // the next one starts there.
    auto add = [&](const Bezier64& b) {
        if (!selectionSegmentIsDegenerate(b)) outline.curves.push_back(b);
        current = b.p3;
    };
    for (size_t i = 1; i < commands.size(); ++i) {
        // Commands without a handler of their own, a later MoveTo among them, add nothing and
        // leave current in place, so the result stays one connected outline.
        std::visit(SelectionOverloaded{
                       [&](const VectorPathCommand::LineTo& c) {
                           const Double2 end = selectionPoint(t, c.point);
                           if (end != current) add(Bezier64::fromLine(current, end));
                       },
                       [&](const VectorPathCommand::CurveTo& c) {
                           add({current, selectionPoint(t, c.c1), selectionPoint(t, c.c2), selectionPoint(t, c.point)});
                       },
                       [&](const VectorPathCommand::QuadCurveTo& c) {
                           add(Bezier64::fromQuadratic(current, selectionPoint(t, c.c), selectionPoint(t, c.point)));
                       },
                       [&](const VectorPathCommand::ClosePath&) {
                           // Closes to the start of the first segment kept, or to the moved-to
                           // point when none has been kept so far.
                           add(Bezier64::fromLine(current, outline.curves.empty() ? start : outline.curves.front().p0));
                       },
                       [](const auto&) {},
                   },
                   commands[i].value);
    }
    if (outline.curves.empty()) return {};
    // An outline left open gets a straight closing segment, as the shape below is built from
    // closed paths.
    if (outline.curves.back().p3 != outline.curves.front().p0)
        outline.curves.push_back(Bezier64::fromLine(outline.curves.back().p3, outline.curves.front().p0));
    // Adding the shape to itself resolves self-crossings under the winding rule. Callers here read
    // the result as even-odd, under which a part the stroke circled twice would otherwise become a
    // hole.
    const BezierPath64::Shape shape({std::move(outline)}, BezierPath64::FillRule::winding);
    return BezierPath64::performBooleanOperation(shape, shape, BezierPath64::BooleanOperation::add,
                                                 BezierPath64::ShapeCombineOptions::sameShape)
        .first.subpaths;
}

SelectionAreaType AnySelectionArea::type() const {
    return std::visit([](const auto& a) { return a.type; }, value);
}

bool AnySelectionArea::additive() const {
    return std::visit([](const auto& a) { return a.additive; }, value);
}

VectorPath AnySelectionArea::toVectorPath() const {
    // The freehand kind returns a reference to its stored path and the others a new value; the
    // explicit VectorPath makes each case an independent value.
    return std::visit([](const auto& a) { return VectorPath(a.toVectorPath()); }, value);
}

std::vector<ClosedBezierPath64> AnySelectionArea::toBezierPath(const AffineTransform& t) const {
    return std::visit([&t](const auto& a) { return a.toBezierPath(t); }, value);
}

// An area is tested only if it could change the answer, which skips costly shape tests. For a
// point in an additive A and then a subtractive B, inside goes true, then false; a later additive
// C holding the point makes it true again. Without areas the result is simply inverted.
bool Selection::ContainsPointContext::contains(Double2 point) const {
    bool inside = false;
    for (const Area& area : areas)
        if (area.additive != inside && area.shape.contains(point)) inside = area.additive;
    return inside != inverted;
}

bool Selection::operator==(const Selection& other) const {
    // The cheap comparisons come first, and the areas with their paths are compared last.
    return areas.size() == other.areas.size() && inverted == other.inverted && softEdge == other.softEdge &&
           selectionToWorld == other.selectionToWorld && unfinishedFreehandArea == other.unfinishedFreehandArea &&
           unfinishedRectArea == other.unfinishedRectArea && unfinishedEllipseArea == other.unfinishedEllipseArea &&
           areas == other.areas;
}

std::optional<AnySelectionArea> Selection::unfinishedArea() const {
    if (unfinishedFreehandArea) return AnySelectionArea(*unfinishedFreehandArea);
    if (unfinishedRectArea) return AnySelectionArea(*unfinishedRectArea);
    if (unfinishedEllipseArea) return AnySelectionArea(*unfinishedEllipseArea);
    return std::nullopt;
}

// Keeps each area as a shape of its own instead of combining them; the order is resolved per point
// in contains. The unfinished area goes last, so it overrides the finished ones it overlaps, and
// inversion still applies after it.
Selection::ContainsPointContext Selection::toBezierShape(const AffineTransform& t, bool unfinishedAdds) const {
    ContainsPointContext context;
    context.inverted = inverted;
    for (const AnySelectionArea& area : areas)
        context.areas.push_back({BezierPath64::Shape(area.toBezierPath(t), BezierPath64::FillRule::evenOdd), area.additive()});
    if (const auto unfinished = unfinishedArea())
        context.areas.push_back(
            {BezierPath64::Shape(unfinished->toBezierPath(t), BezierPath64::FillRule::evenOdd), unfinishedAdds});
    return context;
}

// Paths stay in selection coordinates, with selectionToWorld passed beside them rather than
// applied here.
SelectionMaskSource Selection::maskSource(bool withUnfinishedArea) const {
    SelectionMaskSource source;
    source.inverted = inverted;
    source.softEdge = softEdge;
    source.selectionToWorld = selectionToWorld;
    source.areas.reserve(areas.size());
    for (const AnySelectionArea& area : areas) source.areas.push_back({area.additive(), area.toVectorPath().toCGPath()});
    // The unfinished area travels in a field of its own, without its additive flag.
    if (withUnfinishedArea)
        if (const auto unfinished = unfinishedArea()) source.unfinishedArea = unfinished->toVectorPath().toCGPath();
    return source;
}

TextureHandle Selection::renderMask(MaskRenderNodeList& queue, const OverlayRenderContext& context,
                                    const std::optional<TextureHandle>& reusing, TexturePixelFormat pixelFormat,
                                    bool fullQualityBlur) const {
    return renderSelectionMask(maskSource(true), queue, context, reusing, pixelFormat, fullQualityBlur);
}

void Selection::appendMaskNodes(MaskRenderNodeList& nodes, const OverlayRenderContext& context,
                                bool fullQualityBlur) const {
    appendSelectionMaskNodes(maskSource(false), nodes, context, fullQualityBlur);
}

// Folds the areas into one outline from an empty start, so a subtractive area that comes first
// removes nothing. Adding a square, subtracting its centre and adding the centre again gives the
// full square; with the last two steps swapped, the hole remains.
BezierPath64::Shape Selection::cuttingShape() const {
    using Shape = BezierPath64::Shape;
    constexpr auto evenOdd = BezierPath64::FillRule::evenOdd;
    std::vector<ClosedBezierPath64> subpaths;
    for (const AnySelectionArea& area : areas) {
        const auto operation = area.additive() ? BezierPath64::BooleanOperation::add : BezierPath64::BooleanOperation::subtract;
        // subpaths is moved from here and refilled from the result before the next round reads it.
        auto result = BezierPath64::performBooleanOperation(Shape(std::move(subpaths), evenOdd),
                                                            Shape(area.toBezierPath(selectionToWorld), evenOdd),
                                                            operation, {});
        subpaths = std::move(result.first.subpaths);
    }
    return Shape(std::move(subpaths), evenOdd);
}

}  // namespace pemlark
