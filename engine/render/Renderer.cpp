// Construction, the executions and the completion of their command buffers. The context's
// encoders, captures and temporaries are in RenderContext.cpp.
#include "engine/render/Renderer.hpp"
#include "engine/render/Renderer+Private.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/DisplaySegmentOptimizer.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

#include <algorithm>

namespace pemlark {

// Hands out ids in a ring: after COUNT - 1 comes 0. It waits for the next id in turn even if
// another one is free, so it can block until an older context completes.
int64_t RenderContextIds::take() {
    std::unique_lock lock(mMutex);
    const int64_t id = mNext;
    // Advanced before the wait, which unlocks the mutex: another caller arriving meanwhile gets
    // the following id rather than this one.
    mNext = (id + 1) % COUNT;
    mFreed.wait(lock, [&] { return !mInUse[size_t(id)]; });
    mInUse[size_t(id)] = true;
    return id;
}

void RenderContextIds::giveBack(int64_t id) {
    {
        std::lock_guard lock(mMutex);
        precondition(id >= 0 && id < COUNT && mInUse[size_t(id)], "RenderContextIds: giving back an id not taken");
        mInUse[size_t(id)] = false;
    }
    // Waiters may be waiting for different ids, so all are woken and each tests its own.
    mFreed.notify_all();
}

bool RenderContextIds::isInUse(int64_t id) const {
    std::lock_guard lock(mMutex);
    // The range is tested first, so an id out of range answers false without indexing the array.
    return id >= 0 && id < COUNT && mInUse[size_t(id)];
}

// Aliased textures are keyed by their heap descriptor, so descriptors that map to the same one
// share a pool list. Other storage modes use the descriptor unchanged.
TextureDescriptor Renderer::ReusableTexturePool::key(const TextureDescriptor& descriptor) {
    if (descriptor.storageMode != TextureStorageMode::aliased) return descriptor;
    return GPUTexturePool::getHeapTextureDescriptor(descriptor);
}

Renderer::Renderer(Threads::ExecutionQueue queue, GraphicsDevice& device)
    : mDevice(device),
      mExecutionQueue(std::move(queue)),
      mGPUVectorWork(std::make_unique<GPUVectorWork>()),
      mWarpMeshIndexBufferPool(SPool<WarpMeshIndexBuffer>(WARP_MESH_INDEX_BUFFER_POOL_CAPACITY, [&device] {
          auto buffer = device.tryMakeBuffer(WarpMeshIndexBuffer::BYTE_LENGTH, 0);
          if (!buffer) fatalError("Renderer: the device gave no warp-mesh index buffer");
          return WarpMeshIndexBuffer{std::move(buffer), std::nullopt};
      })) {
    mOperations = makeRenderOperationTable();
    // Every fragment passes and depth is never written, so draws using this state layer purely in
    // encoding order.
    gpu::DepthStencilDescriptor depth;
    depth.depthCompareFunction = gpu::CompareFunction::always;
    depth.depthWriteEnabled = false;
    mDefaultDepthState =
        device.device().update([&](std::shared_ptr<gpu::Device>& d) { return d->makeDepthStencilState(depth); });
}

Renderer::~Renderer() = default;

// Held weakly: the manager's owner must keep it alive for as long as the Renderer has work that
// needs it.
std::shared_ptr<ResourceManager> Renderer::resourceManager() const {
    std::shared_ptr<ResourceManager> manager = mResourceManager.lock();
    if (!manager) fatalError("Renderer: the resource manager is gone");
    return manager;
}

// Both paths run executeRenderGraph on the execution queue, which is what lets it use the
// Renderer's lists without locks. The closure holds the Renderer, so an asynchronous render
// outlives the caller's reference.
void Renderer::render(RenderGraph graph, RenderTarget initialRenderTarget, RenderMode mode, bool async,
                      CompletionHandler onCompletion) {
    auto self = shared_from_this();
    auto work = [self, graph = std::move(graph), target = std::move(initialRenderTarget), mode, async,
                 onCompletion = std::move(onCompletion)] {
        self->executeRenderGraph(graph, target, mode, async, onCompletion);
    };
    if (async) {
        Threads::async(mExecutionQueue, std::move(work));
    } else {
        // Waiting on the queue from work already running on it would never end.
        precondition(!mExecutionQueue.queue->isCurrent(), "Renderer::render: synchronous render from the rendering queue");
        Threads::sync(mExecutionQueue, work);
    }
}

std::future<void> Renderer::renderAsync(RenderGraph graph, RenderTarget initialRenderTarget, RenderMode mode) {
    // Shared because a promise can only be moved, while the completion handler is copied on its
    // way to the command buffer. The future also becomes ready when the command buffer ends with
    // an error, as complete runs either way.
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> future = promise->get_future();
    render(std::move(graph), std::move(initialRenderTarget), mode, true,
           [promise](const RenderCompletionInfo&) { promise->set_value(); });
    return future;
}

// A lane has its own command queue, so its command buffers need not complete in order with those
// of the shared queue.
std::shared_ptr<RenderLane> Renderer::makeLane() {
    return std::make_shared<RenderLane>(mDevice.makeIndependentCommandQueue());
}

// Only the command queue differs from an asynchronous render: encoding still takes its turn on the
// shared execution queue. The closure owns the lane, so the raw pointer stays valid during the
// execution.
void Renderer::renderInLane(const std::shared_ptr<RenderLane>& lane, RenderGraph graph, RenderTarget initialRenderTarget,
                            RenderMode mode, CompletionHandler onCompletion) {
    precondition(lane != nullptr, "Renderer::renderInLane: no lane");
    auto self = shared_from_this();
    Threads::async(mExecutionQueue, [self, lane, graph = std::move(graph), target = std::move(initialRenderTarget), mode,
                                     onCompletion = std::move(onCompletion)] {
        self->executeRenderGraph(graph, target, mode, true, onCompletion, lane.get());
    });
}

void Renderer::waitForLastCommandBuffer() {
    // A buffer joins the list just before its commit: the newest one still being committed is
    // left out (waiting on it before its commit is not allowed). The shared queue's buffers, and
    // each lane's, complete in order.
    std::vector<std::shared_ptr<gpu::CommandBuffer>> newest = mInFlightCommandBuffers.update([](auto& list) {
        std::vector<std::shared_ptr<gpu::CommandBuffer>> found;
        std::vector<const RenderLane*> lanes;
        // Walks from the newest entry back and takes one buffer per lane, null standing for the
        // shared queue. For shared A, lane B, then shared C not yet committed, it skips C and
        // finds B and A.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->buffer->status() < gpu::CommandBufferStatus::committed) continue;
            if (std::find(lanes.begin(), lanes.end(), it->lane) != lanes.end()) continue;
            lanes.push_back(it->lane);
            found.push_back(it->buffer);
        }
        return found;
    });
    // The wait is outside the update, because complete goes through the same list to remove its
    // entry.
    for (const std::shared_ptr<gpu::CommandBuffer>& buffer : newest) buffer->waitUntilCompleted();
}

