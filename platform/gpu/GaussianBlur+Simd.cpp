// Vectorised rows and columns of the Gaussian blur: convolution, the recursive filter, and the
// conversions of its intermediate rows.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once for each enabled instruction set, so the path
// has to lead back to this very file. Each pass compiles the HWY_NAMESPACE part again with its own
// vector width.
#define HWY_TARGET_INCLUDE "platform/gpu/GaussianBlur+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/GaussianBlur.hpp"
#include "platform/gpu/Half.hpp"
#include "platform/gpu/PixelConversion+Simd.hpp"
#include "platform/gpu/PixelConversion.hpp"

#include <algorithm>

// Switches the compiler to the current target's instruction set; everything down to
// HWY_AFTER_NAMESPACE is compiled for that target, so vector code has to stay between the two.
HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Four vectors at a time, each summed in two parts (odd and even taps): eight independent
// chains hide the latency of the multiply-adds.
size_t HorizontalRow(const float* HWY_RESTRICT in, float* HWY_RESTRICT out, size_t n, const float* weights, int r) {
    // Output i is centred on in[i + r], so in must hold n + 2r floats and weights r + 1, each
    // weight past the first serving both sides. The result is the number of outputs written, a
    // multiple of the vector length; the caller fills in the rest.
    const hn::ScalableTag<float> d;
    using V = hn::Vec<decltype(d)>;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    // With 8 lanes and n = 75, this loop runs for i = 0 and 32, the single-vector loop below
    // handles 64 to 71, and 72 is returned, leaving three outputs. No load or store goes past n
    // outputs.
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        const float* c = in + i + size_t(r);
        V odd[4], even[4];
        const V w0 = hn::Set(d, weights[0]);
        for (size_t v = 0; v < 4; ++v) {
            even[v] = hn::Mul(w0, hn::LoadU(d, c + v * lanes));
            odd[v] = hn::Zero(d);
        }
        // Taps are taken two distances at a time. For r = 4 the pairs are (1, 2) and (3, 4); for r
        // = 3 the pair (1, 2) leaves distance 3 to the single step below; for r = 0 only the
        // centre tap counts.
        int k = 1;
        for (; k + 1 <= r; k += 2) {
            const V w1 = hn::Set(d, weights[k]), w2 = hn::Set(d, weights[k + 1]);
            for (size_t v = 0; v < 4; ++v) {
                const float* cv = c + v * lanes;
                odd[v] = hn::MulAdd(w1, hn::Add(hn::LoadU(d, cv - k), hn::LoadU(d, cv + k)), odd[v]);
                even[v] = hn::MulAdd(w2, hn::Add(hn::LoadU(d, cv - k - 1), hn::LoadU(d, cv + k + 1)), even[v]);
            }
        }
        if (k <= r) {
            const V w1 = hn::Set(d, weights[k]);
            for (size_t v = 0; v < 4; ++v) {
                const float* cv = c + v * lanes;
                odd[v] = hn::MulAdd(w1, hn::Add(hn::LoadU(d, cv - k), hn::LoadU(d, cv + k)), odd[v]);
            }
        }
        for (size_t v = 0; v < 4; ++v)
            hn::StoreU(hn::Add(even[v], odd[v]), d, out + i + v * lanes);
    }
    // One chain per vector is enough for the few vectors left. The terms are added in another
    // order than above, so the last bits of a result may depend on which loop produced it.
    for (; i + lanes <= n; i += lanes) {
        const float* c = in + i + size_t(r);
        auto sum = hn::Mul(hn::Set(d, weights[0]), hn::LoadU(d, c));
        for (int k = 1; k <= r; ++k)
            sum = hn::MulAdd(hn::Set(d, weights[k]), hn::Add(hn::LoadU(d, c - k), hn::LoadU(d, c + k)), sum);
        hn::StoreU(sum, d, out + i);
    }
    return i;
}

// rows holds 2r + 1 pointers with the centre row at index r, and each row needs n readable floats.
// Like HorizontalRow it returns how many leading outputs it wrote.
size_t VerticalRow(const float* const* rows, float* HWY_RESTRICT out, size_t n, const float* weights, int r) {
    const hn::ScalableTag<float> d;
    using V = hn::Vec<decltype(d)>;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        V odd[4], even[4];
        const V w0 = hn::Set(d, weights[0]);
        for (size_t v = 0; v < 4; ++v) {
            even[v] = hn::Mul(w0, hn::LoadU(d, rows[r] + i + v * lanes));
            odd[v] = hn::Zero(d);
        }
        int k = 1;
        for (; k + 1 <= r; k += 2) {
            const V w1 = hn::Set(d, weights[k]), w2 = hn::Set(d, weights[k + 1]);
            // The four row pointers are fetched once per pair of taps, outside the loop over the
            // vectors. Rows at distance k above and below share a weight, so they are added first
            // and multiplied once.
            const float *a1 = rows[r - k] + i, *b1 = rows[r + k] + i;
            const float *a2 = rows[r - k - 1] + i, *b2 = rows[r + k + 1] + i;
            for (size_t v = 0; v < 4; ++v) {
                const size_t o = v * lanes;
                odd[v] = hn::MulAdd(w1, hn::Add(hn::LoadU(d, a1 + o), hn::LoadU(d, b1 + o)), odd[v]);
                even[v] = hn::MulAdd(w2, hn::Add(hn::LoadU(d, a2 + o), hn::LoadU(d, b2 + o)), even[v]);
            }
        }
        // An odd radius leaves one distance without a partner: for r = 5 the pairs end at 4 and
        // this adds rows[0] and rows[10].
        if (k <= r) {
            const V w1 = hn::Set(d, weights[k]);
            const float *a1 = rows[r - k] + i, *b1 = rows[r + k] + i;
            for (size_t v = 0; v < 4; ++v)
                odd[v] = hn::MulAdd(w1, hn::Add(hn::LoadU(d, a1 + v * lanes), hn::LoadU(d, b1 + v * lanes)), odd[v]);
        }
        for (size_t v = 0; v < 4; ++v)
            hn::StoreU(hn::Add(even[v], odd[v]), d, out + i + v * lanes);
    }
    for (; i + lanes <= n; i += lanes) {
        auto sum = hn::Mul(hn::Set(d, weights[0]), hn::LoadU(d, rows[r] + i));
        for (int k = 1; k <= r; ++k)
            sum = hn::MulAdd(hn::Set(d, weights[k]), hn::Add(hn::LoadU(d, rows[r - k] + i), hn::LoadU(d, rows[r + k] + i)),
                             sum);
        hn::StoreU(sum, d, out + i);
    }
    return i;
}

