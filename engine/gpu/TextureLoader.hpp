#pragma once
// The resource loader of textures (type 1): creates Textures in memory from the GPU texture pool,
// fills them from engine texture files or PNG and JPEG images, makes magenta placeholders and
// partially loaded textures whose pixels arrive on a loading task, and writes textures back as
// engine texture files. getAndCaptureTexture() is how the rest of the system gets a new drawing
// surface, mask, render target or scratch texture. The Engine makes one loader and registers it.
//
// Threads: create() and serialize() run on the manager's streaming threads (or the caller's, for
// synchronous loads) and touch only the texture they fill or read; the pool serialises itself.
#include "engine/core/EngineTextureFile.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <any>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pemlark::image {
struct Image;
}
namespace pemlark::gpu {
enum class PixelFormat : uint16_t;
}

namespace pemlark {

class GPUTexturePool;
class GraphicsDevice;
class Texture;

class TextureLoader final : public TypedResourceLoader<TextureResourceHandle> {
public:
    using PMTXCompression = pemlark::PMTXCompression;

    explicit TextureLoader(GraphicsDevice& device);
    TextureLoader(const TextureLoader&) = delete;
    TextureLoader& operator=(const TextureLoader&) = delete;
    ~TextureLoader() override;

    [[nodiscard]] const std::shared_ptr<GPUTexturePool>& gpuTexturePool() const { return mGpuTexturePool; }
    [[nodiscard]] static std::span<const std::byte> pmtxMagicBytes() { return PMTX_MAGIC_BYTES; }
    [[nodiscard]] static uint8_t pmtxVersion() { return PMTX_VERSION; }
    // The compression of written files: lz4 unless changed.
    [[nodiscard]] PMTXCompression pmtxCompressionType() const { return mCompression.load(); }
    void setPmtxCompressionType(PMTXCompression compression) { mCompression.store(compression); }

    // A new texture in the memory reserved under reserved, with the given id or a new one: release
    // policy unload, modified now, never persisted.
    std::shared_ptr<Texture> create(const TextureDescriptor& descriptor, int64_t reserved,
                                    std::optional<GUID> newId = std::nullopt);
    // A texture over a decoded video frame (policy destroyImmediate); none without pool memory.
    std::shared_ptr<Texture> createVideoTexture(const TextureDescriptor& descriptor);
    // Decodes the payload of an engine texture file (whose version and compression the caller read)
    // into level 0 of the texture, rows of width × the format's bytes per pixel: straight into the
    // memory of a buffer-backed texture, otherwise through a buffer. Rows the payload does not
    // cover keep their pixels. A damaged stream fails ("Failed to decompress texture data: ...")
    // with the rows before the damage written.
    [[nodiscard]] static Status decodePMTX(std::span<const std::byte> data, uint8_t pmtxVersion, PMTXCompression compressionType,
                           Texture& into);

    // ResourceLoader: the handles must be sized texture handles (a TextureHandle or a sized future
    // handle); any other handle ends the program.
    [[nodiscard]] std::shared_ptr<MemoryResourcePool> memoryResourcePool() const override;
    // width × height × bytes per pixel of the handle.
    using TypedResourceLoader::getRequiredMemory;
    [[nodiscard]] int64_t getRequiredMemory(const TextureResourceHandle& handle) const override;
    // Four times that, while loading.
    [[nodiscard]] int64_t getRequiredMemoryForLoading(const TextureResourceHandle& handle) const override;
    // Fills existing (a texture) or a new texture of the handle from an engine texture file or a
    // PNG or JPEG image; bytes of neither leave the texture as it was. An image declaring a side
    // beyond 16384 pixels is not decoded: the texture stays as it was and the refusal is logged
    // with the file's path ("Failed to load texture <path>: ..."), as is a damaged engine texture
    // file ("Failed to decompress texture data: ...").
    std::shared_ptr<Resource> create(std::vector<std::byte>& data, const TextureResourceHandle& handle,
                                     std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) override;
    // Opaque magenta.
    std::shared_ptr<Resource> createPlaceholder(const TextureResourceHandle& handle,
                                                std::optional<int64_t> reusedMemory) override;
    // A texture usable at once and the task that reads its file; none when no resolver knows it.
    std::optional<PartialResource> createPartial(const std::shared_ptr<const TextureResourceHandle>& handle,
                                                 std::optional<int64_t> reusedMemory) override;
    [[nodiscard]] bool canSerialize() const override { return true; }
    // The engine texture file of level 0, or why it cannot be written.
    Result<std::vector<std::byte>> serialize(const Resource& resource) override;
    // Hands the texture's memory back to the pool; the pool's answer.
    bool unload(Resource& resource) override;

    // The descriptor of a sized texture handle: shared storage, a full mipmap chain for a mimapped
    // TextureHandle. An unsized handle ends the program.
    static TextureDescriptor descriptorOf(const TextureResourceHandle& handle);

private:
    // The handle's memory: the reserved memory, else new pool memory ("Failed to create texture!"
    // ends the program when there is none).
    std::shared_ptr<Texture> textureForHandle(const TextureResourceHandle& handle, std::optional<int64_t> reusedMemory);
    static void fillWithPlaceholderColor(Texture& texture);
    // An error when the bytes are a PNG or JPEG image whose header declares a side beyond the
    // largest texture side (16384); nothing for smaller images and for bytes of any other kind.
    static Status checkImageSize(std::span<const std::byte> data);
    // Level 0 and, for mipmapped textures, every other level from the image; false when the bytes
    // are no image.
    static bool fillFromImage(std::span<const std::byte> data, Texture& texture);

    std::shared_ptr<GPUTexturePool> mGpuTexturePool;
    std::atomic<PMTXCompression> mCompression{PMTX_DEFAULT_COMPRESSION};
};

class ResourceManager;

// A new texture of the descriptor, captured once for the caller (who releases it through the
// manager). The pool's memory of an equal descriptor (and equal context cache key) is tried first.
// Takes both map locks; the caller holds neither. Ends the program with "Failed to allocate
// texture!" when no memory can be had even after emptying the cache.
std::shared_ptr<Texture> getAndCaptureTexture(ResourceManager& manager, const TextureDescriptor& descriptor,
                                              const std::any& cgContextCacheKey = {},
                                              std::optional<GUID> newId = std::nullopt);

// Premultiplied BGRA image pixels (rows packed) as texels of the format: bgra8 as they are, other
// formats converted through float values.
[[nodiscard]] std::vector<std::byte> imagePixelsInTextureFormat(const image::Image& bgra, gpu::PixelFormat format);

}  // namespace pemlark
