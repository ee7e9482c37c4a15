// The makers of new texture memory, one per storage mode. Called with the pool's mutex held.
#include "engine/gpu/GPUTexturePool.hpp"

#include "engine/gpu/GraphicsDevice.hpp"
#include "platform/foundation/AvailableMemory.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Heap.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/gpu/TextureCache.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// The usage gpuDescriptor gives by default; memoryless and shape textures narrow it afterwards.
constexpr gpu::TextureUsage READ_WRITE_TARGET =
    gpu::TEXTURE_USAGE_SHADER_READ | gpu::TEXTURE_USAGE_SHADER_WRITE | gpu::TEXTURE_USAGE_RENDER_TARGET;

// For v of 0 or more: roundUp(1000, 256) is 1255 / 256 * 256 = 1024. A multiple of 0 or less
// leaves v as it is, which also avoids dividing by zero.
int64_t roundUp(int64_t v, int64_t multiple) { return multiple > 0 ? (v + multiple - 1) / multiple * multiple : v; }

// Asked once and kept for the life of the program, with 4096 when the platform reports 0.
int64_t pageSize() {
    static const int64_t size = [] {
        const uint64_t s = memoryPageSize();
        return s > 0 ? int64_t(s) : int64_t(4096);
    }();
    return size;
}

// Values the GPU texture descriptor can carry; the device decides whether it can make them.
bool sidesFit(const TextureDescriptor& d) {
    // The upper limits match the uint32_t fields that gpuDescriptor casts to; a larger value would
    // be cut silently there.
    return d.size.x >= 1 && d.size.y >= 1 && d.size.x <= int64_t(UINT32_MAX) && d.size.y <= int64_t(UINT32_MAX) &&
           d.mipmapLevels >= 1 && d.mipmapLevels <= int64_t(UINT32_MAX) && d.samples >= 1 &&
           d.samples <= int64_t(UINT32_MAX);
}

// The size comes separately from d because a heap's max texture takes its format, levels and
// samples from d but its size from the heap's descriptor.
gpu::TextureDescriptor gpuDescriptor(const TextureDescriptor& d, Int2 size) {
    gpu::TextureDescriptor t;
    t.width = uint32_t(size.x);
    t.height = uint32_t(size.y);
    t.pixelFormat = mtlPixelFormat(d.pixelFormat);
    t.mipmapLevelCount = uint32_t(d.mipmapLevels);
    t.sampleCount = uint32_t(d.samples);
    t.textureType = d.samples < 2 ? gpu::TextureType::type2D : gpu::TextureType::type2DMultisample;
    t.usage = READ_WRITE_TARGET;
    return t;
}

// Page-aligned memory for rows of bytesPerRow, as a shared buffer.
std::shared_ptr<gpu::Buffer> makePixelBuffer(GraphicsDevice& device, int64_t bytesPerRow, int64_t height) {
    // Rounded up to whole pages: 100 rows of 1024 bytes are 102400 bytes, which with 16384-byte
    // pages becomes 114688.
    const int64_t length = roundUp(bytesPerRow * height, pageSize());
    std::shared_ptr<gpu::Buffer> buffer = device.tryMakeBuffer(size_t(length), 0);
    // Running out of memory here ends the program instead of returning null, so the caller uses
    // the buffer without a check.
    if (!buffer)
        fatalError("Failed to allocate memory");
    return buffer;
}

bool fitsPixelBuffer(const TextureDescriptor& d) {
    return sidesFit(d) && d.size.x <= int64_t(gpu::MAX_TEXTURE_DIMENSION) &&
           d.size.y <= int64_t(gpu::MAX_TEXTURE_DIMENSION);
}

// A texture of t over a new pixel buffer whose rows the CPU reaches in place; none when no texture
// can be made over the buffer.
std::optional<GPUTexture> makeOverPixelBuffer(GraphicsDevice& device, const TextureDescriptor& d,
                                              gpu::TextureDescriptor t) {
    const gpu::PixelFormat format = mtlPixelFormat(d.pixelFormat);
    const int64_t alignment = device.device().update(
        [&](std::shared_ptr<gpu::Device>& dev) { return int64_t(dev->minimumLinearTextureAlignment(format)); });
    // The stride must be a multiple of the device's alignment for this format. A row of 101
    // four-byte pixels takes 404 bytes; with an alignment of 16 the stride is 416 and the padding
    // 12.
    const int64_t unpadded = d.size.x * bytesPerPixel(d.pixelFormat);
    const int64_t bytesPerRow = roundUp(unpadded, alignment);
    const int64_t padding = std::max<int64_t>(bytesPerRow - unpadded, 0);
    std::shared_ptr<gpu::Buffer> buffer = makePixelBuffer(device, bytesPerRow, d.size.y);

    // A texture over a buffer has to use the buffer's own storage mode.
    t.storageMode = buffer->storageMode();
    std::shared_ptr<gpu::Texture> texture = buffer->makeTexture(t, 0, size_t(bytesPerRow));
    if (!texture)
        return std::nullopt;
    GPUTexture g;
    g.mtlTexture = std::move(texture);
    // Filled in before the buffer is moved into g below, since it reads the pointer and length
    // through it. The byte count is the whole buffer's length, so it can exceed stride times
    // height.
    g.bufferData = GPUTexture::BufferData{static_cast<std::byte*>(buffer->contents()), int64_t(buffer->length()),
                                          bytesPerRow, padding};
    g.buffer = std::move(buffer);
    g.descriptor = d;
    return g;
}

}  // namespace

