// Tile execution: each tile loads its attachments when a primitive first touches them, draws
// its primitives in submission order span by span, then stores or resolves.
#include "platform/gpu/Rasterizer+Private.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace pemlark::gpu {

class SpanRasterizer;

namespace {

constexpr int T = TILE_WIDTH;  // also the row stride of tile storage
constexpr int TH = TILE_HEIGHT;
constexpr size_t PLANE = size_t(T) * TH;
constexpr int DEPTH = MAX_COLOR_ATTACHMENTS;
constexpr int STENCIL = MAX_COLOR_ATTACHMENTS + 1;

// Per-thread tile storage and span scratch, kept across passes.
struct Scratch {
    std::vector<float> color[MAX_COLOR_ATTACHMENTS];
    std::vector<int32_t> ints[MAX_COLOR_ATTACHMENTS];
    std::vector<float> depth;
    std::vector<uint8_t> stencil;
    alignas(64) float varyings[MAX_VARYINGS * MAX_SPAN_LENGTH];
    alignas(64) float out[MAX_COLOR_ATTACHMENTS][4][MAX_SPAN_LENGTH];
    alignas(64) int32_t outInt[MAX_COLOR_ATTACHMENTS][MAX_SPAN_LENGTH];
    alignas(64) float sink[4][MAX_SPAN_LENGTH];
    alignas(64) int32_t sinkInt[MAX_SPAN_LENGTH];
    uint8_t discarded[MAX_SPAN_LENGTH];
    uint8_t keep[MAX_SPAN_LENGTH];
    uint8_t passed[MAX_SPAN_LENGTH];
    alignas(64) float z[MAX_SPAN_LENGTH];
    alignas(64) float w[MAX_SPAN_LENGTH];
    alignas(64) float rows[4][T];
};

Scratch& scratch() {
    thread_local std::unique_ptr<Scratch> s = std::make_unique<Scratch>();
    return *s;
}

bool compare(CompareFunction f, float a, float b) {
    switch (f) {
    case CompareFunction::never: return false;
    case CompareFunction::less: return a < b;
    case CompareFunction::equal: return a == b;
    case CompareFunction::lessEqual: return a <= b;
    case CompareFunction::greater: return a > b;
    case CompareFunction::notEqual: return a != b;
    case CompareFunction::greaterEqual: return a >= b;
    case CompareFunction::always: return true;
    }
    return true;
}

uint8_t stencilOp(StencilOperation op, uint8_t value, uint8_t reference) {
    switch (op) {
    case StencilOperation::keep: return value;
    case StencilOperation::zero: return 0;
    case StencilOperation::replace: return reference;
    case StencilOperation::incrementClamp: return value == 255 ? 255 : uint8_t(value + 1);
    case StencilOperation::decrementClamp: return value == 0 ? 0 : uint8_t(value - 1);
    case StencilOperation::invert: return uint8_t(~value);
    case StencilOperation::incrementWrap: return uint8_t(value + 1);
    case StencilOperation::decrementWrap: return uint8_t(value - 1);
    }
    return value;
}

void applyStencil(uint8_t& s, StencilOperation op, const StencilDescriptor& d, uint8_t reference) {
    const uint8_t result = stencilOp(op, s, reference);
    const uint8_t mask = uint8_t(d.writeMask & 0xFF);
    s = uint8_t((s & ~mask) | (result & mask));
}

// The bytes of texel (x, y) of a level and sample.
std::byte* texelAt(const Texture& t, uint32_t level, uint32_t sample, uint32_t x, uint32_t y) {
    return t.texels(level, sample) + size_t(y) * t.bytesPerRow(level) + size_t(x) * bytesPerPixel(t.pixelFormat());
}

void fillNative(const Texture& t, uint32_t level, uint32_t sample, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                const std::byte* texel) {
    const size_t bpp = bytesPerPixel(t.pixelFormat());
    for (uint32_t row = 0; row < h; ++row) {
        std::byte* p = texelAt(t, level, sample, x, y + row);
        for (uint32_t i = 0; i < w; ++i)
            std::memcpy(p + i * bpp, texel, bpp);
    }
}

}  // namespace