// Four planes in one call.
size_t HorizontalPlanes(const float* in, size_t inStride, float* out, size_t outStride, size_t n, const float* weights,
                        int r) {
    // The count depends only on n and the vector length, so the four planes give the same one and
    // the last call's result speaks for them all.
    size_t done = n;
    for (size_t c = 0; c < 4; ++c)
        done = HorizontalRow(in + c * inStride, out + c * outStride, n, weights, r);
    return done;
}

size_t VerticalPlanes(const float* const* rows, size_t rowStride, float* out, size_t outStride, size_t n,
                      const float* weights, int r) {
    // Sized at compile time, so 2r + 1 must not exceed it; verticalPlanes checks the radius before
    // it dispatches here.
    const float* shifted[2 * blur_detail::MAX_PLANES_RADIUS + 1];
    size_t done = n;
    for (size_t c = 0; c < 4; ++c) {
        // The planes of a row lie rowStride floats apart, so plane c has the same row pointers
        // moved on by c * rowStride.
        for (int k = 0; k <= 2 * r; ++k)
            shifted[k] = rows[k] + c * rowStride;
        done = VerticalRow(shifted, out + c * outStride, n, weights, r);
    }
    return done;
}

using blur_detail::RecursiveFilter;

// Lines per vector: a pixel (four channels) of each.
template <class D>
constexpr size_t linesPerVector(D d) {
    // 16 lanes give four lines, 8 give two and 4 give one. Any other width gives 0, which turns
    // RecursiveLines into a no-op.
    constexpr size_t L = hn::MaxLanes(d);
    return L == 16 || L == 8 || L == 4 ? L / 4 : 0;
}

// Tells callers how many line pointers RecursiveLines expects on the target chosen at run time; 0
// means it has no vector path there.
size_t LineGroup() { return linesPerVector(hn::ScalableTag<float>()); }

// One step of a second-order section: a x + b x' - q y2 - p y1, with the chain through the
// previous output y1 last (the other terms are ready before).
template <class V>
HWY_INLINE V step(V a, V x, V b, V x1, V q, V y2, V p, V y1) {
    // NegMulAdd(m, n, c) is c - m n, so the feedback terms are subtracted. With a = 0.5, b = 0.25,
    // p = -0.5, q = 0, both inputs 1 and y1 = 1, the result is 0.5 + 0.25 + 0.5 = 1.25.
    return hn::NegMulAdd(p, y1, hn::NegMulAdd(q, y2, hn::MulAdd(b, x1, hn::Mul(a, x))));
}

// Pixel x of each line of a group as one vector, gathered a 128-bit block (a pixel) at a time;
// scatter stores such a vector back.
template <class D>
HWY_INLINE hn::Vec<D> gather(D d, float* HWY_RESTRICT const* lines, size_t x) {
#if HWY_MAX_BYTES >= 64
    if constexpr (hn::MaxLanes(d) == 16) {
        const hn::Half<D> d8;
        const hn::Half<hn::Half<D>> d4;
        return hn::Combine(d, hn::Combine(d8, hn::LoadU(d4, lines[3] + 4 * x), hn::LoadU(d4, lines[2] + 4 * x)),
                           hn::Combine(d8, hn::LoadU(d4, lines[1] + 4 * x), hn::LoadU(d4, lines[0] + 4 * x)));
    }
#endif
#if HWY_MAX_BYTES >= 32
    if constexpr (hn::MaxLanes(d) == 8) {
        const hn::Half<D> d4;
        return hn::Combine(d, hn::LoadU(d4, lines[1] + 4 * x), hn::LoadU(d4, lines[0] + 4 * x));
    }
#endif
    return hn::LoadU(d, lines[0] + 4 * x);
}

template <class D>
HWY_INLINE void scatter(D d, hn::Vec<D> v, float* HWY_RESTRICT const* lines, size_t x) {
#if HWY_MAX_BYTES >= 64
    if constexpr (hn::MaxLanes(d) == 16) {
        const hn::Half<D> d8;
        const hn::Half<hn::Half<D>> d4;
        const auto lower = hn::LowerHalf(d8, v), upper = hn::UpperHalf(d8, v);
        hn::StoreU(hn::LowerHalf(d4, lower), d4, lines[0] + 4 * x);
        hn::StoreU(hn::UpperHalf(d4, lower), d4, lines[1] + 4 * x);
        hn::StoreU(hn::LowerHalf(d4, upper), d4, lines[2] + 4 * x);
        hn::StoreU(hn::UpperHalf(d4, upper), d4, lines[3] + 4 * x);
        return;
    }
#endif
#if HWY_MAX_BYTES >= 32
    if constexpr (hn::MaxLanes(d) == 8) {
        const hn::Half<D> d4;
        hn::StoreU(hn::LowerHalf(d4, v), d4, lines[0] + 4 * x);
        hn::StoreU(hn::UpperHalf(d4, v), d4, lines[1] + 4 * x);
        return;
    }
#endif
    hn::StoreU(v, d, lines[0] + 4 * x);
}

