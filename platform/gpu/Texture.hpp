#pragma once
// 2-D and 2-D multisample textures with mip levels, in ordinary memory (memoryless textures
// have none: they exist only as tile storage of render passes). Any thread; like buffers, the
// contents are not synchronised with GPU work in flight.
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/PixelFormat.hpp"
#include "platform/gpu/Resource.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark::gpu {

class Allocation;
class Buffer;

struct TextureDescriptor {
    TextureType textureType = TextureType::type2D;
    PixelFormat pixelFormat = PixelFormat::rgba8Unorm;
    uint32_t width = 1, height = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    TextureUsage usage = TEXTURE_USAGE_SHADER_READ;
    StorageMode storageMode = StorageMode::shared;
    CPUCacheMode cpuCacheMode = CPUCacheMode::defaultCache;
    HazardTrackingMode hazardTrackingMode = HazardTrackingMode::defaultTracking;

    bool operator==(const TextureDescriptor&) const = default;

    // A 2-D texture; mipmapped gives the full chain down to 1 x 1.
    static TextureDescriptor texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped);
    [[nodiscard]] ResourceOptions resourceOptions() const {
        return gpu::resourceOptions(storageMode, cpuCacheMode, hazardTrackingMode);
    }
};

// Largest width or height of a texture.
inline constexpr uint32_t MAX_TEXTURE_DIMENSION = 16384;
// Row alignment, in bytes, of textures laid over buffers.
inline constexpr size_t LINEAR_TEXTURE_ALIGNMENT = 64;

// Why a descriptor cannot make a texture, or none when it can.
[[nodiscard]] const char* textureDescriptorProblem(const TextureDescriptor& d);
// Bytes of memory a texture of the descriptor needs (levels and samples, rows packed).
[[nodiscard]] size_t textureByteSize(const TextureDescriptor& d);
// Levels in a full mip chain of a size: floor(log2(max side)) + 1.
[[nodiscard]] uint32_t fullMipLevelCount(uint32_t width, uint32_t height);

class Texture : public Resource {
public:
    // Memory is none for memoryless textures. rowBytes 0 packs rows tightly. Made by the
    // device, heaps, buffers and the texture cache after checking the descriptor.
    Texture(const TextureDescriptor& d, std::shared_ptr<Allocation> memory, std::byte* base, size_t rowBytes,
            std::shared_ptr<Buffer> buffer, size_t bufferOffset);
    ~Texture() override;

    [[nodiscard]] const TextureDescriptor& descriptor() const { return mDescriptor; }
    [[nodiscard]] TextureType textureType() const { return mDescriptor.textureType; }
    [[nodiscard]] PixelFormat pixelFormat() const { return mDescriptor.pixelFormat; }
    [[nodiscard]] uint32_t width() const { return mDescriptor.width; }
    [[nodiscard]] uint32_t height() const { return mDescriptor.height; }
    [[nodiscard]] uint32_t mipmapLevelCount() const { return mDescriptor.mipmapLevelCount; }
    [[nodiscard]] uint32_t sampleCount() const { return mDescriptor.sampleCount; }
    [[nodiscard]] TextureUsage usage() const { return mDescriptor.usage; }

    // The buffer under a buffer-backed texture, or none.
    [[nodiscard]] std::shared_ptr<Buffer> buffer() const { return mBuffer; }
    [[nodiscard]] size_t bufferOffset() const { return mBufferOffset; }
    [[nodiscard]] size_t bufferBytesPerRow() const { return mBuffer ? mRowBytes[0] : 0; }

    // Copies bytes into a region of one level (single-sample textures with memory).
    void replaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow);
    // Copies a region of one level out.
    void getBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const;

    // Direct access for the GPU layer.
    [[nodiscard]] bool hasMemory() const { return mBase != nullptr; }
    [[nodiscard]] uint32_t levelWidth(uint32_t level) const {
        const uint32_t w = mDescriptor.width >> level;
        return w ? w : 1;
    }
    [[nodiscard]] uint32_t levelHeight(uint32_t level) const {
        const uint32_t h = mDescriptor.height >> level;
        return h ? h : 1;
    }
    [[nodiscard]] size_t bytesPerRow(uint32_t level) const { return mRowBytes[level]; }
    [[nodiscard]] std::byte* texels(uint32_t level, uint32_t sample = 0) const {
        return mBase + mLevelOffsets[level] + sample * mSampleStride;
    }

    // rowToPlanesKernel and planesToRowKernel of the format, looked up once.
    [[nodiscard]] RowToPlanesKernel rowToPlanes() const { return mRowToPlanes; }
    [[nodiscard]] PlanesToRowKernel planesToRow() const { return mPlanesToRow; }

private:
    void checkRegion(const Region& region, uint32_t level, const char* what) const;

    TextureDescriptor mDescriptor;
    std::shared_ptr<Allocation> mMemory;
    std::byte* mBase;
    std::shared_ptr<Buffer> mBuffer;
    size_t mBufferOffset;
    std::vector<size_t> mLevelOffsets;
    std::vector<size_t> mRowBytes;
    size_t mSampleStride = 0;
    RowToPlanesKernel mRowToPlanes = nullptr;
    PlanesToRowKernel mPlanesToRow = nullptr;
};

}  // namespace pemlark::gpu
