#include "platform/gpu/Texture.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Allocation.hpp"
#include "platform/gpu/Buffer.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace pemlark::gpu {

namespace {
constexpr size_t LEVEL_ALIGNMENT = 64;
}  // namespace

TextureDescriptor TextureDescriptor::texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped) {
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.mipmapLevelCount = mipmapped ? fullMipLevelCount(width, height) : 1;
    return d;
}

uint32_t fullMipLevelCount(uint32_t width, uint32_t height) {
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

const char* textureDescriptorProblem(const TextureDescriptor& d) {
    if (d.pixelFormat == PixelFormat::invalid || bytesPerPixel(d.pixelFormat) == 0)
        return "invalid pixel format";
    if (d.width == 0 || d.height == 0)
        return "zero width or height";
    if (d.width > MAX_TEXTURE_DIMENSION || d.height > MAX_TEXTURE_DIMENSION)
        return "width or height above 16384";
    if (d.mipmapLevelCount == 0 || d.mipmapLevelCount > fullMipLevelCount(d.width, d.height))
        return "mipmap level count outside the chain of the size";
    if (d.sampleCount != 1 && d.sampleCount != 4)
        return "sample count other than 1 or 4";
    if (d.textureType == TextureType::type2D && d.sampleCount != 1)
        return "2-D texture with more than one sample";
    if (d.textureType == TextureType::type2DMultisample && (d.sampleCount == 1 || d.mipmapLevelCount != 1))
        return "multisample texture with one sample or several levels";
    return nullptr;
}

size_t textureByteSize(const TextureDescriptor& d) {
    const size_t bpp = bytesPerPixel(d.pixelFormat);
    size_t total = 0;
    for (uint32_t level = 0; level < d.mipmapLevelCount; ++level) {
        const size_t w = std::max<size_t>(1, d.width >> level);
        const size_t h = std::max<size_t>(1, d.height >> level);
        total += alignUp(w * h * bpp, LEVEL_ALIGNMENT);
    }
    return total * d.sampleCount;
}

Texture::Texture(const TextureDescriptor& d, std::shared_ptr<Allocation> memory, std::byte* base, size_t rowBytes,
                 std::shared_ptr<Buffer> buffer, size_t bufferOffset)
    : Resource(d.resourceOptions(), d.storageMode == StorageMode::memoryless || buffer ? 0 : textureByteSize(d)),
      mDescriptor(d), mMemory(std::move(memory)), mBase(base), mBuffer(std::move(buffer)), mBufferOffset(bufferOffset) {
    const size_t bpp = bytesPerPixel(d.pixelFormat);
    size_t offset = 0;
    for (uint32_t level = 0; level < d.mipmapLevelCount; ++level) {
        const size_t w = levelWidth(level), h = levelHeight(level);
        const size_t row = level == 0 && rowBytes != 0 ? rowBytes : w * bpp;
        mLevelOffsets.push_back(offset);
        mRowBytes.push_back(row);
        offset += alignUp(row * h, LEVEL_ALIGNMENT);
    }
    mSampleStride = offset;
    if (isColorFormat(d.pixelFormat) && !isIntegerFormat(d.pixelFormat)) {
        mRowToPlanes = rowToPlanesKernel(d.pixelFormat);
        mPlanesToRow = planesToRowKernel(d.pixelFormat);
    }
}

Texture::~Texture() = default;

void Texture::checkRegion(const Region& r, uint32_t level, const char* what) const {
    // The messages are built only on failure: these checks run on every copy.
    auto check = [what](bool condition, const char* problem) {
        if (!condition) [[unlikely]]
            fatalError(std::string(what) + ": " + problem);
    };
    check(mBase != nullptr, "texture without memory (memoryless)");
    check(mDescriptor.sampleCount == 1, "multisample texture");
    check(level < mDescriptor.mipmapLevelCount, "mip level out of range");
    check(r.origin.z == 0 && r.size.depth == 1, "2-D textures have depth 1");
    check(uint64_t(r.origin.x) + r.size.width <= levelWidth(level) &&
              uint64_t(r.origin.y) + r.size.height <= levelHeight(level),
          "region outside the level");
}

void Texture::replaceRegion(const Region& r, uint32_t level, const void* bytes, size_t bytesPerRow) {
    checkRegion(r, level, "replaceRegion");
    const size_t bpp = bytesPerPixel(mDescriptor.pixelFormat);
    const size_t rowLength = size_t(r.size.width) * bpp;
    precondition(r.size.height <= 1 || bytesPerRow >= rowLength, "replaceRegion: bytesPerRow below the row length");
    const auto* src = static_cast<const std::byte*>(bytes);
    std::byte* dst = texels(level) + r.origin.y * mRowBytes[level] + r.origin.x * bpp;
    for (uint32_t y = 0; y < r.size.height; ++y)
        std::memcpy(dst + y * mRowBytes[level], src + y * bytesPerRow, rowLength);
}

void Texture::getBytes(void* bytes, size_t bytesPerRow, const Region& r, uint32_t level) const {
    checkRegion(r, level, "getBytes");
    const size_t bpp = bytesPerPixel(mDescriptor.pixelFormat);
    const size_t rowLength = size_t(r.size.width) * bpp;
    precondition(r.size.height <= 1 || bytesPerRow >= rowLength, "getBytes: bytesPerRow below the row length");
    auto* dst = static_cast<std::byte*>(bytes);
    const std::byte* src = texels(level) + r.origin.y * mRowBytes[level] + r.origin.x * bpp;
    for (uint32_t y = 0; y < r.size.height; ++y)
        std::memcpy(dst + y * bytesPerRow, src + y * mRowBytes[level], rowLength);
}

}  // namespace pemlark::gpu