// A vector holds a pixel of each line of the group.
void RecursiveLines(float* const* lines, float* HWY_RESTRICT scratch, size_t count, const RecursiveFilter& f) {
    // Filters the lines in place: a pass forwards stores the causal part, a pass backwards adds
    // the anticausal part. lines must hold linesPerVector pointers, and scratch needs count whole
    // vectors, because the second pass still needs the inputs that the first one overwrites.
    const hn::ScalableTag<float> d;
    using V = hn::Vec<decltype(d)>;
    constexpr size_t PER = linesPerVector(hn::ScalableTag<float>());
    if constexpr (PER == 0) {
        return;
    } else {
        if (count == 0)
            return;
        const size_t L = hn::Lanes(d);
        // A local copy: stores through the lines could otherwise alias the pointer array.
        float* local[PER];
        for (size_t i = 0; i < PER; ++i)
            local[i] = lines[i];
        const V a0 = hn::Set(d, f.a[0]), a1 = hn::Set(d, f.a[1]), b0 = hn::Set(d, f.b[0]), b1 = hn::Set(d, f.b[1]);
        const V c0 = hn::Set(d, f.c[0]), c1 = hn::Set(d, f.c[1]), e0 = hn::Set(d, f.e[0]), e1 = hn::Set(d, f.e[1]);
        const V p0 = hn::Set(d, f.p[0]), p1 = hn::Set(d, f.p[1]), q0 = hn::Set(d, f.q[0]), q1 = hn::Set(d, f.q[1]);
        // The pixel before the line is taken to equal its first one, and both earlier outputs
        // start at the gain times that pixel. If the gain is (a + b) / (1 + p + q), a constant
        // line yields the same output from the first step on, with no transient.
        V previous = gather(d, local, 0);
        V y01 = hn::Mul(hn::Set(d, f.causalGain[0]), previous), y02 = y01;
        V y11 = hn::Mul(hn::Set(d, f.causalGain[1]), previous), y12 = y11;
        for (size_t n = 0; n < count; ++n) {
            const V x = gather(d, local, n);
            // The input has to be saved before scatter replaces it in the line.
            hn::StoreU(x, d, scratch + n * L);
            const V s0 = step(a0, x, b0, previous, q0, y02, p0, y01);
            const V s1 = step(a1, x, b1, previous, q1, y12, p1, y11);
            scatter(d, hn::Add(s0, s1), local, n);
            // The older output takes the newer one's value before that is overwritten; in the
            // reverse order both would end up as the current output.
            y02 = y01, y01 = s0, y12 = y11, y11 = s1, previous = x;
        }
        // The lines now hold the causal outputs, scratch the inputs.
        V next1 = hn::LoadU(d, scratch + (count - 1) * L), next2 = next1;
        y01 = y02 = hn::Mul(hn::Set(d, f.anticausalGain[0]), next1);
        y11 = y12 = hn::Mul(hn::Set(d, f.anticausalGain[1]), next1);
        for (size_t n = count; n-- > 0;) {
            // Step n uses only the inputs after n. The causal pass has already counted input n
            // itself, so the centre is not counted twice. The feedback factors p and q are shared
            // by both directions.
            const V z0 = step(c0, next1, e0, next2, q0, y02, p0, y01);
            const V z1 = step(c1, next1, e1, next2, q1, y12, p1, y11);
            scatter(d, hn::Add(gather(d, local, n), hn::Add(z0, z1)), local, n);
            y02 = y01, y01 = z0, y12 = y11, y11 = z1;
            // Input n becomes the nearest following input only after output n is stored, ready for
            // step n - 1.
            next2 = next1, next1 = hn::LoadU(d, scratch + n * L);
        }
    }
}

// Rows of a column sweep done by one chunk before the next chunk takes the same rows: the
// chunks of a block then read those rows (and the output's) from the first-level cache.
constexpr size_t COLUMN_TILE = 32;

// The recursions of VC vectors across a column chunk between two tiles of rows.
template <class V, size_t VC>
struct ColumnState {
    // The index 0 or 1 in the names is the section, the last digit the age of the output. xs is
    // the previous row's input on the way down and the following row's input on the way up; next2,
    // the input two rows below, is used only on the way up.
    V xs[VC], next2[VC], y01[VC], y02[VC], y11[VC], y12[VC];
};

// Each coefficient is broadcast to a whole vector once for the block. The members are filled by
// position in RecursiveColumns, so a change of their order has to be made there too.
template <class V>
struct ColumnCoefficients {
    V a0, a1, b0, b1, c0, c1, e0, e1, p0, p1, q0, q1;
};

// The v-th vector of row y of a column chunk's half floats, as floats.
template <class D>
HWY_INLINE hn::Vec<D> columnHalves(D d, const uint16_t* HWY_RESTRICT in, size_t inStride, size_t y, size_t v) {
    // The half-float vector has as many lanes as the float one, so v * Lanes is the right offset
    // in both. inStride counts 16-bit values, not bytes.
    const hn::Rebind<hwy::float16_t, D> dh;
    return hn::PromoteTo(d, hn::LoadU(dh, reinterpret_cast<const hwy::float16_t*>(in + y * inStride + v * hn::Lanes(d))));
}

