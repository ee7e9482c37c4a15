// Tile execution. A tile runs row by row: a row of an attachment is loaded into row storage when
// a primitive first touches it, the row's primitives draw in submission order span by span,
// then the row is stored or resolved. Each pixel still sees its primitives in submission order,
// and a row's storage stays in the first-level cache. Row storage holds after each draw the
// values of the attachment's format, so that where a pass ends does not change the pixels.
// Workers take runs of tiles along a tile row and draw them a row at a time across the run.
//
// A row that only one primitive touches, drawn by a state without depth, stencil, discarding
// or multisampling, skips row storage: its span is read from and written to the textures
// directly, and fixed-function blending is fused with the conversions. The bits are those of
// row storage (the conversions round trip, and blending runs the same vector code). A row that
// several such primitives touch is drawn the same way, one primitive after another, when every
// colour attachment is stored: each primitive then blends onto the texels the one before it
// wrote, in the attachment's format, as if each drew in a pass of its own. Source-over
// of a fragment function that copies texels of the target's own 8-bit format blends them
// without converting them, with the same bits. Where every tile of a worker's run has the same
// such primitive at the same place in a row, and their spans meet edge to edge over one run of
// source texels, the row of the run is blended by one call of the texel kernel: it works pixel
// by pixel, so one call over the run gives the bits of one call per tile.
#include "platform/gpu/Rasterizer+Private.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Sampler+Private.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace pemlark::gpu {

class SpanRasterizer;

namespace {

constexpr int T = TILE_WIDTH;
constexpr int TH = TILE_HEIGHT;
constexpr int MAX_SAMPLES = 4;
constexpr int DEPTH = MAX_COLOR_ATTACHMENTS;
constexpr int STENCIL = MAX_COLOR_ATTACHMENTS + 1;
// Cache lines of each span a direct sequence fetches ahead.
constexpr size_t PREFETCH_LINES = 4;

// Per-thread row storage and span scratch (about 64 KB), kept across passes. Colour rows are
// four planes T floats apart.
struct Scratch {
    alignas(64) float color[MAX_COLOR_ATTACHMENTS][MAX_SAMPLES][4][T];
    alignas(64) int32_t ints[MAX_COLOR_ATTACHMENTS][MAX_SAMPLES][T];
    alignas(64) float depth[MAX_SAMPLES][T];
    alignas(64) uint8_t stencil[MAX_SAMPLES][T];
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

// Whether the attachment's clear value is transparent black: blending onto it leaves the source.
bool clearsToZero(const PassAttachment& a) { return a.clear.r == 0 && a.clear.g == 0 && a.clear.b == 0 && a.clear.a == 0; }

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
std::byte* texelAt(const Texture& t, uint32_t level, uint32_t sample, int32_t x, int32_t y) {
    return t.texels(level, sample) + size_t(y) * t.bytesPerRow(level) + size_t(x) * bytesPerPixel(t.pixelFormat());
}

// count copies of a texel of bpp bytes (1, 2, 4 or 8).
void fillTexels(std::byte* p, size_t count, const std::byte* texel, size_t bpp) {
    auto fill = [&](auto value) {
        using V = decltype(value);
        std::memcpy(&value, texel, sizeof(V));
        for (size_t i = 0; i < count; ++i)
            std::memcpy(p + i * sizeof(V), &value, sizeof(V));
    };
    switch (bpp) {
    case 1: return fill(uint8_t{});
    case 2: return fill(uint16_t{});
    case 4: return fill(uint32_t{});
    case 8: return fill(uint64_t{});
    default:
        for (size_t i = 0; i < count; ++i)
            std::memcpy(p + i * bpp, texel, bpp);
    }
}

// The texels a state's texture copy samples whole along count pixels of the line from (u0, v0)
// stepping (du, dv) a pixel, as sampleTexture of an affine span does; null where it samples
// otherwise.
inline const std::byte* copiedTexelsAlong(const ResolvedState& rs, float u0, float v0, float du, float dv,
                                          uint32_t count) {
    const auto& c = rs.copied;
    if (!c.normalized) {
        u0 /= float(c.width), v0 /= float(c.height), du /= float(c.width), dv /= float(c.height);
    }
    int64_t x0 = 0, y0 = 0;
    float fx = 0, fy = 0;
    if (!fitAlongRow(c.width, c.height, c.filter, u0, v0, du, dv, count, x0, y0, fx, fy) || fx != 0.0f || fy != 0.0f)
        return nullptr;
    if (x0 < 0 || x0 + int64_t(count) > c.width || y0 < 0 || y0 >= c.height)
        return nullptr;
    return c.texels + size_t(y0) * c.rowBytes + size_t(x0) * c.bpp;
}

// The values of src whose keep is set into dst (keep null: every value). A select rather than a
// branch per value, so that the loop vectorises.
template <class T>
void copyKept(const T* __restrict src, T* __restrict dst, uint32_t n, const uint8_t* __restrict keep) {
    if (!keep) {
        std::memcpy(dst, src, size_t(n) * sizeof(T));
        return;
    }
    for (uint32_t k = 0; k < n; ++k)
        dst[k] = keep[k] ? src[k] : dst[k];
}

}  // namespace

// What a run of tiles keeps of the primitive it last drew as one texel span along a row.
struct TexelRun {
    const Primitive* primitive = nullptr;
    bool fits = false;        // the tiles' spans make one span over one run of texel columns
    int32_t x0 = 0, x1 = 0;   // that span
    int64_t column = 0;       // the texel column x0 reads
};

// Draws one tile. Also the SpanTarget of the fragment spans it makes. Hidden from the library's
// interface, so that its members call one another directly and inline.
class [[gnu::visibility("hidden")]] SpanRasterizer final : public SpanTarget {
public:
    // entries: storage for the tile's row lists, kept by the caller across tiles.
    SpanRasterizer(const PassContext& pass, uint32_t tile, Scratch& scratch, std::vector<const Primitive*>& entries)
        : mPass(pass), mScratch(scratch), mTile(tile), tx(int32_t(tile % pass.tilesX) * T), ty(int32_t(tile / pass.tilesX) * TH),
          mEntries(entries) {
        tw = std::min<int32_t>(T, int32_t(pass.width) - tx);
        th = std::min<int32_t>(TH, int32_t(pass.height) - ty);
        for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
            mOut[i] = {mScratch.out[i][0], mScratch.out[i][1], mScratch.out[i][2], mScratch.out[i][3]};
        mSink = {mScratch.sink[0], mScratch.sink[1], mScratch.sink[2], mScratch.sink[3]};
        binRows();
    }