// Draws one tile. Also the SpanTarget of the fragment spans it makes.
class SpanRasterizer final : public SpanTarget {
public:
    SpanRasterizer(const PassContext& pass, uint32_t tile)
        : P(pass), S(scratch()), tx(int32_t(tile % pass.tilesX) * T), ty(int32_t(tile / pass.tilesX) * TH) {
        tw = std::min<int32_t>(T, int32_t(pass.width) - tx);
        th = std::min<int32_t>(TH, int32_t(pass.height) - ty);
    }

    void draw(const Primitive& prim);
    void finish();

    ColorPlanes color(int i) override;
    ConstColorPlanes destination(int i) override;
    int32_t* integer(int i) override;

private:
    float* colorBase(int i, uint32_t s) const { return S.color[i].data() + size_t(s) * 4 * PLANE; }
    int32_t* intBase(int i, uint32_t s) const { return S.ints[i].data() + size_t(s) * PLANE; }
    size_t spanOffset() const { return size_t(mSpanY - ty) * T + size_t(mSpanX - tx); }
    ColorPlanes tilePlanes(int i) const {
        float* b = colorBase(i, mSpanSample) + spanOffset();
        return {b, b + PLANE, b + 2 * PLANE, b + 3 * PLANE};
    }
    ColorPlanes sinkPlanes() { return {S.sink[0], S.sink[1], S.sink[2], S.sink[3]}; }

    void ensureColor(int i);
    void ensureDepth();
    void ensureStencil();
    void rasterRow(const Primitive& prim, int32_t y, uint32_t sample, int32_t x0, int32_t x1);
    void shade(const Primitive& prim, int32_t y, uint32_t sample, int32_t x, uint32_t n);
    void storeColor(int i);
    void resolveColor(int i);

    const PassContext& P;
    Scratch& S;
    int32_t tx, ty, tw = 0, th = 0;
    bool mReady[MAX_COLOR_ATTACHMENTS + 2] = {};

    // The primitive being drawn and its span.
    const ResolvedState* mState = nullptr;
    bool mBlended[MAX_COLOR_ATTACHMENTS] = {};
    bool mDiscards = false;
    int32_t mSpanX = 0, mSpanY = 0;
    uint32_t mSpanSample = 0, mSpanCount = 0;
    bool mWrote[MAX_COLOR_ATTACHMENTS] = {};
    bool mTouched[MAX_COLOR_ATTACHMENTS] = {};
};

void SpanRasterizer::ensureColor(int i) {
    if (mReady[i])
        return;
    mReady[i] = true;
    const PassAttachment& a = P.color[i];
    const uint32_t samples = P.samples;
    if (a.isInteger) {
        if (S.ints[i].size() < samples * PLANE)
            S.ints[i].resize(samples * PLANE);
        for (uint32_t s = 0; s < samples; ++s) {
            int32_t* base = intBase(i, s);
            for (int32_t r = 0; r < th; ++r) {
                if (a.load == LoadAction::load)
                    std::memcpy(base + size_t(r) * T, texelAt(*a.texture, a.level, s, uint32_t(tx), uint32_t(ty + r)),
                                size_t(tw) * 4);
                else if (a.load == LoadAction::clear)
                    std::fill_n(base + size_t(r) * T, tw, int32_t(a.clear.r));
            }
        }
        return;
    }
    if (S.color[i].size() < samples * 4 * PLANE)
        S.color[i].resize(samples * 4 * PLANE);
    for (uint32_t s = 0; s < samples; ++s) {
        float* base = colorBase(i, s);
        for (int32_t r = 0; r < th; ++r) {
            float* planes[4] = {base + size_t(r) * T, base + PLANE + size_t(r) * T, base + 2 * PLANE + size_t(r) * T,
                                base + 3 * PLANE + size_t(r) * T};
            if (a.load == LoadAction::load) {
                convertRowToPlanes(a.format, texelAt(*a.texture, a.level, s, uint32_t(tx), uint32_t(ty + r)),
                                   size_t(tw), planes);
            } else if (a.load == LoadAction::clear) {
                std::fill_n(planes[0], tw, a.clear.r);
                std::fill_n(planes[1], tw, a.clear.g);
                std::fill_n(planes[2], tw, a.clear.b);
                std::fill_n(planes[3], tw, a.clear.a);
            }
        }
    }
}

