#pragma once
// Draws GPU vector nodes from their stored vertex data: the fill by a fake stencil (the fill
// triangles add their winding to the r32Sint attachment, then a quad over the fill's bounds
// colours what is inside), strokes as triangle strips under a depth test so that one stroke's
// overlaps blend once, round joins and caps from circle quads, and fill with stroke under a
// non-trivial opacity or blend mode through the composite-group attachment. Also answers, per
// node, whether its data is stored already. One instance sits in the operation table at the
// gpuVector slot; rendering queue only (the lookup and the builds run on the Renderer's workers).
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/Handle.hpp"
#include "engine/foundation/Pool.hpp"
#include "engine/render/RenderOperation.hpp"
#include "engine/render/VectorShapeGPUData.hpp"
#include "platform/gpu/Forward.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class GPUVectorBufferManager;
struct GPUVectorBufferEntry;
struct GPUVectorHeapEntry;
struct GPUVectorNode;
struct VectorShape;

namespace gpu {
class DepthStencilState;
}

class GPUVectorOperation final : public RenderOperation {
public:
    using TempBuffers = GPUVectorTempBuffers;
    static constexpr int64_t TEMP_BUFFER_POOL_CAPACITY = 16;
    static constexpr size_t PIPELINE_KEY_COUNT = 4096;
    static constexpr size_t BLEND_INDEX_COUNT = 256;

    // A node's data, captured once for the render that asked.
    struct OperationRenderData {
        Handle<GPUVectorBufferEntry> handle;
        VectorShapeGPUData gpuData;
        std::optional<Handle<GPUVectorHeapEntry>> heapHandle;
        bool hasVisibleFill = false;
        bool hasVisibleStroke = false;
    };

    struct GetAndCaptureVectorShapeGPUDataResult {
        enum class Kind : uint8_t {
            success,    // data (none when nothing of the node shows)
            notCached,  // the caller builds it, with the two flags
            requested,  // the node at gpuNodeIndex of this render builds it
        };
        Kind kind = Kind::success;
        std::optional<OperationRenderData> data;
        bool hasVisibleFill = false;
        bool hasVisibleStroke = false;
        int64_t gpuNodeIndex = 0;
    };

    // A fill whose colour, or one of whose gradient stops, has alpha above 0.
    [[nodiscard]] static bool hasVisibleFill(const VectorShape& shape);
    // A stroke wider than 0 whose colour, or one of whose gradient stops, has alpha above 0.
    [[nodiscard]] static bool hasVisibleStroke(const VectorShape& shape);
    // Whether a build needs the fill: when it shows, or when a shown stroke is cut to the
    // inside or outside of the fill's coverage.
    [[nodiscard]] static bool buildsFill(const VectorShape& shape, bool hasVisibleFill, bool hasVisibleStroke);

    // The node's stored data, captured, or what the caller must do to get it. retry: the second
    // pass after the builds, which requests nothing.
    [[nodiscard]] static GetAndCaptureVectorShapeGPUDataResult getAndCaptureVectorShapeGPUData(
        const GPUVectorNode& node, GPUVectorBufferManager& manager, int64_t gpuNodeIndex, bool retry);

    GPUVectorOperation();
    ~GPUVectorOperation() override;

    // The builds' scratch lists.
    [[nodiscard]] Atomic<SPool<TempBuffers>>& tempBufferPool() { return mTempBufferPool; }

    // GPU vector nodes are drawn through render(node, gpuData, ...) only.
    void render(const AnyRenderNode&, RenderContext&) override {}

private:
    Atomic<SPool<TempBuffers>> mTempBufferPool;
};

}  // namespace pemlark