// Runs one graph from start to finish: flatten the nodes, load and prepare what they need, encode,
// run the CPU vector tasks, commit, then wait as the mode requires. The member lists are reused by
// each execution, so two must never overlap.
void Renderer::executeRenderGraph(const RenderGraph& graph, const RenderTarget& initialRenderTarget, RenderMode mode,
                                  bool async, const CompletionHandler& onCompletion, const RenderLane* lane) {
    mLinearRenderNodes.clear();
    const bool hasGPUVectorNodes = linearizeRenderGraph(graph, mLinearRenderNodes);

    // May block until an older context gives this id back in complete.
    const int64_t id = mContextIds.take();
    std::shared_ptr<gpu::CommandBuffer> commandBuffer =
        lane ? lane->commandQueue()->makeCommandBuffer() : mDevice.makeCommandBuffer();
    if (!commandBuffer) fatalError("Failed to create command buffer");
    auto context = std::make_shared<RenderContext>(mode, commandBuffer, initialRenderTarget, shared_from_this(), id);
    context->lane = lane;

    // Source textures start loading before anything is encoded.
    for (const AnyRenderNode& node : mLinearRenderNodes) {
        const auto* composite = node.tryAs<CompositeNode>();
        if (!composite) continue;
        // The texture itself is not needed yet. The call is made for its effect, and encoding asks
        // again.
        if (const TextureHandle* handle = composite->texture.textureHandle())
            (void)context->getAndCaptureTexture(*handle, true);
    }

    if (hasGPUVectorNodes) prepareGPUVectorData();
    encodeNodes(*context);
    if (hasGPUVectorNodes) {
        // Drops the references to the data but keeps the vectors' capacity for the next execution.
        mGPUVectorWork->gpuShapeRenderData.clear();
        mGPUVectorWork->gpuNodeIndicesWithoutCachedData.clear();
        mGPUVectorWork->operation.reset();
    }
    context->endEncoding();

    // The tasks were collected during encoding and are all finished before the commit, so the GPU
    // cannot start on this command buffer while they still run.
    if (!context->vectorRenderTasks.empty()) {
        Threads::concurrentPerformAndWait(int64_t(context->vectorRenderTasks.size()), false,
                                          [&](int64_t i) { context->vectorRenderTasks[size_t(i)](); });
        context->vectorRenderTasks.clear();
    }

    // Read now, because complete clears the context's captures before it calls the handler.
    const RenderCompletionInfo info{context->skippedPendingVideoFrames, context->totalCapturedResourceMemoryUsageInBytes()};
    // Listed before the commit: a quick completion could otherwise look for its entry before it
    // was there, and the entry would then stay in the list.
    mInFlightCommandBuffers.update([&](auto& list) { list.push_back({commandBuffer, lane}); });
    // The handler's reference keeps the context, and with it everything captured, alive until the
    // GPU is done. The reset drops it without waiting for the handler object to be destroyed.
    commandBuffer->addCompletedHandler(
        [context, onCompletion, info, weak = weak_from_this()](gpu::CommandBuffer& done) mutable {
            // A pass the GPU could not draw stops the command buffer; the render still gives
            // everything back.
            if (const auto error = done.error()) Logger::shared().error("Render command buffer failed: " + error->message);
            complete(context, weak, onCompletion, info, done);
            context.reset();
        });
    commandBuffer->commit();

    if (async) {
        // At most two asynchronous command buffers of one queue in flight: the newer waits for
        // the older.
        std::shared_ptr<gpu::CommandBuffer> older = mInFlightCommandBuffers.update([lane](auto& list) {
            // The list runs from oldest to newest and already holds this buffer. With A, then this
            // one, on the same lane, the count is 2 and A is returned; alone, the count is 1 and
            // there is nothing to wait for. Other lanes are not counted.
            std::shared_ptr<gpu::CommandBuffer> oldest;
            size_t count = 0;
            for (const InFlightCommandBuffer& entry : list) {
                if (entry.lane != lane) continue;
                if (!oldest) oldest = entry.buffer;
                ++count;
            }
            return count >= 2 ? oldest : nullptr;
        });
        if (older) older->waitUntilCompleted();
    } else {
        commandBuffer->waitUntilCompleted();
    }
    // From here the context no longer depends on this thread; the completion handler may hold the
    // last reference.
    context.reset();
    mLinearRenderNodes.clear();
}