void SpanRasterizer::ensureDepth() {
    if (mReady[DEPTH])
        return;
    mReady[DEPTH] = true;
    const PassAttachment& a = P.depth;
    const uint32_t samples = P.samples;
    if (S.depth.size() < samples * PLANE)
        S.depth.resize(samples * PLANE);
    for (uint32_t s = 0; s < samples; ++s) {
        for (int32_t r = 0; r < th; ++r) {
            float* row = S.depth.data() + s * PLANE + size_t(r) * T;
            if (a.load == LoadAction::load) {
                const std::byte* src = texelAt(*a.texture, a.level, s, uint32_t(tx), uint32_t(ty + r));
                const size_t bpp = bytesPerPixel(a.format);
                for (int32_t x = 0; x < tw; ++x)
                    std::memcpy(row + x, src + size_t(x) * bpp, 4);
            } else if (a.load == LoadAction::clear) {
                std::fill_n(row, tw, P.clearDepth);
            }
        }
    }
}

void SpanRasterizer::ensureStencil() {
    if (mReady[STENCIL])
        return;
    mReady[STENCIL] = true;
    const PassAttachment& a = P.stencil;
    const uint32_t samples = P.samples;
    if (S.stencil.size() < samples * PLANE)
        S.stencil.resize(samples * PLANE);
    const size_t at = a.format == PixelFormat::depth32Float_stencil8 ? 4 : 0;
    for (uint32_t s = 0; s < samples; ++s) {
        for (int32_t r = 0; r < th; ++r) {
            uint8_t* row = S.stencil.data() + s * PLANE + size_t(r) * T;
            if (a.load == LoadAction::load) {
                const std::byte* src = texelAt(*a.texture, a.level, s, uint32_t(tx), uint32_t(ty + r));
                const size_t bpp = bytesPerPixel(a.format);
                for (int32_t x = 0; x < tw; ++x)
                    row[x] = uint8_t(src[size_t(x) * bpp + at]);
            } else if (a.load == LoadAction::clear) {
                std::fill_n(row, tw, P.clearStencil);
            }
        }
    }
}

ColorPlanes SpanRasterizer::color(int i) {
    precondition(i >= 0 && i < MAX_COLOR_ATTACHMENTS, "colour attachment index out of range");
    if (!P.color[i].present())
        return sinkPlanes();
    precondition(!P.color[i].isInteger, "fragment: colour access to an integer attachment");
    ensureColor(i);
    mTouched[i] = true;
    if (mBlended[i] || mDiscards) {
        mWrote[i] = true;
        return {S.out[i][0], S.out[i][1], S.out[i][2], S.out[i][3]};
    }
    return tilePlanes(i);
}

ConstColorPlanes SpanRasterizer::destination(int i) {
    precondition(i >= 0 && i < MAX_COLOR_ATTACHMENTS, "colour attachment index out of range");
    if (!P.color[i].present() || P.color[i].isInteger) {
        std::fill_n(&S.sink[0][0], 4 * MAX_SPAN_LENGTH, 0.0f);
        return {S.sink[0], S.sink[1], S.sink[2], S.sink[3]};
    }
    ensureColor(i);
    const ColorPlanes p = tilePlanes(i);
    return {p.r, p.g, p.b, p.a};
}

int32_t* SpanRasterizer::integer(int i) {
    precondition(i >= 0 && i < MAX_COLOR_ATTACHMENTS, "colour attachment index out of range");
    if (!P.color[i].present())
        return S.sinkInt;
    precondition(P.color[i].isInteger, "fragment: integer access to a colour attachment");
    ensureColor(i);
    int32_t* tile = intBase(i, mSpanSample) + spanOffset();
    if (!mDiscards)
        return tile;
    if (!mWrote[i]) {
        std::copy_n(tile, mSpanCount, S.outInt[i]);
        mWrote[i] = true;
    }
    return S.outInt[i];
}

