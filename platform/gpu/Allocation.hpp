#pragma once
// Zero-filled, 64-byte aligned memory shared by the resources that live in it (a buffer, the
// textures over a buffer, the resources placed in a heap). Internal to the GPU layer.
#include <cstddef>
#include <memory>

namespace pemlark::gpu {

class Allocation {
public:
    // None when the size is 0, beyond the device limit or the system refuses it.
    static std::shared_ptr<Allocation> make(size_t bytes);
    ~Allocation();
    Allocation(const Allocation&) = delete;
    Allocation& operator=(const Allocation&) = delete;

    [[nodiscard]] std::byte* data() const { return mData; }
    [[nodiscard]] size_t size() const { return mSize; }

    // The largest allocation the device accepts: the machine's physical memory.
    static size_t maxSize();

    struct Key {
        explicit Key() = default;
    };
    Allocation(Key, std::byte* data, size_t size, bool mapped) : mData(data), mSize(size), mMapped(mapped) {}

private:
    std::byte* mData;
    size_t mSize;
    bool mMapped;
};

// v rounded up to a multiple of a: the offset of the next resource placed in a heap, a texture level.
inline size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

}  // namespace pemlark::gpu
