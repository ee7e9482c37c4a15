// Preparing and encoding the GPU vector nodes of an execution.
#include "engine/render/Renderer+Private.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/RenderContext.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

// The Renderer holds the manager weakly, so its owner must keep it alive while GPU vector nodes
// are rendered; losing it is fatal here.
std::shared_ptr<GPUVectorBufferManager> Renderer::gpuVectorBuffers() const {
    std::shared_ptr<GPUVectorBufferManager> buffers = mGPUVectorBuffers.lock();
    if (!buffers) fatalError("Renderer: the GPU vector buffer manager is gone");
    return buffers;
}

// Fills one slot per gpuVector node in three steps: look up each node's cached data, build what is
// missing in parallel, then ask again for nodes whose data was requested elsewhere. It must run
// before encodeNodes, which reads the slots in the same order. A slot left empty draws nothing.
void Renderer::prepareGPUVectorData() {
    using Lookup = GPUVectorOperation::GetAndCaptureVectorShapeGPUDataResult;
    GPUVectorWork& work = *mGPUVectorWork;
    auto& slots = work.gpuShapeRenderData;
    auto& toBuild = work.gpuNodeIndicesWithoutCachedData;
    slots.clear();
    toBuild.clear();
    // All slots exist before any is filled, so the parallel tasks below never resize the vector.
    for (const AnyRenderNode& node : mLinearRenderNodes)
        if (node.type() == RenderNodeType::gpuVector) slots.emplace_back();
    work.operation = std::dynamic_pointer_cast<GPUVectorOperation>(mOperations[size_t(RenderNodeType::gpuVector)]);
    if (!work.operation) fatalError("Renderer: the operation table has no GPU vector operation");
    const std::shared_ptr<GPUVectorBufferManager> buffers = gpuVectorBuffers();

    bool secondPass = false;
    size_t gpuNodeIndex = 0;
    for (size_t j = 0; j < mLinearRenderNodes.size(); ++j) {
        // Two indices run side by side. For the nodes clear, gpuVector, composite, gpuVector, the
        // second vector node has j = 3 but gpuNodeIndex = 1.
        if (mLinearRenderNodes[j].type() != RenderNodeType::gpuVector) continue;
        const auto& node = mLinearRenderNodes[j].as<GPUVectorNode>();
        Lookup answer = GPUVectorOperation::getAndCaptureVectorShapeGPUData(node, *buffers, int64_t(gpuNodeIndex), false);
        switch (answer.kind) {
        case Lookup::Kind::success: slots[gpuNodeIndex] = std::move(answer.data); break;
        case Lookup::Kind::notCached:
            toBuild.push_back({j, gpuNodeIndex, answer.hasVisibleFill, answer.hasVisibleStroke});
            break;
        // The data is already being made for another request, so it is fetched after the builds
        // below have finished.
        case Lookup::Kind::requested: secondPass = true; break;
        }
        ++gpuNodeIndex;
    }

    if (!toBuild.empty()) {
        const std::shared_ptr<ResourceManager> resources = resourceManager();
        auto& temps = work.operation->tempBufferPool();
        // Each task writes only its own slot.
        Threads::concurrentPerformAndWait(int64_t(toBuild.size()), false, [&](int64_t k) {
            const auto& entry = toBuild[size_t(k)];
            const auto& node = mLinearRenderNodes[entry.nodeIndex].as<GPUVectorNode>();
            std::optional<Handle<GPUVectorBufferHandleCacheEntry>> slot;
            if (node.cacheHandle) slot = node.cacheHandle->value();
            // Whether fill data is built is decided from the shape and both flags, so it can
            // differ from hasVisibleFill. The slot keeps the visible flag, which is what the draw
            // is given.
            const bool needsFill = GPUVectorOperation::buildsFill(node.shape, entry.hasVisibleFill, entry.hasVisibleStroke);
            auto built = buffers->buildShapeGPUData(node.shape, slot, needsFill, entry.hasVisibleStroke, temps, *resources,
                                                    mDevice);
            if (!built)
                fatalError("Failed to create vector shape GPU data - buffer or heap allocation failed: " +
                           built.error().message);
            slots[entry.gpuNodeIndex] = GPUVectorOperation::OperationRenderData{
                built->handle, std::move(built->data), built->heapHandle, entry.hasVisibleFill, entry.hasVisibleStroke};
        });
    }

    // The builds have been waited for, so data requested by a node of this execution can be found
    // now. Filled slots are passed over, but the index still advances for them to stay in step
    // with the nodes.
    if (secondPass) {
        gpuNodeIndex = 0;
        for (const AnyRenderNode& any : mLinearRenderNodes) {
            if (any.type() != RenderNodeType::gpuVector) continue;
            if (!slots[gpuNodeIndex]) {
                Lookup answer = GPUVectorOperation::getAndCaptureVectorShapeGPUData(any.as<GPUVectorNode>(), *buffers,
                                                                                    int64_t(gpuNodeIndex), true);
                if (answer.kind == Lookup::Kind::success) slots[gpuNodeIndex] = std::move(answer.data);
            }
            ++gpuNodeIndex;
        }
    }
}

// The index counts gpuVector nodes only, in linear order, as prepareGPUVectorData counted them.
void Renderer::encodeGPUVectorNode(const AnyRenderNode& node, size_t gpuNodeIndex, RenderContext& context) {
    GPUVectorWork& work = *mGPUVectorWork;
    if (gpuNodeIndex >= work.gpuShapeRenderData.size()) return;
    const auto& data = work.gpuShapeRenderData[gpuNodeIndex];
    if (!data) return;  // nothing shows, or another node's build left it without data
    // The context records the buffer as captured, and releaseAtCompletion gives it back once the
    // command buffer is done with it.
    context.captureGPUVectorBuffer(data->handle, data->heapHandle);
    work.operation->render(node.as<GPUVectorNode>(), data->gpuData, data->hasVisibleFill, context);
}

}  // namespace pemlark
