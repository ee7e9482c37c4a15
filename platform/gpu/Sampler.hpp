#pragma once
// Sampler states and texture sampling for shader functions: nearest and linear filtering, mip
// selection, clamp-to-edge and clamp-to-zero addressing (outside the texture clamp-to-zero
// reads transparent black, or opaque black for formats without alpha). Any thread.
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pemlark::gpu {

class Texture;

struct SamplerDescriptor {
    SamplerMinMagFilter minFilter = SamplerMinMagFilter::nearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilter::nearest;
    SamplerMipFilter mipFilter = SamplerMipFilter::notMipmapped;
    SamplerAddressMode sAddressMode = SamplerAddressMode::clampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::clampToEdge;
    bool normalizedCoordinates = true;
    std::string label;
    bool operator==(const SamplerDescriptor&) const = default;
};

class SamplerState {
public:
    explicit SamplerState(SamplerDescriptor descriptor) : mDescriptor(std::move(descriptor)) {}
    SamplerState(const SamplerState&) = delete;
    SamplerState& operator=(const SamplerState&) = delete;

    [[nodiscard]] const SamplerDescriptor& descriptor() const { return mDescriptor; }
    [[nodiscard]] const std::string& label() const { return mDescriptor.label; }

    // One sample at (u, v) with level of detail lod (0: the base level, magnified).
    [[nodiscard]] Rgba sample(const Texture& texture, float u, float v, float lod = 0) const;
    // count samples at (u[i], v[i]), written to four planes.
    void sample(const Texture& texture, const float* u, const float* v, size_t count, float* const* out,
                float lod = 0) const;
    // count samples along the line (u0 + i du, v0 + i dv); a line that follows the texel grid
    // (one texel per step along a row) is read as whole rows.
    void sampleLine(const Texture& texture, float u0, float v0, float du, float dv, size_t count,
                    float* const* out, float lod = 0) const;
    // Whether sampleLine with these arguments reads whole texels along one row of the base
    // level, and where: the first sample's texel (x0, y0), which may lie outside the texture.
    [[nodiscard]] bool wholeTexelRow(const Texture& texture, float u0, float v0, float du, float dv, size_t count,
                                     int64_t& x0, int64_t& y0, float lod = 0) const;
    // Texels x0 .. x0 + count - 1 of row y of the base level, the address modes applied, into four
    // planes: what sampleLine gives where wholeTexelRow found that row.
    void readTexelRow(const Texture& texture, int64_t x0, int64_t y, size_t count, float* const* out) const;
private:
    SamplerDescriptor mDescriptor;
};

// Level of detail of a footprint given by the coordinate derivatives along x and y.
[[nodiscard]] float levelOfDetail(const Texture& texture, float dudx, float dvdx, float dudy, float dvdy);

// Unfiltered access by texel position (shader read and write of textures); positions outside
// the level read as zero and are not written.
[[nodiscard]] Rgba readTexture(const Texture& texture, uint32_t x, uint32_t y, uint32_t level = 0);
void writeTexture(const Texture& texture, Rgba value, uint32_t x, uint32_t y, uint32_t level = 0);

}  // namespace pemlark::gpu
