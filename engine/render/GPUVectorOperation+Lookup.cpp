// Per-node lookup of stored GPU vector data: by the owner's cache slot, or by the shape's geometry.
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/GPUVectorOperation.hpp"

#include <algorithm>

namespace pemlark {

namespace {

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
    if (!stroke || !(stroke->width > 0)) return false;
    return (stroke->color && stroke->color->a > 0) || (stroke->gradient && anyStopShows(*stroke->gradient));
}

bool GPUVectorOperation::buildsFill(const VectorShape& shape, bool visibleFill, bool visibleStroke) {
    if (visibleFill) return true;
    return visibleStroke && !(shape.stroke && shape.stroke->alignment == StrokeAlignment::center);
}

GPUVectorOperation::GetAndCaptureVectorShapeGPUDataResult GPUVectorOperation::getAndCaptureVectorShapeGPUData(
    const GPUVectorNode& node, GPUVectorBufferManager& manager, int64_t gpuNodeIndex, bool retry) {
    using Result = GetAndCaptureVectorShapeGPUDataResult;
    using CacheEntry = GPUVectorBufferHandleCacheEntry;
    const bool fill = hasVisibleFill(node.shape), stroke = hasVisibleStroke(node.shape);
    if (!fill && !stroke) return Result{};
    const Result notCached{Result::Kind::notCached, std::nullopt, fill, stroke, 0};
    const auto success = [&](Handle<GPUVectorBufferEntry> handle, GPUVectorBufferManager::CapturedData captured) {
        return Result{Result::Kind::success,
                      OperationRenderData{handle, std::move(captured.data), captured.heapHandle, fill, stroke}, fill,
                      stroke, 0};
    };

    if (!node.cacheHandle) {
        if (const auto handle = manager.getCachedHandle(node.shape)) {
            if (auto captured = manager.getAndCaptureBufferEntry(*handle)) return success(*handle, std::move(*captured));
        }
        return notCached;
    }

    const Handle<CacheEntry> slot = node.cacheHandle->value();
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
    if (!retry) {
        manager.shapeHandleCache().update(
            [&](Storage<CacheEntry>& slots) { slots.set(slot, CacheEntry::requested(gpuNodeIndex)); });
    }
    return notCached;
}

}  // namespace pemlark
