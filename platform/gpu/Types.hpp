/*
 * Defines the plain value types and small enumerations that describe work for the software GPU.
 * The structs hold numbers with defaults and compare member by member; nothing here checks its
 * input. The main logic is the resource options word: resourceOptions packs storage, cache and
 * hazard modes into it, and storageModeOf, cpuCacheModeOf and hazardTrackingModeOf take them out
 * again. The enumerator numbers are part of that layout, so renumbering a mode changes the packed
 * bits.
 */
#pragma once
// Small values and enumerations of the software GPU: regions, viewports, resource options,
// attachment actions, comparison, stencil and blend vocabulary.
#include <cstddef>
#include <cstdint>

namespace pemlark::gpu {

struct Origin {
    uint32_t x = 0, y = 0, z = 0;
    bool operator==(const Origin&) const = default;
};

struct Size {
    // Depth starts at 1 while width and height start at 0, so a default size is empty but setting
    // two numbers is enough for a flat one.
    uint32_t width = 0, height = 0, depth = 1;
    bool operator==(const Size&) const = default;
};

struct Region {
    Origin origin;
    Size size;
    bool operator==(const Region&) const = default;
    static constexpr Region make2D(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
        return {{x, y, 0}, {width, height, 1}};
    }
};

struct ScissorRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScissorRect&) const = default;
};

// Maps normalised device coordinates to window pixels; depth maps [0, 1] to [znear, zfar].
struct Viewport {
    double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
    // The doubles are compared exactly, so a viewport holding a NaN is unequal even to itself.
    bool operator==(const Viewport&) const = default;
};

struct ClearColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const ClearColor&) const = default;
};

struct SizeAndAlign {
    size_t size = 0, align = 0;
    bool operator==(const SizeAndAlign&) const = default;
};

// Three-lane unsigned size of compute grids (threadgroups or threads).
struct GridSize {
    uint32_t width = 1, height = 1, depth = 1;
    bool operator==(const GridSize&) const = default;
    // The width is widened before multiplying: 65536 x 65536 x 1 gives 4294967296, where 32-bit
    // arithmetic would wrap to 0.
    [[nodiscard]] constexpr uint64_t count() const { return uint64_t(width) * height * depth; }
};

enum class StorageMode : uint8_t { shared = 0, managed = 1, privateStorage = 2, memoryless = 3 };
enum class CPUCacheMode : uint8_t { defaultCache = 0, writeCombined = 1 };
enum class HazardTrackingMode : uint8_t { defaultTracking = 0, untracked = 1, tracked = 2 };

// Bit layout of buffer and heap resource options: CPU cache mode in bits 0-3, storage mode in
// bits 4-7, hazard tracking in bits 8-9. 0 is shared storage with default caching and tracking.
using ResourceOptions = uint64_t;
inline constexpr ResourceOptions RESOURCE_CPU_CACHE_MODE_WRITE_COMBINED = 1;
inline constexpr ResourceOptions RESOURCE_STORAGE_MODE_SHARED = 0;
inline constexpr ResourceOptions RESOURCE_STORAGE_MODE_MANAGED = 1 << 4;
inline constexpr ResourceOptions RESOURCE_STORAGE_MODE_PRIVATE = 2 << 4;
inline constexpr ResourceOptions RESOURCE_STORAGE_MODE_MEMORYLESS = 3 << 4;
inline constexpr ResourceOptions RESOURCE_HAZARD_TRACKING_MODE_UNTRACKED = 1 << 8;
inline constexpr ResourceOptions RESOURCE_HAZARD_TRACKING_MODE_TRACKED = 2 << 8;

// For options 545, 545 >> 4 is 34 and the low four bits of that are 2, privateStorage. The field
// can hold up to 15, and a value above 3 yields a StorageMode without a named enumerator.
constexpr StorageMode storageModeOf(ResourceOptions o) { return StorageMode((o >> 4) & 0xF); }
constexpr CPUCacheMode cpuCacheModeOf(ResourceOptions o) { return CPUCacheMode(o & 0xF); }
constexpr HazardTrackingMode hazardTrackingModeOf(ResourceOptions o) {
    return HazardTrackingMode((o >> 8) & 0x3);
}
constexpr ResourceOptions resourceOptions(StorageMode s, CPUCacheMode c = CPUCacheMode::defaultCache,
                                          HazardTrackingMode h = HazardTrackingMode::defaultTracking) {
    // Private storage, write-combined cache and tracked hazards give 32 | 1 | 512 = 545.
    return (ResourceOptions(s) << 4) | ResourceOptions(c) | (ResourceOptions(h) << 8);
}

enum class TextureType : uint8_t { type2D, type2DMultisample };

using TextureUsage = uint32_t;
inline constexpr TextureUsage TEXTURE_USAGE_UNKNOWN = 0;
// Usages are single bits to be combined: shader read with render target is 5. Unknown is 0, so it
// is found by comparing, not by testing a bit.
inline constexpr TextureUsage TEXTURE_USAGE_SHADER_READ = 1;
inline constexpr TextureUsage TEXTURE_USAGE_SHADER_WRITE = 2;
inline constexpr TextureUsage TEXTURE_USAGE_RENDER_TARGET = 4;

enum class PrimitiveType : uint8_t { triangle, triangleStrip };
enum class CullMode : uint8_t { none, front, back };

enum class LoadAction : uint8_t { dontCare = 0, load = 1, clear = 2 };
enum class StoreAction : uint8_t { dontCare = 0, store = 1, multisampleResolve = 2, storeAndMultisampleResolve = 3 };

// The order makes each value a mask of accepted outcomes, with less 1, equal 2 and greater 4:
// lessEqual is 3, notEqual 5, greaterEqual 6, always 7. Reordering breaks that relation.
enum class CompareFunction : uint8_t { never, less, equal, lessEqual, greater, notEqual, greaterEqual, always };

enum class StencilOperation : uint8_t {
    keep, zero, replace, incrementClamp, decrementClamp, invert, incrementWrap, decrementWrap
};

enum class BlendFactor : uint8_t {
    zero, one, sourceColor, oneMinusSourceColor, sourceAlpha, oneMinusSourceAlpha,
    destinationColor, oneMinusDestinationColor, destinationAlpha, oneMinusDestinationAlpha,
    sourceAlphaSaturated, blendColor, oneMinusBlendColor, blendAlpha, oneMinusBlendAlpha
};

enum class BlendOperation : uint8_t { add, subtract, reverseSubtract, min, max };

enum class SamplerMinMagFilter : uint8_t { nearest, linear };
enum class SamplerMipFilter : uint8_t { notMipmapped, nearest, linear };
enum class SamplerAddressMode : uint8_t { clampToEdge, clampToZero };

enum class CommandBufferStatus : uint8_t { notEnqueued, enqueued, committed, scheduled, completed, error };

}  // namespace pemlark::gpu