// Walks the linear nodes in order and hands each to its kind's operation. GPU vector nodes bypass
// the table call because their draw also needs the slot prepared earlier.
void Renderer::encodeNodes(RenderContext& context) {
    const size_t count = mLinearRenderNodes.size();
    size_t gpuNodeIndex = 0;
    for (size_t i = 0; i < count; ++i) {
        const AnyRenderNode& node = mLinearRenderNodes[i];
        const RenderNodeType type = node.type();
        // Groups reaching this point carry no children.
        if (type == RenderNodeType::compositeGroup) continue;
        if (type == RenderNodeType::gpuVector) {
            // The index advances for every gpuVector node, drawn or not; skipping one would give
            // later nodes another shape's data.
            encodeGPUVectorNode(node, gpuNodeIndex++, context);
            continue;
        }
        // Only the last of a run of clears is encoded.
        if (isPureClearType(type) && i + 1 < count && isPureClearType(mLinearRenderNodes[i + 1].type())) continue;
        const auto raw = static_cast<size_t>(type);
        if (raw >= mOperations.size()) fatalError("Renderer: node kind beyond the operation table");
        if (const auto& operation = mOperations[raw]) operation->render(node, context);
    }
}

// The order matters. Resources go back first, since they are recorded under the context's id; only
// then may the id be reused, or a new context's entries could be mistaken for this one's. The
// caller's handler runs after both and before the buffer leaves the in-flight list.
void Renderer::complete(const std::shared_ptr<RenderContext>& context, const std::weak_ptr<Renderer>& weak,
                        const CompletionHandler& onCompletion, RenderCompletionInfo info,
                        const gpu::CommandBuffer& done) {
    Renderer& renderer = *context->renderer;
    renderer.releaseAtCompletion(*context);
    renderer.mContextIds.giveBack(context->id);
    if (onCompletion) onCompletion(info);
    if (const auto self = weak.lock()) {
        // Lanes complete in any order among each other: the buffer leaves by its identity.
        self->mInFlightCommandBuffers.update([&done](auto& list) {
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const InFlightCommandBuffer& entry) { return entry.buffer.get() == &done; });
            if (it != list.end()) list.erase(it);
        });
    }
}

