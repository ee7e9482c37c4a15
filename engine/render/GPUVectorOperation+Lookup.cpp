// Per-node lookup of stored GPU vector data: by the owner's cache slot, or by the shape's geometry.
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/GPUVectorOperation.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

// How far from a whole pixel a corner may land and still count as on it: far below the margin
// of 0.01 px between the largest jitter (0.49 px) and half a pixel.
constexpr float PIXEL_TOLERANCE = 1e-3f;

// An empty stop list yields false, so a gradient without stops counts as invisible.
bool anyStopShows(const GradientFill& gradient) {
    return std::any_of(gradient.gradient.colors.begin(), gradient.gradient.colors.end(),
                       [](const GradientColor& stop) { return stop.color.a > 0; });
}

}  // namespace

bool GPUVectorOperation::hasVisibleFill(const VectorShape& shape) {
    if (!shape.fill) return false;
    if (const RGBAColor* color = shape.fill->asColor()) return color->a > 0;
    return anyStopShows(*shape.fill->asGradient());
}

bool GPUVectorOperation::hasVisibleStroke(const VectorShape& shape) {
    const auto& stroke = shape.stroke;
    // The negated comparison also turns away a NaN width.
    if (!stroke || !(stroke->width > 0)) return false;
    return (stroke->color && stroke->color->a > 0) || (stroke->gradient && anyStopShows(*stroke->gradient));
}

bool GPUVectorOperation::buildsFill(const VectorShape& shape, bool visibleFill, bool visibleStroke) {
    if (visibleFill) return true;
    // Example: a transparent fill under a visible inside stroke still yields true, because
    // render() cuts that stroke by the winding the fill triangles leave. A centred stroke needs no
    // winding.
    return visibleStroke && !(shape.stroke && shape.stroke->alignment == StrokeAlignment::center);
}

bool GPUVectorOperation::drawsTheSameUnderJitter(const VectorShape& shape, const AffineTransform& toPixels) {
    if (hasVisibleStroke(shape)) return false;
    if (!hasVisibleFill(shape)) return true;
    if (!shape.fill->asColor()) return false;  // a gradient moves with the jitter
    // Each corner on a whole pixel, each edge (the closing one too) horizontal or vertical.
    const auto onPixel = [&](Float2 p, Float2& out) {
        const Float2 q = toPixels * p;
        // The rounded corner is what gets compared later, so corners at x = 10.0004 and 9.9998
        // both become 10 and straight() can test for exact equality.
        out = {std::round(q.x), std::round(q.y)};
        return std::abs(q.x - out.x) <= PIXEL_TOLERANCE && std::abs(q.y - out.y) <= PIXEL_TOLERANCE;
    };
    const auto straight = [](Float2 a, Float2 b) { return a.x == b.x || a.y == b.y; };
    std::optional<Float2> start;
    Float2 current{};
    for (const VectorPathCommand& command : shape.path.commands) {
        if (const auto* move = std::get_if<VectorPathCommand::MoveTo>(&command.value)) {
            // Filling closes an open subpath implicitly, so its closing edge is checked before the
            // next subpath starts.
            if (start && !straight(current, *start)) return false;
            Float2 p;
            if (!onPixel(move->point, p)) return false;
            start = current = p;
        } else if (const auto* line = std::get_if<VectorPathCommand::LineTo>(&command.value)) {
            Float2 p;
            // A line with no MoveTo before it has no start to close to, so the shape is refused.
            if (!start || !onPixel(line->point, p) || !straight(current, p)) return false;
            current = p;
        } else if (std::holds_alternative<VectorPathCommand::ClosePath>(command.value)) {
            if (start && !straight(current, *start)) return false;
            // After a close the pen is back at the start, and a following LineTo is measured from
            // there.
            if (start) current = *start;
        } else {
            return false;
        }
    }
    // The last subpath may be left open, so its implicit closing edge is checked here. An empty
    // path draws nothing and passes.
    return !start || straight(current, *start);
}

GPUVectorOperation::GetAndCaptureVectorShapeGPUDataResult GPUVectorOperation::getAndCaptureVectorShapeGPUData(
    const GPUVectorNode& node, GPUVectorBufferManager& manager, int64_t gpuNodeIndex, bool retry) {
    using Result = GetAndCaptureVectorShapeGPUDataResult;
    using CacheEntry = GPUVectorBufferHandleCacheEntry;
    const bool fill = hasVisibleFill(node.shape), stroke = hasVisibleStroke(node.shape);
    // The default result is success without data, so the caller neither builds nor draws.
    if (!fill && !stroke) return Result{};
    const Result notCached{Result::Kind::notCached, std::nullopt, fill, stroke, 0};
    const auto success = [&](Handle<GPUVectorBufferEntry> handle, GPUVectorBufferManager::CapturedData captured) {
        return Result{Result::Kind::success,
                      OperationRenderData{handle, std::move(captured.data), captured.heapHandle, fill, stroke}, fill,
                      stroke, 0};
    };

    // Without a slot there is nowhere to record a request, so this path answers only success or
    // notCached.
    if (!node.cacheHandle) {
        if (const auto handle = manager.getCachedHandle(node.shape)) {
            if (auto captured = manager.getAndCaptureBufferEntry(*handle)) return success(*handle, std::move(*captured));
        }
        return notCached;
    }

    const Handle<CacheEntry> slot = node.cacheHandle->value();
    // Reading and claiming share one update. Example: nodes 3 and 7 share an empty slot; node 3
    // writes its request and gets notCached, since current was read before the write, and node 7
    // then gets requested with index 3.
    const std::optional<CacheEntry> entry = manager.shapeHandleCache().update([&](Storage<CacheEntry>& slots) {
        std::optional<CacheEntry> current = slots.get(slot);  // a stale slot reads as empty
        if (!current && !retry) slots.set(slot, CacheEntry::requested(gpuNodeIndex));
        return current;
    });
    if (!entry) return notCached;
    if (entry->kind == CacheEntry::Kind::requested)
        return Result{Result::Kind::requested, std::nullopt, fill, stroke, entry->gpuNodeIndex};
    if (auto captured = manager.getAndCaptureBufferEntry(entry->bufferHandle))
        return success(entry->bufferHandle, std::move(*captured));
    // The slot names a buffer entry that can no longer be captured. A new request replaces it, so
    // later nodes sharing the slot wait for this node's build.
    if (!retry) {
        manager.shapeHandleCache().update(
            [&](Storage<CacheEntry>& slots) { slots.set(slot, CacheEntry::requested(gpuNodeIndex)); });
    }
    return notCached;
}

}  // namespace pemlark
