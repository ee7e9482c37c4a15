#include "platform/gpu/Sampler.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Sampler+Private.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pemlark::gpu {

namespace {

constexpr size_t LINE_CHUNK = 64;

struct Level {
    const std::byte* base;
    size_t rowBytes;
    int64_t width, height;
    PixelFormat format;
    size_t bpp;
    Rgba outside;
    RowToPlanesKernel toPlanes;
};

Level levelOf(const Texture& t, uint32_t level) {
    precondition(t.hasMemory(), "sample: texture without memory (memoryless)");
    precondition(isColorFormat(t.pixelFormat()), "sample: not a colour texture");
    const PixelFormat f = t.pixelFormat();
    const Rgba outside = channelCount(f) == 4 ? Rgba{0, 0, 0, 0} : Rgba{0, 0, 0, 1};
    return {t.texels(level), t.bytesPerRow(level), t.levelWidth(level), t.levelHeight(level), f, bytesPerPixel(f),
            outside, t.rowToPlanes()};
}

// Floor of a texel coordinate, kept within [-1, limit] so that far-away and non-finite
// coordinates behave like the nearest outside texel.
inline int64_t texelIndex(float x, int64_t limit) {
    if (!(x >= -1.0f))
        return -1;
    if (!(x < float(limit)))
        return limit;
    return floorOf(x);
}

// A texel's four channels in one vector, so that each step of a bilinear blend is one
// instruction for the four: the same float operations, channel by channel, as on Rgba.
using Texel = float __attribute__((vector_size(16)));
using TexelBytes = int32_t __attribute__((vector_size(16)));

inline Texel texelOf(Rgba c) { return Texel{c.r, c.g, c.b, c.a}; }
inline Rgba rgbaOf(Texel t) { return {t[0], t[1], t[2], t[3]}; }

// Eight-bit colour texels are read here, the other formats by readTexel (the same values).
inline Texel fetch(const Level& l, int64_t x, int64_t y, SamplerAddressMode s, SamplerAddressMode t) {
    if (x < 0 || x >= l.width) {
        if (s == SamplerAddressMode::clampToZero)
            return texelOf(l.outside);
        x = x < 0 ? 0 : l.width - 1;
    }
    if (y < 0 || y >= l.height) {
        if (t == SamplerAddressMode::clampToZero)
            return texelOf(l.outside);
        y = y < 0 ? 0 : l.height - 1;
    }
    const std::byte* texel = l.base + size_t(y) * l.rowBytes + size_t(x) * l.bpp;
    constexpr float INV_255 = 1.0f / 255.0f;
    const auto* u8 = reinterpret_cast<const uint8_t*>(texel);
    switch (l.format) {
    case PixelFormat::bgra8Unorm:
        return __builtin_convertvector((TexelBytes{u8[2], u8[1], u8[0], u8[3]}), Texel) * INV_255;
    case PixelFormat::rgba8Unorm:
        return __builtin_convertvector((TexelBytes{u8[0], u8[1], u8[2], u8[3]}), Texel) * INV_255;
    default: return texelOf(readTexel(l.format, texel));
    }
}

inline Texel lerp(Texel a, Texel b, float t) { return a + (b - a) * t; }

inline Texel sampleLevel(const Level& l, SamplerMinMagFilter filter, float u, float v, const SamplerDescriptor& d) {
    const float x = u * float(l.width), y = v * float(l.height);
    if (filter == SamplerMinMagFilter::nearest)
        return fetch(l, texelIndex(x, l.width), texelIndex(y, l.height), d.sAddressMode, d.tAddressMode);
    const float xs = x - 0.5f, ys = y - 0.5f;
    const int64_t x0 = texelIndex(xs, l.width), y0 = texelIndex(ys, l.height);
    const float fx = xs >= -1.0f && xs < float(l.width) ? xs - float(x0) : 0.0f;
    const float fy = ys >= -1.0f && ys < float(l.height) ? ys - float(y0) : 0.0f;
    const Texel top = lerp(fetch(l, x0, y0, d.sAddressMode, d.tAddressMode),
                           fetch(l, x0 + 1, y0, d.sAddressMode, d.tAddressMode), fx);
    const Texel bottom = lerp(fetch(l, x0, y0 + 1, d.sAddressMode, d.tAddressMode),
                              fetch(l, x0 + 1, y0 + 1, d.sAddressMode, d.tAddressMode), fx);
    return lerp(top, bottom, fy);
}

// Texels x0 .. x0 + n - 1 of row y, addressed by the sampler's modes, into four planes.
void fetchRow(const Level& l, int64_t x0, int64_t y, size_t n, float* const* out, const SamplerDescriptor& d) {
    auto fill = [&](size_t from, size_t to, Rgba c) {
        for (size_t i = from; i < to; ++i)
            out[0][i] = c.r, out[1][i] = c.g, out[2][i] = c.b, out[3][i] = c.a;
    };
    if (y < 0 || y >= l.height) {
        if (d.tAddressMode == SamplerAddressMode::clampToZero)
            return fill(0, n, l.outside);
        y = y < 0 ? 0 : l.height - 1;
    }
    const std::byte* row = l.base + size_t(y) * l.rowBytes;
    const int64_t end = x0 + int64_t(n);
    const int64_t inStart = std::clamp<int64_t>(x0, 0, l.width), inEnd = std::clamp<int64_t>(end, 0, l.width);
    // Samples left of the texture; a line wholly to its right has none (they are all right).
    const size_t left = size_t(std::clamp<int64_t>(-x0, 0, int64_t(n)));
    const size_t middle = inEnd > inStart ? size_t(inEnd - inStart) : 0;
    const bool zero = d.sAddressMode == SamplerAddressMode::clampToZero;
    if (left)
        fill(0, left, zero ? l.outside : readTexel(l.format, row));
    if (middle) {
        float* const planes[4] = {out[0] + left, out[1] + left, out[2] + left, out[3] + left};
        convertRowToPlanes(l.toPlanes, l.format, row + size_t(inStart) * l.bpp, middle, planes);
    }
    if (left + middle < n)
        fill(left + middle, n, zero ? l.outside : readTexel(l.format, row + size_t(l.width - 1) * l.bpp));
}

// Whether sampleLine at level of detail 0 reads the level-0 texels it returns along one row.
bool readsLevelZero(const SamplerDescriptor& d, const Texture& t, float lod) {
    return d.mipFilter == SamplerMipFilter::notMipmapped || t.mipmapLevelCount() == 1 || !(lod > 0.0f) ||
           (d.mipFilter == SamplerMipFilter::nearest && lod < 0.5f);
}

// Whole-row sampling of a line that advances one texel per sample along a row; false when the
// line does not follow the grid closely enough.
bool sampleAlongRow(const Level& l, SamplerMinMagFilter filter, float u0, float v0, float du, float dv, size_t count,
                    float* const* out, const SamplerDescriptor& d) {
    int64_t x0 = 0, y0 = 0;
    float fx = 0, fy = 0;
    if (!fitAlongRow(l.width, l.height, filter, u0, v0, du, dv, count, x0, y0, fx, fy))
        return false;
    if (fx == 0.0f && fy == 0.0f) {
        fetchRow(l, x0, y0, count, out, d);
        return true;
    }
    float rows[2][4][LINE_CHUNK + 1];
    for (size_t start = 0; start < count; start += LINE_CHUNK) {
        const size_t n = std::min(LINE_CHUNK, count - start);
        float* const top[4] = {rows[0][0], rows[0][1], rows[0][2], rows[0][3]};
        float* const bottom[4] = {rows[1][0], rows[1][1], rows[1][2], rows[1][3]};
        fetchRow(l, x0 + int64_t(start), y0, n + 1, top, d);
        if (fy != 0.0f)
            fetchRow(l, x0 + int64_t(start), y0 + 1, n + 1, bottom, d);
        for (int c = 0; c < 4; ++c) {
            const float* t = rows[0][c];
            const float* b = rows[1][c];
            float* o = out[c] + start;
            if (fy == 0.0f) {
                for (size_t i = 0; i < n; ++i)
                    o[i] = t[i] + (t[i + 1] - t[i]) * fx;
            } else {
                for (size_t i = 0; i < n; ++i) {
                    const float upper = t[i] + (t[i + 1] - t[i]) * fx;
                    const float lower = b[i] + (b[i + 1] - b[i]) * fx;
                    o[i] = upper + (lower - upper) * fy;
                }
            }
        }
    }
    return true;
}

// Bilinear samples of an eight-bit level along a line whose v stays the same: the two rows, their
// weight and their address modes are found once, each sample does what sampleLevel does for it.
template <PixelFormat F>
void sampleRowLinear8(const Level& l, float u0, float du, float v, float w, bool normalized, size_t count,
                      float* const* out, const SamplerDescriptor& d) {
    const float y = v * float(l.height), ys = y - 0.5f;
    const int64_t y0 = texelIndex(ys, l.height);
    const float fy = ys >= -1.0f && ys < float(l.height) ? ys - float(y0) : 0.0f;
    const bool zeroS = d.sAddressMode == SamplerAddressMode::clampToZero;
    const bool zeroT = d.tAddressMode == SamplerAddressMode::clampToZero;
    const std::byte* rows[2];
    bool outsideRow[2];
    for (int r = 0; r < 2; ++r) {
        int64_t row = y0 + r;
        outsideRow[r] = (row < 0 || row >= l.height) && zeroT;
        row = row < 0 ? 0 : row >= l.height ? l.height - 1 : row;
        rows[r] = l.base + size_t(row) * l.rowBytes;
    }
    const Texel outside = texelOf(l.outside);
    constexpr float INV_255 = 1.0f / 255.0f;
    auto texel = [&](int r, int64_t x) -> Texel {
        if (outsideRow[r])
            return outside;
        if (x < 0 || x >= l.width) {
            if (zeroS)
                return outside;
            x = x < 0 ? 0 : l.width - 1;
        }
        const auto* u8 = reinterpret_cast<const uint8_t*>(rows[r] + size_t(x) * l.bpp);
        if constexpr (F == PixelFormat::bgra8Unorm)
            return __builtin_convertvector((TexelBytes{u8[2], u8[1], u8[0], u8[3]}), Texel) * INV_255;
        else
            return __builtin_convertvector((TexelBytes{u8[0], u8[1], u8[2], u8[3]}), Texel) * INV_255;
    };
    for (size_t i = 0; i < count; ++i) {
        float u = u0 + float(i) * du;
        if (!normalized)
            u /= w;
        const float x = u * float(l.width), xs = x - 0.5f;
        const int64_t x0 = texelIndex(xs, l.width);
        const float fx = xs >= -1.0f && xs < float(l.width) ? xs - float(x0) : 0.0f;
        const Texel top = lerp(texel(0, x0), texel(0, x0 + 1), fx);
        const Texel bottom = lerp(texel(1, x0), texel(1, x0 + 1), fx);
        const Texel c = lerp(top, bottom, fy);
        out[0][i] = c[0], out[1][i] = c[1], out[2][i] = c[2], out[3][i] = c[3];
    }
}

// The level, or the two levels and the second's weight, that a level of detail reads; found once
// for a run of samples.
struct LevelPick {
    SamplerMinMagFilter filter;
    Level first;
    Level second;
    float weight = 0;
    bool blend = false;
};

LevelPick pickLevels(const Texture& t, const SamplerDescriptor& d, float lod) {
    const SamplerMinMagFilter filter = lod <= 0.0f ? d.magFilter : d.minFilter;
    const uint32_t last = t.mipmapLevelCount() - 1;
    if (d.mipFilter == SamplerMipFilter::notMipmapped || last == 0 || !(lod > 0.0f))
        return {filter, levelOf(t, 0), {}};
    if (d.mipFilter == SamplerMipFilter::nearest) {
        const uint32_t level = uint32_t(std::min(std::floor(lod + 0.5f), float(last)));
        return {filter, levelOf(t, level), {}};
    }
    if (lod >= float(last))
        return {filter, levelOf(t, last), {}};
    const uint32_t level = uint32_t(std::floor(lod));
    return {filter, levelOf(t, level), levelOf(t, level + 1), lod - float(level), true};
}

inline Texel samplePicked(const LevelPick& p, float u, float v, const SamplerDescriptor& d) {
    const Texel a = sampleLevel(p.first, p.filter, u, v, d);
    return p.blend ? lerp(a, sampleLevel(p.second, p.filter, u, v, d), p.weight) : a;
}

}  // namespace