void SpanRasterizer::draw(const Primitive& prim) {
    mState = &P.states[prim.state];
    const auto& pd = mState->pipeline->descriptor();
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        mBlended[i] = pd.colorAttachments[size_t(i)].blendingEnabled && !P.color[i].isInteger;
    mDiscards = mState->pipeline->fragmentDiscards();
    const int32_t cx0 = std::max(prim.x0, tx), cx1 = std::min(prim.x1, tx + tw);
    const int32_t cy0 = std::max(prim.y0, ty), cy1 = std::min(prim.y1, ty + th);
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    for (int32_t py = cy0; py < cy1; ++py) {
        for (uint32_t s = 0; s < P.samples; ++s) {
            const SamplePosition sp = P.samplePositions[s];
            const int64_t Y = int64_t(py) * SUBPIXEL + sp.y;
            int64_t xl = cx0, xr = cx1;
            if (prim.isRect) {
                if (Y < prim.ry0 || Y >= prim.ry1)
                    continue;
                xl = std::max(xl, ceilDiv(prim.rx0 - sp.x, SUBPIXEL));
                xr = std::min(xr, ceilDiv(prim.rx1 - sp.x, SUBPIXEL));
            } else {
                for (int e = 0; e < 3 && xl < xr; ++e) {
                    const int64_t A = prim.a[e];
                    const int64_t K = prim.b[e] * Y + prim.c[e];
                    if (A > 0)
                        xl = std::max(xl, ceilDiv(-K - A * sp.x, SUBPIXEL * A));
                    else if (A < 0)
                        xr = std::min(xr, floorDiv(K + A * sp.x, -SUBPIXEL * A) + 1);
                    else if (K < 0)
                        xr = xl;
                }
            }
            if (xl < xr)
                rasterRow(prim, py, s, int32_t(xl), int32_t(xr));
        }
    }
}

void SpanRasterizer::rasterRow(const Primitive& prim, int32_t y, uint32_t sample, int32_t x0, int32_t x1) {
    const ResolvedState& rs = *mState;
    if (!rs.depthTest && !rs.stencil) {
        for (int32_t x = x0; x < x1; x += MAX_SPAN_LENGTH)
            shade(prim, y, sample, x, uint32_t(std::min<int32_t>(MAX_SPAN_LENGTH, x1 - x)));
        return;
    }
    const uint32_t n = uint32_t(x1 - x0);
    const size_t rowOffset = size_t(sample) * PLANE + size_t(y - ty) * T + size_t(x0 - tx);
    float* depth = nullptr;
    uint8_t* stencil = nullptr;
    if (rs.depthTest) {
        ensureDepth();
        depth = S.depth.data() + rowOffset;
    }
    const StencilDescriptor& sd = prim.frontFacing ? rs.front : rs.back;
    const uint8_t reference = uint8_t(rs.state->stencilReference & 0xFF);
    if (rs.stencil) {
        ensureStencil();
        stencil = S.stencil.data() + rowOffset;
    }
    // Depth at each sample position.
    const SamplePosition sp = P.samplePositions[sample];
    const float* zp = &P.planes[prim.planes + PLANE_DEPTH];
    const float zx = float(x0) + float(sp.x) / SUBPIXEL - prim.ox, zy = float(y) + float(sp.y) / SUBPIXEL - prim.oy;
    const float z0 = zp[0] + zp[1] * zx + zp[2] * zy;
    for (uint32_t i = 0; i < n; ++i) {
        const float z = std::clamp(z0 + zp[1] * float(i), rs.depthMin, rs.depthMax);
        S.z[i] = z;
        bool pass = true;
        if (stencil) {
            const uint8_t mask = uint8_t(sd.readMask & 0xFF);
            if (!compare(sd.stencilCompareFunction, float(reference & mask), float(stencil[i] & mask))) {
                applyStencil(stencil[i], sd.stencilFailureOperation, sd, reference);
                pass = false;
            }
        }
        if (pass && depth && !compare(rs.depthCompare, z, depth[i])) {
            if (stencil)
                applyStencil(stencil[i], sd.depthFailureOperation, sd, reference);
            pass = false;
        }
        S.passed[i] = pass;
    }
    // Shade each run of passing pixels; only pixels the fragment keeps write depth and stencil.
    for (uint32_t i = 0; i < n;) {
        if (!S.passed[i]) {
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < n && S.passed[end] && end - i < MAX_SPAN_LENGTH)
            ++end;
        const uint32_t count = end - i;
        shade(prim, y, sample, x0 + int32_t(i), count);
        for (uint32_t k = 0; k < count; ++k) {
            if (mDiscards && S.discarded[k])
                continue;
            if (depth && rs.depthWrite)
                depth[i + k] = S.z[i + k];
            if (stencil)
                applyStencil(stencil[i + k], sd.depthStencilPassOperation, sd, reference);
        }
        i = end;
    }
}

