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

// Texels x0 .. x0 + n - 1 of row y, as fetch reads them one by one.
void fetchTexels(const Level& l, int64_t x0, int64_t y, size_t n, Texel* out, const SamplerDescriptor& d) {
    if (y < 0 || y >= l.height) {
        if (d.tAddressMode == SamplerAddressMode::clampToZero) {
            std::fill_n(out, n, texelOf(l.outside));
            return;
        }
        y = y < 0 ? 0 : l.height - 1;
    }
    // Inside the row, eight-bit texels convert as fetch converts them, without its tests.
    const int64_t end = x0 + int64_t(n);
    const int64_t inStart = std::clamp<int64_t>(x0, 0, l.width), inEnd = std::clamp<int64_t>(end, 0, l.width);
    const bool bgra = l.format == PixelFormat::bgra8Unorm, rgba = l.format == PixelFormat::rgba8Unorm;
    int64_t x = x0;
    if ((bgra || rgba) && inEnd > inStart) {
        for (; x < inStart; ++x)
            out[x - x0] = fetch(l, x, y, d.sAddressMode, d.tAddressMode);
        constexpr float INV_255 = 1.0f / 255.0f;
        const auto* u8 = reinterpret_cast<const uint8_t*>(l.base + size_t(y) * l.rowBytes) + size_t(inStart) * 4;
        Texel* to = out + (inStart - x0);
        const size_t done = sampler_detail::unpackTexels8(u8, size_t(inEnd - inStart), bgra, reinterpret_cast<float*>(to));
        x += int64_t(done), u8 += 4 * done, to += done;
        if (bgra)
            for (; x < inEnd; ++x, u8 += 4)
                *to++ = __builtin_convertvector((TexelBytes{u8[2], u8[1], u8[0], u8[3]}), Texel) * INV_255;
        else
            for (; x < inEnd; ++x, u8 += 4)
                *to++ = __builtin_convertvector((TexelBytes{u8[0], u8[1], u8[2], u8[3]}), Texel) * INV_255;
    }
    for (; x < end; ++x)
        out[x - x0] = fetch(l, x, y, d.sAddressMode, d.tAddressMode);
}

// The most samples sampleOneRow takes (their indices are exact as floats).
constexpr size_t ONE_ROW_SAMPLES = size_t(1) << 24;

// The texels a chunk of a one-row line reads: its samples spread over at most this many.
constexpr size_t ROW_TEXELS = 2 * LINE_CHUNK + 2;

// The samples of a line that stays at one v (u0 + i du, v) of one level, the same as sampleLevel
// takes them one at a time: a chunk's texel positions and fractions first, then its one or two
// rows of texels fetched once each and blended by the same operations. A chunk whose samples
// spread over more than ROW_TEXELS texels is sampled one by one.
void sampleOneRow(const Level& l, SamplerMinMagFilter filter, float u0, float v, float du, size_t count, float w,
                  float* const* out, const SamplerDescriptor& d) {
    const bool linear = filter == SamplerMinMagFilter::linear;
    const float y = v * float(l.height);
    const float ys = linear ? y - 0.5f : y;
    const int64_t y0 = texelIndex(ys, l.height);
    const float fy = linear && ys >= -1.0f && ys < float(l.height) ? ys - float(y0) : 0.0f;
    alignas(64) int32_t xi[LINE_CHUNK];
    alignas(64) float fx[LINE_CHUNK];
    Texel rows[2][ROW_TEXELS];
    const sampler_detail::RowSteps steps{u0, du, w, l.width, d.normalizedCoordinates, linear};
    for (size_t start = 0; start < count; start += LINE_CHUNK) {
        const size_t n = std::min(LINE_CHUNK, count - start);
        sampler_detail::rowPositions(steps, start, n, xi, fx);
        int32_t lo = xi[0], hi = xi[0];
        for (size_t i = 1; i < n; ++i)
            lo = std::min(lo, xi[i]), hi = std::max(hi, xi[i]);
        const size_t span = size_t(hi - lo) + (linear ? 2 : 1);
        if (span > ROW_TEXELS) {
            for (size_t i = 0; i < n; ++i) {
                float u = u0 + float(start + i) * du;
                if (!d.normalizedCoordinates)
                    u /= w;
                const Texel c = sampleLevel(l, filter, u, v, d);
                out[0][start + i] = c[0], out[1][start + i] = c[1], out[2][start + i] = c[2], out[3][start + i] = c[3];
            }
            continue;
        }
        fetchTexels(l, lo, y0, span, rows[0], d);
        if (linear)
            fetchTexels(l, lo, y0 + 1, span, rows[1], d);
        float* const planes[4] = {out[0] + start, out[1] + start, out[2] + start, out[3] + start};
        if (sampler_detail::blendRow(reinterpret_cast<const float*>(rows[0]), reinterpret_cast<const float*>(rows[1]),
                                     xi, lo, fx, fy, n, linear, planes))
            continue;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = size_t(xi[i] - lo);
            const Texel c = linear ? lerp(lerp(rows[0][k], rows[0][k + 1], fx[i]), lerp(rows[1][k], rows[1][k + 1], fx[i]), fy)
                                   : rows[0][k];
            planes[0][i] = c[0], planes[1][i] = c[1], planes[2][i] = c[2], planes[3][i] = c[3];
        }
    }
}

