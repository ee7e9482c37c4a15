/*
 * Carves buffers and textures out of one memory block, using a first-fit free list keyed by
 * offset. On an automatic heap a make call checks its request, takes a range with allocate and
 * wraps it in a resource marked as owning that range; giveBack returns a range to the list and
 * joins it to its free neighbours. On a placement heap the make calls check the caller's offset
 * and leave the free list alone. The mutex guards the label, the free list and the used count,
 * while the descriptor and memory pointer are const and read without it.
 */
#include "platform/gpu/Heap.hpp"

#include "platform/gpu/Allocation.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Texture.hpp"

namespace pemlark::gpu {

Heap::Heap(const HeapDescriptor& descriptor, std::shared_ptr<Allocation> memory)
    : mDescriptor(descriptor), mMemory(std::move(memory)) {
    mFree.emplace(0, mDescriptor.size);
}

Heap::~Heap() = default;

std::string Heap::label() const {
    std::lock_guard lock(mMutex);
    return mLabel;
}

void Heap::setLabel(std::string label) {
    std::lock_guard lock(mMutex);
    mLabel = std::move(label);
}

ResourceOptions Heap::resourceOptions() const {
    return gpu::resourceOptions(mDescriptor.storageMode, mDescriptor.cpuCacheMode, mDescriptor.hazardTrackingMode);
}

size_t Heap::usedSize() const {
    std::lock_guard lock(mMutex);
    return mUsed;
}

size_t Heap::maxAvailableSize(size_t alignment) const {
    // Zero means no alignment requirement, which is the same as 1.
    if (alignment == 0)
        alignment = 1;
    std::lock_guard lock(mMutex);
    if (mDescriptor.type == HeapType::placement)
        return 0;
    size_t best = 0;
    for (const auto& [offset, length] : mFree) {
        const size_t start = alignUp(offset, alignment);
        // Aligning can push the start past the end of a short range, and the unsigned subtraction
        // would then wrap. A range at 100 of length 300 with alignment 256 starts at 256 and
        // offers 144 bytes.
        if (start < offset + length)
            best = std::max(best, offset + length - start);
    }
    return best;
}

bool Heap::allocate(size_t size, size_t alignment, size_t& out) {
    std::lock_guard lock(mMutex);
    for (auto it = mFree.begin(); it != mFree.end(); ++it) {
        const size_t offset = it->first, length = it->second;
        const size_t start = alignUp(offset, alignment);
        if (start >= offset + length || offset + length - start < size)
            continue;
        // Offset and length were copied out above because erasing invalidates the iterator. Taking
        // 5000 bytes at alignment 4096 from a range at 256 of length 16384 starts at 4096, and
        // puts back 3840 bytes at 256 and 7544 at 9096.
        mFree.erase(it);
        if (start > offset)
            mFree.emplace(offset, start - offset);
        if (start + size < offset + length)
            mFree.emplace(start + size, offset + length - start - size);
        mUsed += size;
        out = start;
        return true;
    }
    return false;
}

void Heap::giveBack(size_t offset, size_t size) {
    std::lock_guard lock(mMutex);
    mUsed -= size;
    // The first free range at or after the offset is the one possible right neighbour, and the
    // range before it the one possible left neighbour. Returning 256 to 512 between free ranges 0
    // to 256 and 512 to 1024 leaves a single range 0 to 1024.
    auto next = mFree.lower_bound(offset);
    size_t start = offset, end = offset + size;
    if (next != mFree.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            start = prev->first;
            mFree.erase(prev);
        }
    }
    if (next != mFree.end() && next->first == end) {
        end = next->first + next->second;
        mFree.erase(next);
    }
    mFree.emplace(start, end - start);
}

bool Heap::descriptorFits(const TextureDescriptor& d) const {
    return !textureDescriptorProblem(d) && d.storageMode != StorageMode::memoryless;
}

std::shared_ptr<Texture> Heap::textureAt(const TextureDescriptor& d, size_t offset, bool ownsRange) {
    // The heap's own modes replace those in the descriptor, so the texture matches the memory it
    // sits in.
    TextureDescriptor own = d;
    own.storageMode = mDescriptor.storageMode;
    own.cpuCacheMode = mDescriptor.cpuCacheMode;
    own.hazardTrackingMode = mDescriptor.hazardTrackingMode;
    auto texture = std::make_shared<Texture>(own, mMemory, mMemory->data() + offset, 0, nullptr, 0);
    // shared_from_this needs a heap already owned by a shared_ptr and throws otherwise.
    texture->placeInHeap(shared_from_this(), offset, ownsRange);
    return texture;
}

std::shared_ptr<Buffer> Heap::bufferAt(size_t length, size_t offset, bool ownsRange) {
    auto buffer = std::make_shared<Buffer>(mMemory, offset, length, resourceOptions());
    buffer->placeInHeap(shared_from_this(), offset, ownsRange);
    return buffer;
}

// The options argument is ignored; bufferAt uses the heap's options.
std::shared_ptr<Buffer> Heap::makeBuffer(size_t length, ResourceOptions) {
    if (mDescriptor.type != HeapType::automatic || length == 0)
        return nullptr;
    size_t offset = 0;
    if (!allocate(length, HEAP_BUFFER_ALIGNMENT, offset))
        return nullptr;
    return bufferAt(length, offset, true);
}

std::shared_ptr<Texture> Heap::makeTexture(const TextureDescriptor& d) {
    if (mDescriptor.type != HeapType::automatic || !descriptorFits(d))
        return nullptr;
    size_t offset = 0;
    if (!allocate(textureByteSize(d), HEAP_TEXTURE_ALIGNMENT, offset))
        return nullptr;
    return textureAt(d, offset, true);
}

std::shared_ptr<Buffer> Heap::makeBuffer(size_t length, ResourceOptions, size_t offset) {
    // Testing the offset against the size first keeps the subtraction from wrapping, and
    // subtracting avoids an overflow that offset + length could have.
    if (mDescriptor.type != HeapType::placement || length == 0 || offset % HEAP_BUFFER_ALIGNMENT != 0 ||
        offset > mDescriptor.size || length > mDescriptor.size - offset)
        return nullptr;
    return bufferAt(length, offset, false);
}

std::shared_ptr<Texture> Heap::makeTexture(const TextureDescriptor& d, size_t offset) {
    if (mDescriptor.type != HeapType::placement || !descriptorFits(d) || offset % HEAP_TEXTURE_ALIGNMENT != 0 ||
        offset > mDescriptor.size || textureByteSize(d) > mDescriptor.size - offset)
        return nullptr;
    return textureAt(d, offset, false);
}

}  // namespace pemlark::gpu