// VC vectors across a column chunk, rows y0 .. y1 - 1 down (causal): independent chains, so
// the sweep runs at the rate of the multiply-adds. PREFETCH: the chunk that first reads rows
// asks for those of the next tile.
template <size_t VC, bool PREFETCH, class V>
HWY_INLINE void columnDown(const uint16_t* HWY_RESTRICT in, size_t inStride, size_t height, size_t y0, size_t y1,
                           float* HWY_RESTRICT out, const ColumnCoefficients<V>& k, ColumnState<V, VC>& s) {
    const hn::ScalableTag<float> d;
    // Output rows are packed: one row is COLUMN_BLOCK pixels of four floats, whatever the input
    // stride is.
    constexpr size_t ROW = blur_detail::COLUMN_BLOCK * 4;
    const size_t L = hn::Lanes(d);
    // The state is worked on in locals, which can stay in registers during the loop, and is
    // written back at the end so that the next tile continues exactly where this one stopped.
    V xs[VC], y01[VC], y02[VC], y11[VC], y12[VC];
    for (size_t v = 0; v < VC; ++v)
        xs[v] = s.xs[v], y01[v] = s.y01[v], y02[v] = s.y02[v], y11[v] = s.y11[v], y12[v] = s.y12[v];
    for (size_t y = y0; y < y1; ++y) {
        if constexpr (PREFETCH) {
            // Limited to the last row: with height 40, row 5 asks for row 37 and row 20 for row
            // 39. The second prefetch lies 32 halves, 64 bytes, further on, in the next cache
            // line.
            const uint16_t* ahead = in + std::min(y + COLUMN_TILE, height - 1) * inStride;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 32);
        }
        for (size_t v = 0; v < VC; ++v) {
            const V x = columnHalves(d, in, inStride, y, v);
            const V s0 = step(k.a0, x, k.b0, xs[v], k.q0, y02[v], k.p0, y01[v]);
            const V s1 = step(k.a1, x, k.b1, xs[v], k.q1, y12[v], k.p1, y11[v]);
            hn::StoreU(hn::Add(s0, s1), d, out + y * ROW + v * L);
            // Outputs are shifted from old to new before the new values go in, as in
            // RecursiveLines, and the input is kept for the next row.
            y02[v] = y01[v], y01[v] = s0, y12[v] = y11[v], y11[v] = s1, xs[v] = x;
        }
    }
    for (size_t v = 0; v < VC; ++v)
        s.xs[v] = xs[v], s.y01[v] = y01[v], s.y02[v] = y02[v], s.y11[v] = y11[v], s.y12[v] = y12[v];
}

// The same up (anticausal) over rows y1 - 1 down to y0, added to the causal outputs.
// PREFETCH also asks for the destination's rows of the next tile (bytes of them, texelStride
// apart), to be written once the tile's rows are done.
template <size_t VC, bool PREFETCH, class V>
HWY_INLINE void columnUp(const uint16_t* HWY_RESTRICT in, size_t inStride, size_t y0, size_t y1,
                         float* HWY_RESTRICT out, const ColumnCoefficients<V>& k, ColumnState<V, VC>& s,
                         const std::byte* texels = nullptr, size_t texelStride = 0, size_t bytes = 0) {
    const hn::ScalableTag<float> d;
    constexpr size_t ROW = blur_detail::COLUMN_BLOCK * 4;
    const size_t L = hn::Lanes(d);
    V xs[VC], next2[VC], y01[VC], y02[VC], y11[VC], y12[VC];
    for (size_t v = 0; v < VC; ++v) {
        // On the way up xs and next2 are the inputs one and two rows below the row to be computed;
        // they carry over from the tile beneath.
        xs[v] = s.xs[v], next2[v] = s.next2[v];
        y01[v] = s.y01[v], y02[v] = s.y02[v], y11[v] = s.y11[v], y12[v] = s.y12[v];
    }
    for (size_t y = y1; y-- > y0;) {
        if constexpr (PREFETCH) {
            // A tile's length upwards, stopping at row 0: row 40 asks for row 8, and row 10 for
            // row 0.
            const size_t up = y >= COLUMN_TILE ? y - COLUMN_TILE : 0;
            const uint16_t* ahead = in + up * inStride;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 32);
            if (texels) {
                const std::byte* row = texels + up * texelStride;
                // Steps of 64 bytes can miss the last cache line when the row starts inside one. A
                // row of 100 bytes starting 60 bytes into a line is touched at 60 and 124, but it
                // ends at 159, in a third line; the prefetch of the last byte covers that.
                for (size_t o = 0; o < bytes; o += 64)
                    __builtin_prefetch(row + o, 1);
                __builtin_prefetch(row + bytes - 1, 1);
            }
        }
        for (size_t v = 0; v < VC; ++v) {
            const V z0 = step(k.c0, xs[v], k.e0, next2[v], k.q0, y02[v], k.p0, y01[v]);
            const V z1 = step(k.c1, xs[v], k.e1, next2[v], k.q1, y12[v], k.p1, y11[v]);
            float* o = out + y * ROW + v * L;
            // Adds to what columnDown left in out, so that pass must have covered this row, and
            // each row may go through here only once.
            hn::StoreU(hn::Add(hn::LoadU(d, o), hn::Add(z0, z1)), d, o);
            // The row's own input is loaded only after its output is computed, since the
            // anticausal part starts one row below. It is read from in again, so in has to stay
            // unchanged until both sweeps are done.
            next2[v] = xs[v], xs[v] = columnHalves(d, in, inStride, y, v);
            y02[v] = y01[v], y01[v] = z0, y12[v] = y11[v], y11[v] = z1;
        }
    }
    for (size_t v = 0; v < VC; ++v) {
        s.xs[v] = xs[v], s.next2[v] = next2[v];
        s.y01[v] = y01[v], s.y02[v] = y02[v], s.y11[v] = y11[v], s.y12[v] = y12[v];
    }
}

// Declared ahead because RecursiveColumns converts finished tiles with it, while its definition
// comes after the row conversions.
size_t RgbaToRows(PixelFormat format, const float* rgba, size_t rgbaStride, size_t count, size_t rows,
                  std::byte* texels, size_t texelStride);

