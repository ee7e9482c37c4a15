#pragma once
// A raster image on the GPU held as a resource: one GPU texture with the description it was
// made from. The resource manager serialises its capture, release and unloading across the
// rendering queue, the loading threads and the main thread; the release policy and the dates,
// which its streaming threads write without its locks, are atomic.
#include "engine/core/BasicResource.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "engine/gpu/GPUTexture.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

namespace image {
struct Image;
}

class Texture final : public BasicResource {
public:
    static constexpr ResourceType TYPE = ResourceType::texture;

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
    // Puts the texture on other GPU memory (the renderer re-places aliased temporaries at another
    // size on their heap); only the thread that owns the texture's use may call it.
    void replaceGPUTexture(GPUTexture gpuTexture) { mGpuTexture = std::move(gpuTexture); }

    // Level 0 is size; level n halves each side n times (rounding down), at least 1 and never
    // more than the side itself.
    [[nodiscard]] Int2 getSize(int64_t mipLevel) const;
    // The larger of ceil(log2(width)) and ceil(log2(height)), at least 1.
    static int64_t getMipmapCountFor(Int2 size);

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    using BasicResource::setLastModifiedDate;
    // 0 for video textures and drawables, otherwise the descriptor's size in bytes.
    [[nodiscard]] int64_t sizeInBytes() const override;
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

    bool operator==(const Texture& other) const { return mId == other.mId; }
    [[nodiscard]] size_t hash() const { return mId.hash(); }

    // Pixels (Texture+Pixels.cpp). A region is in pixels of its mipmap level; none means the
    // whole level. Rows are packed: width × the texture format's bytes per pixel. None of these
    // waits for GPU work: the caller makes sure the GPU has finished writing the texture. A region
    // outside the level, or too few bytes, ends the program.
    static void write(std::span<const std::byte> pixelData, const Texture& texture, std::optional<IntRect> region,
                      int64_t mipmapLevel);
    static void getPixelData(const Texture& texture, std::optional<IntRect> region, int64_t mipmapLevel,
                             std::span<std::byte> into);
    [[nodiscard]] static std::vector<std::byte> getPixelData(const Texture& texture, std::optional<IntRect> region,
                                                             int64_t mipmapLevel);
    // Level 0 of a BGRA 8-bit texture; the caller deallocates the pixels.
    [[nodiscard]] static PixelPointer<BGRAPixel> getBGRAPixelData(const Texture& texture,
                                                                  std::optional<IntRect> region);
    // RGBA images of level 0 of a BGRA 8-bit texture, or of BGRA pixels (swapped to RGBA in place
    // when asked); none for an empty size.
    [[nodiscard]] static std::shared_ptr<image::Image> getImage(const Texture& texture);
    [[nodiscard]] static std::shared_ptr<image::Image> getImage(const PixelPointer<BGRAPixel>& pixels,
                                                                bool swizzlePixelsInPlace);

    // Content bounds (Texture+ContentBounds.cpp): the smallest rectangle holding every pixel whose
    // alpha is not 0; (0, 0, 0, 0) when there is none.
    [[nodiscard]] static IntRect calculateContentBounds(const PixelPointer<BGRAPixel>& pixels,
                                                        std::optional<Int2> offset);
    // The bounds of the pixels that differ; (0, 0, width of a, height of a) when the sizes differ.
    [[nodiscard]] static IntRect calculateDifferenceBounds(const PixelPointer<BGRAPixel>& a,
                                                           const PixelPointer<BGRAPixel>& b);
    // Within maxArea (cut to the texture) or the whole texture, by CPU read-back of level 0.
    [[nodiscard]] static IntRect calculateContentBoundsOnCPU(const Texture& texture, std::optional<IntRect> maxArea);
    // The same on the GPU, falling back to the CPU when the GPU pass fails. Blocks until the GPU
    // has run the pass; not for the GPU thread.
    [[nodiscard]] static IntRect calculateContentBounds(const Texture& texture, std::optional<IntRect> maxArea);
    // The bounds of the pixels whose bytes differ between two textures, within maxArea (cut to
    // them) or everywhere, on the GPU the same way; (0, 0, width of a, height of a) when their
    // sizes or formats differ.
    [[nodiscard]] static IntRect calculateDifferenceBounds(const Texture& a, const Texture& b,
                                                           std::optional<IntRect> maxArea);
    // The GPU pass's grid for a region: at most 1024 chunks, chunks of at least 16 pixels a side
    // where the region allows.
    struct ContentBoundsGrid {
        int64_t columns = 1, rows = 1, chunkWidth = 0, chunkHeight = 0;
        bool operator==(const ContentBoundsGrid&) const = default;
    };
    [[nodiscard]] static ContentBoundsGrid contentBoundsGrid(int64_t width, int64_t height);

private:
    GUID mId;
    GPUTexture mGpuTexture;
};

inline constexpr gpu::PixelFormat Texture::defaultPixelFormat = gpu::PixelFormat::bgra8Unorm;

}  // namespace pemlark

template <>
struct std::hash<pemlark::Texture> {
    size_t operator()(const pemlark::Texture& t) const { return t.hash(); }
};
