#pragma once
// The tile rasteriser's shared state: set-up primitives binned into tiles, and what each tile
// needs to load, draw and store its attachments. Built on the GPU thread, then read by the
// tile workers. Internal to the GPU layer.
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderPass+Private.hpp"

#include <cstdint>
#include <vector>

namespace pemlark::gpu {

class Texture;

// Fixed point: window coordinates in 1/256 pixel.
inline constexpr int SUBPIXEL_BITS = 8;
inline constexpr int64_t SUBPIXEL = 1 << SUBPIXEL_BITS;

// Sample positions inside a pixel, in 1/256 pixel: the centre for one sample, the standard
// rotated grid for four.
struct SamplePosition {
    int64_t x, y;
};
inline constexpr SamplePosition SINGLE_SAMPLE[1] = {{128, 128}};
inline constexpr SamplePosition FOUR_SAMPLES[4] = {{96, 32}, {224, 96}, {32, 160}, {160, 224}};

struct Primitive {
    uint32_t state = 0;
    uint32_t planes = 0;           // offset of the attribute planes in PassContext::planes
    int32_t x0 = 0, y0 = 0;        // pixel bounds [x0, x1) x [y0, y1), inside the scissor
    int32_t x1 = 0, y1 = 0;
    int64_t a[3] = {}, b[3] = {}, c[3] = {};  // edge i covers a X + b Y + c >= 0 (fill rule in c)
    int64_t rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;  // rectangles: [rx0, rx1) x [ry0, ry1) in fixed point
    float ox = 0, oy = 0;          // origin of the planes, window pixels
    bool isRect = false;
    bool affine = true;
    bool frontFacing = true;
    // Copies of its state's ResolvedState::direct, and whether that state lays a uniform colour
    // over by its kernel (colorOver, over.uniform and a fragment function): read for every row
    // a tile draws, beside the bounds.
    bool direct = false;
    bool uniformColorOver = false;
};

// Plane layout at Primitive::planes, three floats each (value at the origin, d/dx, d/dy):
// depth, then for perspective primitives 1/w, then each varying (divided by w for perspective).
inline constexpr uint32_t PLANE_DEPTH = 0;
inline constexpr uint32_t PLANE_INVERSE_W = 3;

struct PassAttachment {
    Texture* texture = nullptr;
    uint32_t level = 0;
    PixelFormat format = PixelFormat::invalid;
    LoadAction load = LoadAction::dontCare;
    StoreAction store = StoreAction::dontCare;
    Texture* resolve = nullptr;
    uint32_t resolveLevel = 0;
    bool isInteger = false;
    bool isUnorm = false;
    QuantizePlanesKernel quantize = nullptr;  // colour formats with a kernel
    Rgba clear;
    // The clear value in the texture's format and in the resolve texture's format.
    std::byte clearTexel[8] = {};
    std::byte resolveClearTexel[8] = {};
    // Sample 0 of the level, when the texture has memory: first row, row stride, pixel size.
    std::byte* texels = nullptr;
    size_t rowBytes = 0;
    size_t bpp = 0;
    [[nodiscard]] std::byte* texel(int32_t x, int32_t y) const {
        return texels + size_t(y) * rowBytes + size_t(x) * bpp;
    }
    [[nodiscard]] bool present() const { return texture != nullptr; }
    [[nodiscard]] bool stores() const {
        return store == StoreAction::store || store == StoreAction::storeAndMultisampleResolve;
    }
    [[nodiscard]] bool resolves() const {
        return store == StoreAction::multisampleResolve || store == StoreAction::storeAndMultisampleResolve;
    }
};

// The source-over row kernel of sourceOverRowVectors for one format (no fill), for the chosen
// instruction set; null where sourceOverRowVectors does no pixels.
using SourceOverRowKernel = uint32_t (*)(const float* const* src, std::byte* row, const float* fill, uint32_t count);

// A premultiplied colour made ready to lay over 8-bit texels. Each channel's result is a function
// of the texel's byte alone, kept as a table by byte of the texel (in memory order); where it is
// (byte * mul + add) >> 24 in 32-bit integers for every byte (nearly every colour within its
// alpha, but for near-ties of rounding), linear has the byte's bit. Integer: the kernel blends
// whole vectors in integers. Uniform: the kernel's tail gives every texel the bits its whole
// vectors give, so a texel's result does not depend on where a call starts or ends. The flags
// lie before the table, in the cache line of the colour and its lines.
struct PreparedColorOver {
    float color[4] = {};
    uint32_t mul[4] = {}, add[4] = {};
    uint8_t linear = 0;
    bool integer = false;
    bool uniform = false;
    uint8_t table[4][256] = {};
};

// The normal composite of one premultiplied colour over count texels in place, for the chosen
// instruction set: all of them, with the bits of converting the texels to planes, the
// composite's normal blend and converting back.
using ColorOverKernel = void (*)(const PreparedColorOver& over, std::byte* row, uint32_t count);

// Premultiplied source-over of count texels onto as many of the same format, for the chosen
// instruction set: all of them for 8-bit four-channel formats (alpha last), the whole vectors
// of sourceOverRowVectors for rgba16Float. Returns the pixels done.
using TexelOverKernel = uint32_t (*)(const std::byte* src, std::byte* dst, uint32_t count);
// The same for 8-bit four-channel formats with the source first scaled by an 8-bit opacity
// (each product rounded to nearest): all count texels.
using TexelOverScaledKernel = uint32_t (*)(const std::byte* src, std::byte* dst, uint32_t count, uint8_t opacity);

// A draw state with its bindings resolved for the shaders.
struct ResolvedState {
    const DrawState* state = nullptr;
    const RenderPipelineState* pipeline = nullptr;
    Bindings vertex;
    Bindings fragment;
    uint32_t varyings = 0;
    bool depthTest = false, depthWrite = false, stencil = false;
    CompareFunction depthCompare = CompareFunction::always;
    StencilDescriptor front, back;
    float depthMin = 0, depthMax = 1;
    bool blended[MAX_COLOR_ATTACHMENTS] = {};  // fixed-function blending on a float-valued attachment
    bool discards = false;
    // Rows that only this state's primitive touches are drawn straight from and into the
    // textures, without tile storage: single-sample, no depth or stencil test, no discarding.
    bool direct = false;
    // Direct rows whose only output is source-over onto the texels of one stored colour
    // attachment: that attachment and its fused kernel (null when the general commit applies),
    // used where the row's texels hold the attachment's values.
    int overAttachment = -1;
    SourceOverRowKernel overRow = nullptr;
    // Source-over rows whose fragment function copies a texture of the attachment's own format
    // (8-bit or rgba16Float): the copy, the texture's base level and how it is sampled, and the
    // texel kernel that blends its texels in (null otherwise).
    TextureCopy copy;
    struct {
        const std::byte* texels = nullptr;
        size_t rowBytes = 0, bpp = 0;
        int64_t width = 0, height = 0;
        bool normalized = true;
        SamplerMinMagFilter filter = SamplerMinMagFilter::nearest;
    } copied;
    TexelOverKernel overTexels = nullptr;
    // Fragment functions that blend a texture's sample in place as TextureOver describes, onto
    // the pass's only colour attachment (0) of an 8-bit format, stored and unblended, from a
    // texture of its format: the opacity in 8 bits and the texel kernel of the blend (null
    // otherwise; the copy above describes the sample). Opacity 1 takes the unscaled kernel.
    TexelOverKernel texelOver = nullptr;
    TexelOverScaledKernel texelOverScaled = nullptr;
    uint8_t texelOverOpacity = 255;
    // Fragment functions that lay a colour over as ColorOver describes, onto the pass's only
    // colour attachment (0) of an 8-bit format, stored and unblended: the premultiplied colour,
    // the kernel that blends it into texels (null otherwise) and the colour made ready for it.
    ColorOverKernel colorOver = nullptr;
    PreparedColorOver over;
    // Fragment functions that copy a texture's sample as TextureCopy describes onto the pass's
    // only colour attachment (0), stored and unblended, from a texture of its format: spans
    // whose sample reads whole texels take them as they are.
    bool copiesTexels = false;
    float overColor[4] = {};
};

struct PassContext {
    const RenderPassRecording* recording = nullptr;
    uint32_t width = 0, height = 0, samples = 1;
    uint32_t tilesX = 0, tilesY = 0;
    const SamplePosition* samplePositions = SINGLE_SAMPLE;
    PassAttachment color[MAX_COLOR_ATTACHMENTS];
    PassAttachment depth;
    PassAttachment stencil;
    float clearDepth = 1;
    uint8_t clearStencil = 0;
    // Rows that only direct states draw may go straight to the textures primitive by primitive:
    // single-sample, every colour attachment stored in memory and none resolved.
    bool directSequences = false;
    std::vector<ResolvedState> states;
    std::vector<Primitive> primitives;
    std::vector<float> planes;
    std::vector<uint32_t> tileStart;    // tilesX * tilesY + 1 offsets into tileEntries
    std::vector<uint32_t> tileEntries;  // primitive indices, in submission order per tile
};

// Draws every tile of the pass (in parallel) and stores the attachments.
void drawTiles(const PassContext& pass, size_t parallelism);

// Premultiplied source-over: one and one minus source alpha, added, for colour and alpha.
[[nodiscard]] bool isSourceOver(const RenderPipelineColorAttachmentDescriptor& blend);
// Source factors one, destination factors zero, both operations add: the blend passes the
// fragment's colour through, as no blending does (programmable blending writes in place).
[[nodiscard]] bool isReplace(const RenderPipelineColorAttachmentDescriptor& blend);
// Fixed-function blending of a span: dst = op(src * srcFactor, dst * dstFactor) per channel.
// Pixels with keep[i] == 0 are left unchanged (keep may be null). With clamp (unorm
// attachments) the source and the result are clamped to [0, 1]. src may be overwritten.
void blendSpan(const RenderPipelineColorAttachmentDescriptor& blend, Rgba blendColor, ColorPlanes src, ColorPlanes dst,
               uint32_t count, const uint8_t* keep, bool clamp);
// Blends a span into count texels of a row of an attachment, in the attachment's own format:
// the texels are the destination, or the constant fill when one is given. The bits are those
// of converting the texels to planes, blendSpan (keeping every pixel) and converting back.
void blendSpanIntoRow(const RenderPipelineColorAttachmentDescriptor& blend, const Rgba& blendColor,
                      const ColorPlanes& src, PixelFormat format, std::byte* row, const Rgba* fill, uint32_t count,
                      bool clamp);
// Vectorised pieces: premultiplied source-over (dst = src + dst (1 - src alpha)), the same
// fused with the load and store of texels (whole vectors of bgra8Unorm, rgba8Unorm and, where
// the hardware converts halves, rgba16Float; returns the pixels done), and the clamp of four
// planes to [0, 1] (NaN to 0).
void sourceOverSpan(ColorPlanes src, ColorPlanes dst, uint32_t count, bool clamp);
uint32_t sourceOverRowVectors(PixelFormat format, const ColorPlanes& src, std::byte* row, const Rgba* fill,
                              uint32_t count, bool clamp);
void clampSpan(ColorPlanes planes, uint32_t count);
// Null for other formats, and for rgba16Float where the hardware does not convert halves.
[[nodiscard]] TexelOverKernel texelOverKernel(PixelFormat format);
// Null for formats other than bgra8Unorm and rgba8Unorm.
[[nodiscard]] TexelOverScaledKernel texelOverScaledKernel(PixelFormat format);
[[nodiscard]] SourceOverRowKernel sourceOverRowKernel(PixelFormat format, bool clamp);
// Null for formats other than bgra8Unorm and rgba8Unorm, and where masked loads and stores of
// the span's tail are not to be had.
[[nodiscard]] ColorOverKernel colorOverKernel(PixelFormat format);
// The colour made ready for colorOverKernel(format), once a draw.
[[nodiscard]] PreparedColorOver prepareColorOver(PixelFormat format, const float* color);

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t ceilDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

}  // namespace pemlark::gpu