    // Draws row r of the tile (0 <= r < TILE_HEIGHT, rows beyond the target are skipped) in
    // steps, so that a worker may draw the primitives of a row one at a time across a run of
    // tiles: beginRow draws the row whole, or returns the number of primitives of the direct
    // sequence that draws it; drawSequenceEntry then draws each of them in order, and
    // endSequence finishes the row.
    uint32_t beginRow(int32_t r);
    void drawSequenceEntry(uint32_t e);
    void endSequence();
    // Entry prim of the sequence over its span [x0, x1) in row mY, worked out already.
    void drawSequenceSpan(const Primitive& prim, int32_t x0, int32_t x1);
    // Row r of a run of tiles along a band (in order) as one texel-kernel span, in place of
    // beginRow (which then returns 0) for every tile; entry e of the row's direct sequences
    // likewise, in place of drawSequenceEntry. False, having drawn nothing, where the row or
    // entry does not fit one span. run: the record of the primitive last drawn so, kept by the
    // caller for the row (or entry) across the band's rows.
    static bool drawRunRow(SpanRasterizer* tiles, uint32_t count, int32_t r, TexelRun& run);
    static bool drawRunEntry(SpanRasterizer* tiles, const uint32_t* sequences, uint32_t count, uint32_t e,
                             TexelRun& run);
    // The entry at tile t's cursor of its row's direct sequence, in place of drawSequenceEntry:
    // a uniform colour laid over whose span runs on into the tiles to the right is drawn there
    // too by one kernel call, each of those tiles first drawing its entries before it. Cursors:
    // each tile's next entry, advanced past what is drawn; sequences: each tile's entry count.
    static void drawSequenceCursor(SpanRasterizer* tiles, const uint32_t* sequences, uint32_t count, uint32_t t,
                                   uint32_t* cursors);

    ColorPlanes color(int i) override;
    ConstColorPlanes destination(int i) override;
    int32_t* integer(int i) override;

private:
    ColorPlanes rowPlanes(int i, uint32_t s, int32_t x) const {
        float* b = &mScratch.color[i][s][0][x - tx];
        return {b, b + T, b + 2 * T, b + 3 * T};
    }
    const ColorPlanes& spanPlanes(int i) const { return mSpan[i]; }
    int32_t* spanInts(int i) const { return &mScratch.ints[i][mSpanSample][mSpanX - tx]; }
    const ColorPlanes& outPlanes(int i) const { return mOut[i]; }
    static const float* const* constant(const ColorPlanes& p) { return p.planes(); }

    void binRows();
    bool spanOf(const Primitive& prim, uint32_t sample, int32_t& x0, int32_t& x1) const;
    void drawPrimitiveRow(const Primitive& prim);
    void directRow(const Primitive& prim);
    // Shades the direct span [x0, x1) of row 0 and commits it straight into the textures.
    void shadeDirect(const Primitive& prim, int32_t x0, int32_t x1);
    // The load action in effect for attachment i of the row: load once a direct primitive has
    // stored the row.
    [[nodiscard]] LoadAction loadOf(int i) const { return mLoaded[i] ? LoadAction::load : mPass.color[i].load; }
    void rasterRow(const Primitive& prim, uint32_t sample, int32_t x0, int32_t x1);
    void shade(const Primitive& prim, uint32_t sample, int32_t x, uint32_t n);
    [[nodiscard]] const std::byte* copiedTexels(const FragmentSpan& span) const;
    // The state blends whole 8-bit texels by a kernel that does every pixel of a direct span.
    [[nodiscard]] bool blendsTexelRuns(const ResolvedState& rs) const;
    static const std::byte* texelRun(SpanRasterizer* tiles, uint32_t count, const Primitive& prim, TexelRun& run,
                                     int32_t& x0, int32_t& x1);
    static bool drawRun(SpanRasterizer* tiles, uint32_t count, const Primitive& prim, TexelRun& run);
    void commitSpan(uint32_t n, const uint8_t* keep);
    void commitDirect(uint32_t n);
    void commitOver(int i, uint32_t n);
    void ensureColor(int i);
    void prefetchSequence(uint32_t first, uint32_t last) const;
    void ensureDepth();
    void ensureStencil();
    void finishRow();
    void finishDepthStencil() {
        if (mPass.depth.present() || mPass.stencil.present())
            storeDepthStencil();
    }
    void storeDepthStencil();
    void fillClear(int i, int32_t x0, int32_t x1) const;
    // n texels blended in place onto the row at x cleared to transparent black: the texels
    // themselves at full opacity, else scaled over the clear value.
    void texelsOverClear(const ResolvedState& rs, const std::byte* texels, int32_t x, uint32_t n) const;
    void resolveRow(int i);

    const PassContext& mPass;
    Scratch& mScratch;
    uint32_t mTile;
    int32_t tx, ty, tw = 0, th = 0;
    // The primitives of each row of the tile, in submission order: row r's are
    // mEntries[mRowStart[r]] .. mEntries[mRowStart[r + 1] - 1].
    uint32_t mRowStart[TH + 1] = {};
    std::vector<const Primitive*>& mEntries;
    int32_t mY = 0;         // the row being drawn
    bool mDirect = false;   // the row goes straight to the textures
    bool mCopied = false;   // the direct span was blended in without the function
    bool mReady[MAX_COLOR_ATTACHMENTS + 2] = {};
    bool mLoaded[MAX_COLOR_ATTACHMENTS] = {};  // the row's texels hold the attachment's values
    uint32_t mSequence = 0;  // the first entry of the row's direct sequence
    bool mLastOfRow = false;  // the primitive drawn in row storage is the row's last

