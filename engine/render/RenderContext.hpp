#pragma once
// The state of one command buffer while the Renderer encodes it: the current target and the
// render encoder open on it, what is captured until the command buffer completes (resources,
// buffers, heaps, replaced textures) and the temporary textures taken from the Renderer's pool.
// Every operation works through it. Rendering queue only; the completed handler of its command
// buffer gives everything back.
#include "engine/foundation/DynamicIndexOptionSet.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Handle.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/gpu/ShaderTypes.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pemlark {

class BufferHeap;
class GPUBufferWrapper;
struct GPUVectorBufferEntry;
struct GPUVectorHeapEntry;
class Resource;
class Texture;

class RenderContext {
public:
    RenderContext(RenderMode mode, std::shared_ptr<gpu::CommandBuffer> commandBuffer, RenderTarget initialTarget,
                  std::shared_ptr<Renderer> renderer, int64_t id);
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;
    ~RenderContext();

    // Fields operations read or change directly.
    const RenderMode mode;
    const std::shared_ptr<gpu::CommandBuffer> commandBuffer;
    RenderTarget renderTarget;  // target operations replace it
    const Int2 mainRenderTargetSize;
    std::vector<std::function<void()>> vectorRenderTasks;  // run in parallel before commit
    bool skippedPendingVideoFrames = false;
    std::vector<Renderer::WarpMeshIndexBuffer> usedWarpMeshIndexBuffers;  // back to the pool at completion
    int64_t nextDepthIndex = 1;
    const std::shared_ptr<Renderer> renderer;
    const int64_t id;  // 0 to RenderContextIds::COUNT - 1
    const RenderLane* lane = nullptr;  // none: the shared queue

    // The encoder on the current target, opened (or reopened on a new pass) when the target's
    // texture or load action changed since the open one.
    [[nodiscard]] gpu::RenderCommandEncoder& renderEncoder();
    // Ends the open encoder, if any.
    void endEncoding();
    [[nodiscard]] bool hasOpenEncoder() const { return mRenderEncoder != nullptr; }
    // Whether renderEncoder() would begin a pass that clears the target: the target's texels are
    // then transparent black and nothing is drawn onto them yet.
    friend bool beginsClearedPass(const RenderContext& context);

    // The handle's texture from the resource manager (loaded if needed; async is handed on),
    // captured once by the context until completion.
    std::shared_ptr<Texture> getAndCaptureTexture(const TextureHandle& handle, bool async);
    std::shared_ptr<Resource> getAndCapture(const std::shared_ptr<const ResourceHandle>& handle, bool async);
    // One capture of the resource until completion; nothing when the context holds one already.
    void capture(const Resource& resource);
    // The same, counting the texture descriptor's bytes (none for video textures and drawables).
    void captureTexture(const Texture& texture);
    // A texture of the descriptor for temporary use within this command buffer.
    std::shared_ptr<Texture> takeReusableTexture(const TextureDescriptor& descriptor);
    // Makes a texture of takeReusableTexture available to later takes; it stays captured.
    void returnReusableTexture(const std::shared_ptr<Texture>& texture);
    // GPU copies of the mesh; the same buffers for equal geometry within one render. None for
    // empty arrays.
    std::optional<Renderer::MeshEffectBuffer> getOrCreateMeshEffectBuffer(
        std::span<const gpu::shader::CompositeVertex> vertices, std::span<const uint16_t> indices);
    // Kept alive until completion.
    void captureBuffer(std::shared_ptr<GPUBufferWrapper> buffer);
    // A buffer of the length (at least one byte) placed in a heap of the pool, whose memory earlier
    // renders used already, held until completion; a device buffer where no heap can place it.
    // Ends the program with "Failed to create buffer!" when none can be made.
    std::shared_ptr<gpu::Buffer> makeHeapBuffer(size_t length);
    // A GPU vector buffer entry in use until completion (its capture was taken by the lookup or
    // the build); a heap index 0 to 63 seen for the first time adds one 32 MiB heap to the total.
    void captureGPUVectorBuffer(Handle<GPUVectorBufferEntry> handle, std::optional<Handle<GPUVectorHeapEntry>> heapHandle);
    [[nodiscard]] const std::vector<Handle<GPUVectorBufferEntry>>& capturedGPUVectorBuffers() const {
        return mCapturedGPUVectorBuffers;
    }
    // A warp-mesh index buffer from the Renderer's pool, returned to it at completion.
    // The reference stays valid until the next take.
    Renderer::WarpMeshIndexBuffer& takeWarpMeshIndexBuffer();

