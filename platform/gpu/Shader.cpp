#include "platform/gpu/Shader.hpp"

#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>

namespace pemlark::gpu {

void FragmentSpan::computeInverseW() const {
    const float* wp = mInverseWPlane;
    const float w0 = wp[0] + wp[1] * mXs + wp[2] * mYs;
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
        if (!mHasW)
            computeInverseW();
        for (uint32_t i = 0; i < count; ++i)
            out[i] = (v0 + step * float(i)) * mW[i];
    }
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

void FragmentSpan::sampleTexture(int textureIndex, int samplerIndex, int uVarying, int vVarying, ColorPlanes out) const {
    const Texture* texture = bindings().texture(textureIndex);
    const SamplerState* sampler = bindings().sampler(samplerIndex);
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
        float u0, v0, du, dv;
        affineLine(uVarying, vVarying, u0, v0, du, dv);
        sampler->sampleLine(*texture, u0, v0, du, dv, count, out.planes(), 0);
        return;
    }
    const float dudx = varyingDx(uVarying), dvdx = varyingDx(vVarying);
    const float lod = needsLod ? levelOfDetail(*texture, dudx, dvdx, varyingDy(uVarying), varyingDy(vVarying)) : 0;
    if (mAffine)
        sampler->sampleLine(*texture, varyingStart(uVarying), varyingStart(vVarying), dudx, dvdx, count, out.planes(),
                            lod);
    else
        sampler->sample(*texture, varying(uVarying), varying(vVarying), count, out.planes(), lod);
}

}  // namespace pemlark::gpu