    // The primitive being drawn and its span.
    const ResolvedState* mState = nullptr;
    int32_t mSpanX = 0;
    uint32_t mSpanSample = 0, mSpanCount = 0;
    bool mWrote[MAX_COLOR_ATTACHMENTS] = {};
    bool mTouched[MAX_COLOR_ATTACHMENTS] = {};
    // The planes handed to fragment functions, kept in memory: they are returned by copying,
    // which keeps the copies' wide loads and stores matched.
    ColorPlanes mSpan[MAX_COLOR_ATTACHMENTS] = {};  // the span's pixels in row storage
    ColorPlanes mOut[MAX_COLOR_ATTACHMENTS] = {};   // blend sources
    ColorPlanes mSink = {};
    FragmentSpan mFragment;
    const Primitive* mSpanPrimitive = nullptr;  // the primitive mFragment was set up for
};

void SpanRasterizer::binRows() {
    uint32_t* start = mRowStart;
    const uint32_t begin = mPass.tileStart[mTile], end = mPass.tileStart[mTile + 1];
    auto rows = [&](const Primitive& p, int32_t& r0, int32_t& r1) {
        r0 = std::max(p.y0, ty) - ty;
        r1 = std::min(p.y1, ty + th) - ty;
    };
    for (uint32_t k = begin; k < end; ++k) {
        int32_t r0, r1;
        rows(mPass.primitives[mPass.tileEntries[k]], r0, r1);
        for (int32_t r = r0; r < r1; ++r)
            ++start[r + 1];
    }
    for (int r = 0; r < TH; ++r)
        start[r + 1] += start[r];
    mEntries.resize(start[TH]);
    uint32_t fill[TH];
    std::copy_n(start, TH, fill);
    for (uint32_t k = begin; k < end; ++k) {
        const Primitive& p = mPass.primitives[mPass.tileEntries[k]];
        int32_t r0, r1;
        rows(p, r0, r1);
        for (int32_t r = r0; r < r1; ++r)
            mEntries[fill[r]++] = &p;
    }
}

uint32_t SpanRasterizer::beginRow(int32_t r) {
    if (r >= th)
        return 0;
    mY = ty + r;
    for (bool& ready : mReady)
        ready = false;
    for (bool& loaded : mLoaded)
        loaded = false;
    const uint32_t first = mRowStart[r], last = mRowStart[r + 1];
    if (last - first == 1 && mEntries[first]->direct) {
        directRow(*mEntries[first]);
        return 0;
    }
    if (last - first > 1 && mPass.directSequences &&
        std::all_of(&mEntries[first], &mEntries[first] + (last - first), [](const Primitive* p) { return p->direct; })) {
        mSequence = first;
        prefetchSequence(first, last);
        return last - first;
    }
    for (uint32_t k = first; k < last; ++k) {
        mLastOfRow = k + 1 == last;
        drawPrimitiveRow(*mEntries[k]);
    }
    mLastOfRow = false;
    finishRow();
    return 0;
}

// The texels the sequence's spans read and write, fetched ahead: the row's primitives lie at
// scattered places, and asking for all their lines at once overlaps the memory's latency.
void SpanRasterizer::prefetchSequence(uint32_t first, uint32_t last) const {
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        const PassAttachment& a = mPass.color[i];
        if (!a.texels || a.isInteger || loadOf(i) != LoadAction::load)
            continue;
        for (uint32_t k = first; k < last; ++k) {
            const Primitive& p = *mEntries[k];
            const int32_t x0 = std::max(p.x0, tx), x1 = std::min(p.x1, tx + tw);
            if (x0 >= x1)
                continue;
            // The first lines of a long span: the hardware follows on from there.
            const std::byte* start = a.texel(x0, mY);
            const std::byte* end = std::min<const std::byte*>(a.texel(x1 - 1, mY) + a.bpp, start + PREFETCH_LINES * 64);
            for (const std::byte* line = start; line < end; line += 64)
                __builtin_prefetch(line, 1);
            __builtin_prefetch(end - 1, 1);
        }
    }
}

void SpanRasterizer::ensureColor(int i) {
    if (mReady[i])
        return;
    mReady[i] = true;
    const PassAttachment& a = mPass.color[i];
    // Direct rows need only the span, tile rows the whole row.
    const int32_t x0 = mDirect ? mSpanX : tx;
    const uint32_t n = mDirect ? mSpanCount : uint32_t(tw);
    for (uint32_t s = 0; s < mPass.samples; ++s) {
        if (a.isInteger) {
            int32_t* row = &mScratch.ints[i][s][x0 - tx];
            if (loadOf(i) == LoadAction::load) {
                std::memcpy(row, texelAt(*a.texture, a.level, s, x0, mY), size_t(n) * 4);
            } else if (loadOf(i) == LoadAction::clear) {
                int32_t v;
                std::memcpy(&v, a.clearTexel, 4);
                std::fill_n(row, n, v);
            }
            continue;
        }
        const ColorPlanes planes = rowPlanes(i, s, x0);
        if (loadOf(i) == LoadAction::load) {
            convertRowToPlanes(a.texture->rowToPlanes(), a.format, texelAt(*a.texture, a.level, s, x0, mY), n,
                               planes.planes());
        } else if (loadOf(i) == LoadAction::clear) {
            std::fill_n(planes.r, n, a.clear.r);
            std::fill_n(planes.g, n, a.clear.g);
            std::fill_n(planes.b, n, a.clear.b);
            std::fill_n(planes.a, n, a.clear.a);
        }
    }
}

void SpanRasterizer::ensureDepth() {
    if (mReady[DEPTH])
        return;
    mReady[DEPTH] = true;
    const PassAttachment& a = mPass.depth;
    for (uint32_t s = 0; s < mPass.samples; ++s) {
        float* row = mScratch.depth[s];
        if (a.load == LoadAction::load) {
            const std::byte* src = texelAt(*a.texture, a.level, s, tx, mY);
            const size_t bpp = bytesPerPixel(a.format);
            for (int32_t x = 0; x < tw; ++x)
                std::memcpy(row + x, src + size_t(x) * bpp, 4);
        } else if (a.load == LoadAction::clear) {
            std::fill_n(row, tw, mPass.clearDepth);
        }
    }
}

void SpanRasterizer::ensureStencil() {
    if (mReady[STENCIL])
        return;
    mReady[STENCIL] = true;
    const PassAttachment& a = mPass.stencil;
    const size_t at = a.format == PixelFormat::depth32Float_stencil8 ? 4 : 0;
    for (uint32_t s = 0; s < mPass.samples; ++s) {
        uint8_t* row = mScratch.stencil[s];
        if (a.load == LoadAction::load) {
            const std::byte* src = texelAt(*a.texture, a.level, s, tx, mY);
            const size_t bpp = bytesPerPixel(a.format);
            for (int32_t x = 0; x < tw; ++x)
                row[x] = uint8_t(src[size_t(x) * bpp + at]);
        } else if (a.load == LoadAction::clear) {
            std::fill_n(row, tw, mPass.clearStencil);
        }
    }
}

ColorPlanes SpanRasterizer::color(int i) {
    precondition(i >= 0 && i < MAX_COLOR_ATTACHMENTS, "colour attachment index out of range");
    if (!mPass.color[i].present())
        return mSink;
    precondition(!mPass.color[i].isInteger, "fragment: colour access to an integer attachment");
    mTouched[i] = true;
    if (mState->blended[i] || mState->discards) {
        // Direct rows blend into the texture itself; tile rows into loaded storage.
        if (!mDirect)
            ensureColor(i);
        mWrote[i] = true;
        return outPlanes(i);
    }
    ensureColor(i);
    return spanPlanes(i);
}

ConstColorPlanes SpanRasterizer::destination(int i) {
    precondition(i >= 0 && i < MAX_COLOR_ATTACHMENTS, "colour attachment index out of range");
    if (!mPass.color[i].present() || mPass.color[i].isInteger) {
        std::fill_n(&mScratch.sink[0][0], 4 * MAX_SPAN_LENGTH, 0.0f);
        return {mScratch.sink[0], mScratch.sink[1], mScratch.sink[2], mScratch.sink[3]};
    }
    ensureColor(i);
    ConstColorPlanes p;
    std::memcpy(&p, &mSpan[i], sizeof p);
    return p;
}

int32_t* SpanRasterizer::integer(int i) {
    precondition(i >= 0 && i < MAX_COLOR_ATTACHMENTS, "colour attachment index out of range");
    if (!mPass.color[i].present())
        return mScratch.sinkInt;
    precondition(mPass.color[i].isInteger, "fragment: integer access to a colour attachment");
    ensureColor(i);
    int32_t* tile = spanInts(i);
    if (!mState->discards)
        return tile;
    if (!mWrote[i]) {
        std::copy_n(tile, mSpanCount, mScratch.outInt[i]);
        mWrote[i] = true;
    }
    return mScratch.outInt[i];
}