void SpanRasterizer::shade(const Primitive& prim, int32_t y, uint32_t sample, int32_t x, uint32_t n) {
    const ResolvedState& rs = *mState;
    const FragmentFunctionPointer entry = rs.pipeline->fragmentEntry();
    if (mDiscards)
        std::memset(S.discarded, 0, n);
    if (!entry)
        return;
    // Varyings are worked out by the span when the fragment function asks for them.
    const float* planes = &P.planes[prim.planes];
    mSpanX = x;
    mSpanY = y;
    mSpanSample = sample;
    mSpanCount = n;
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        mWrote[i] = mTouched[i] = false;
    FragmentSpan span;
    span.x = x;
    span.y = y;
    span.count = n;
    span.sample = sample;
    span.frontFacing = prim.frontFacing;
    span.mBindings = &rs.fragment;
    span.mPlanes = planes + (prim.affine ? 3 : 6);
    span.mInverseWPlane = planes + PLANE_INVERSE_W;
    span.mXs = float(x) + 0.5f - prim.ox;
    span.mYs = float(y) + 0.5f - prim.oy;
    span.mVaryings = S.varyings;
    span.mW = S.w;
    span.mTarget = this;
    span.mDiscarded = S.discarded;
    span.mAffine = prim.affine;
    entry(span);
    const uint8_t* keep = nullptr;
    if (mDiscards && span.mAnyDiscarded) {
        for (uint32_t i = 0; i < n; ++i)
            S.keep[i] = !S.discarded[i];
        keep = S.keep;
    } else if (mDiscards) {
        std::fill_n(S.keep, n, uint8_t(1));
        keep = S.keep;
    }
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        if (!mWrote[i])
            continue;
        const PassAttachment& a = P.color[i];
        if (a.isInteger) {
            int32_t* tile = intBase(i, sample) + spanOffset();
            for (uint32_t k = 0; k < n; ++k)
                if (keep[k])
                    tile[k] = S.outInt[i][k];
            continue;
        }
        const ColorPlanes src{S.out[i][0], S.out[i][1], S.out[i][2], S.out[i][3]};
        const ColorPlanes dst = tilePlanes(i);
        if (mBlended[i]) {
            blendSpan(rs.pipeline->descriptor().colorAttachments[size_t(i)], rs.state->blendColor, src, dst, n, keep,
                      a.isUnorm);
            mTouched[i] = false;  // clamped by the blend
        } else {
            for (int c = 0; c < 4; ++c) {
                const float* s = src.planes()[c];
                float* d = dst.planes()[c];
                for (uint32_t k = 0; k < n; ++k)
                    if (keep[k])
                        d[k] = s[k];
            }
        }
    }
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        if (mTouched[i] && P.color[i].isUnorm)
            clampSpan(tilePlanes(i), n);
}

void SpanRasterizer::storeColor(int i) {
    const PassAttachment& a = P.color[i];
    for (uint32_t s = 0; s < P.samples; ++s) {
        for (int32_t r = 0; r < th; ++r) {
            std::byte* dst = texelAt(*a.texture, a.level, s, uint32_t(tx), uint32_t(ty + r));
            if (a.isInteger) {
                std::memcpy(dst, intBase(i, s) + size_t(r) * T, size_t(tw) * 4);
                continue;
            }
            const float* base = colorBase(i, s) + size_t(r) * T;
            const float* planes[4] = {base, base + PLANE, base + 2 * PLANE, base + 3 * PLANE};
            convertPlanesToRow(a.format, planes, size_t(tw), dst);
        }
    }
}

