// Where the jittered steps of a picture can differ from its first step: a walk over the nodes a
// step records into its target, with each drawing node's reach on that target.
#include "engine/render/TSSAContext+Rendering.hpp"

#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/GPUVectorOperation.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace pemlark {

namespace {

// Pixels added round every reach: the largest jitter (0.49 px), a pixel that linear sampling or
// quad-edge anti-aliasing reads or covers past an edge, and a pixel of rounding to spare.
constexpr int64_t STEP_AREA_PADDING = 3;
// Coordinates beyond this many pixels are taken as unbounded.
constexpr double STEP_AREA_LIMIT = 1 << 24;

// The accumulated area: empty so far, a rectangle, or unknown (anywhere).
struct StepArea {
    std::optional<IntRect> rect;  // none with known: nothing differs yet
    bool known = true;

    void add(const std::optional<Rect>& pixels) {
        if (!known) return;
        if (!pixels) {
            known = false;
            return;
        }
        if (pixels->width() == 0 && pixels->height() == 0) return;  // a point draws nothing
        const double x0 = std::floor(double(pixels->minX())), y0 = std::floor(double(pixels->minY()));
        const double x1 = std::ceil(double(pixels->maxX())), y1 = std::ceil(double(pixels->maxY()));
        if (!(x0 > -STEP_AREA_LIMIT && y0 > -STEP_AREA_LIMIT && x1 < STEP_AREA_LIMIT && y1 < STEP_AREA_LIMIT)) {
            known = false;
            return;
        }
        add(IntRect(int64_t(x0), int64_t(y0), int64_t(x1 - x0), int64_t(y1 - y0)));
    }
    void add(const IntRect& r) {
        if (!known) return;
        const IntRect padded(r.x() - STEP_AREA_PADDING, r.y() - STEP_AREA_PADDING, r.width() + 2 * STEP_AREA_PADDING,
                             r.height() + 2 * STEP_AREA_PADDING);
        if (!rect) {
            rect = padded;
            return;
        }
        const int64_t x0 = std::min(rect->x(), padded.x()), y0 = std::min(rect->y(), padded.y());
        const int64_t x1 = std::max(rect->maxPoint().x, padded.maxPoint().x);
        const int64_t y1 = std::max(rect->maxPoint().y, padded.maxPoint().y);
        rect = IntRect(x0, y0, x1 - x0, y1 - y0);
    }
};

void includePoint(std::optional<Rect>& r, Float2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    r = r ? r->expandToInclude(p) : Rect(p, Float2{0, 0});
}

// The control points' hull holds every curve; strokes reach past it by up to ten half widths
// (miter tips) and caps by √2 half widths: the stroke's width times ten covers both.
std::optional<Rect> vectorReach(const GPUVectorNode& node) {
    std::optional<Rect> model;
    bool finite = true;
    for (const VectorPathCommand& command : node.shape.path.commands) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, VectorPathCommand::MoveTo> || std::is_same_v<C, VectorPathCommand::LineTo>) {
                    includePoint(model, c.point);
                } else if constexpr (std::is_same_v<C, VectorPathCommand::CurveTo>) {
                    includePoint(model, c.point);
                    includePoint(model, c.c1);
                    includePoint(model, c.c2);
                } else if constexpr (std::is_same_v<C, VectorPathCommand::QuadCurveTo>) {
                    includePoint(model, c.point);
                    includePoint(model, c.c);
                } else if constexpr (std::is_same_v<C, VectorPathCommand::CircleArc>) {
                    includePoint(model, c.center - Float2{c.radius, c.radius});
                    includePoint(model, c.center + Float2{c.radius, c.radius});
                } else if constexpr (std::is_same_v<C, VectorPathCommand::Oval>) {
                    includePoint(model, c.inRect.origin);
                    includePoint(model, c.inRect.maxPoint());
                } else if constexpr (!std::is_same_v<C, VectorPathCommand::ClosePath>) {
                    finite = false;
                }
            },
            command.value);
    }
    if (!finite) return std::nullopt;
    if (!model) return Rect::zero;
    if (GPUVectorOperation::hasVisibleStroke(node.shape)) {
        const float grow = node.shape.stroke->width * 10;
        if (!std::isfinite(grow)) return std::nullopt;
        model = Rect(model->origin - Float2{grow, grow}, model->size + Float2{2 * grow, 2 * grow});
    }
    return model->aabbAfterTransform(node.mv);
}