bool SpanRasterizer::spanOf(const Primitive& prim, uint32_t sample, int32_t& x0, int32_t& x1) const {
    const int64_t cx0 = std::max(prim.x0, tx), cx1 = std::min(prim.x1, tx + tw);
    if (cx0 >= cx1)
        return false;
    const SamplePosition sp = mPass.samplePositions[sample];
    const int64_t Y = int64_t(mY) * SUBPIXEL + sp.y;
    int64_t xl = cx0, xr = cx1;
    if (prim.isRect) {
        if (Y < prim.ry0 || Y >= prim.ry1)
            return false;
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
    x0 = int32_t(xl);
    x1 = int32_t(xr);
    return xl < xr;
}

void SpanRasterizer::drawPrimitiveRow(const Primitive& prim) {
    mState = &mPass.states[prim.state];
    for (uint32_t s = 0; s < mPass.samples; ++s) {
        int32_t x0, x1;
        if (spanOf(prim, s, x0, x1))
            rasterRow(prim, s, x0, x1);
    }
}

void SpanRasterizer::directRow(const Primitive& prim) {
    mState = &mPass.states[prim.state];
    int32_t x0, x1;
    if (!spanOf(prim, 0, x0, x1)) {
        finishRow();
        return;
    }
    shadeDirect(prim, x0, x1);  // a span never crosses the tile
    finishDepthStencil();
}

void SpanRasterizer::shadeDirect(const Primitive& prim, int32_t x0, int32_t x1) {
    mDirect = true;
    const uint32_t n = uint32_t(x1 - x0);
    shade(prim, 0, x0, n);
    const int k = mState->overAttachment;
    if (mCopied)
        mCopied = false;
    else if (k >= 0 && mWrote[k] && !mReady[k] && loadOf(k) == LoadAction::load)
        commitOver(k, n);
    else
        commitDirect(n);
    mDirect = false;
}

void SpanRasterizer::drawSequenceEntry(uint32_t e) {
    const Primitive& prim = *mEntries[mSequence + e];
    int32_t x0, x1;
    if (spanOf(prim, 0, x0, x1))
        drawSequenceSpan(prim, x0, x1);
}

void SpanRasterizer::drawSequenceSpan(const Primitive& prim, int32_t x0, int32_t x1) {
    mState = &mPass.states[prim.state];
    for (bool& ready : mReady)
        ready = false;
    shadeDirect(prim, x0, x1);
    // Every colour attachment is stored: the row's texels now hold them all.
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        mLoaded[i] = mPass.color[i].present();
}

bool SpanRasterizer::blendsTexelRuns(const ResolvedState& rs) const {
    const PixelFormat f = mPass.color[0].format;
    return rs.direct && (f == PixelFormat::bgra8Unorm || f == PixelFormat::rgba8Unorm) &&
           ((rs.overTexels && rs.overAttachment == 0) || rs.texelOver);
}

// The run's span and texels in row mY, as each tile's shade would find them, where they make one
// span over one run of a texture row. Only rectangles whose sample follows the texture's rows
// (u constant down a column, v along a row) are taken: their spans and texel columns are the
// same in every row they cover, worked out at the first row and kept in the run's record.
const std::byte* SpanRasterizer::texelRun(SpanRasterizer* tiles, uint32_t count, const Primitive& prim, TexelRun& run,
                                          int32_t& x0, int32_t& x1) {
    const PassContext& pass = tiles[0].mPass;
    const ResolvedState& rs = pass.states[prim.state];
    if (!prim.isRect || !prim.affine || !tiles[0].blendsTexelRuns(rs))
        return nullptr;
    const int32_t y = tiles[0].mY;
    const int64_t Y = int64_t(y) * SUBPIXEL + SINGLE_SAMPLE[0].y;
    if (Y < prim.ry0 || Y >= prim.ry1)
        return nullptr;
    // Loaded rows, or rows cleared to transparent black under an in-place blend.
    const LoadAction load = tiles[0].loadOf(0);
    if (load != LoadAction::load &&
        !(load == LoadAction::clear && rs.texelOver && !rs.overTexels && clearsToZero(pass.color[0])))
        return nullptr;
    for (uint32_t t = 0; t < count; ++t)
        if (tiles[t].loadOf(0) != load)
            return nullptr;
    const auto& c = rs.copied;
    const float* planes = &pass.planes[prim.planes] + 3;  // affine: the varyings follow depth
    const float ys = float(y) + 0.5f - prim.oy;
    if (run.primitive != &prim) {
        run.primitive = &prim;
        run.fits = planes[3 * rs.copy.u + 2] == 0.0f && planes[3 * rs.copy.v + 1] == 0.0f;
        for (uint32_t t = 0; t < count && run.fits; ++t) {
            SpanRasterizer& tile = tiles[t];
            tile.mState = &rs;
            int32_t s0, s1;
            float u0, v0, du, dv, fraction;
            int64_t column = 0;
            run.fits = tile.spanOf(prim, 0, s0, s1) && (t == 0 || s0 == run.x1);
            if (!run.fits)
                break;
            FragmentSpan::affineLineOf(planes, float(s0) + 0.5f - prim.ox, ys, rs.copy.u, rs.copy.v, u0, v0, du, dv);
            if (!c.normalized)
                u0 /= float(c.width), du /= float(c.width);
            const float x = u0 * float(c.width);
            const auto n = uint32_t(s1 - s0);
            run.fits = stepsOneTexel(c.width, du, n) && std::fabs(x) < 1e7f && fitAxis(c.filter, x, column, fraction) &&
                       fraction == 0.0f && column >= 0 && column + int64_t(n) <= c.width &&
                       (t == 0 || column == run.column + (s0 - run.x0));
            if (t == 0)
                run.x0 = s0, run.column = column;
            run.x1 = s1;
        }
    }
    if (!run.fits)
        return nullptr;
    // v changes down the rows only: every tile's span finds the run's row.
    float u0, v0, du, dv, fraction;
    FragmentSpan::affineLineOf(planes, float(run.x0) + 0.5f - prim.ox, ys, rs.copy.u, rs.copy.v, u0, v0, du, dv);
    if (!c.normalized)
        v0 /= float(c.height), dv /= float(c.height);
    const float v = v0 * float(c.height);
    int64_t row = 0;
    if (!staysInRow(c.height, dv, size_t(run.x1 - run.x0)) || !(std::fabs(v) < 1e7f) ||
        !fitAxis(c.filter, v, row, fraction) || fraction != 0.0f || row < 0 || row >= c.height)
        return nullptr;
    x0 = run.x0, x1 = run.x1;
    return c.texels + size_t(row) * c.rowBytes + size_t(run.column) * c.bpp;
}

bool SpanRasterizer::drawRun(SpanRasterizer* tiles, uint32_t count, const Primitive& prim, TexelRun& run) {
    int32_t x0 = 0, x1 = 0;
    const std::byte* texels = texelRun(tiles, count, prim, run, x0, x1);
    if (!texels)
        return false;
    const ResolvedState& rs = tiles[0].mPass.states[prim.state];
    const uint32_t n = uint32_t(x1 - x0);
    if (tiles[0].loadOf(0) == LoadAction::clear) {
        // Onto transparent black; the tiles' columns outside the run take the clear value.
        tiles[0].texelsOverClear(rs, texels, x0, n);
        for (uint32_t t = 0; t < count; ++t) {
            const SpanRasterizer& tile = tiles[t];
            tile.fillClear(0, tile.tx, std::min(x0, tile.tx + tile.tw));
            tile.fillClear(0, std::max(x1, tile.tx), tile.tx + tile.tw);
        }
        return true;
    }
    std::byte* row = tiles[0].mPass.color[0].texel(x0, tiles[0].mY);
    if (rs.overTexels)
        rs.overTexels(texels, row, n);
    else if (rs.texelOverOpacity == 255)
        rs.texelOver(texels, row, n);
    else
        rs.texelOverScaled(texels, row, n, rs.texelOverOpacity);
    return true;
}

bool SpanRasterizer::drawRunRow(SpanRasterizer* tiles, uint32_t count, int32_t r, TexelRun& run) {
    if (r >= tiles[0].th)
        return false;
    const uint32_t first = tiles[0].mRowStart[r];
    if (tiles[0].mRowStart[r + 1] - first != 1)
        return false;
    const Primitive* prim = tiles[0].mEntries[first];
    if (!prim->isRect || !prim->affine || !tiles[0].blendsTexelRuns(tiles[0].mPass.states[prim->state]))
        return false;
    for (uint32_t t = 0; t < count; ++t) {
        SpanRasterizer& tile = tiles[t];
        const uint32_t k = tile.mRowStart[r];
        if (tile.mRowStart[r + 1] - k != 1 || tile.mEntries[k] != prim)
            return false;
        tile.mY = tile.ty + r;
        for (bool& ready : tile.mReady)
            ready = false;
        for (bool& loaded : tile.mLoaded)
            loaded = false;
    }
    if (!drawRun(tiles, count, *prim, run))
        return false;
    for (uint32_t t = 0; t < count; ++t)
        tiles[t].finishDepthStencil();
    return true;
}

bool SpanRasterizer::drawRunEntry(SpanRasterizer* tiles, const uint32_t* sequences, uint32_t count, uint32_t e,
                                  TexelRun& run) {
    if (e >= sequences[0])
        return false;
    const Primitive* prim = tiles[0].mEntries[tiles[0].mSequence + e];
    for (uint32_t t = 0; t < count; ++t)
        if (e >= sequences[t] || tiles[t].mEntries[tiles[t].mSequence + e] != prim)
            return false;
    if (!drawRun(tiles, count, *prim, run))
        return false;
    for (uint32_t t = 0; t < count; ++t)
        for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
            tiles[t].mLoaded[i] = tiles[t].mPass.color[i].present();
    return true;
}

void SpanRasterizer::drawSequenceCursor(SpanRasterizer* tiles, const uint32_t* sequences, uint32_t count, uint32_t t,
                                        uint32_t* cursors) {
    SpanRasterizer& first = tiles[t];
    const uint32_t e = cursors[t]++;
    const Primitive* prim = first.mEntries[first.mSequence + e];
    int32_t x0 = 0, x1 = 0;
    uint32_t last = t;
    // The span, where worked out here: 1 covering, 0 empty, -1 not worked out.
    int spanned = -1;
    if (prim->uniformColorOver && prim->x1 > first.tx + first.tw && first.loadOf(0) == LoadAction::load &&
        (spanned = first.spanOf(*prim, 0, x0, x1) ? 1 : 0) == 1 && x1 == first.tx + first.tw) {
        while (last + 1 < count && x1 < prim->x1) {
            const uint32_t u = last + 1;
            SpanRasterizer& next = tiles[u];
            // The primitive among the tile's entries still to draw: entries keep submission order.
            uint32_t k = cursors[u];
            const Primitive* const* entries = &next.mEntries[next.mSequence];
            while (k < sequences[u] && entries[k] < prim)
                ++k;
            int32_t s0 = 0, s1 = 0;
            if (k >= sequences[u] || entries[k] != prim || !next.spanOf(*prim, 0, s0, s1) || s0 != x1)
                break;
            while (cursors[u] < k)
                drawSequenceCursor(tiles, sequences, count, u, cursors);
            if (next.loadOf(0) != LoadAction::load)
                break;
            cursors[u] = k + 1;
            last = u;
            x1 = s1;
        }
    }
    if (last == t) {
        if (spanned < 0)
            first.drawSequenceEntry(e);
        else if (spanned == 1)
            first.drawSequenceSpan(*prim, x0, x1);
        return;
    }
    const ResolvedState& rs = first.mPass.states[prim->state];
    rs.colorOver(rs.over, first.mPass.color[0].texel(x0, first.mY), uint32_t(x1 - x0));
    for (uint32_t u = t; u <= last; ++u)
        for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
            tiles[u].mLoaded[i] = tiles[u].mPass.color[i].present();
}

void SpanRasterizer::endSequence() {
    for (bool& ready : mReady)
        ready = false;
    finishRow();  // cleared rows that no primitive reached, depth and stencil
}

void SpanRasterizer::rasterRow(const Primitive& prim, uint32_t sample, int32_t x0, int32_t x1) {
    const ResolvedState& rs = *mState;
    if (!rs.depthTest && !rs.stencil) {
        for (int32_t x = x0; x < x1; x += MAX_SPAN_LENGTH)
            shade(prim, sample, x, uint32_t(std::min<int32_t>(MAX_SPAN_LENGTH, x1 - x)));
        return;
    }
    const uint32_t n = uint32_t(x1 - x0);
    float* depth = nullptr;
    uint8_t* stencil = nullptr;
    if (rs.depthTest) {
        ensureDepth();
        depth = mScratch.depth[sample] + (x0 - tx);
    }
    const StencilDescriptor& sd = prim.frontFacing ? rs.front : rs.back;
    const uint8_t reference = uint8_t(rs.state->stencilReference & 0xFF);
    if (rs.stencil) {
        ensureStencil();
        stencil = mScratch.stencil[sample] + (x0 - tx);
    }
    // Depth at each sample position.
    const SamplePosition sp = mPass.samplePositions[sample];
    const float* zp = &mPass.planes[prim.planes + PLANE_DEPTH];
    const float zx = float(x0) + float(sp.x) / SUBPIXEL - prim.ox, zy = float(mY) + float(sp.y) / SUBPIXEL - prim.oy;
    const float z0 = zp[0] + zp[1] * zx + zp[2] * zy;
    for (uint32_t i = 0; i < n; ++i) {
        const float z = std::clamp(z0 + zp[1] * float(i), rs.depthMin, rs.depthMax);
        mScratch.z[i] = z;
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
        mScratch.passed[i] = pass;
    }
    // Shade each run of passing pixels; only pixels the fragment keeps write depth and stencil.
    for (uint32_t i = 0; i < n;) {
        if (!mScratch.passed[i]) {
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < n && mScratch.passed[end] && end - i < MAX_SPAN_LENGTH)
            ++end;
        const uint32_t count = end - i;
        shade(prim, sample, x0 + int32_t(i), count);
        for (uint32_t k = 0; k < count; ++k) {
            if (rs.discards && mScratch.discarded[k])
                continue;
            if (depth && rs.depthWrite)
                depth[i + k] = mScratch.z[i + k];
            if (stencil)
                applyStencil(stencil[i + k], sd.depthStencilPassOperation, sd, reference);
        }
        i = end;
    }
}

void SpanRasterizer::shade(const Primitive& prim, uint32_t sample, int32_t x, uint32_t n) {
    const ResolvedState& rs = *mState;
    const FragmentFunctionPointer entry = rs.pipeline->fragmentEntry();
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        mWrote[i] = mTouched[i] = false;
    if (rs.discards)
        std::memset(mScratch.discarded, 0, n);
    if (!entry)
        return;
    if (mDirect && rs.colorOver && loadOf(0) == LoadAction::load) {
        // The function lays a uniform colour over the texels: blend it in as it would.
        rs.colorOver(rs.over, mPass.color[0].texel(x, mY), n);
        mCopied = true;
        return;
    }
    // Varyings are worked out by the span when the fragment function asks for them.
    const float* planes = &mPass.planes[prim.planes];
    mSpanX = x;
    mSpanSample = sample;
    mSpanCount = n;
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        mSpan[i] = rowPlanes(i, sample, x);
    // The span object is reused: building a fresh one costs a block clear per span. What the
    // primitive decides is set when the primitive changes.
    FragmentSpan& span = mFragment;
    if (mSpanPrimitive != &prim) {
        mSpanPrimitive = &prim;
        span.mBindings = &rs.fragment;
        span.mPlanes = planes + (prim.affine ? 3 : 6);
        span.mInverseWPlane = planes + PLANE_INVERSE_W;
        span.mVaryings = mScratch.varyings;
        span.mW = mScratch.w;
        span.mTarget = this;
        span.mDiscarded = mScratch.discarded;
        span.mAffine = prim.affine;
        span.mRowSource.texture = nullptr;  // what it holds is another primitive's
    }
    span.x = x;
    span.y = mY;
    span.count = n;
    span.sample = sample;
    span.frontFacing = prim.frontFacing;
    span.mXs = float(x) + 0.5f - prim.ox;
    span.mYs = float(mY) + 0.5f - prim.oy;
    span.mComputed = 0;
    span.mHasW = false;
    span.mAnyDiscarded = false;
    if (mDirect && rs.overTexels && prim.affine && loadOf(rs.overAttachment) == LoadAction::load) {
        // The function's sample reads whole texels: blend them in as they are.
        if (const std::byte* texels = copiedTexels(span)) {
            const int k = rs.overAttachment;
            const PassAttachment& a = mPass.color[k];
            std::byte* row = a.texel(x, mY);
            const uint32_t done = rs.overTexels(texels, row, n);
            if (done < n) {
                // The rest as the sample and the general blend do it.
                const ColorPlanes& o = outPlanes(k);
                const size_t bpp = a.bpp;
                convertRowToPlanes(a.texture->rowToPlanes(), a.format, texels + done * bpp, n - done, o.planes());
                blendSpanIntoRow(rs.pipeline->descriptor().colorAttachments[size_t(k)], rs.state->blendColor, o,
                                 a.format, row + done * bpp, nullptr, n - done, a.isUnorm);
            }
            mCopied = true;
            return;
        }
    }
    if (mDirect && rs.copiesTexels && prim.affine) {
        // The function's sample reads whole texels: they are the span's values.
        if (const std::byte* texels = copiedTexels(span)) {
            const PassAttachment& a = mPass.color[0];
            std::memcpy(a.texel(x, mY), texels, size_t(n) * a.bpp);
            if (loadOf(0) == LoadAction::clear) {
                fillClear(0, tx, x);
                fillClear(0, x + int32_t(n), tx + tw);
            }
            mCopied = true;
            return;
        }
    }
    if (mDirect && rs.texelOver && prim.affine && loadOf(0) == LoadAction::load) {
        // The function blends whole texels in place: blend them in as they are.
        if (const std::byte* texels = copiedTexels(span)) {
            std::byte* row = mPass.color[0].texel(x, mY);
            if (rs.texelOverOpacity == 255)
                rs.texelOver(texels, row, n);
            else
                rs.texelOverScaled(texels, row, n, rs.texelOverOpacity);
            mCopied = true;
            return;
        }
    }
    if (mDirect && rs.texelOver && prim.affine && loadOf(0) == LoadAction::clear && clearsToZero(mPass.color[0])) {
        // The same blend onto a row cleared to transparent black: at full opacity the texels
        // themselves; the rest of the tile's row takes the clear value.
        if (const std::byte* texels = copiedTexels(span)) {
            texelsOverClear(rs, texels, x, n);
            fillClear(0, tx, x);
            fillClear(0, x + int32_t(n), tx + tw);
            mCopied = true;
            return;
        }
    }
    entry(span);
    if (mDirect)
        return;
    const uint8_t* keep = nullptr;  // every pixel
    if (rs.discards && span.mAnyDiscarded) {
        for (uint32_t i = 0; i < n; ++i)
            mScratch.keep[i] = !mScratch.discarded[i];
        keep = mScratch.keep;
    }
    commitSpan(n, keep);
}

// The texels the state's texture copy samples whole from one row of its texture, as
// sampleTexture of an affine span does; null where it samples otherwise.
const std::byte* SpanRasterizer::copiedTexels(const FragmentSpan& span) const {
    float u0, v0, du, dv;
    span.affineLine(mState->copy.u, mState->copy.v, u0, v0, du, dv);
    return copiedTexelsAlong(*mState, u0, v0, du, dv, span.count);
}

// Tile rows: the span's outputs go into row storage.
void SpanRasterizer::commitSpan(uint32_t n, const uint8_t* keep) {
    const ResolvedState& rs = *mState;
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        if (!mWrote[i])
            continue;
        const PassAttachment& a = mPass.color[i];
        if (a.isInteger) {
            copyKept(mScratch.outInt[i], spanInts(i), n, keep);
            continue;
        }
        const ColorPlanes src = outPlanes(i);
        const ColorPlanes dst = spanPlanes(i);
        if (rs.blended[i]) {
            blendSpan(rs.pipeline->descriptor().colorAttachments[size_t(i)], rs.state->blendColor, src, dst, n, keep,
                      a.isUnorm);
            mTouched[i] = false;  // clamped by the blend
        } else {
            for (int c = 0; c < 4; ++c)
                copyKept(src.planes()[c], dst.planes()[c], n, keep);
        }
    }
    // What a draw leaves is what the attachment's format holds, as if it were stored: the next
    // draw blends onto the values it would load after a pass break. Quantizing clamps unorm
    // values. The row's last draw leaves its values to the store, which gives the same texels,
    // unless a resolve averages them.
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        const PassAttachment& a = mPass.color[i];
        if (a.isInteger || !(mWrote[i] || mTouched[i]) || (mLastOfRow && !a.resolves()))
            continue;
        const ColorPlanes& planes = spanPlanes(i);
        if (a.quantize) {
            a.quantize(planes.planes(), n);
            continue;
        }
        alignas(64) std::byte texels[MAX_SPAN_LENGTH * 8];
        convertPlanesToRow(a.texture->planesToRow(), a.format, constant(planes), n, texels);
        convertRowToPlanes(a.texture->rowToPlanes(), a.format, texels, n, planes.planes());
    }
}

