#pragma once
// What shader functions are written against. A vertex function fills one VertexOutput per
// vertex; a fragment function is called once per covered span of a tile row and reads and
// writes that span's pixels of every attachment as float planes, so its loops vectorise;
// a compute kernel is called once per threadgroup and walks its threads.
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Sampler.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pemlark::gpu {

class FunctionConstantValues;
class Texture;
class SamplerState;

inline constexpr int MAX_VARYINGS = 32;
inline constexpr int MAX_COLOR_ATTACHMENTS = 3;
inline constexpr int BINDING_SLOTS = 16;
// Tiles are TILE_WIDTH x TILE_HEIGHT pixels; a span never crosses a tile. Wide tiles give long
// contiguous rows of texture memory to load and store.
inline constexpr int TILE_WIDTH = 128;
inline constexpr int TILE_HEIGHT = 32;
inline constexpr int MAX_SPAN_LENGTH = TILE_WIDTH;

// Resources bound to one shader stage for a draw or dispatch.
class Bindings {
public:
    [[nodiscard]] const void* buffer(int index) const { return mBuffers[checked(index)]; }
    [[nodiscard]] void* mutableBuffer(int index) const { return mBuffers[checked(index)]; }
    // Bytes from the bound offset to the end of the buffer (or of the bytes set).
    [[nodiscard]] size_t bufferLength(int index) const { return mLengths[checked(index)]; }
    template <class T>
    [[nodiscard]] const T& value(int index) const {
        precondition(mLengths[checked(index)] >= sizeof(T), "shader binding smaller than the value read");
        return *static_cast<const T*>(static_cast<const void*>(mBuffers[index]));
    }
    template <class T>
    [[nodiscard]] std::span<const T> array(int index) const {
        return {static_cast<const T*>(static_cast<const void*>(mBuffers[checked(index)])), mLengths[index] / sizeof(T)};
    }
    template <class T>
    [[nodiscard]] std::span<T> mutableArray(int index) const {
        return {static_cast<T*>(static_cast<void*>(mBuffers[checked(index)])), mLengths[index] / sizeof(T)};
    }
    [[nodiscard]] Texture* texture(int index) const { return mTextures[checked(index)]; }
    [[nodiscard]] const SamplerState* sampler(int index) const { return mSamplers[checked(index)]; }
    [[nodiscard]] const FunctionConstantValues& constants() const { return *mConstants; }

private:
    friend struct BindingAccess;
    static int checked(int index) {
        precondition(index >= 0 && index < BINDING_SLOTS, "shader binding index out of range");
        return index;
    }
    std::byte* mBuffers[BINDING_SLOTS] = {};
    size_t mLengths[BINDING_SLOTS] = {};
    Texture* mTextures[BINDING_SLOTS] = {};
    const SamplerState* mSamplers[BINDING_SLOTS] = {};
    const FunctionConstantValues* mConstants = nullptr;
};

// Clip-space position (x, y in [-w, w], z in [0, w] for visible points) and the values
// interpolated across the primitive (perspective-correct).
struct VertexOutput {
    float position[4] = {0, 0, 0, 1};
    float varyings[MAX_VARYINGS] = {};
};

using VertexFunctionPointer = void (*)(const Bindings& bindings, uint32_t vertexId, uint32_t instanceId,
                                       VertexOutput& out);

struct ColorPlanes {
    float* r;
    float* g;
    float* b;
    float* a;
    [[nodiscard]] float* const* planes() const { return &r; }
};

struct ConstColorPlanes {
    const float* r;
    const float* g;
    const float* b;
    const float* a;
};

// The rasteriser's side of a span; implemented by the tile executor.
class SpanTarget {
public:
    virtual ColorPlanes color(int attachment) = 0;
    virtual ConstColorPlanes destination(int attachment) = 0;
    virtual int32_t* integer(int attachment) = 0;

protected:
    ~SpanTarget() = default;
};

// What a fragment function does that only samples a bound texture into colour attachment 0:
// span.sampleTexture(texture, sampler, u, v, span.color(0)); with sampler OWN_LINEAR_SAMPLER,
// the sample of linearQuadSampler (linear, normalised, clamped to the edge) in place of a bound one.
struct TextureCopy {
    static constexpr int OWN_LINEAR_SAMPLER = -1;
    int texture = 0, sampler = 0;
    int u = 0, v = 1;  // varyings
};

// What a fragment function does that only blends the sample of a bound texture, scaled by one
// opacity read from its bindings, source-over onto colour attachment 0 in place (programmable
// blending): dst = s m + dst (1 - sa m) per channel, premultiplied.
struct TextureOver {
    TextureCopy copy;
    float (*opacity)(const Bindings& bindings) = nullptr;
};

// What a fragment function does that only lays one colour read from its bindings over colour
// attachment 0 by the normal composite at full coverage, in place (programmable blending):
// dst = s + dst (1 - sa) per channel, premultiplied.
struct ColorOver {
    // The premultiplied colour into out; false where the bindings give none.
    bool (*color)(const Bindings& bindings, float* out) = nullptr;
};

// A run of covered pixels of one row inside one tile: pixels x .. x + count - 1 of row y.
class FragmentSpan {
public:
    int32_t x = 0, y = 0;
    uint32_t count = 0;
    uint32_t sample = 0;  // sample plane of multisample passes, else 0
    bool frontFacing = true;

    [[nodiscard]] const Bindings& bindings() const { return *mBindings; }

    // The interpolated values at the pixel centres of the span (worked out on first use).
    [[nodiscard]] const float* varying(int index) const {
        if (!((mComputed >> index) & 1u))
            computeVarying(index);
        return mVaryings + index * MAX_SPAN_LENGTH;
    }
    // A varying's value at the first pixel centre, without filling the span's array.
    [[nodiscard]] float varyingStart(int index) const;
    // Screen-space derivatives of a varying (exact for affine primitives, else at the span start).
    [[nodiscard]] float varyingDx(int index) const;
    [[nodiscard]] float varyingDy(int index) const;
    // True when every varying changes linearly along the span (no perspective division).
    [[nodiscard]] bool isAffine() const { return mAffine; }

    // The colour output for an attachment. With blending off (and no discarding) these are the
    // attachment's own pixels: read them for the current value, write the new one (programmable
    // blending). With blending on they are the blend stage's source, undefined until written.
    // Values are RGBA whatever the attachment's format; conversion happens at the attachment.
    ColorPlanes color(int attachment) { return mTarget->color(attachment); }
    // The attachment's current pixels.
    ConstColorPlanes destination(int attachment) { return mTarget->destination(attachment); }
    // An integer (r32Sint) attachment's pixels, read and written in place.
    int32_t* integer(int attachment) { return mTarget->integer(attachment); }

    // Leaves pixel i of the span untouched (functions registered as discarding only).
    void discard(uint32_t i) {
        mDiscarded[i] = 1;
        mAnyDiscarded = true;
    }

    // Samples the bound texture and sampler at the (u, v) varyings of every pixel, the level of
    // detail taken from the varyings' derivatives.
    void sampleTexture(int textureIndex, int samplerIndex, int uVarying, int vVarying, ColorPlanes out) const;

private:
    friend class SpanRasterizer;
    // The line of (u, v) varyings sampleTexture samples along in an affine span: start and step.
    void affineLine(int uVarying, int vVarying, float& u0, float& v0, float& du, float& dv) const {
        affineLineOf(mPlanes, mXs, mYs, uVarying, vVarying, u0, v0, du, dv);
    }
    // The same for a span whose first pixel centre lies at (xs, ys) from the planes' origin.
    static void affineLineOf(const float* planes, float xs, float ys, int uVarying, int vVarying, float& u0, float& v0,
                             float& du, float& dv) {
        const float* pu = planes + 3 * uVarying;
        const float* pv = planes + 3 * vVarying;
        u0 = pu[0] + pu[1] * xs + pu[2] * ys, v0 = pv[0] + pv[1] * xs + pv[2] * ys;
        du = pu[1], dv = pv[1];
    }
    void computeVarying(int index) const;
    void computeInverseW() const;

    // The texture and sampler sampleTexture last read without a level of detail (one level, the
    // same filter both ways), with where and how their texel rows are read: a span that reads
    // whole texels along one row converts them straight away. Reset when the primitive changes.
    struct RowSource {
        const Texture* texture = nullptr;
        const SamplerState* sampler = nullptr;
        const std::byte* texels = nullptr;
        size_t rowBytes = 0, bpp = 0;
        int64_t width = 0, height = 0;
        RowToPlanesKernel toPlanes = nullptr;
        PixelFormat format = PixelFormat::invalid;
        SamplerMinMagFilter filter = SamplerMinMagFilter::nearest;
        bool normalized = true;
    };
    [[nodiscard]] bool sampleWholeTexels(const RowSource& source, int uVarying, int vVarying, ColorPlanes out) const;

    const Bindings* mBindings = nullptr;
    // Planes of the varyings (value at the origin, d/dx, d/dy; divided by w unless affine), the
    // 1/w plane, and the first pixel centre relative to the planes' origin.
    const float* mPlanes = nullptr;
    const float* mInverseWPlane = nullptr;
    float mXs = 0, mYs = 0;
    float* mVaryings = nullptr;  // MAX_VARYINGS rows of MAX_SPAN_LENGTH
    float* mW = nullptr;         // w at each pixel (perspective)
    mutable uint32_t mComputed = 0;
    mutable bool mHasW = false;
    SpanTarget* mTarget = nullptr;
    uint8_t* mDiscarded = nullptr;
    bool mAnyDiscarded = false;
    bool mAffine = true;
    mutable RowSource mRowSource;
};

using FragmentFunctionPointer = void (*)(FragmentSpan& span);


struct UInt3 {
    uint32_t x = 0, y = 0, z = 0;
    bool operator==(const UInt3&) const = default;
};

// One threadgroup of a compute dispatch.
struct ComputeThreadgroup {
    UInt3 position;                 // threadgroup position in the grid
    GridSize threadsPerThreadgroup;
    GridSize threadgroupsPerGrid;
    GridSize threadsPerGrid;        // thread positions at or beyond this are not run

    // Calls f(threadPositionInThreadgroup, threadPositionInGrid) for every thread of the group.
    template <class F>
    void forEachThread(F&& f) const {
        const GridSize& t = threadsPerThreadgroup;
        for (uint32_t z = 0; z < t.depth; ++z) {
            const uint32_t gz = position.z * t.depth + z;
            if (gz >= threadsPerGrid.depth)
                break;
            for (uint32_t y = 0; y < t.height; ++y) {
                const uint32_t gy = position.y * t.height + y;
                if (gy >= threadsPerGrid.height)
                    break;
                for (uint32_t x = 0; x < t.width; ++x) {
                    const uint32_t gx = position.x * t.width + x;
                    if (gx >= threadsPerGrid.width)
                        break;
                    f(UInt3{x, y, z}, UInt3{gx, gy, gz});
                }
            }
        }
    }
};

using KernelFunctionPointer = void (*)(const Bindings& bindings, const ComputeThreadgroup& group);

}  // namespace pemlark::gpu
