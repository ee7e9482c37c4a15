#pragma once
// Draws GPU vector nodes from their stored vertex data: the fill by a fake stencil (the fill
// triangles add their winding to the r32Sint attachment, then a quad over the fill's bounds
// colours what is inside), or in one pass of its triangles where that gives the same pixels,
// strokes as triangle strips under a depth test so that one stroke's
// overlaps blend once, round joins and caps from circle quads, and fill with stroke under a
// non-trivial opacity or blend mode through the composite-group attachment. Also answers, per
// node, whether its data is stored already. One instance sits in the operation table at the
// gpuVector slot; rendering queue only (the lookup and the builds run on the Renderer's workers).
#include "engine/foundation/AffineTransform.hpp"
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
class RenderPipelineState;
struct GPUVectorBufferEntry;
struct GPUVectorHeapEntry;
struct GPUVectorNode;
struct VectorShape;

namespace gpu {
class DepthStencilState;
enum class PixelFormat : uint16_t;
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
    // Whether the shape, drawn through toPixels (model coordinates to target pixels, without the
    // anti-aliasing jitter), gives the same pixels at every jitter of temporal anti-aliasing
    // (each under half a pixel): coverage is sampled at pixel centres, so an outline of straight,
    // axis-aligned edges on whole pixels under a solid fill and no visible stroke never crosses
    // one. Such a shape has no edge that needs anti-aliasing.
    [[nodiscard]] static bool drawsTheSameUnderJitter(const VectorShape& shape, const AffineTransform& toPixels);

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
    // Encodes the node's passes into the context's encoder: winding, fill composite, stroke
    // strips, stroke circles, winding clear, group resolve. Nothing without a vertex buffer or
    // when the bounds fall outside the target.
    void render(const GPUVectorNode& node, const VectorShapeGPUData& gpuData, bool hasVisibleFill,
                RenderContext& context);

    // 16 × blend index + 8 × group + 2 × alignment + gradient.
    [[nodiscard]] static size_t pipelineKey(int32_t blendIndex, bool group, int32_t alignment, bool gradient);

private:
    using PSO = std::shared_ptr<RenderPipelineState>;
    struct FunctionConstants {
        int32_t blendIndex = 0;
        bool group = false;
        int32_t alignment = 1;
        bool gradient = false;
    };
    const PSO& windingPSO(const FunctionConstants& c, gpu::PixelFormat format);
    const PSO& keyedPSO(std::array<PSO, PIPELINE_KEY_COUNT>& slots, const char* vertex, const char* fragment,
                        const FunctionConstants& c, gpu::PixelFormat format);
    const PSO& fillPSO(int32_t blendIndex, bool gradient, bool curves, gpu::PixelFormat format);
    const PSO& windingClearPSO(gpu::PixelFormat format);
    const PSO& groupResolvePSO(int32_t blendIndex, gpu::PixelFormat format);

    PSO mStencilWindingOrderPSO;
    std::array<PSO, PIPELINE_KEY_COUNT> mStencilCompositePSO;
    std::array<PSO, PIPELINE_KEY_COUNT> mStrokePSO;
    std::array<PSO, PIPELINE_KEY_COUNT> mStrokeCirclePSO;
    std::array<PSO, BLEND_INDEX_COUNT> mCompositeGroupResolvePSO;
    std::array<PSO, 4 * BLEND_INDEX_COUNT> mFillPSO;  // 4 × blend index + 2 × gradient + curves
    PSO mWindingOrderClearPSO;
    std::shared_ptr<gpu::DepthStencilState> mStrokeDepthState;
    Atomic<SPool<TempBuffers>> mTempBufferPool;
};

}  // namespace pemlark