// The positions of the composite's geometry (or mesh) through its transform, as target pixels;
// none for deformed composites, whose corners the offsets move.
std::optional<Rect> compositeReach(const CompositeNode& node, Int2 targetSize) {
    if (node.distortOffsets || node.warpOffsets) return std::nullopt;
    const auto toPixels = [&](const float* position, std::optional<Rect>& r) {
        const Float2 ndc = node.mvp * Float2{position[0], position[1]};
        includePoint(r, {(ndc.x + 1) * 0.5f * float(targetSize.x), (1 - ndc.y) * 0.5f * float(targetSize.y)});
    };
    std::optional<Rect> pixels;
    if (node.mesh) {
        for (const CompositeVertex& v : node.mesh->vertices) toPixels(v.position, pixels);
    } else if (node.geometry) {
        for (const CompositeVertex& v : node.geometry->vertices()) toPixels(v.position, pixels);
    } else {
        return std::nullopt;
    }
    return pixels.value_or(Rect::zero);
}

// The nodes drawing into the step's target (groups draw their children at its coordinates);
// false when one reaches what this walk cannot bound.
bool addReach(std::span<const AnyRenderNode> nodes, Int2 targetSize, StepArea& area) {
    int64_t offscreen = 0;  // nested segments drawing into textures of their own
    for (const AnyRenderNode& node : nodes) {
        const RenderNodeType type = node.type();
        switch (type) {
        case RenderNodeType::beginDisplaySegment: {
            // Only a segment on a texture made for it draws somewhere else.
            const auto& begin = node.as<BeginDisplaySegmentNode>();
            if (!begin.futureTargetTexture || !begin.futureTargetNeedsInitialization) return false;
            ++offscreen;
            continue;
        }
        case RenderNodeType::endDisplaySegment:
            if (--offscreen < 0) return false;
            continue;
        case RenderNodeType::setRenderTarget:
        case RenderNodeType::getRenderTarget:
        case RenderNodeType::presentDrawable:
        case RenderNodeType::callback: return false;
        default: break;
        }
        if (offscreen > 0) continue;
        switch (type) {
        case RenderNodeType::clear:
        case RenderNodeType::clearColor:
        case RenderNodeType::createTempTarget:
        case RenderNodeType::releaseTempTarget:
        case RenderNodeType::releaseResource:
        case RenderNodeType::debugMarker: break;
        case RenderNodeType::gpuVector: {
            const auto& vector = node.as<GPUVectorNode>();
            if (!GPUVectorOperation::drawsTheSameUnderJitter(vector.shape, vector.mv)) area.add(vectorReach(vector));
            break;
        }
        case RenderNodeType::compositeGroup:
            if (!addReach(node.as<CompositeGroupNode>().children, targetSize, area)) return false;
            break;
        case RenderNodeType::composite:
            if (!node.as<CompositeNode>().sameInEveryAAStep) area.add(compositeReach(node.as<CompositeNode>(), targetSize));
            break;
        case RenderNodeType::text: {
            const std::optional<IntRect> text = node.as<TextNode>().getSafeAABB();
            if (!text) return false;
            area.add(*text);
            break;
        }
        default: return false;
        }
        if (!area.known) return false;
    }
    return offscreen == 0;
}

}  // namespace

std::optional<IntRect> areaWhereJitteredStepsDiffer(std::span<const AnyRenderNode> nodes, Int2 targetSize) {
    StepArea area;
    if (!addReach(nodes, targetSize, area)) return std::nullopt;
    if (!area.rect) return IntRect::zero;
    const IntRect within = area.rect->intersect(IntRect(Int2::zero, targetSize));
    return within.width() > 0 && within.height() > 0 ? within : IntRect::zero;
}

}  // namespace pemlark