std::optional<GPUTexture> GPUTexturePool::makeDeviceTexture(const TextureDescriptor& d) {
    // Textures over a buffer hold a single level and a single sample, so just those try that
    // route. If it yields none, the code goes on to an ordinary device texture.
    if (d.storageMode == TextureStorageMode::shared && d.mipmapLevels == 1 && d.samples == 1)
        if (std::optional<GPUTexture> texture = makeBufferTexture(d))
            return texture;
    if (!sidesFit(d))
        return std::nullopt;
    gpu::TextureDescriptor t = gpuDescriptor(d, d.size);
    t.usage = d.storageMode == TextureStorageMode::memoryless ? gpu::TEXTURE_USAGE_RENDER_TARGET : READ_WRITE_TARGET;
    t.storageMode = d.storageMode == TextureStorageMode::shared ? gpu::StorageMode::shared
                                                                : gpu::StorageMode::privateStorage;
    // The sample count overrides the mode chosen above: with two or more samples the texture is
    // memoryless, whatever the descriptor asked for.
    if (d.samples >= 2)
        t.storageMode = gpu::StorageMode::memoryless;

    // The first failure empties the pool's free textures and tries again, so a caller sees none
    // only after the second. This needs the pool's mutex held, as the helper changes the free
    // lists.
    std::shared_ptr<gpu::Texture> texture = makeRetryingAfterClearing([&] { return mDevice.makeTexture(t); },
                                                                      "Failed to create texture after clearing pool!");
    if (!texture)
        return std::nullopt;
    GPUTexture g;
    g.mtlTexture = std::move(texture);
    g.descriptor = d;
    return g;
}

std::optional<GPUTexture> GPUTexturePool::makeBufferTexture(const TextureDescriptor& d) {
    // Larger textures cannot be made over a buffer; the device texture path reports them.
    if (!fitsPixelBuffer(d))
        return std::nullopt;
    // None: a device texture with shared storage instead.
    return makeOverPixelBuffer(mDevice, d, gpuDescriptor(d, d.size));
}

std::optional<GPUTexture> GPUTexturePool::makeShapeTexture(const TextureDescriptor& d) {
    // The texture must fit both the GPU's limit for buffer-backed textures and the bitmap
    // context's largest side, as the two share one size.
    if (!fitsPixelBuffer(d) || d.size.x > graphics::BitmapContext::MAX_SIDE || d.size.y > graphics::BitmapContext::MAX_SIDE)
        return std::nullopt;
    // The descriptor's pixel format, one level, one sample; the CPU draws into the buffer.
    gpu::TextureDescriptor t = gpu::TextureDescriptor::texture2D(mtlPixelFormat(d.pixelFormat), uint32_t(d.size.x),
                                                                 uint32_t(d.size.y), false);
    // The GPU just samples shape textures; their pixels are written by the CPU through the buffer.
    t.usage = gpu::TEXTURE_USAGE_SHADER_READ;
    std::optional<GPUTexture> g = makeOverPixelBuffer(mDevice, d, t);
    if (!g)
        return std::nullopt;
    // A bgra8 texture is drawn in place; other formats get a context of their own, whose drawing
    // the vector rasterisation converts into the buffer.
    Result<std::unique_ptr<graphics::BitmapContext>> context =
        d.pixelFormat == TexturePixelFormat::bgra8
            ? graphics::BitmapContext::makeOver(g->bufferData->ptr, d.size.x, d.size.y, g->bufferData->bytesPerRow,
                                                g->buffer)
            : graphics::BitmapContext::make(d.size.x, d.size.y);
    // Returning here also lets go of the texture and buffer already made, which g owns.
    if (!context)
        return std::nullopt;
    g->cgContext = std::move(*context);
    return g;
}

