#pragma once
// Turns render graphs into GPU work. Every execution runs on the rendering queue: it linearises
// the graph and optimises its display segments, opens one command buffer and one RenderContext,
// encodes every node through the operation of its kind, commits, and when the command buffer has
// completed gives back everything the context held and reports to the caller. The Engine makes
// exactly one and hands it the resource manager. render() may be called from any thread but the
// rendering queue; completions run on the GPU thread.
#include "engine/core/Threads.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/DynamicIndexOptionSet.hpp"
#include "engine/foundation/Pool.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/RenderOperation.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/gpu/ShaderTypes.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

namespace gpu {
class DepthStencilState;
}

class GPUVectorBufferManager;
class GraphicsDevice;
class RenderContext;
class ResourceManager;
struct RenderGraph;
struct RenderTarget;

// Render context ids cycle 0 to 7 (room for the frames an export keeps in flight beside the
// canvas's). An id is taken only once the previous context that carried it has completed, so two
// live contexts never share one: the reusable texture pool records its users by id. Any thread.
class RenderContextIds {
public:
    static constexpr int64_t COUNT = 8;
    // The next id in the cycle, once it is free.
    int64_t take();
    // The context that carried the id has completed.
    void giveBack(int64_t id);
    [[nodiscard]] bool isInUse(int64_t id) const;

private:
    mutable std::mutex mMutex;
    std::condition_variable mFreed;
    std::array<bool, COUNT> mInUse{};
    int64_t mNext = 0;
};

// A line of renders of its own (Renderer::makeLane): their command buffers execute on a GPU
// thread of their own, in order among themselves and at once with every other render's. Any
// thread.
class RenderLane {
public:
    explicit RenderLane(std::shared_ptr<gpu::CommandQueue> queue) : mQueue(std::move(queue)) {}
    [[nodiscard]] const std::shared_ptr<gpu::CommandQueue>& commandQueue() const { return mQueue; }

private:
    std::shared_ptr<gpu::CommandQueue> mQueue;
};

class Renderer : public std::enable_shared_from_this<Renderer> {
public:
    using Context = RenderContext;

    struct RenderCompletionInfo {
        bool skippedPendingVideoFrames = false;
        int64_t totalMemoryUsage = 0;  // bytes
    };
    using CompletionHandler = std::function<void(const RenderCompletionInfo&)>;

    // 120,000 bytes of warp-mesh indices the composite fills and reuses.
    struct WarpMeshIndexBuffer {
        static constexpr size_t BYTE_LENGTH = 120'000;
        std::shared_ptr<gpu::Buffer> buffer;
        std::optional<std::vector<float>> zOffsets;  // what the indices were last written for
    };

    struct MeshEffectBuffer {
        std::shared_ptr<gpu::Buffer> vertexBuffer;
        std::shared_ptr<gpu::Buffer> indexBuffer;
        std::vector<gpu::shader::CompositeVertex> vertices;
        std::vector<uint16_t> indices;
    };

    // Temporary textures shared between operations and command buffers.
    struct ReusableTexturePool {
        struct InUseEntry {
            DynamicIndexOptionSet contextIds{RenderContextIds::COUNT};
        };
        std::unordered_map<TextureHandle, InUseEntry> inUseByContexts;
        // Free textures by descriptor; aliased storage by its size bucket.
        std::unordered_map<TextureDescriptor, std::vector<TextureHandle>> reusableTextures;
        // Free textures a context still in flight gave back while it encoded: until it completes
        // only contexts of its own queue, which execute after it, take them.
        struct PendingReturn {
            const RenderLane* lane = nullptr;
            int64_t contextId = 0;
        };
        std::unordered_map<TextureHandle, PendingReturn> pendingReturns;

        // The descriptor, or for aliased storage its size bucket (1024, 2048 or 4096 square;
        // larger sizes unchanged).
        static TextureDescriptor key(const TextureDescriptor& descriptor);
    };

    static constexpr int64_t WARP_MESH_INDEX_BUFFER_POOL_CAPACITY = 64;
    // Memoryless attachment textures kept per attachment kind in one context.
    static constexpr int64_t MEMORYLESS_TEXTURE_CACHE_LIMIT = 10;

    Renderer(Threads::ExecutionQueue queue, GraphicsDevice& device);
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();

    // Set by the Engine; captures, temporaries and completions reach resources through it.
    void setResourceManager(std::weak_ptr<ResourceManager> manager) { mResourceManager = std::move(manager); }
    // The manager; ends the program when it is gone.
    [[nodiscard]] std::shared_ptr<ResourceManager> resourceManager() const;
    // Set by the Engine: the stored vertex data of GPU vector nodes.
    void setGPUVectorBuffers(std::weak_ptr<GPUVectorBufferManager> buffers) { mGPUVectorBuffers = std::move(buffers); }
    // The buffer manager; ends the program when it is gone.
    [[nodiscard]] std::shared_ptr<GPUVectorBufferManager> gpuVectorBuffers() const;

