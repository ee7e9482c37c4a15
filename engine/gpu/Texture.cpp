/*
 * Wraps a required GPU texture as a resource and works out its handle, memory charge and mip level
 * sizes. Sizes, handles and byte counts come from the stored descriptor, while pixelFormat asks
 * the GPU texture.
 */
#include "engine/gpu/Texture.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Texture.hpp"

#include <bit>

namespace pemlark {

Texture::Texture(GUID id, GPUTexture gpuTexture)
    : BasicResource(ResourceReleasePolicy::unload, Persistence::stored), mId(std::move(id)),
      mGpuTexture(std::move(gpuTexture)) {
    precondition(mGpuTexture.mtlTexture != nullptr, "Texture: a GPU texture is required");
}

Texture::~Texture() = default;

gpu::PixelFormat Texture::pixelFormat() const { return mGpuTexture.mtlTexture->pixelFormat(); }

TextureHandle Texture::handle() const { return {mId, descriptor().size, descriptor().pixelFormat}; }

std::shared_ptr<const ResourceHandle> Texture::getHandle() const { return std::make_shared<TextureHandle>(handle()); }

int64_t Texture::sizeInBytes() const {
    const TextureDescriptor& d = descriptor();
    if (d.storageMode == TextureStorageMode::video || d.isDrawable)
        return 0;
    return d.sizeInBytes();
}

Int2 Texture::getSize(int64_t mipLevel) const {
    precondition(mipLevel >= 0, "Texture: negative mip level");
    const Int2 s = size();
    auto side = [&](int64_t v) {
        // Shifting a 64-bit value by 64 or more is undefined, so levels from 63 up are taken as 0
        // directly.
        const int64_t halved = mipLevel >= 63 ? 0 : v >> mipLevel;
        const int64_t atLeastOne = halved > 1 ? halved : 1;
        // A side of 5 gives 2 at level 1 and 1 at level 3; a side of 0 stays 0 instead of growing
        // to 1.
        return atLeastOne < v ? atLeastOne : v;
    };
    return {side(s.x), side(s.y)};
}

int64_t Texture::getMipmapCountFor(Int2 size) {
    // For v above 1, the bit width of v - 1 is the rounded-up logarithm: 1024 gives 10 and 1025
    // gives 11.
    auto ceilLog2 = [](int64_t v) -> int64_t { return v <= 1 ? 0 : int64_t(std::bit_width(uint64_t(v - 1))); };
    const int64_t levels = std::max(ceilLog2(size.x), ceilLog2(size.y));
    return levels > 1 ? levels : 1;
}

}  // namespace pemlark