// Returns -1 where halves have no vector conversion (the caller uses the reference). The
// chunks of the block take each tile of rows in turn, down and then up. With texels, the
// first count pixels of each finished tile's rows go on into them (rows texelStride bytes
// apart) while they are in the cache; returns how many of the count pixels of each row did
// (the caller converts the rest), 0 without texels.
int64_t RecursiveColumns(const uint16_t* in, size_t inStride, size_t height, float* out, const RecursiveFilter& f,
                         PixelFormat format, size_t count, std::byte* texels, size_t texelStride) {
    if constexpr (!pixel::HALF_IN_HARDWARE) {
        return -1;
    } else {
        const hn::ScalableTag<float> d;
        using V = hn::Vec<decltype(d)>;
        const size_t L = hn::Lanes(d);
        constexpr size_t VC = 2;  // more vectors spill the states out of registers
        // The narrowest supported chunk is two vectors of 4 lanes, 8 floats, so this bounds the
        // chunk count for wider vectors as well. For every 64 floats of a block's row there are 8
        // chunks with 4 lanes, 4 with 8 lanes and 2 with 16.
        constexpr size_t MAX_CHUNKS = blur_detail::COLUMN_BLOCK * 4 / 8;
        const size_t chunk = VC * L, chunks = blur_detail::COLUMN_BLOCK * 4 / chunk;
        const ColumnCoefficients<V> k{hn::Set(d, f.a[0]), hn::Set(d, f.a[1]), hn::Set(d, f.b[0]), hn::Set(d, f.b[1]),
                                      hn::Set(d, f.c[0]), hn::Set(d, f.c[1]), hn::Set(d, f.e[0]), hn::Set(d, f.e[1]),
                                      hn::Set(d, f.p[0]), hn::Set(d, f.p[1]), hn::Set(d, f.q[0]), hn::Set(d, f.q[1])};
        ColumnState<V, VC> states[MAX_CHUNKS];
        for (size_t c = 0; c < chunks; ++c)
            for (size_t v = 0; v < VC; ++v) {
                ColumnState<V, VC>& s = states[c];
                // The state starts from row 0 as though the rows above repeated it, the same start
                // as in RecursiveLines. height must be at least 1, since row 0 is read here and
                // row height - 1 further down.
                s.xs[v] = columnHalves(d, in + c * chunk, inStride, 0, v);
                s.y01[v] = s.y02[v] = hn::Mul(hn::Set(d, f.causalGain[0]), s.xs[v]);
                s.y11[v] = s.y12[v] = hn::Mul(hn::Set(d, f.causalGain[1]), s.xs[v]);
            }
        // Height 70 gives the tiles 0 to 31, 32 to 63 and 64 to 69. Only chunk 0 prefetches, as it
        // is the first to reach the rows of a tile.
        for (size_t y0 = 0; y0 < height; y0 += COLUMN_TILE) {
            const size_t y1 = std::min(height, y0 + COLUMN_TILE);
            columnDown<VC, true>(in, inStride, height, y0, y1, out, k, states[0]);
            for (size_t c = 1; c < chunks; ++c)
                columnDown<VC, false>(in + c * chunk, inStride, height, y0, y1, out + c * chunk, k, states[c]);
        }
        for (size_t c = 0; c < chunks; ++c)
            for (size_t v = 0; v < VC; ++v) {
                ColumnState<V, VC>& s = states[c];
                // The states are reused for the way up and reseeded from the last row. This can
                // only happen once every tile has gone down, because the upward recursion starts
                // at the bottom of the full height.
                s.xs[v] = s.next2[v] = columnHalves(d, in + c * chunk, inStride, height - 1, v);
                s.y01[v] = s.y02[v] = hn::Mul(hn::Set(d, f.anticausalGain[0]), s.xs[v]);
                s.y11[v] = s.y12[v] = hn::Mul(hn::Set(d, f.anticausalGain[1]), s.xs[v]);
            }
        constexpr size_t ROW = blur_detail::COLUMN_BLOCK * 4;
        const size_t bytes = count * bytesPerPixel(format);
        size_t converted = texels ? count : 0;
        // Rounded up so that a short last tile counts: 70 rows give 101 / 32 = 3 tiles.
        const size_t tiles = (height + COLUMN_TILE - 1) / COLUMN_TILE;
        for (size_t t = tiles; t-- > 0;) {
            const size_t y0 = t * COLUMN_TILE, y1 = std::min(height, y0 + COLUMN_TILE);
            columnUp<VC, true>(in, inStride, y0, y1, out, k, states[0], texels, texelStride, bytes);
            for (size_t c = 1; c < chunks; ++c)
                columnUp<VC, false>(in + c * chunk, inStride, y0, y1, out + c * chunk, k, states[c]);
            // By now every chunk has added its anticausal part to this tile and no later step
            // changes these rows, so they can be converted. The count returned depends on the
            // format and count alone, so it is the same for each tile.
            if (texels)
                converted = RgbaToRows(format, out + y0 * ROW, ROW, count, y1 - y0, texels + y0 * texelStride,
                                       texelStride);
        }
        return int64_t(converted);
    }
}

#if HWY_TARGET == HWY_AVX2
// Eight 8-bit texels to and from interleaved RGBA floats without taking the channels apart:
// the same values as load8888 and store8888 (the product of each byte with 1/255; clamped,
// scaled and rounded to the nearest even), bytes swapped in place for BGRA.
template <bool BGRA>
HWY_INLINE void load8888Interleaved(const uint8_t* HWY_RESTRICT p, float* HWY_RESTRICT rgba) {
    // Exchanges bytes 0 and 2 of each pixel, turning BGRA into RGBA; green and alpha stay in
    // place.
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256 scale = _mm256_set1_ps(1.0f / 255.0f);
    for (int k = 0; k < 2; ++k) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        if constexpr (BGRA)
            bytes = _mm_shuffle_epi8(bytes, swap);
        // The widening reads only the low eight bytes, so for the second pair of pixels the upper
        // eight are moved down first.
        const __m256i lo = _mm256_cvtepu8_epi32(bytes), hi = _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(bytes, bytes));
        _mm256_storeu_ps(rgba + 16 * k, _mm256_mul_ps(_mm256_cvtepi32_ps(lo), scale));
        _mm256_storeu_ps(rgba + 16 * k + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(hi), scale));
    }
}