// Gives back everything the context captured or borrowed. The whole return happens inside one
// update of the reusable texture pool, so its lists are not seen half changed through another
// update.
void Renderer::releaseAtCompletion(RenderContext& context) {
    ResourceManager& manager = *context.mManager;
    mReusableTexturePool.update([&](ReusableTexturePool& pool) {
        // What the context gave back is free for every queue now.
        std::erase_if(pool.pendingReturns, [&](const auto& entry) { return entry.second.contextId == context.id; });
        for (const GUID& id : context.mCapturedResources) manager.release(manager.getCapturedResource(id));
        context.mCapturedResources.clear();
        context.mCapturedBuffers.clear();
        if (const auto buffers = mGPUVectorBuffers.lock()) buffers->release(context.mCapturedGPUVectorBuffers);
        context.mCapturedGPUVectorBuffers.clear();
        mWarpMeshIndexBufferPool.update([&](SPool<WarpMeshIndexBuffer>& buffers) {
            // The buffers are moved into the pool, so the context's list holds only emptied values
            // until it is cleared.
            for (auto& buffer : context.usedWarpMeshIndexBuffers) buffers.reuse(std::move(buffer));
        });
        context.usedWarpMeshIndexBuffers.clear();
        context.mMeshBuffers.clear();
        context.mHeaps.clear();
        context.mUsedAliasedMTLTextures.clear();
        // Several contexts can use one texture, each marked by its id. If 0 and 1 both use it and
        // 0 completes, the mark of 1 keeps the entry; when 1 completes too, the entry goes and the
        // texture leaves its reusable list.
        for (const auto& [key, handle] : context.mUsedReusableTextures) {
            const auto entry = pool.inUseByContexts.find(handle);
            if (entry == pool.inUseByContexts.end()) continue;
            entry->second.contextIds.set(context.id, false);
            if (entry->second.contextIds.anyIndexIsSet()) continue;
            pool.inUseByContexts.erase(entry);
            if (const auto list = pool.reusableTextures.find(key); list != pool.reusableTextures.end()) {
                auto& handles = list->second;
                const auto it = std::find_if(handles.begin(), handles.end(),
                                             [&](const TextureHandle& h) { return h.id() == handle.id(); });
                // The handle is matched by id, and a key or handle no longer in the pool is simply
                // passed over.
                if (it != handles.end()) handles.erase(it);
            }
        }
    });
    context.mUsedReusableTextures.clear();
}

}  // namespace pemlark