// Direct rows: the span's outputs go into the textures (storing attachments only), and the rest
// of the row of a cleared attachment gets the clear value. Unorm conversion clamps, so values
// need no clamping first.
void SpanRasterizer::commitDirect(uint32_t n) {
    const ResolvedState& rs = *mState;
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        const PassAttachment& a = mPass.color[i];
        if (!a.present())
            continue;
        bool stored = false;
        if (a.stores() && (mReady[i] || mWrote[i])) {
            std::byte* texels = a.texel(mSpanX, mY);
            if (a.isInteger) {
                std::memcpy(texels, spanInts(i), size_t(n) * 4);
            } else if (mWrote[i]) {
                const auto& blend = rs.pipeline->descriptor().colorAttachments[size_t(i)];
                if (mReady[i]) {
                    const ColorPlanes dst = spanPlanes(i);
                    blendSpan(blend, rs.state->blendColor, outPlanes(i), dst, n, nullptr, a.isUnorm);
                    convertPlanesToRow(a.format, constant(dst), n, texels);
                } else {
                    // Undefined contents (don't-care loads) blend as transparent black.
                    const Rgba none{};
                    const LoadAction load = loadOf(i);
                    const Rgba* fill = load == LoadAction::load    ? nullptr
                                       : load == LoadAction::clear ? &a.clear
                                                                   : &none;
                    blendSpanIntoRow(blend, rs.state->blendColor, outPlanes(i), a.format, texels, fill, n, a.isUnorm);
                }
            } else {
                convertPlanesToRow(a.texture->planesToRow(), a.format, constant(spanPlanes(i)), n, texels);
            }
            stored = true;
        }
        if (loadOf(i) != LoadAction::clear)
            continue;
        if (stored) {
            fillClear(i, tx, mSpanX);
            fillClear(i, mSpanX + int32_t(n), tx + tw);
        } else {
            fillClear(i, tx, tx + tw);
        }
    }
}