template <bool BGRA>
HWY_INLINE void store8888Interleaved(const float* HWY_RESTRICT rgba, uint8_t* HWY_RESTRICT p) {
    const hn::Full256<float> d;
    __m256i q[4];
    for (int k = 0; k < 4; ++k) {
        const auto scaled = hn::Mul(pixel::unit(d, hn::LoadU(d, rgba + 8 * k)), hn::Set(d, 255.0f));
        // Rounds to nearest even under the default rounding mode: 0.5 scales to 127.5 and becomes
        // 128.
        q[k] = _mm256_cvtps_epi32(scaled.raw);
    }
    // The packs keep 128-bit halves apart: words come out as pixels 0 2 4 6 1 3 5 7.
    const __m256i words = _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]), _mm256_packus_epi32(q[2], q[3]));
    // Dwords 0, 4, 1, 5, 2, 6, 3, 7 of the packed order are pixels 0 to 7, which restores their
    // sequence.
    __m256i px = _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    // The byte shuffle also works on each 128-bit half separately, so the 16-byte pattern appears
    // twice.
    if constexpr (BGRA)
        px = _mm256_shuffle_epi8(px, _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3,
                                                      6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), px);
}
#endif

// Texels to RGBA floats and back, through the plane conversions' vector helpers.
size_t RowToRgba(PixelFormat format, const std::byte* texels, size_t count, float* HWY_RESTRICT rgba) {
    const hn::ScalableTag<float> d;
    const size_t L = hn::Lanes(d);
    size_t i = 0;
    hn::Vec<decltype(d)> r, g, b, a;
    switch (format) {
    case PixelFormat::bgra8Unorm:
    case PixelFormat::rgba8Unorm:
#if HWY_TARGET == HWY_AVX2
        // Only whole groups of eight pixels are converted; rowToRgba handles the last one to
        // seven.
        for (; i + 8 <= count; i += 8) {
            const auto* p = reinterpret_cast<const uint8_t*>(texels) + 4 * i;
            if (format == PixelFormat::bgra8Unorm)
                load8888Interleaved<true>(p, rgba + 4 * i);
            else
                load8888Interleaved<false>(p, rgba + 4 * i);
        }
        (void)L, (void)r, (void)g, (void)b, (void)a;
#else
        for (; i + L <= count; i += L) {
            const auto* p = reinterpret_cast<const uint8_t*>(texels) + 4 * i;
            if (format == PixelFormat::bgra8Unorm)
                pixel::load8888<true>(d, p, r, g, b, a);
            else
                pixel::load8888<false>(d, p, r, g, b, a);
            hn::StoreInterleaved4(r, g, b, a, d, rgba + 4 * i);
        }
#endif
        return i;
    case PixelFormat::rgba16Float:
        if constexpr (pixel::HALF_IN_HARDWARE) {
            const hn::Rebind<hwy::float16_t, decltype(d)> dh;
            const auto* p = reinterpret_cast<const hwy::float16_t*>(texels);
            // This loop counts channel values, not pixels, hence 4 * count. With 8 lanes and 5
            // pixels there are 20 values; 16 are converted and 16 / 4 = 4 pixels are reported.
            for (; i + L <= 4 * count; i += L)
                hn::StoreU(hn::PromoteTo(d, hn::LoadU(dh, p + i)), d, rgba + i);
            return i / 4;
        }
        return 0;
    default:
        // Zero tells the wrapper that nothing was converted, so it takes the whole row through
        // planes.
        return 0;
    }
}

// The reverse of RowToRgba, with the same contract: the result is the number of leading pixels
// written, and 0 for a format without a vector path.
size_t RgbaToRow(PixelFormat format, const float* HWY_RESTRICT rgba, size_t count, std::byte* texels) {
    const hn::ScalableTag<float> d;
    const size_t L = hn::Lanes(d);
    size_t i = 0;
    hn::Vec<decltype(d)> r, g, b, a;
    switch (format) {
    case PixelFormat::bgra8Unorm:
    case PixelFormat::rgba8Unorm:
#if HWY_TARGET == HWY_AVX2
        for (; i + 8 <= count; i += 8) {
            auto* p = reinterpret_cast<uint8_t*>(texels) + 4 * i;
            if (format == PixelFormat::bgra8Unorm)
                store8888Interleaved<true>(rgba + 4 * i, p);
            else
                store8888Interleaved<false>(rgba + 4 * i, p);
        }
        (void)L, (void)r, (void)g, (void)b, (void)a;
#else
        for (; i + L <= count; i += L) {
            hn::LoadInterleaved4(d, rgba + 4 * i, r, g, b, a);
            auto* p = reinterpret_cast<uint8_t*>(texels) + 4 * i;
            if (format == PixelFormat::bgra8Unorm)
                pixel::store8888<true>(d, r, g, b, a, p);
            else
                pixel::store8888<false>(d, r, g, b, a, p);
        }
#endif
        return i;
    case PixelFormat::rgba16Float:
        if constexpr (pixel::HALF_IN_HARDWARE) {
            const hn::Rebind<hwy::float16_t, decltype(d)> dh;
            auto* p = reinterpret_cast<hwy::float16_t*>(texels);
            // As in RowToRgba, i counts channels and is divided by four for the result.
            for (; i + L <= 4 * count; i += L)
                hn::StoreU(hn::DemoteTo(dh, hn::LoadU(d, rgba + i)), dh, p + i);
            return i / 4;
        }
        return 0;
    default:
        return 0;
    }
}