Rgba SamplerState::sample(const Texture& t, float u, float v, float lod) const {
    const SamplerDescriptor& d = mDescriptor;
    if (!d.normalizedCoordinates)
        u /= float(t.width()), v /= float(t.height());
    return rgbaOf(samplePicked(pickLevels(t, d, lod), u, v, d));
}

void SamplerState::sample(const Texture& t, const float* u, const float* v, size_t count, float* const* out,
                          float lod) const {
    if (count == 0)
        return;
    const SamplerDescriptor& d = mDescriptor;
    const LevelPick pick = pickLevels(t, d, lod);
    const float w = float(t.width()), h = float(t.height());
    for (size_t i = 0; i < count; ++i) {
        const Texel c = d.normalizedCoordinates ? samplePicked(pick, u[i], v[i], d)
                                                : samplePicked(pick, u[i] / w, v[i] / h, d);
        out[0][i] = c[0], out[1][i] = c[1], out[2][i] = c[2], out[3][i] = c[3];
    }
}

void SamplerState::sampleLine(const Texture& t, float u0, float v0, float du, float dv, size_t count,
                              float* const* out, float lod) const {
    const SamplerDescriptor& d = mDescriptor;
    float su = u0, sv = v0, sdu = du, sdv = dv;
    if (!d.normalizedCoordinates) {
        su /= float(t.width()), sv /= float(t.height()), sdu /= float(t.width()), sdv /= float(t.height());
    }
    if (readsLevelZero(d, t, lod)) {
        const SamplerMinMagFilter filter = lod <= 0.0f ? d.magFilter : d.minFilter;
        if (sampleAlongRow(levelOf(t, 0), filter, su, sv, sdu, sdv, count, out, d))
            return;
    }
    if (count == 0)
        return;
    const LevelPick pick = pickLevels(t, d, lod);
    const float w = float(t.width()), h = float(t.height());
    if (dv == 0.0f && !pick.blend && pick.filter == SamplerMinMagFilter::linear) {
        // v0 + float(i) * dv is v0 + 0 for every sample.
        float v = v0 + 0.0f * dv;
        if (!d.normalizedCoordinates)
            v /= h;
        if (pick.first.format == PixelFormat::bgra8Unorm)
            return sampleRowLinear8<PixelFormat::bgra8Unorm>(pick.first, u0, du, v, w, d.normalizedCoordinates, count,
                                                             out, d);
        if (pick.first.format == PixelFormat::rgba8Unorm)
            return sampleRowLinear8<PixelFormat::rgba8Unorm>(pick.first, u0, du, v, w, d.normalizedCoordinates, count,
                                                             out, d);
    }
    for (size_t i = 0; i < count; ++i) {
        float u = u0 + float(i) * du, v = v0 + float(i) * dv;
        if (!d.normalizedCoordinates)
            u /= w, v /= h;
        const Texel c = samplePicked(pick, u, v, d);
        out[0][i] = c[0], out[1][i] = c[1], out[2][i] = c[2], out[3][i] = c[3];
    }
}

float levelOfDetail(const Texture& t, float dudx, float dvdx, float dudy, float dvdy) {
    const float w = float(t.width()), h = float(t.height());
    const float x = std::hypot(dudx * w, dvdx * h), y = std::hypot(dudy * w, dvdy * h);
    const float rho = std::max(x, y);
    return rho > 0.0f ? std::log2(rho) : -1000.0f;
}

Rgba readTexture(const Texture& t, uint32_t x, uint32_t y, uint32_t level) {
    if (level >= t.mipmapLevelCount() || x >= t.levelWidth(level) || y >= t.levelHeight(level) || !t.hasMemory())
        return {};
    return readTexel(t.pixelFormat(), t.texels(level) + y * t.bytesPerRow(level) + x * bytesPerPixel(t.pixelFormat()));
}

void writeTexture(const Texture& t, Rgba value, uint32_t x, uint32_t y, uint32_t level) {
    if (level >= t.mipmapLevelCount() || x >= t.levelWidth(level) || y >= t.levelHeight(level) || !t.hasMemory())
        return;
    writeTexel(t.pixelFormat(), value, t.texels(level) + y * t.bytesPerRow(level) + x * bytesPerPixel(t.pixelFormat()));
}

}  // namespace pemlark::gpu