// Direct rows of a state whose only output is source-over onto loaded texels: the fused kernel
// does the whole vectors, commitDirect's general blend the rest.
void SpanRasterizer::commitOver(int i, uint32_t n) {
    const PassAttachment& a = mPass.color[i];
    std::byte* texels = a.texel(mSpanX, mY);
    const ColorPlanes& s = outPlanes(i);
    const uint32_t done = mState->overRow(s.planes(), texels, nullptr, n);
    if (done < n)
        blendSpanIntoRow(mState->pipeline->descriptor().colorAttachments[size_t(i)], mState->state->blendColor,
                         {s.r + done, s.g + done, s.b + done, s.a + done}, a.format, texels + size_t(done) * a.bpp,
                         nullptr, n - done, a.isUnorm);
}

// The clear value into columns [x0, x1) of the row, where the attachment stores or resolves.
void SpanRasterizer::texelsOverClear(const ResolvedState& rs, const std::byte* texels, int32_t x, uint32_t n) const {
    const PassAttachment& a = mPass.color[0];
    std::byte* row = a.texel(x, mY);
    if (rs.texelOverOpacity == 255) {
        std::memcpy(row, texels, size_t(n) * a.bpp);
        return;
    }
    fillClear(0, x, x + int32_t(n));
    rs.texelOverScaled(texels, row, n, rs.texelOverOpacity);
}