size_t RgbaToRows(PixelFormat format, const float* rgba, size_t rgbaStride, size_t count, size_t rows,
                  std::byte* texels, size_t texelStride) {
    // Each row gets the same format and count and so finishes the same number of pixels; the
    // minimum is that number. With no rows it stays count, meaning nothing is left to do.
    size_t done = count;
    for (size_t r = 0; r < rows; ++r)
        done = std::min(done, RgbaToRow(format, rgba + r * rgbaStride, count, texels + r * texelStride));
    return done;
}

// Operand order keeps NaN: the x86 max and min return their second operand then.
size_t ToHalves(const float* HWY_RESTRICT in, size_t count, uint16_t* HWY_RESTRICT out) {
    if constexpr (!pixel::HALF_IN_HARDWARE) {
        return 0;
    } else {
        const hn::ScalableTag<float> d;
        const hn::Rebind<hwy::float16_t, decltype(d)> dh;
        const size_t L = hn::Lanes(d);
        // 65504 is the largest finite half, so larger values and infinities end there instead of
        // becoming infinite halves.
        const auto lo = hn::Set(d, -65504.0f), hi = hn::Set(d, 65504.0f);
        size_t i = 0;
        for (; i + L <= count; i += L)
            hn::StoreU(hn::DemoteTo(dh, hn::Min(hi, hn::Max(lo, hn::LoadU(d, in + i)))), dh,
                       reinterpret_cast<hwy::float16_t*>(out + i));
        return i;
    }
}

