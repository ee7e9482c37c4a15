// Textures from stored bytes (engine texture files, else images) and back to engine texture files.
// The file layout and its codec are EngineTextureFile.hpp; this side moves the pixels between the
// file and the GPU texture, rows of width × the texture format's bytes per pixel.
#include "engine/gpu/TextureLoader.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/Texture.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <string>

namespace pemlark {

namespace {

constexpr size_t VERSION_OFFSET = 4;
constexpr size_t COMPRESSION_OFFSET = 5;

}  // namespace

std::shared_ptr<Resource> TextureLoader::create(std::vector<std::byte>& data, const TextureResourceHandle& handle,
                                                std::shared_ptr<Resource> existing,
                                                std::optional<int64_t> reusedMemory) {
    std::shared_ptr<Texture> texture;
    if (existing) {
        texture = std::dynamic_pointer_cast<Texture>(existing);
        if (!texture)
            fatalError("TextureLoader::create: the existing resource is not a texture");
    } else {
        texture = textureForHandle(handle, reusedMemory);
    }
    texture->setReleasePolicy(ResourceReleasePolicy::cache);
    texture->setLastPersistedDate(Date::now());

    if (isEngineTextureFile(data)) {
        if (data.size() <= COMPRESSION_OFFSET) {
            Logger::shared().error("Failed to decompress texture data: the engine texture file of " +
                                   std::to_string(data.size()) + " bytes ends inside its header");
            return texture;
        }
        const uint8_t version = uint8_t(data[VERSION_OFFSET]);
        const std::optional<PMTXCompression> compression = pmtxCompressionFromRaw(uint8_t(data[COMPRESSION_OFFSET]));
        // A newer version or an unknown compression leaves the texture as it was.
        if (version > PMTX_VERSION || !compression)
            return texture;
        if (const Status decoded = decodePMTX(data, version, *compression, *texture); !decoded)
            Logger::shared().error(decoded.error().message);
        return texture;
    }
    // An image declaring more than a texture can hold is refused from its header, before its
    // pixels cost time and memory.
    if (const Status fits = checkImageSize(data); !fits) {
        const std::shared_ptr<ResourceManager> manager = resourceManager();
        const std::optional<std::filesystem::path> file = manager ? manager->persistentReadPath(handle) : std::nullopt;
        Logger::shared().error("Failed to load texture " + (file ? file->string() : handle.id().text()) + ": " +
                               fits.error().message);
        return texture;
    }
    (void)fillFromImage(data, *texture);
    return texture;
}

Status TextureLoader::decodePMTX(std::span<const std::byte> data, uint8_t pmtxVersion, PMTXCompression compressionType,
                                 Texture& into) {
    const gpu::Texture& gpuTexture = *into.mtlTexture();
    const gpu::PixelFormat format = gpuTexture.pixelFormat();
    const int64_t bpp = gpu::bytesPerPixel(format);
    // The size comes from the descriptor, cut to the GPU texture so that nothing lands outside it.
    const int64_t width = std::min<int64_t>(into.size().x, gpuTexture.width());
    const int64_t height = std::min<int64_t>(into.size().y, gpuTexture.height());
    if (width < 1 || height < 1 || bpp == 0 || !gpuTexture.hasMemory())
        return {};

    const std::optional<GPUTexture::BufferData>& bufferData = into.gpuTexture().bufferData;
    Status status;
    if (bufferData && bufferData->ptr) {
        // Straight into the texture's memory, skipping the row padding.
        const PMTXPixelTarget target{bufferData->ptr, bufferData->byteCount, width, height, format,
                                     bufferData->bytesPerRow};
        status = pemlark::decodePMTX(data, pmtxVersion, compressionType, target);
    } else {
        const int64_t rowBytes = width * bpp;
        std::vector<std::byte> pixels(size_t(rowBytes * height));
        const PMTXPixelTarget target{pixels.data(), int64_t(pixels.size()), width, height, format, rowBytes};
        int64_t written = 0;
        status = pemlark::decodePMTX(data, pmtxVersion, compressionType, target, &written);
        // Only the rows the payload covered (and the whole pixels of a row cut short) replace the
        // texture's; the rest keeps its pixels.
        const int64_t rows = std::min(written / rowBytes, height);
        if (rows > 0)
            Texture::write(pixels, into, IntRect{0, 0, width, rows}, 0);
        const int64_t partialPixels = rows < height ? (written - rows * rowBytes) / bpp : 0;
        if (partialPixels > 0)
            Texture::write(std::span<const std::byte>(pixels).subspan(size_t(rows * rowBytes)), into,
                           IntRect{0, rows, partialPixels, 1}, 0);
    }
    if (!status) return Error(status.error().code, "Failed to decompress texture data: " + status.error().message);
    return {};
}

Result<std::vector<std::byte>> TextureLoader::serialize(const Resource& resource) {
    const auto* texture = dynamic_cast<const Texture*>(&resource);
    if (!texture)
        fatalError("TextureLoader::serialize: the resource is not a texture");
    const Int2 size = texture->size();
    const std::vector<std::byte> pixels = Texture::getPixelData(*texture, IntRect{{0, 0}, size}, 0);
    return writeEngineTextureFile(pixels, size.x, size.y, texture->mtlTexture()->pixelFormat(), pmtxCompressionType());
}

}  // namespace pemlark