void SpanRasterizer::fillClear(int i, int32_t x0, int32_t x1) const {
    if (x0 >= x1)
        return;
    const PassAttachment& a = mPass.color[i];
    const size_t n = size_t(x1 - x0);
    if (a.stores())
        for (uint32_t s = 0; s < mPass.samples; ++s)
            fillTexels(texelAt(*a.texture, a.level, s, x0, mY), n, a.clearTexel, bytesPerPixel(a.format));
    if (a.resolves())
        fillTexels(texelAt(*a.resolve, a.resolveLevel, 0, x0, mY), n, a.resolveClearTexel,
                   bytesPerPixel(a.resolve->pixelFormat()));
}

void SpanRasterizer::resolveRow(int i) {
    const PassAttachment& a = mPass.color[i];
    std::byte* dst = texelAt(*a.resolve, a.resolveLevel, 0, tx, mY);
    if (a.isInteger) {
        std::memcpy(dst, mScratch.ints[i][0], size_t(tw) * 4);
        return;
    }
    const float scale = 1.0f / float(mPass.samples);
    for (int c = 0; c < 4; ++c) {
        float* out = mScratch.rows[c];
        std::fill_n(out, tw, 0.0f);
        for (uint32_t s = 0; s < mPass.samples; ++s) {
            const float* src = mScratch.color[i][s][c];
            for (int32_t x = 0; x < tw; ++x)
                out[x] += src[x];
        }
        for (int32_t x = 0; x < tw; ++x)
            out[x] *= scale;
    }
    const float* planes[4] = {mScratch.rows[0], mScratch.rows[1], mScratch.rows[2], mScratch.rows[3]};
    convertPlanesToRow(a.resolve->pixelFormat(), planes, size_t(tw), dst);
}

// Tile rows: stores or resolves the row storage; untouched cleared rows get the clear value.
void SpanRasterizer::finishRow() {
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        const PassAttachment& a = mPass.color[i];
        if (!a.present())
            continue;
        if (!mReady[i] && loadOf(i) == LoadAction::clear) {
            fillClear(i, tx, tx + tw);
            continue;
        }
        if (!mReady[i] && a.load == LoadAction::load && a.resolves())
            ensureColor(i);
        if (!mReady[i])
            continue;
        if (a.stores()) {
            for (uint32_t s = 0; s < mPass.samples; ++s) {
                std::byte* dst = texelAt(*a.texture, a.level, s, tx, mY);
                if (a.isInteger)
                    std::memcpy(dst, mScratch.ints[i][s], size_t(tw) * 4);
                else
                    convertPlanesToRow(a.texture->planesToRow(), a.format, constant(rowPlanes(i, s, tx)), size_t(tw),
                                       dst);
            }
        }
        if (a.resolves())
            resolveRow(i);
    }
    finishDepthStencil();
}

