#pragma once
// A raster image on the GPU held as a resource: one GPU texture with the description it was
// made from. No lock of its own: the resource manager serialises its capture, release and
// unloading across the rendering queue, the loading threads and the main thread.
#include "engine/core/Resource.hpp"
#include "engine/gpu/GPUTexture.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class Texture final : public Resource {
public:
    Texture(GUID id, GPUTexture gpuTexture);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture() override;

    // The GPU format the engine uses when nothing else is asked for (bgra8Unorm).
    static const gpu::PixelFormat defaultPixelFormat;

    [[nodiscard]] const GPUTexture& gpuTexture() const { return mGpuTexture; }
    [[nodiscard]] const TextureDescriptor& descriptor() const { return mGpuTexture.descriptor; }
    [[nodiscard]] Int2 size() const { return mGpuTexture.descriptor.size; }
    [[nodiscard]] const std::shared_ptr<gpu::Texture>& mtlTexture() const { return mGpuTexture.mtlTexture; }
    // The GPU texture's own pixel format.
    [[nodiscard]] gpu::PixelFormat pixelFormat() const;
    [[nodiscard]] TextureHandle handle() const;
    void setCGContextCacheKey(std::any key) { mGpuTexture.cgContextCacheKey = std::move(key); }

    // Level 0 is size; level n halves each side n times (rounding down), at least 1 and never
    // more than the side itself.
    [[nodiscard]] Int2 getSize(int64_t mipLevel) const;
    // The larger of ceil(log2(width)) and ceil(log2(height)), at least 1.
    static int64_t getMipmapCountFor(Int2 size);

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] int64_t type() const override { return mType; }
    [[nodiscard]] ResourceReleasePolicy releasePolicy() const override { return mReleasePolicy; }
    void setReleasePolicy(ResourceReleasePolicy policy) override { mReleasePolicy = policy; }
    [[nodiscard]] Date lastModifiedDate() const override { return mLastModifiedDate; }
    void setLastModifiedDate(Date date) { mLastModifiedDate = date; }
    [[nodiscard]] std::optional<Date> lastPersistedDate() const override { return mLastPersistedDate; }
    void setLastPersistedDate(std::optional<Date> date) override { mLastPersistedDate = date; }
    // 0 for video textures and drawables, otherwise the descriptor's size in bytes.
    [[nodiscard]] int64_t sizeInBytes() const override;
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

    bool operator==(const Texture& other) const { return mId == other.mId; }
    [[nodiscard]] size_t hash() const { return mId.hash(); }

private:
    int64_t mType = ResourceTypeTexture;
    GUID mId;
    GPUTexture mGpuTexture;
    ResourceReleasePolicy mReleasePolicy = ResourceReleasePolicy::unload;
    Date mLastModifiedDate;
    std::optional<Date> mLastPersistedDate;
};

inline constexpr gpu::PixelFormat Texture::defaultPixelFormat = gpu::PixelFormat::bgra8Unorm;

}  // namespace pemlark

template <>
struct std::hash<pemlark::Texture> {
    size_t operator()(const pemlark::Texture& t) const { return t.hash(); }
};