// Widening to float is exact, so no clamp is needed. The result is again the count of leading
// values done.
size_t FromHalves(const uint16_t* HWY_RESTRICT in, size_t count, float* HWY_RESTRICT out) {
    if constexpr (!pixel::HALF_IN_HARDWARE) {
        return 0;
    } else {
        const hn::ScalableTag<float> d;
        const hn::Rebind<hwy::float16_t, decltype(d)> dh;
        const size_t L = hn::Lanes(d);
        size_t i = 0;
        for (; i + L <= count; i += L)
            hn::StoreU(hn::PromoteTo(d, hn::LoadU(dh, reinterpret_cast<const hwy::float16_t*>(in + i))), d, out + i);
        return i;
    }
}

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu::blur_detail {

// Each export builds a table with one entry per compiled target, from which HWY_DYNAMIC_DISPATCH
// picks by the CPU at run time. This part is compiled in one pass only, or the wrappers below
// would be defined several times.
HWY_EXPORT(HorizontalRow);
HWY_EXPORT(VerticalRow);
HWY_EXPORT(HorizontalPlanes);
HWY_EXPORT(VerticalPlanes);
HWY_EXPORT(LineGroup);
HWY_EXPORT(RecursiveLines);
HWY_EXPORT(RecursiveColumns);
HWY_EXPORT(RowToRgba);
HWY_EXPORT(RgbaToRow);
HWY_EXPORT(RgbaToRows);
HWY_EXPORT(ToHalves);
HWY_EXPORT(FromHalves);

void horizontal(const float* in, float* out, size_t n, const float* weights, int radius) {
    const size_t done = HWY_DYNAMIC_DISPATCH(HorizontalRow)(in, out, n, weights, radius);
    // Moving in and out by the same amount keeps each output centred radius floats into its input,
    // so the scalar rest joins on seamlessly. If done equals n, it gets a length of 0.
    reference::horizontal(in + done, out + done, n - done, weights, radius);
}

void vertical(const float* const* rows, float* out, size_t n, const float* weights, int radius) {
    const size_t done = HWY_DYNAMIC_DISPATCH(VerticalRow)(rows, out, n, weights, radius);
    if (done == n)
        return;
    // The caller's pointers are const, so they are copied before being moved on by done. The copy
    // allocates memory, which is why it comes after the early return.
    std::vector<const float*> shifted(rows, rows + 2 * radius + 1);
    for (auto& row : shifted)
        row += done;
    reference::vertical(shifted.data(), out + done, n - done, weights, radius);
}

void horizontalPlanes(const float* in, size_t inStride, float* out, size_t outStride, size_t n, const float* weights,
                      int radius) {
    const size_t done = HWY_DYNAMIC_DISPATCH(HorizontalPlanes)(in, inStride, out, outStride, n, weights, radius);
    // The count applies to each of the four planes, so every one has its own rest to finish.
    for (size_t c = 0; c < 4 && done < n; ++c)
        reference::horizontal(in + c * inStride + done, out + c * outStride + done, n - done, weights, radius);
}

void verticalPlanes(const float* const* rows, size_t rowStride, float* out, size_t outStride, size_t n,
                    const float* weights, int radius) {
    // Checked before the dispatch, because both VerticalPlanes and the rest below write 2 * radius
    // + 1 pointers into arrays of fixed size.
    precondition(radius >= 0 && radius < MAX_PLANES_RADIUS, "blur: radius too large for the plane rows");
    const size_t done = HWY_DYNAMIC_DISPATCH(VerticalPlanes)(rows, rowStride, out, outStride, n, weights, radius);
    if (done == n)
        return;
    const float* shifted[2 * MAX_PLANES_RADIUS + 1];
    for (size_t c = 0; c < 4; ++c) {
        for (int k = 0; k <= 2 * radius; ++k)
            shifted[k] = rows[k] + c * rowStride + done;
        reference::vertical(shifted, out + c * outStride + done, n - done, weights, radius);
    }
}

size_t lineGroup() { return HWY_DYNAMIC_DISPATCH(LineGroup)(); }

void recursiveLines(float* const* lines, float* scratch, size_t count, const RecursiveFilter& f) {
    // Does nothing where lineGroup() is 0, so callers need another path for that case. Otherwise
    // lines holds lineGroup() pointers and scratch 4 * lineGroup() * count floats.
    HWY_DYNAMIC_DISPATCH(RecursiveLines)(lines, scratch, count, f);
}

void recursiveColumns(const uint16_t* in, size_t inStride, size_t height, float* out, const RecursiveFilter& f) {
    // With no texels the vector code only filters. Any result from 0 up means that out is
    // complete; -1 means that nothing was written.
    if (HWY_DYNAMIC_DISPATCH(RecursiveColumns)(in, inStride, height, out, f, PixelFormat::invalid, 0, nullptr, 0) >= 0)
        return;
    constexpr size_t ROW = COLUMN_BLOCK * 4;
    for (size_t y = 0; y < height; ++y)
        fromHalves(in + y * inStride, ROW, out + y * ROW);
    // The floats are filtered in place, one pixel column at a time, with ROW as the step from one
    // pixel to the next.
    for (size_t x = 0; x < COLUMN_BLOCK; ++x)
        reference::recursiveLine(out + 4 * x, height, ROW, f);
}

void recursiveColumnsInto(const uint16_t* in, size_t inStride, size_t height, float* out, const RecursiveFilter& f,
                          PixelFormat format, size_t count, std::byte* texels, size_t texelStride) {
    const int64_t done =
        HWY_DYNAMIC_DISPATCH(RecursiveColumns)(in, inStride, height, out, f, format, count, texels, texelStride);
    // Nothing has been filtered yet, so the whole block is filtered into out first and then
    // converted.
    if (done < 0) {
        recursiveColumns(in, inStride, height, out, f);
        rgbaToRows(format, out, COLUMN_BLOCK * 4, count, height, texels, texelStride);
    } else if (size_t(done) < count) {
        const size_t bpp = bytesPerPixel(format);
        for (size_t y = 0; y < height; ++y)
            rgbaToRow(format, out + y * COLUMN_BLOCK * 4 + 4 * size_t(done), count - size_t(done),
                      texels + y * texelStride + size_t(done) * bpp);
    }
}

void rowToRgba(PixelFormat format, const std::byte* texels, size_t count, float* rgba) {
    const size_t done = HWY_DYNAMIC_DISPATCH(RowToRgba)(format, texels, count, rgba);
    if (done == count)
        return;
    // The rest through planes, a block at a time.
    constexpr size_t BLOCK = 64;
    alignas(64) float planes[4][BLOCK];
    float* const p[4] = {planes[0], planes[1], planes[2], planes[3]};
    const size_t bpp = bytesPerPixel(format);
    // The rest is usually shorter than a vector, but it is the whole row when the vector code
    // returned 0. 200 pixels then go in blocks of 64, 64, 64 and 8.
    for (size_t i = done; i < count; i += BLOCK) {
        const size_t n = std::min(BLOCK, count - i);
        convertRowToPlanes(format, texels + i * bpp, n, p);
        for (size_t k = 0; k < n; ++k)
            for (int c = 0; c < 4; ++c)
                rgba[4 * (i + k) + size_t(c)] = planes[c][k];
    }
}

void rgbaToRow(PixelFormat format, const float* rgba, size_t count, std::byte* texels) {
    const size_t done = HWY_DYNAMIC_DISPATCH(RgbaToRow)(format, rgba, count, texels);
    if (done == count)
        return;
    constexpr size_t BLOCK = 64;
    alignas(64) float planes[4][BLOCK];
    const float* const p[4] = {planes[0], planes[1], planes[2], planes[3]};
    const size_t bpp = bytesPerPixel(format);
    for (size_t i = done; i < count; i += BLOCK) {
        const size_t n = std::min(BLOCK, count - i);
        // Takes the interleaved pixels apart into planes, the layout convertPlanesToRow reads.
        for (size_t k = 0; k < n; ++k)
            for (int c = 0; c < 4; ++c)
                planes[c][k] = rgba[4 * (i + k) + size_t(c)];
        convertPlanesToRow(format, p, n, texels + i * bpp);
    }
}

void rgbaToRows(PixelFormat format, const float* rgba, size_t rgbaStride, size_t count, size_t rows, std::byte* texels,
                size_t texelStride) {
    const size_t done = HWY_DYNAMIC_DISPATCH(RgbaToRows)(format, rgba, rgbaStride, count, rows, texels, texelStride);
    if (done == count)
        return;
    const size_t bpp = bytesPerPixel(format);
    // done counts pixels, so it moves the source on by four floats per pixel and the destination
    // by bpp bytes.
    for (size_t r = 0; r < rows; ++r)
        rgbaToRow(format, rgba + r * rgbaStride + 4 * done, count - done, texels + r * texelStride + done * bpp);
}

void toHalves(const float* in, size_t count, uint16_t* out) {
    // Carries on at the first value the vector code did not convert, or at 0 where it has no half
    // conversion. The clamp has the same limits as ToHalves, so a value's result does not depend
    // on its position in the row.
    for (size_t i = HWY_DYNAMIC_DISPATCH(ToHalves)(in, count, out); i < count; ++i)
        out[i] = halfFromFloat(std::clamp(in[i], -65504.0f, 65504.0f));
}

void fromHalves(const uint16_t* in, size_t count, float* out) {
    for (size_t i = HWY_DYNAMIC_DISPATCH(FromHalves)(in, count, out); i < count; ++i)
        out[i] = floatFromHalf(in[i]);
}

}  // namespace pemlark::gpu::blur_detail
#endif