std::optional<GPUTexture> GPUTexturePool::makeVideoTexture(const TextureDescriptor& d) {
    // The descriptor holds the image weakly, so the frame may be gone by now, which gives none.
    // The locked pointer keeps it alive through both attempts below.
    const std::shared_ptr<gpu::ImageBuffer> image = d.cvImageBuffer.lock();
    if (!image || d.size.x < 1 || d.size.y < 1 || d.size.x > UINT32_MAX || d.size.y > UINT32_MAX)
        return std::nullopt;
    // Made at the first video texture and then reused for later ones.
    if (!mCvTextureCache)
        mCvTextureCache =
            mDevice.device().update([](std::shared_ptr<gpu::Device>& device) { return device->makeTextureCache(); });
    const auto make = [&] {
        return mCvTextureCache->makeTexture(image, mtlPixelFormat(d.pixelFormat), uint32_t(d.size.x),
                                            uint32_t(d.size.y));
    };
    std::shared_ptr<gpu::CachedTexture> cached =
        makeRetryingAfterClearing(make, "Failed to allocate video texture after clearing pool!");
    if (!cached)
        return std::nullopt;
    GPUTexture g;
    // Read before the move below empties cached. The cached texture is kept beside it because the
    // GPU texture is valid only while that wrapper lives.
    g.mtlTexture = cached->texture();
    g.cvMetalTexture = std::move(cached);
    g.descriptor = d;
    return g;
}

std::optional<GPUTexture> GPUTexturePool::makeHeapTexture(const TextureDescriptor& d) {
    // The heap is sized for this descriptor rather than for d, so that other textures can be
    // placed in it later.
    const TextureDescriptor h = getHeapTextureDescriptor(d);
    if (!sidesFit(h))
        return std::nullopt;
    gpu::HeapDescriptor heapDescriptor;
    heapDescriptor.type = gpu::HeapType::automatic;
    heapDescriptor.storageMode = gpu::StorageMode::shared;
    heapDescriptor.hazardTrackingMode = gpu::HazardTrackingMode::tracked;

    gpu::TextureDescriptor t = gpuDescriptor(d, h.size);
    // A texture placed in a heap must share the heap's storage, CPU cache and hazard tracking
    // modes, so all three are copied from the heap's descriptor.
    t.storageMode = heapDescriptor.storageMode;
    t.cpuCacheMode = heapDescriptor.cpuCacheMode;
    t.hazardTrackingMode = heapDescriptor.hazardTrackingMode;
    const gpu::SizeAndAlign sizeAndAlign = mDevice.device().update(
        [&](std::shared_ptr<gpu::Device>& device) { return device->heapTextureSizeAndAlign(t); });
    // The size is rounded up to the alignment: 70000 bytes aligned to 65536 need a heap of 131072.
    heapDescriptor.size = size_t(roundUp(int64_t(sizeAndAlign.size), int64_t(sizeAndAlign.align)));

    // Unlike the other makers, this one does not empty the pool and retry; a failure gives none at
    // once.
    std::shared_ptr<gpu::Heap> heap = mDevice.makeHeap(heapDescriptor);
    if (!heap)
        return std::nullopt;
    std::shared_ptr<gpu::Texture> maxTexture = heap->makeTexture(t);
    if (!maxTexture)
        return std::nullopt;
    // The max texture only stands for the heap: its memory is free for the textures placed next.
    maxTexture->makeAliasable();
    return makeAliasedTexture(d, HeapWrapper{std::move(heap), h, std::move(maxTexture)});
}

std::optional<GPUTexture> GPUTexturePool::makeAliasedTexture(const TextureDescriptor& descriptor,
                                                             const HeapWrapper& wrapper) {
    // Checked again for the texture itself, as makeHeapTexture tests just the heap's descriptor.
    if (!wrapper.heap || !sidesFit(descriptor))
        return std::nullopt;
    gpu::TextureDescriptor t = gpuDescriptor(descriptor, descriptor.size);
    // Taken from the heap rather than the descriptor's storage mode, since the heap accepts no
    // other.
    t.storageMode = wrapper.heap->storageMode();
    t.cpuCacheMode = wrapper.heap->cpuCacheMode();
    t.hazardTrackingMode = wrapper.heap->hazardTrackingMode();
    // Not made aliasable: its range stays taken until the last reference goes, so nothing placed
    // in the heap later overwrites it while it is in use.
    std::shared_ptr<gpu::Texture> texture = wrapper.heap->makeTexture(t);
    // None when the heap has no room left for this texture, for instance while others still occupy
    // it.
    if (!texture)
        return std::nullopt;
    GPUTexture g;
    g.mtlTexture = std::move(texture);
    // Copying the wrapper shares ownership, so the heap lives as long as some texture placed in
    // it.
    g.heap = wrapper;
    g.descriptor = descriptor;
    return g;
}

}  // namespace pemlark