void SpanRasterizer::storeDepthStencil() {
    const PassAttachment* ds[2] = {&mPass.depth, &mPass.stencil};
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
        for (uint32_t s = 0; s < mPass.samples; ++s) {
            std::byte* dst = texelAt(*a.texture, a.level, s, tx, mY);
            for (int32_t x = 0; x < tw; ++x) {
                if (isDepth) {
                    const float v = ready ? mScratch.depth[s][x] : mPass.clearDepth;
                    std::memcpy(dst + size_t(x) * bpp, &v, 4);
                } else {
                    const uint8_t v = ready ? mScratch.stencil[s][x] : mPass.clearStencil;
                    dst[size_t(x) * bpp + at] = std::byte(v);
                }
            }
        }
    }
}

// A worker draws a run of tiles of a band (a tile row of the target) row by row across the run,
// so that it walks the textures along their rows, as the hardware prefetcher follows best; rows
// drawn by direct sequences, primitive by primitive across the run. Bands
// are split into runs when there are too few of them for every worker to take many, which keeps
// the work balanced when a worker is held up.
constexpr size_t TASKS_PER_WORKER = 16;

namespace {

// A tile without primitives does nothing when no attachment is cleared (and kept) or resolved.
bool emptyTilesIdle(const PassContext& pass) {
    const auto busy = [](const PassAttachment& a) {
        return a.present() && ((a.load == LoadAction::clear && (a.stores() || a.resolves())) || a.resolves());
    };
    return std::none_of(std::begin(pass.color), std::end(pass.color), busy) && !busy(pass.depth) &&
           !busy(pass.stencil);
}

// The tiles [x0, x1) x [y0, y1) that have work: every tile, or where empty tiles are idle, the
// bounds of the tiles with primitives (a scissored pass touches few).
struct TileBounds {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
TileBounds busyTiles(const PassContext& pass) {
    if (!emptyTilesIdle(pass))
        return {0, 0, pass.tilesX, pass.tilesY};
    TileBounds b{pass.tilesX, pass.tilesY, 0, 0};
    for (const Primitive& p : pass.primitives) {
        b.x0 = std::min(b.x0, uint32_t(p.x0 / TILE_WIDTH)), b.y0 = std::min(b.y0, uint32_t(p.y0 / TILE_HEIGHT));
        b.x1 = std::max(b.x1, uint32_t((p.x1 - 1) / TILE_WIDTH) + 1);
        b.y1 = std::max(b.y1, uint32_t((p.y1 - 1) / TILE_HEIGHT) + 1);
    }
    return b.x0 < b.x1 ? b : TileBounds{};
}

}  // namespace

namespace {

// A worker's storage for its runs of tiles, kept across tasks and passes.
struct RunStorage {
    Scratch scratch;
    std::vector<std::vector<const Primitive*>> entries;
    std::vector<SpanRasterizer> tiles;
    std::vector<uint32_t> sequences;
    std::vector<TexelRun> entryRuns;
    std::vector<uint32_t> cursors;
};

RunStorage& runStorage() {
    thread_local std::unique_ptr<RunStorage> s = std::make_unique<RunStorage>();
    return *s;
}

}  // namespace

void drawTiles(const PassContext& pass, size_t parallelism) {
    const TileBounds busy = busyTiles(pass);
    const uint32_t columns = busy.x1 - busy.x0, bands = busy.y1 - busy.y0;
    if (columns == 0 || bands == 0)
        return;
    const size_t wanted = parallelism > 1 ? TASKS_PER_WORKER * parallelism : 1;
    const uint32_t runsPerBand = std::min<uint32_t>(columns, uint32_t((wanted + bands - 1) / bands));
    const uint32_t runLength = (columns + runsPerBand - 1) / runsPerBand;
    const uint32_t runs = (columns + runLength - 1) / runLength;
    ParallelLoop::run(size_t(bands) * runs, parallelism, [&](size_t task, size_t) {
        const uint32_t band = busy.y0 + uint32_t(task / runs), first = busy.x0 + uint32_t(task % runs) * runLength;
        const uint32_t count = std::min(runLength, busy.x1 - first);
        // Each thread-local is looked up once a task: in a shared library every use calls the
        // runtime's lookup.
        RunStorage& storage = runStorage();
        std::vector<std::vector<const Primitive*>>& entries = storage.entries;
        if (entries.size() < count)
            entries.resize(count);
        std::vector<SpanRasterizer>& tiles = storage.tiles;
        tiles.clear();
        tiles.reserve(count);
        for (uint32_t t = 0; t < count; ++t)
            tiles.emplace_back(pass, band * pass.tilesX + first + t, storage.scratch, entries[t]);
        // Rows of direct sequences draw primitive by primitive across the run: each reads its
        // source along the whole run while the run's row of the target stays in the cache.
        std::vector<uint32_t>& sequences = storage.sequences;
        sequences.resize(count);
        TexelRun rowRun;
        std::vector<TexelRun>& entryRuns = storage.entryRuns;
        entryRuns.clear();
        std::vector<uint32_t>& cursors = storage.cursors;
        for (int32_t r = 0; r < TH; ++r) {
            if (count > 1 && SpanRasterizer::drawRunRow(tiles.data(), count, r, rowRun))
                continue;
            uint32_t most = 0;
            for (uint32_t t = 0; t < count; ++t)
                most = std::max(most, sequences[t] = tiles[t].beginRow(r));
            if (entryRuns.size() < most)
                entryRuns.resize(most);
            // Each tile's next entry: an entry drawn across tiles moves those tiles on ahead.
            // While every tile stands at the same entry, an entry may be drawn as one run across
            // them; once they part, each tile draws the rest of its entries in turn (the tiles
            // hold apart pixels, so only each tile's own order counts).
            cursors.assign(count, 0);
            uint32_t e = 0;
            for (; e < most && count > 1; ++e) {
                if (!std::all_of(cursors.begin(), cursors.end(), [&](uint32_t c) { return c == e; }))
                    break;
                if (SpanRasterizer::drawRunEntry(tiles.data(), sequences.data(), count, e, entryRuns[e])) {
                    for (uint32_t& c : cursors)
                        c = e + 1;
                    continue;
                }
                for (uint32_t t = 0; t < count; ++t)
                    while (cursors[t] <= e && cursors[t] < sequences[t])
                        SpanRasterizer::drawSequenceCursor(tiles.data(), sequences.data(), count, t, cursors.data());
            }
            if (e < most)
                for (uint32_t t = 0; t < count; ++t)
                    while (cursors[t] < sequences[t])
                        SpanRasterizer::drawSequenceCursor(tiles.data(), sequences.data(), count, t, cursors.data());
            if (most)
                for (uint32_t t = 0; t < count; ++t)
                    if (sequences[t])
                        tiles[t].endSequence();
        }
    });
}

}  // namespace pemlark::gpu