void SpanRasterizer::resolveColor(int i) {
    const PassAttachment& a = P.color[i];
    const PixelFormat rf = a.resolve->pixelFormat();
    const float scale = 1.0f / float(P.samples);
    for (int32_t r = 0; r < th; ++r) {
        std::byte* dst = texelAt(*a.resolve, a.resolveLevel, 0, uint32_t(tx), uint32_t(ty + r));
        if (a.isInteger) {
            std::memcpy(dst, intBase(i, 0) + size_t(r) * T, size_t(tw) * 4);
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            float* out = S.rows[c];
            std::fill_n(out, tw, 0.0f);
            for (uint32_t s = 0; s < P.samples; ++s) {
                const float* src = colorBase(i, s) + size_t(c) * PLANE + size_t(r) * T;
                for (int32_t x = 0; x < tw; ++x)
                    out[x] += src[x];
            }
            for (int32_t x = 0; x < tw; ++x)
                out[x] *= scale;
        }
        const float* planes[4] = {S.rows[0], S.rows[1], S.rows[2], S.rows[3]};
        convertPlanesToRow(rf, planes, size_t(tw), dst);
    }
}

void SpanRasterizer::finish() {
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        const PassAttachment& a = P.color[i];
        if (!a.present())
            continue;
        if (!mReady[i] && a.load == LoadAction::clear) {
            // Untouched cleared tiles are filled in the texture's own format.
            std::byte texel[8] = {};
            if (a.isInteger) {
                const int32_t v = int32_t(a.clear.r);
                std::memcpy(texel, &v, 4);
            } else {
                writeTexel(a.format, a.clear, texel);
            }
            if (a.stores())
                for (uint32_t s = 0; s < P.samples; ++s)
                    fillNative(*a.texture, a.level, s, uint32_t(tx), uint32_t(ty), uint32_t(tw), uint32_t(th), texel);
            if (a.resolves()) {
                std::byte resolved[8] = {};
                if (a.isInteger)
                    std::memcpy(resolved, texel, 4);
                else
                    writeTexel(a.resolve->pixelFormat(), a.clear, resolved);
                fillNative(*a.resolve, a.resolveLevel, 0, uint32_t(tx), uint32_t(ty), uint32_t(tw), uint32_t(th),
                           resolved);
            }
            continue;
        }
        if (!mReady[i] && a.load == LoadAction::load && a.resolves())
            ensureColor(i);
        if (!mReady[i])
            continue;
        if (a.stores())
            storeColor(i);
        if (a.resolves())
            resolveColor(i);
    }
    const PassAttachment* ds[2] = {&P.depth, &P.stencil};
    for (int k = 0; k < 2; ++k) {
        const PassAttachment& a = *ds[k];
        if (!a.present() || !a.stores())
            continue;
        const bool isDepth = k == 0;
        const size_t at = !isDepth && a.format == PixelFormat::depth32Float_stencil8 ? 4 : 0;
        const size_t bpp = bytesPerPixel(a.format);
        const bool ready = mReady[isDepth ? DEPTH : STENCIL];
        if (!ready && a.load != LoadAction::clear)
            continue;
        for (uint32_t s = 0; s < P.samples; ++s) {
            for (int32_t r = 0; r < th; ++r) {
                std::byte* dst = texelAt(*a.texture, a.level, s, uint32_t(tx), uint32_t(ty + r));
                for (int32_t x = 0; x < tw; ++x) {
                    if (isDepth) {
                        const float v = ready ? S.depth[s * PLANE + size_t(r) * T + size_t(x)] : P.clearDepth;
                        std::memcpy(dst + size_t(x) * bpp, &v, 4);
                    } else {
                        const uint8_t v = ready ? S.stencil[s * PLANE + size_t(r) * T + size_t(x)] : P.clearStencil;
                        dst[size_t(x) * bpp + at] = std::byte(v);
                    }
                }
            }
        }
    }
}

void drawTiles(const PassContext& pass, size_t parallelism) {
    const size_t tiles = size_t(pass.tilesX) * pass.tilesY;
    ParallelLoop::run(tiles, parallelism, [&](size_t tile, size_t) {
        SpanRasterizer run(pass, uint32_t(tile));
        for (uint32_t k = pass.tileStart[tile]; k < pass.tileStart[tile + 1]; ++k)
            run.draw(pass.primitives[pass.tileEntries[k]]);
        run.finish();
    });
}

}  // namespace pemlark::gpu
