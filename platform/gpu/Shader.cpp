/*
 * Evaluates a fragment span's varyings from their plane equations and samples bound textures along
 * them. Perspective spans share one array of w values, filled the first time a varying needs it,
 * while affine spans never touch it. Texture sampling tries a remembered row source first, then
 * sampling along a line, and falls back to per-pixel coordinates for perspective spans.
 */
#include "platform/gpu/Shader.hpp"

#include "platform/gpu/Sampler+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>

namespace pemlark::gpu {

void FragmentSpan::computeInverseW() const {
    const float* wp = mInverseWPlane;
    const float w0 = wp[0] + wp[1] * mXs + wp[2] * mYs;
    // The row is fixed, so only the x term changes. With w0 = 0.5 and wp[1] = 0.25, pixel 2 gets 1
    // / (0.5 + 0.5) = 1.
    for (uint32_t i = 0; i < count; ++i)
        mW[i] = 1.0f / (w0 + wp[1] * float(i));
    mHasW = true;
}

void FragmentSpan::computeVarying(int index) const {
    const float* p = mPlanes + 3 * index;
    const float v0 = p[0] + p[1] * mXs + p[2] * mYs, step = p[1];
    float* out = mVaryings + index * MAX_SPAN_LENGTH;
    if (mAffine) {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = v0 + step * float(i);
    } else {
        // The planes hold the varying divided by w, so each pixel must be multiplied by its w,
        // which has to be filled first.
        if (!mHasW)
            computeInverseW();
        for (uint32_t i = 0; i < count; ++i)
            out[i] = (v0 + step * float(i)) * mW[i];
    }
    // One bit per varying: MAX_VARYINGS is 32, exactly the width of mComputed.
    mComputed |= 1u << index;
}

float FragmentSpan::varyingStart(int index) const {
    const float* p = mPlanes + 3 * index;
    const float v = p[0] + p[1] * mXs + p[2] * mYs;
    if (mAffine)
        return v;
    const float* wp = mInverseWPlane;
    return v / (wp[0] + wp[1] * mXs + wp[2] * mYs);
}

float FragmentSpan::varyingDx(int index) const {
    const float* p = mPlanes + 3 * index;
    if (mAffine)
        return p[1];
    const float* wp = mInverseWPlane;
    const float q = wp[0] + wp[1] * mXs + wp[2] * mYs;
    // Quotient rule on (varying / w) / (1 / w). With a value of 4, p[1] = 1, wp[1] = 0.25 and q =
    // 0.5, the slope is (1 - 4 * 0.25) / 0.5 = 0.
    return (p[1] - varyingStart(index) * wp[1]) / q;
}

float FragmentSpan::varyingDy(int index) const {
    const float* p = mPlanes + 3 * index;
    if (mAffine)
        return p[2];
    const float* wp = mInverseWPlane;
    const float q = wp[0] + wp[1] * mXs + wp[2] * mYs;
    return (p[2] - varyingStart(index) * wp[2]) / q;
}

// The texels sampleLine reads at level of detail 0 where the line reads whole texels of one row
// of the source, all inside it: the same conversion of the same texels.
bool FragmentSpan::sampleWholeTexels(const RowSource& source, int uVarying, int vVarying, ColorPlanes out) const {
    float u0, v0, du, dv;
    affineLine(uVarying, vVarying, u0, v0, du, dv);
    if (!source.normalized) {
        u0 /= float(source.width), v0 /= float(source.height), du /= float(source.width), dv /= float(source.height);
    }
    int64_t x0 = 0, y0 = 0;
    float fx = 0, fy = 0;
    // The row must lie wholly inside, since the conversion below applies no address modes. At
    // width 256 and count 128, x0 = 128 passes and 129 is left to sampleLine.
    if (!fitAlongRow(source.width, source.height, source.filter, u0, v0, du, dv, count, x0, y0, fx, fy) ||
        fx != 0.0f || fy != 0.0f || y0 < 0 || y0 >= source.height || x0 < 0 || x0 + int64_t(count) > source.width)
        return false;
    convertRowToPlanes(source.toPlanes, source.format,
                       source.texels + size_t(y0) * source.rowBytes + size_t(x0) * source.bpp, count,
                       out.planes());
    return true;
}

void FragmentSpan::sampleTexture(int textureIndex, int samplerIndex, int uVarying, int vVarying, ColorPlanes out) const {
    const Texture* texture = bindings().texture(textureIndex);
    const SamplerState* sampler = bindings().sampler(samplerIndex);
    // Spans of a primitive mostly sample as the one before did.
    if (mAffine && texture && texture == mRowSource.texture && sampler == mRowSource.sampler &&
        sampleWholeTexels(mRowSource, uVarying, vVarying, out))
        return;
    // A missing texture, sampler or memory gives transparent black, so out is always written.
    if (!texture || !sampler || !texture->hasMemory()) {
        for (float* p : {out.r, out.g, out.b, out.a})
            std::fill_n(p, count, 0.0f);
        return;
    }
    // The level of detail matters only for mip levels or different min and mag filters.
    const auto& sd = sampler->descriptor();
    const bool needsLod = texture->mipmapLevelCount() > 1 || sd.minFilter != sd.magFilter;
    if (mAffine && !needsLod) {
        // The common case, worked out here as varyingStart and varyingDx do.
        const PixelFormat f = texture->pixelFormat();
        // Recorded only once the texture is known to have memory, because the shortcut above
        // doesn't check again. Either filter would do, as both are equal here.
        if (isColorFormat(f))
            mRowSource = {texture, sampler, texture->texels(0), texture->bytesPerRow(0), bytesPerPixel(f), texture->width(),
                          texture->height(), texture->rowToPlanes(), f, sd.magFilter, sd.normalizedCoordinates};
        float u0, v0, du, dv;
        affineLine(uVarying, vVarying, u0, v0, du, dv);
        sampler->sampleLine(*texture, u0, v0, du, dv, count, out.planes(), 0);
        return;
    }
    const float dudx = varyingDx(uVarying), dvdx = varyingDx(vVarying);
    // One level of detail, taken at the first pixel, serves the whole span.
    const float lod = needsLod ? levelOfDetail(*texture, dudx, dvdx, varyingDy(uVarying), varyingDy(vVarying)) : 0;
    if (mAffine)
        sampler->sampleLine(*texture, varyingStart(uVarying), varyingStart(vVarying), dudx, dvdx, count, out.planes(),
                            lod);
    else
        sampler->sample(*texture, varying(uVarying), varying(vVarying), count, out.planes(), lod);
}

}  // namespace pemlark::gpu