    [[nodiscard]] int64_t totalCapturedResourceMemoryUsageInBytes() const { return mTotalCapturedMemory; }
    [[nodiscard]] const std::unordered_set<GUID>& capturedResources() const { return mCapturedResources; }
    // Attachments of the open pass: 1 (winding order, r32Sint), 2 (target format) and depth.
    [[nodiscard]] const std::shared_ptr<gpu::Texture>& windingOrderTarget() const { return mWindingOrderTarget; }
    [[nodiscard]] const std::shared_ptr<gpu::Texture>& tempCompositeGroupTarget() const {
        return mTempCompositeGroupTarget;
    }
    [[nodiscard]] const std::shared_ptr<gpu::Texture>& depthTexture() const { return mDepthTexture; }

private:
    friend class Renderer;
    struct TargetInfo {
        GUID id;
        gpu::LoadAction loadAction;
    };
    gpu::RenderPassDescriptor makeRenderPassDescriptor();
    std::shared_ptr<gpu::Texture> attachmentTexture(std::shared_ptr<gpu::Texture>& current,
                                                    std::vector<std::shared_ptr<gpu::Texture>>& cache,
                                                    gpu::PixelFormat format, uint32_t width, uint32_t height);
    void captureCounting(const Resource& resource, int64_t bytes);
    // Buffers in the heaps the context holds (none when no heap has room), a further heap from the
    // pool held until completion, and a buffer of the device.
    [[nodiscard]] std::shared_ptr<gpu::Buffer> bufferInHeaps(int64_t length) const;
    const BufferHeap& takeHeap(int64_t bytes);
    [[nodiscard]] std::shared_ptr<gpu::Buffer> deviceBuffer(int64_t length) const;
    ResourceManager& manager() const;

    std::shared_ptr<gpu::RenderCommandEncoder> mRenderEncoder;
    std::optional<TargetInfo> mTargetInfoForCurrentEncoder;
    std::vector<std::shared_ptr<GPUBufferWrapper>> mCapturedBuffers;
    std::vector<Handle<GPUVectorBufferEntry>> mCapturedGPUVectorBuffers;
    DynamicIndexOptionSet mCapturedGPUVectorBufferHeaps{64};
    std::unordered_set<GUID> mCapturedResources;
    std::vector<Renderer::MeshEffectBuffer> mMeshBuffers;
    std::vector<std::shared_ptr<BufferHeap>> mHeaps;
    int64_t mTotalCapturedMemory = 0;
    std::vector<std::shared_ptr<gpu::Texture>> mUsedAliasedMTLTextures;
    std::vector<std::pair<TextureDescriptor, TextureHandle>> mUsedReusableTextures;
    std::shared_ptr<gpu::Texture> mWindingOrderTarget;
    std::shared_ptr<gpu::Texture> mTempCompositeGroupTarget;
    std::shared_ptr<gpu::Texture> mDepthTexture;
    std::vector<std::shared_ptr<gpu::Texture>> mWindingOrderTargetCache;
    std::vector<std::shared_ptr<gpu::Texture>> mTempCompositeGroupTargetCache;
    std::vector<std::shared_ptr<gpu::Texture>> mDepthTextureCache;
    std::shared_ptr<ResourceManager> mManager;  // held for the context's life
};

}  // namespace pemlark
