// Render encoders and their passes, captures and memory accounting, reusable textures and mesh
// buffers of one render context.
#include "engine/render/RenderContext.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/gpu/GraphicsBuffer.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Heap.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/RenderPass.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cstring>

namespace pemlark {

// Members initialise in the order of their declaration, not of this list: mainRenderTargetSize
// reads renderTarget, and mManager reads renderer, so both sources must stay declared first. The
// initial target must hold a texture.
RenderContext::RenderContext(RenderMode mode_, std::shared_ptr<gpu::CommandBuffer> commandBuffer_,
                             RenderTarget initialTarget, std::shared_ptr<Renderer> renderer_, int64_t id_)
    : mode(mode_),
      commandBuffer(std::move(commandBuffer_)),
      renderTarget(std::move(initialTarget)),
      mainRenderTargetSize(renderTarget.texture->descriptor().size),
      renderer(std::move(renderer_)),
      id(id_),
      mManager(renderer->resourceManager()) {}

RenderContext::~RenderContext() = default;

ResourceManager& RenderContext::manager() const { return *mManager; }

// Encoders

gpu::RenderCommandEncoder& RenderContext::renderEncoder() {
    const Texture& texture = *renderTarget.texture;
    // The open pass is kept while the texture id and load action are the same. A changed load
    // action needs a new pass because it takes effect only when a pass begins.
    if (mRenderEncoder &&
        (!mTargetInfoForCurrentEncoder || mTargetInfoForCurrentEncoder->id != texture.id() ||
         mTargetInfoForCurrentEncoder->loadAction != renderTarget.loadAction))
        endEncoding();
    if (mRenderEncoder) return *mRenderEncoder;

    const gpu::RenderPassDescriptor pass = makeRenderPassDescriptor();
    mRenderEncoder = commandBuffer->makeRenderCommandEncoder(pass);
    if (!mRenderEncoder) fatalError("Could not create RenderCommandEncoder!");
    const Int2 size = texture.descriptor().size;
    mRenderEncoder->setViewport({0, 0, double(size.x), double(size.y), -1.0, 1.0});
    // The viewport and scissor are set once, when the encoder opens. For a target 100 wide, a
    // scissor at x -10 with width 50 gives x 0 and right 40, so a width of 40. Using x as the
    // lower bound of right keeps the unsigned width from wrapping: a scissor wholly to the right
    // of the target gives width 0.
    if (const auto& scissor = renderTarget.scissorRect) {
        // Kept inside the target, origin included.
        const int64_t x = std::clamp<int64_t>(scissor->x(), 0, size.x);
        const int64_t y = std::clamp<int64_t>(scissor->y(), 0, size.y);
        const int64_t right = std::clamp<int64_t>(scissor->x() + scissor->width(), x, size.x);
        const int64_t bottom = std::clamp<int64_t>(scissor->y() + scissor->height(), y, size.y);
        mRenderEncoder->setScissorRect({uint32_t(x), uint32_t(y), uint32_t(right - x), uint32_t(bottom - y)});
    }
    // Records what the pass was opened with, for the comparison at the next call and in
    // beginsClearedPass.
    mTargetInfoForCurrentEncoder = TargetInfo{texture.id(), renderTarget.loadAction};
    // The date marks the opening of the pass; draws into an encoder that is already open do not
    // renew it.
    renderTarget.texture->setLastModifiedDate(Date::now());
    return *mRenderEncoder;
}

// Repeats the reopening test of renderEncoder without side effects, so the two must change
// together. With a clear pass already open on the same target it returns false, since draws may be
// in that pass by then.
bool beginsClearedPass(const RenderContext& context) {
    const RenderTarget& target = context.renderTarget;
    if (target.loadAction != gpu::LoadAction::clear || !target.texture) return false;
    const std::optional<RenderContext::TargetInfo>& open = context.mTargetInfoForCurrentEncoder;
    return !context.mRenderEncoder || !open || open->id != target.texture->id() || open->loadAction != target.loadAction;
}

// The encoder and its target info are set and reset together. If the target's load action is still
// clear, the next renderEncoder call begins another pass and clears what this one drew.
void RenderContext::endEncoding() {
    if (!mRenderEncoder) return;
    mRenderEncoder->endEncoding();
    mRenderEncoder.reset();
    mTargetInfoForCurrentEncoder.reset();
}

// Builds the pass for the current target: attachment 0 is the target itself, while 1, 2 and depth
// are scratch attachments of the same size. It also updates the members behind windingOrderTarget,
// tempCompositeGroupTarget and depthTexture, so these match the open pass.
gpu::RenderPassDescriptor RenderContext::makeRenderPassDescriptor() {
    const Texture& texture = *renderTarget.texture;
    const std::shared_ptr<gpu::Texture>& target = texture.mtlTexture();
    const uint32_t width = target->width(), height = target->height();

    gpu::RenderPassDescriptor pass;
    auto& color = pass.colorAttachments[0];
    color.texture = target;
    color.loadAction = renderTarget.loadAction;
    color.clearColor = {0, 0, 0, 0};
    if (renderTarget.resolveTexture) {
        color.storeAction = gpu::StoreAction::multisampleResolve;
        color.resolveTexture = renderTarget.resolveTexture->mtlTexture();
    } else {
        color.storeAction = gpu::StoreAction::store;
    }

    // Each result is stored back as the current texture, which attachmentTexture tries first next
    // time. The size comes from the GPU texture, so the scratch attachments match attachment 0.
    mWindingOrderTarget = attachmentTexture(mWindingOrderTarget, mWindingOrderTargetCache, gpu::PixelFormat::r32Sint,
                                            width, height);
    mTempCompositeGroupTarget = attachmentTexture(mTempCompositeGroupTarget, mTempCompositeGroupTargetCache,
                                                  target->pixelFormat(), width, height);
    mDepthTexture = attachmentTexture(mDepthTexture, mDepthTextureCache, gpu::PixelFormat::depth32Float, width, height);
    // Both scratch colours start at zero in each pass and are dropped at its end. Memoryless
    // textures have no memory to store into, so a later pass cannot read what was written here.
    for (int i : {1, 2}) {
        auto& a = pass.colorAttachments[size_t(i)];
        a.texture = i == 1 ? mWindingOrderTarget : mTempCompositeGroupTarget;
        a.loadAction = gpu::LoadAction::clear;
        a.storeAction = gpu::StoreAction::dontCare;
        a.clearColor = {0, 0, 0, 0};
    }
    pass.depthAttachment.texture = mDepthTexture;
    pass.depthAttachment.loadAction = gpu::LoadAction::clear;
    pass.depthAttachment.storeAction = gpu::StoreAction::dontCare;
    pass.depthAttachment.clearDepth = 1.0;
    return pass;
}

// Tries the current texture, then the cache, then the device. It only reads current; the caller
// assigns the result. Going from a large target to a small one and back finds the large texture in
// the cache again.
std::shared_ptr<gpu::Texture> RenderContext::attachmentTexture(std::shared_ptr<gpu::Texture>& current,
                                                               std::vector<std::shared_ptr<gpu::Texture>>& cache,
                                                               gpu::PixelFormat format, uint32_t width,
                                                               uint32_t height) {
    const auto fits = [&](const std::shared_ptr<gpu::Texture>& t) {
        return t->width() == width && t->height() == height && t->pixelFormat() == format;
    };
    if (current && fits(current)) return current;
    if (const auto it = std::find_if(cache.begin(), cache.end(), fits); it != cache.end()) return *it;
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(format, width, height, false);
    d.storageMode = gpu::StorageMode::memoryless;
    d.usage = gpu::TEXTURE_USAGE_RENDER_TARGET;
    std::shared_ptr<gpu::Texture> texture = renderer->device().makeTexture(d);
    if (!texture) fatalError("RenderContext: the device gave no memoryless attachment texture");
    // Past the limit the new texture is still returned but not cached, so this context drops it
    // once another size or format replaces it as current.
    if (int64_t(cache.size()) < Renderer::MEMORYLESS_TEXTURE_CACHE_LIMIT) cache.push_back(texture);
    return texture;
}

// Captures

void RenderContext::captureCounting(const Resource& resource, int64_t bytes) {
    // Keeps one capture and one count per resource id. The first call decides the bytes: a later
    // one for the same id adds nothing, even with another size.
    if (mCapturedResources.contains(resource.id())) return;
    manager().capture(resource);
    mCapturedResources.insert(resource.id());
    mTotalCapturedMemory += bytes;
}

void RenderContext::capture(const Resource& resource) { captureCounting(resource, resource.sizeInBytes()); }

void RenderContext::captureTexture(const Texture& texture) {
    const TextureDescriptor& d = texture.descriptor();
    // Video textures and drawables are captured like the others but add 0 bytes to the total.
    const bool counted = d.storageMode != TextureStorageMode::video && !d.isDrawable;
    captureCounting(texture, counted ? d.sizeInBytes() : 0);
}

// The lookup returns the texture with a capture of its own, which is exchanged here for the
// context's single one.
std::shared_ptr<Texture> RenderContext::getAndCaptureTexture(const TextureHandle& handle, bool async) {
    std::shared_ptr<Texture> texture;
    {
        // The map lock covers the lookup alone and is given up at the closing brace, before
        // capture and release.
        ResourceManager::MapLock lock(manager());
        texture = manager().getAndCaptureCore(std::make_shared<TextureHandle>(handle), async, true);
    }
    if (!texture) fatalError("RenderContext: the resource manager gave no texture for " + handle.id().text());
    // Capture comes before release, so the texture is held without a gap. If the context had
    // captured it earlier, capture does nothing and release only drops the lookup's extra one.
    capture(*texture);
    manager().release(*texture);
    return texture;
}

std::shared_ptr<Resource> RenderContext::getAndCapture(const std::shared_ptr<const ResourceHandle>& handle, bool async) {
    std::shared_ptr<Resource> resource;
    {
        ResourceManager::MapLock lock(manager());
        resource = manager().getAndCaptureCore(handle, async, true);
    }
    if (!resource) fatalError("RenderContext: the resource manager gave no resource for " + handle->id().text());
    // The same exchange as in getAndCaptureTexture, in the same order.
    capture(*resource);
    manager().release(*resource);
    return resource;
}

void RenderContext::captureBuffer(std::shared_ptr<GPUBufferWrapper> buffer) { mCapturedBuffers.push_back(std::move(buffer)); }

void RenderContext::captureGPUVectorBuffer(Handle<GPUVectorBufferEntry> handle,
                                           std::optional<Handle<GPUVectorHeapEntry>> heapHandle) {
    // Appended on every call, duplicates included, since each lookup or build brings a capture of
    // its own.
    mCapturedGPUVectorBuffers.push_back(handle);
    // The set has 64 bits, so heaps with a higher index are left out of the total. Three buffers
    // from heap 5 add HEAP_BUFFER_LENGTH once.
    if (!heapHandle || heapHandle->index >= 64 || mCapturedGPUVectorBufferHeaps.get(heapHandle->index)) return;
    mCapturedGPUVectorBufferHeaps.set(heapHandle->index, true);
    mTotalCapturedMemory += GPUVectorBufferManager::HEAP_BUFFER_LENGTH;
}

// Reusable textures

std::shared_ptr<Texture> RenderContext::takeReusableTexture(const TextureDescriptor& descriptor) {
    const TextureDescriptor key = Renderer::ReusableTexturePool::key(descriptor);
    // The search, the removal from the free list and the users' entry all happen inside one update
    // of the pool, so they belong to a single access.
    return renderer->reusableTexturePool().update([&](Renderer::ReusableTexturePool& pool) -> std::shared_ptr<Texture> {
        const auto list = pool.reusableTextures.find(key);
        // The first free texture this context may draw into now: one given back by a context
        // that has completed, or by one of this queue, which executes before it.
        const auto takeable = [&]() -> std::optional<std::vector<TextureHandle>::iterator> {
            if (list == pool.reusableTextures.end()) return std::nullopt;
            for (auto it = list->second.begin(); it != list->second.end(); ++it) {
                const auto pending = pool.pendingReturns.find(*it);
                if (pending == pool.pendingReturns.end() || pending->second.lane == lane) return it;
            }
            return std::nullopt;
        }();
        if (takeable) {
            // Copied out first, because the erase invalidates the iterator it is read through.
            const TextureHandle handle = **takeable;
            list->second.erase(*takeable);
            // The texture is in use again, so its pending return no longer applies; the next
            // returnReusableTexture writes a new one with its own lane and id.
            pool.pendingReturns.erase(handle);
            const auto entry = pool.inUseByContexts.find(handle);
            if (entry == pool.inUseByContexts.end()) fatalError("RenderContext: a pooled texture has no users' entry");
            // True when this context took the texture before and gave it back. If context 3 takes,
            // returns and takes it again, the second take finds bit 3 set and adds no second
            // record to mUsedReusableTextures.
            const bool alreadyUsed = entry->second.contextIds.get(id);
            entry->second.contextIds.set(id, true);
            auto texture = std::dynamic_pointer_cast<Texture>(manager().getCapturedResource(handle.id()));
            if (!texture) fatalError("RenderContext: a pooled resource is not a texture");
            if (!alreadyUsed) {
                capture(*texture);
                mUsedReusableTextures.emplace_back(key, handle);
            }
            // Textures under one key can differ in size when their storage is aliased; such a
            // texture must be placed anew on its heap before it fits the request.
            if (descriptor.storageMode != TextureStorageMode::aliased || texture->descriptor().size == descriptor.size)
                return texture;
            if (const auto& heap = texture->gpuTexture().heap) {
                if (std::optional<GPUTexture> placed = GPUTexturePool::makeAliasedTexture(descriptor, *heap)) {
                    // Draws already encoded read the old texture until the command buffer completes.
                    mUsedAliasedMTLTextures.push_back(texture->mtlTexture());
                    // Only the GPU texture is exchanged. The Texture object and its handle stay,
                    // so the pool's entries made above remain valid.
                    texture->replaceGPUTexture(std::move(*placed));
                    return texture;
                }
            }
            // Not re-placeable: the taken texture stays marked as used and a new one is made.
        }
        // The qualified name selects the namespace function that takes a descriptor; unqualified,
        // the member of the same name would hide it.
        std::shared_ptr<Texture> texture = pemlark::getAndCaptureTexture(manager(), descriptor);
        texture->setReleasePolicy(ResourceReleasePolicy::unload);
        // The context's capture is taken before the lookup's is released, so the new texture stays
        // held throughout.
        captureTexture(*texture);
        manager().release(*texture);
        const TextureHandle handle = texture->handle();
        Renderer::ReusableTexturePool::InUseEntry entry;
        entry.contextIds.set(id, true);
        // A later take from the free list requires this entry and ends the program without it.
        pool.inUseByContexts.insert_or_assign(handle, std::move(entry));
        mUsedReusableTextures.emplace_back(key, handle);
        return texture;
    });
}

// Call this once per take: a second call would list the handle twice, and two takes could then
// receive the same texture. Handles join at the back and are searched from the front, so the
// earliest returned is tried first.
void RenderContext::returnReusableTexture(const std::shared_ptr<Texture>& texture) {
    const TextureDescriptor key = Renderer::ReusableTexturePool::key(texture->descriptor());
    renderer->reusableTexturePool().update([&](Renderer::ReusableTexturePool& pool) {
        pool.reusableTextures[key].push_back(texture->handle());
        // Work already encoded may still use the texture, so until this entry goes only contexts
        // with the same lane can take it.
        pool.pendingReturns.insert_or_assign(texture->handle(), Renderer::ReusableTexturePool::PendingReturn{lane, id});
    });
    captureTexture(*texture);
}

// Mesh buffers

std::optional<Renderer::MeshEffectBuffer> RenderContext::getOrCreateMeshEffectBuffer(
    std::span<const gpu::shader::CompositeVertex> vertices, std::span<const uint16_t> indices) {
    if (vertices.empty() || indices.empty()) return std::nullopt;
    // Compares whole contents, not pointers, so callers may pass temporary arrays. The search is
    // linear in the number of distinct meshes of this context.
    for (const auto& mesh : mMeshBuffers) {
        if (std::equal(vertices.begin(), vertices.end(), mesh.vertices.begin(), mesh.vertices.end()) &&
            std::equal(indices.begin(), indices.end(), mesh.indices.begin(), mesh.indices.end()))
            return mesh;
    }
    const int64_t vertexBytes = int64_t(vertices.size_bytes());
    const int64_t indexBytes = int64_t(indices.size_bytes());
    // Each buffer is tried separately in the heaps already held; a new heap is taken only when at
    // least one finds no room. It is sized for both, even if one is placed already.
    std::shared_ptr<gpu::Buffer> vertexBuffer = bufferInHeaps(vertexBytes), indexBuffer = bufferInHeaps(indexBytes);
    if (!vertexBuffer || !indexBuffer) {
        const BufferHeap& heap = takeHeap(vertexBytes + indexBytes);
        if (!vertexBuffer) vertexBuffer = heap.createBuffer(vertexBytes);
        if (!indexBuffer) indexBuffer = heap.createBuffer(indexBytes);
    }
    // Reached with a null pointer only when the new heap could not place the buffer either.
    if (!vertexBuffer) vertexBuffer = deviceBuffer(vertexBytes);
    if (!indexBuffer) indexBuffer = deviceBuffer(indexBytes);
    std::memcpy(vertexBuffer->contents(), vertices.data(), size_t(vertexBytes));
    std::memcpy(indexBuffer->contents(), indices.data(), size_t(indexBytes));
    // The vertices and indices are copied for later comparisons, as the spans belong to the
    // caller.
    mMeshBuffers.push_back({vertexBuffer, indexBuffer, {vertices.begin(), vertices.end()},
                            {indices.begin(), indices.end()}});
    return mMeshBuffers.back();
}

std::shared_ptr<gpu::Buffer> RenderContext::makeHeapBuffer(size_t length) {
    // A length of 0 becomes 1 byte, so a buffer is returned for empty data too.
    const int64_t bytes = int64_t(std::max<size_t>(length, 1));
    if (auto buffer = bufferInHeaps(bytes)) return buffer;
    if (auto buffer = takeHeap(bytes).createBuffer(bytes)) return buffer;
    return deviceBuffer(bytes);
}

// Tries the heaps in the order they were taken and returns the first buffer that one of them can
// place.
std::shared_ptr<gpu::Buffer> RenderContext::bufferInHeaps(int64_t length) const {
    for (const auto& heap : mHeaps)
        if (auto buffer = heap->createBuffer(length)) return buffer;
    return nullptr;
}

const BufferHeap& RenderContext::takeHeap(int64_t bytes) {
    constexpr int64_t MIB = 1'048'576;
    // Rounds up to whole MiB, always past the request: 1 byte gives 1 MiB, 1,500,000 bytes give 2
    // MiB, and exactly 1 MiB also gives 2 MiB.
    std::shared_ptr<BufferHeap> heap = getAndCaptureHeap(manager(), BufferHeapDescriptor{(bytes / MIB + 1) * MIB});
    mHeaps.push_back(heap);
    // The heap's capture is the one the lookup took; it is released at completion.
    if (!mCapturedResources.insert(heap->id()).second) manager().release(*heap);
    // The reference outlives later takes, because mHeaps holds the heap by shared pointer and its
    // growth moves only the pointers. The heap's id went straight into mCapturedResources, so its
    // size is not part of mTotalCapturedMemory.
    return *heap;
}

// The last resort after the heaps; it ends the program on failure, so callers need no null check.
std::shared_ptr<gpu::Buffer> RenderContext::deviceBuffer(int64_t length) const {
    auto buffer = renderer->device().tryMakeBuffer(size_t(length), 0);
    if (!buffer) fatalError("Failed to create buffer!");
    return buffer;
}

Renderer::WarpMeshIndexBuffer& RenderContext::takeWarpMeshIndexBuffer() {
    // The buffer is held by value in the vector, so the returned reference points into it and
    // growth can move the element.
    usedWarpMeshIndexBuffers.push_back(
        renderer->warpMeshIndexBufferPool().update([](SPool<Renderer::WarpMeshIndexBuffer>& pool) { return pool.get(); }));
    return usedWarpMeshIndexBuffers.back();
}

}  // namespace pemlark