    // async: queued on the rendering queue, returns at once. Otherwise runs on the rendering queue
    // and returns once the GPU has completed the command buffer; not from the rendering queue.
    void render(RenderGraph graph, RenderTarget initialRenderTarget, RenderMode mode, bool async,
                CompletionHandler onCompletion = {});
    // Queued as an asynchronous render; the future is ready once its completion has run.
    [[nodiscard]] std::future<void> renderAsync(RenderGraph graph, RenderTarget initialRenderTarget, RenderMode mode);
    // A new lane of renders.
    [[nodiscard]] std::shared_ptr<RenderLane> makeLane();
    // An asynchronous render whose command buffer executes in the lane: the renders of several
    // lanes draw at once. At most two of a lane's command buffers are in flight.
    void renderInLane(const std::shared_ptr<RenderLane>& lane, RenderGraph graph, RenderTarget initialRenderTarget,
                      RenderMode mode, CompletionHandler onCompletion);
    // Blocks until the newest command buffer still in flight, and the newest of each lane, have
    // completed.
    void waitForLastCommandBuffer();
    // One execution, on the rendering queue; in the lane when one is given. Asynchronous
    // executions wait while two older ones of their lane (or of the shared queue) are in flight.
    void executeRenderGraph(const RenderGraph& graph, const RenderTarget& initialRenderTarget, RenderMode mode,
                            bool async, const CompletionHandler& onCompletion, const RenderLane* lane = nullptr);

    // The operation table; tests and operation families may replace slots before rendering.
    [[nodiscard]] RenderOperationTable& operations() { return mOperations; }
    [[nodiscard]] GraphicsDevice& device() const { return mDevice; }
    [[nodiscard]] const Threads::ExecutionQueue& executionQueue() const { return mExecutionQueue; }
    // Depth compare always, depth writes off.
    [[nodiscard]] const std::shared_ptr<gpu::DepthStencilState>& defaultDepthState() const { return mDefaultDepthState; }
    [[nodiscard]] Atomic<SPool<WarpMeshIndexBuffer>>& warpMeshIndexBufferPool() { return mWarpMeshIndexBufferPool; }
    [[nodiscard]] Atomic<ReusableTexturePool>& reusableTexturePool() { return mReusableTexturePool; }
    // Committed command buffers whose completion has not been handled yet.
    [[nodiscard]] int64_t inFlightCommandBufferCount() {
        return mInFlightCommandBuffers.update([](auto& l) { return int64_t(l.size()); });
    }

    // A committed command buffer and the lane it executes in (none: the shared queue).
    struct InFlightCommandBuffer {
        std::shared_ptr<gpu::CommandBuffer> buffer;
        const RenderLane* lane = nullptr;
    };

private:
    friend class RenderContext;
    // The GPU vector data of this execution: one slot per gpuVector node, and the nodes to build.
    struct GPUVectorWork;
    // Looks up every gpuVector node's stored data, builds what is missing in parallel, and asks
    // again for nodes another node of the graph built.
    void prepareGPUVectorData();
    void encodeGPUVectorNode(const AnyRenderNode& node, size_t gpuNodeIndex, RenderContext& context);
    void encodeNodes(RenderContext& context);
    // The completed handler's work: give back, report, leave the in-flight list.
    static void complete(const std::shared_ptr<RenderContext>& context, const std::weak_ptr<Renderer>& renderer,
                         const CompletionHandler& onCompletion, RenderCompletionInfo info,
                         const gpu::CommandBuffer& done);
    void releaseAtCompletion(RenderContext& context);

    RenderOperationTable mOperations;
    GraphicsDevice& mDevice;  // the process-wide device; outlives the Renderer
    std::weak_ptr<ResourceManager> mResourceManager;
    std::weak_ptr<GPUVectorBufferManager> mGPUVectorBuffers;
    Threads::ExecutionQueue mExecutionQueue;
    std::shared_ptr<gpu::DepthStencilState> mDefaultDepthState;
    std::vector<AnyRenderNode> mLinearRenderNodes;  // rendering queue only
    std::unique_ptr<GPUVectorWork> mGPUVectorWork;   // rendering queue only
    Atomic<SPool<WarpMeshIndexBuffer>> mWarpMeshIndexBufferPool;
    Atomic<ReusableTexturePool> mReusableTexturePool;
    Atomic<std::vector<InFlightCommandBuffer>> mInFlightCommandBuffers;  // oldest first
    RenderContextIds mContextIds;
};

}  // namespace pemlark