// The linear samples of a line in any direction across a level of 8-bit texels, the same as
// sampleLevel takes them one at a time: a chunk's positions first, then the samples whose four
// texels lie inside the level blended from the texels themselves, the others one by one.
void sampleQuads8(const Level& l, float u0, float v0, float du, float dv, size_t count, float w, float h,
                  float* const* out, const SamplerDescriptor& d) {
    alignas(64) int32_t xi[LINE_CHUNK], yi[LINE_CHUNK];
    alignas(64) float fx[LINE_CHUNK], fy[LINE_CHUNK];
    const sampler_detail::RowSteps across{u0, du, w, l.width, d.normalizedCoordinates, true};
    const sampler_detail::RowSteps down{v0, dv, h, l.height, d.normalizedCoordinates, true};
    const auto* base = reinterpret_cast<const uint8_t*>(l.base);
    const bool bgra = l.format == PixelFormat::bgra8Unorm;
    const auto inside = [&](size_t i) {
        return xi[i] >= 0 && xi[i] < l.width - 1 && yi[i] >= 0 && yi[i] < l.height - 1;
    };
    for (size_t start = 0; start < count; start += LINE_CHUNK) {
        const size_t n = std::min(LINE_CHUNK, count - start);
        sampler_detail::rowPositions(across, start, n, xi, fx);
        sampler_detail::rowPositions(down, start, n, yi, fy);
        for (size_t i = 0; i < n;) {
            size_t j = i;
            while (j < n && inside(j))
                ++j;
            float* const planes[4] = {out[0] + start + i, out[1] + start + i, out[2] + start + i, out[3] + start + i};
            if (j == i || !sampler_detail::blendQuads8(base, l.rowBytes, bgra, xi + i, yi + i, fx + i, fy + i, j - i,
                                                       planes)) {
                // A run of samples reading outside the level (or of any, without vectors) one by one.
                while (j == i || (j < n && !inside(j)))
                    ++j;
                for (size_t k = i; k < j; ++k) {
                    float u = u0 + float(start + k) * du, v = v0 + float(start + k) * dv;
                    if (!d.normalizedCoordinates)
                        u /= w, v /= h;
                    const Texel c = sampleLevel(l, SamplerMinMagFilter::linear, u, v, d);
                    out[0][start + k] = c[0], out[1][start + k] = c[1], out[2][start + k] = c[2],
                    out[3][start + k] = c[3];
                }
            }
            i = j;
        }
    }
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
    const bool eight = pick.first.format == PixelFormat::bgra8Unorm || pick.first.format == PixelFormat::rgba8Unorm;
    const bool quads = eight && !pick.blend && pick.filter == SamplerMinMagFilter::linear && count < ONE_ROW_SAMPLES;
    // Samples more than two texels apart spread a chunk wider than sampleOneRow's rows hold: they
    // read their texels where they lie.
    const bool spread = quads && std::fabs(sdu * float(pick.first.width)) > 2.0f;
    if (dv == 0.0f && !pick.blend && count < ONE_ROW_SAMPLES && !spread) {
        // Every sample's v is v0 + i dv, the same for each.
        float v = v0 + 0.0f * dv;
        if (!d.normalizedCoordinates)
            v /= h;
        sampleOneRow(pick.first, pick.filter, u0, v, du, count, w, out, d);
        return;
    }
    if (quads) {
        sampleQuads8(pick.first, u0, v0, du, dv, count, w, h, out, d);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        float u = u0 + float(i) * du, v = v0 + float(i) * dv;
        if (!d.normalizedCoordinates)
            u /= w, v /= h;
        const Texel c = samplePicked(pick, u, v, d);
        out[0][i] = c[0], out[1][i] = c[1], out[2][i] = c[2], out[3][i] = c[3];
    }
}

bool SamplerState::wholeTexelRow(const Texture& t, float u0, float v0, float du, float dv, size_t count, int64_t& x0,
                                 int64_t& y0, float lod) const {
    const SamplerDescriptor& d = mDescriptor;
    if (!readsLevelZero(d, t, lod))
        return false;
    float su = u0, sv = v0, sdu = du, sdv = dv;
    if (!d.normalizedCoordinates) {
        su /= float(t.width()), sv /= float(t.height()), sdu /= float(t.width()), sdv /= float(t.height());
    }
    float fx = 0, fy = 0;
    const SamplerMinMagFilter filter = lod <= 0.0f ? d.magFilter : d.minFilter;
    return fitAlongRow(t.levelWidth(0), t.levelHeight(0), filter, su, sv, sdu, sdv, count, x0, y0, fx, fy) &&
           fx == 0.0f && fy == 0.0f;
}

void SamplerState::readTexelRow(const Texture& t, int64_t x0, int64_t y, size_t count, float* const* out) const {
    fetchRow(levelOf(t, 0), x0, y, count, out, mDescriptor);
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
