// Reservation, reuse, release and freeing of pooled texture memory. The makers are in
// GPUTexturePool+Makers.cpp.
#include "engine/gpu/GPUTexturePool.hpp"

#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/ShapeTextureContent.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/TextureCache.hpp"

#include <algorithm>

namespace pemlark {

GPUTexturePool::GPUTexturePool(GraphicsDevice& device)
    : GPUMemoryPool("GPUTexturePool", ResourceType::texture), mDevice(device) {}

GPUTexturePool::~GPUTexturePool() = default;

// Takes the smallest bucket that holds the longer side and keeps the other fields, so only the
// size changes. A 1500 × 300 texture gets 2048 × 2048, and one of exactly 1024 still fits the
// first bucket. At 5000 × 100 no bucket matches and the size stays as it is.
TextureDescriptor GPUTexturePool::getHeapTextureDescriptor(const TextureDescriptor& descriptor) {
    TextureDescriptor h = descriptor;
    const int64_t m = descriptor.size.maxComponent();
    for (int64_t bucket : {int64_t(1024), int64_t(2048), int64_t(4096)}) {
        if (m <= bucket) {
            h.size = {bucket, bucket};
            break;
        }
    }
    return h;
}

std::optional<int64_t> GPUTexturePool::reserve(const TextureDescriptor& descriptor) {
    std::lock_guard lock(mLock);
    return reserveLocked(descriptor);
}

// Expects mLock to be held. Each storage mode has its own maker, and a maker that fails leaves
// nothing filed, so the caller gets no handle to clean up.
std::optional<int64_t> GPUTexturePool::reserveLocked(const TextureDescriptor& d) {
    std::optional<GPUTexture> texture;
    switch (d.storageMode) {
    case TextureStorageMode::aliased: texture = makeHeapTexture(d); break;
    case TextureStorageMode::video: texture = makeVideoTexture(d); break;
    case TextureStorageMode::shape: texture = makeShapeTexture(d); break;
    case TextureStorageMode::gpu:
    case TextureStorageMode::shared:
    case TextureStorageMode::memoryless: texture = makeDeviceTexture(d); break;
    }
    if (!texture)
        return std::nullopt;
    return fileReserved(std::move(*texture));
}

std::optional<int64_t> GPUTexturePool::tryReuseMemory(const TextureDescriptor& descriptor,
                                                      const std::any& cgContextCacheKey) {
    std::lock_guard lock(mLock);
    return reuseLocked(descriptor, cgContextCacheKey);
}

std::optional<int64_t> GPUTexturePool::reuseLocked(const TextureDescriptor& d, const std::any& key) {
    if (d.storageMode == TextureStorageMode::aliased) {
        // Looks up by bucket, not by the requested size, because release() files a heap under its
        // maxDescriptor. A 900 × 700 request thus searches the 1024 × 1024 entry.
        const auto it = mAvailable.find(getHeapTextureDescriptor(d));
        // Map entries stay behind when their deque runs empty, so finding the key does not yet
        // mean that there is memory.
        if (it == mAvailable.end() || it->second.empty())
            return std::nullopt;
        const std::optional<HeapWrapper>& heap = it->second.front().heap;
        if (!heap)
            return std::nullopt;
        std::optional<GPUTexture> texture = makeAliasedTexture(d, *heap);
        if (!texture)
            return std::nullopt;
        // The entry goes only after the placement succeeded: a heap that could not take the
        // texture keeps waiting, and the heap reference above points into this entry until here.
        it->second.erase(it->second.begin());
        return fileReserved(std::move(*texture));
    }

    const auto it = mAvailable.find(d);
    if (it == mAvailable.end() || it->second.empty())
        return std::nullopt;
    std::deque<GPUTexture>& textures = it->second;
    // The oldest texture is the fallback when no key is given or no pooled key matches.
    auto chosen = textures.begin();
    bool keepKey = false;
    if (key.has_value()) {
        // The pointer form of any_cast yields null for an empty or differently typed value instead
        // of throwing, so a wrong type and a null node both end in the fatal error.
        const VectorNodeKey* wanted = std::any_cast<VectorNodeKey>(&key);
        if (!wanted || !*wanted)
            fatalError("GPUTexturePool::tryReuseMemory: the key is not a vector render node: Failed precondition");
        for (auto t = textures.begin(); t != textures.end(); ++t) {
            // A pooled texture may hold no key or one of another type; it is then passed over, not
            // treated as an error.
            const VectorNodeKey* held = std::any_cast<VectorNodeKey>(&t->cgContextCacheKey);
            if (held && *held && (*held)->isEqual(**wanted)) {
                chosen = t;
                keepKey = true;
                break;
            }
        }
    }
    // Moved out before the erase, which destroys the element and invalidates the iterator.
    GPUTexture texture = std::move(*chosen);
    textures.erase(chosen);
    // A key left on a texture taken without a match could match its former node once the texture
    // is released again.
    if (!keepKey)
        texture.cgContextCacheKey.reset();
    return fileReserved(std::move(texture));
}

bool GPUTexturePool::release(GPUTexture texture) {
    std::lock_guard lock(mLock);
    switch (texture.descriptor.storageMode) {
    case TextureStorageMode::aliased: {
        if (!texture.heap)
            return false;
        // The heap waits under its bucket, represented by its max texture; the released texture
        // is dropped and its memory goes back to the heap once nothing references it.
        GPUTexture entry;
        entry.mtlTexture = texture.heap->maxTexture;
        entry.heap = texture.heap;
        // Filing under the heap's full descriptor also makes availableBytes() and deallocate()
        // count the whole bucket, not the smaller texture that was placed in it.
        entry.descriptor = texture.heap->maxDescriptor;
        mAvailable[entry.descriptor].push_back(std::move(entry));
        return true;
    }
    case TextureStorageMode::video:
        // The frame's image buffer is the decoder's, and the descriptor's weak reference to it
        // would change the pool key once the frame goes.
        return false;
    default: {
        // The key is copied out first, since the texture itself is moved into the deque it
        // selects.
        const TextureDescriptor d = texture.descriptor;
        mAvailable[d].push_back(std::move(texture));
        return true;
    }
    }
}

std::optional<TextureDescriptor> GPUTexturePool::descriptorOf(const TextureResourceHandle& handle) {
    const SizedTextureHandle* sized = handle.sizedHandle();
    if (!sized)
        return std::nullopt;
    TextureDescriptor d = TextureDescriptor::create(sized->size(), sized->pixelFormat());
    if (const TextureHandle* texture = handleAs<TextureHandle>(handle); texture && texture->mimapped())
        d.mipmapLevels = Texture::getMipmapCountFor(sized->size());
    return d;
}

// Narrower than tryReserve(): a sized handle that is not a TextureHandle gets no pooled memory.
// The dereference relies on a TextureHandle having a sized handle. The empty key means that the
// oldest texture is taken and its key cleared.
std::optional<int64_t> GPUTexturePool::tryReuseMemory(const TextureResourceHandle& handle) {
    if (!handleAs<TextureHandle>(handle))
        return std::nullopt;
    return tryReuseMemory(*descriptorOf(handle), std::any());
}

std::optional<int64_t> GPUTexturePool::tryReserve(const TextureResourceHandle& handle) {
    const std::optional<TextureDescriptor> descriptor = descriptorOf(handle);
    if (!descriptor)
        return std::nullopt;
    return reserve(*descriptor);
}

// Takes no lock, so the caller must hold mLock. The pooled textures go first, so that the device
// can then give up the memory it keeps of them too.
void GPUTexturePool::dropAvailable() {
    mAvailable.clear();
    mDevice.releaseRecycledMemory();
}

int64_t GPUTexturePool::availableBytes() const {
    int64_t size = 0;
    for (const auto& [descriptor, textures] : mAvailable)
        size += descriptor.sizeInBytes() * int64_t(textures.size());
    return size;
}

// Bytes already freed silently count towards the target. With 2 MB of those, a request for 10 MB
// and three pooled textures of 6 MB, two textures go and 14 MB is returned; the third stays.
int64_t GPUTexturePool::deallocate(int64_t bytes) {
    std::lock_guard lock(mLock);
    int64_t freed = takeSilentlyFreedBytes();
    // The pointers into the map hold because nothing is inserted or removed while they are used;
    // only the deques shrink.
    std::vector<std::pair<int64_t, std::deque<GPUTexture>*>> bySize;
    bySize.reserve(mAvailable.size());
    for (auto& [descriptor, textures] : mAvailable)
        bySize.emplace_back(descriptor.sizeInBytes(), &textures);
    std::stable_sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [size, textures] : bySize) {
        if (freed >= bytes)
            break;
        while (!textures->empty() && freed < bytes) {
            textures->erase(textures->begin());
            freed += size;
        }
    }
    return freed;
}

}  // namespace pemlark
