// The recursive Gaussian of large radii: coefficients, the scalar line filter, and the two
// passes over a texture. Rows are filtered into a half-float image (8 bytes a pixel), whose
// columns are then filtered into the destination.
#include "platform/gpu/GaussianBlur+Private.hpp"

#include "platform/gpu/Allocation.hpp"
#include "platform/gpu/Command+Private.hpp"
#include "platform/gpu/Half.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace pemlark::gpu {

namespace blur_detail {

RecursiveFilter RecursiveFilter::gaussian(float sigma) {
    // Deriche's fit of exp(-t^2 / 2) for t >= 0: the sum over two terms of
    // (alpha cos(omega t) + beta sin(omega t)) exp(-lambda t), here with t = |x| / sigma.
    constexpr double ALPHA[2] = {1.680, -0.6803}, BETA[2] = {3.735, -0.2598};
    constexpr double LAMBDA[2] = {1.783, 1.723}, OMEGA[2] = {0.6318, 1.997};
    double a[2], b[2], c[2], e[2], p[2], q[2];
    double total = 0;
    for (int i = 0; i < 2; ++i) {
        // The z-transform of the samples n >= 0 is (a + b z^-1) / (1 + p z^-1 + q z^-2).
        const double r = std::exp(-LAMBDA[i] / sigma), w = OMEGA[i] / sigma;
        p[i] = -2 * r * std::cos(w);
        q[i] = r * r;
        a[i] = ALPHA[i];
        b[i] = r * (BETA[i] * std::sin(w) - ALPHA[i] * std::cos(w));
        // Samples n >= 1, run backwards: the same less the sample at 0.
        c[i] = b[i] - a[i] * p[i];
        e[i] = -a[i] * q[i];
        total += (a[i] + b[i] + c[i] + e[i]) / (1 + p[i] + q[i]);
    }
    RecursiveFilter f;
    for (int i = 0; i < 2; ++i) {
        const double k = 1 / total, d = 1 + p[i] + q[i];
        f.a[i] = float(a[i] * k);
        f.b[i] = float(b[i] * k);
        f.c[i] = float(c[i] * k);
        f.e[i] = float(e[i] * k);
        f.p[i] = float(p[i]);
        f.q[i] = float(q[i]);
        f.causalGain[i] = float((a[i] + b[i]) * k / d);
        f.anticausalGain[i] = float((c[i] + e[i]) * k / d);
    }
    return f;
}

RecursiveReach::RecursiveReach(const RecursiveFilter& f, size_t limit) : mBound(limit + 1, 0.0) {
    // Each section's recursion y[n] = -p y[n-1] - q y[n-2] has the poles r e^(±iw) (q = r², p =
    // -2 r cos w): its k-th power is U_k M - q U_(k-1) with |U_k| <= r^(k-1) / sin w, so the
    // state it carries k pixels on is at most r^(k-2) (r |M| + q) / sin w times the one it
    // started from, which is at most the input's magnitude times the l1 norm of the section's
    // response either way.
    std::vector<double> scale(2), ratio(2);
    for (int i = 0; i < 2; ++i) {
        const double p = f.p[i], q = f.q[i], r = std::sqrt(q);
        const double cosine = r > 0 ? -p / (2 * r) : 0, sine = std::sqrt(std::max(0.0, 1 - cosine * cosine));
        if (!(r < 1) || !(sine > 1e-9)) {
            mBound.assign(limit + 1, std::numeric_limits<double>::infinity());
            mGain = std::numeric_limits<double>::infinity();
            return;
        }
        const double norm = std::max(std::abs(p) + q, 1.0), growth = (r * norm + q) / sine;
        // The l1 norms of the causal response (a, b - p a, ...) and of the anticausal one (c,
        // e - p c, ...), summed until the rest is below a millionth of the first term's bound.
        double l1 = 0;
        for (const auto& [first, second] : {std::pair{double(f.a[i]), double(f.b[i]) - p * double(f.a[i])},
                                           std::pair{double(f.c[i]), double(f.e[i]) - p * double(f.c[i])}}) {
            double y2 = first, y1 = second, sum = std::abs(first) + std::abs(second), rest = 0;
            for (size_t n = 2;; ++n) {
                const double y = -p * y1 - q * y2;
                y2 = y1, y1 = y;
                sum += std::abs(y);
                // What the remaining terms add at most.
                rest = std::max(std::abs(y1), std::abs(y2)) * growth / (r * (1 - r));
                if (rest < 1e-9 * sum || n > (size_t(1) << 24)) break;
            }
            l1 = std::max(l1, sum + rest);
            mGain += (sum + rest) * (1 + 1e-6);
        }
        scale[size_t(i)] = growth * l1 * (1 + 1e-6) / (r * r);
        ratio[size_t(i)] = r;
    }
    double power[2] = {1, 1};
    for (size_t k = 0; k <= limit; ++k) {
        mBound[k] = scale[0] * power[0] + scale[1] * power[1];
        power[0] *= ratio[0], power[1] *= ratio[1];
    }
}

size_t RecursiveReach::reach(float magnitude, float bound) const {
    const size_t none = mBound.size();
    if (!(magnitude <= std::numeric_limits<float>::max()) || !(bound > 0)) return none;
    if (magnitude == 0) return 2;
    const double unit = double(bound) / double(magnitude);
    const auto at = std::partition_point(mBound.begin(), mBound.end(), [&](double b) { return !(b <= unit); });
    return std::max<size_t>(size_t(at - mBound.begin()), 2);
}

namespace reference {

void recursiveLine(float* rgba, size_t count, size_t stride, const RecursiveFilter& f) {
    if (count == 0)
        return;
    std::vector<float> forward(count);
    for (int ch = 0; ch < 4; ++ch) {
        float* x = rgba + ch;
        const float first = x[0], last = x[(count - 1) * stride];
        float y1[2], y2[2];
        for (int i = 0; i < 2; ++i)
            y1[i] = y2[i] = f.causalGain[i] * first;
        float previous = first;
        for (size_t n = 0; n < count; ++n) {
            const float v = x[n * stride];
            float sum = 0;
            for (int i = 0; i < 2; ++i) {
                const float y = f.a[i] * v + f.b[i] * previous - f.q[i] * y2[i] - f.p[i] * y1[i];
                y2[i] = y1[i];
                y1[i] = y;
                sum += y;
            }
            forward[n] = sum;
            previous = v;
        }
        for (int i = 0; i < 2; ++i)
            y1[i] = y2[i] = f.anticausalGain[i] * last;
        float next1 = last, next2 = last;
        for (size_t n = count; n-- > 0;) {
            const float v = x[n * stride];
            float sum = 0;
            for (int i = 0; i < 2; ++i) {
                const float z = f.c[i] * next1 + f.e[i] * next2 - f.q[i] * y2[i] - f.p[i] * y1[i];
                y2[i] = y1[i];
                y1[i] = z;
                sum += z;
            }
            x[n * stride] = forward[n] + sum;
            next2 = next1;
            next1 = v;
        }
    }
}

}  // namespace reference

}  // namespace blur_detail

using blur_detail::COLUMN_BLOCK;

namespace {

// The intermediate image of the last blur, kept for the next one: fresh memory costs the
// zeroing of every page, a quarter of the work of a large blur. One block is kept, up to
// KEPT_BYTES; blurs take it in turn (they run on GPU threads).
constexpr size_t KEPT_BYTES = size_t(256) << 20;
std::mutex keptMutex;
std::shared_ptr<Allocation> kept;

std::shared_ptr<Allocation> takeIntermediate(size_t bytes) {
    {
        std::lock_guard lock(keptMutex);
        if (kept && kept->size() >= bytes)
            return std::move(kept);
    }
    return Allocation::make(bytes);
}

void keepIntermediate(std::shared_ptr<Allocation> block) {
    if (block->size() > KEPT_BYTES)
        return;
    std::lock_guard lock(keptMutex);
    if (!kept || kept->size() < block->size())
        kept = std::move(block);
}

// The bounds below which the skipped outputs are taken as zero: a quarter of what rounds to a
// zero half (rows) and to a zero byte (columns into 8-bit texels).
constexpr float ROW_BOUND = 0x1p-27f;
constexpr float BYTE_BOUND = 0.25f / 255.0f;
// Rows a task zeroes outside the column blocks' spans.
constexpr size_t ZERO_ROWS = 16;

bool isByteFormat(PixelFormat format) { return format == PixelFormat::bgra8Unorm || format == PixelFormat::rgba8Unorm; }

// The first and last non-zero pixels (or rows) and the largest magnitude's bits among them
// (a float's or a half's without the sign: they order as the magnitudes); first > last when
// all are zero, of either sign.
struct NonZero {
    size_t first = 1, last = 0;
    uint32_t largest = 0;
};

// A value's bits without the sign: zero for zeros of either sign, and ordered as the
// magnitudes (a float's or a half's).
inline uint32_t magnitudeBits(float v) { return std::bit_cast<uint32_t>(v) & 0x7fffffffu; }
inline uint32_t magnitudeBits(uint16_t half) { return half & 0x7fffu; }
inline uint32_t magnitudeBits(uint8_t byte) { return byte; }

// Plain loops over count values, which vectorise: whether any is not zero, and the largest
// magnitude's bits.
template <class T>
bool anyNonZero(const T* values, size_t count) {
    uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i)
        bits |= magnitudeBits(values[i]);
    return bits != 0;
}

template <class T>
uint32_t largestOf(const T* values, size_t count) {
    uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i)
        bits = std::max(bits, magnitudeBits(values[i]));
    return bits;
}

// The first and last of count items of `size` values each, item i at values + i * stride,
// that hold a non-zero value; first > last when none.
template <class T>
NonZero nonZeroItems(const T* values, size_t stride, size_t size, size_t count) {
    // Items that sit together a cache line at a time.
    const size_t step = stride == size ? std::max<size_t>(64 / (size * sizeof(T)), 1) : 1;
    size_t first = 0;
    while (first + step <= count && !anyNonZero(values + first * stride, step * size)) first += step;
    while (first < count && !anyNonZero(values + first * stride, size)) ++first;
    if (first == count) return {count, 0, 0};
    size_t end = count;
    while (end >= first + step && !anyNonZero(values + (end - step) * stride, step * size)) end -= step;
    while (!anyNonZero(values + (end - 1) * stride, size)) --end;
    return {first, end - 1, 0};
}

NonZero joined(const NonZero& a, const NonZero& b) {
    if (a.first > a.last) return b;
    if (b.first > b.last) return a;
    return {std::min(a.first, b.first), std::max(a.last, b.last), std::max(a.largest, b.largest)};
}

// The span of a group of lines of RGBA floats that holds their non-zero pixels, and the
// largest magnitude's bits in it.
NonZero nonZeroPixels(float* const* lines, size_t count, size_t width) {
    NonZero found{width, 0, 0};
    for (size_t l = 0; l < count; ++l) {
        const NonZero line = nonZeroItems(lines[l], 4, 4, width);
        if (line.first > line.last) continue;
        found.first = std::min(found.first, line.first), found.last = std::max(found.last, line.last);
        found.largest =
            std::max(found.largest, largestOf(lines[l] + 4 * line.first, 4 * (line.last + 1 - line.first)));
    }
    return found;
}

// A float's magnitude from its bits without the sign; infinite for NaNs.
float magnitudeOf(uint32_t bits) {
    return bits > 0x7f800000u ? std::numeric_limits<float>::infinity() : std::bit_cast<float>(bits);
}

// The pixels a line's filter runs over: its non-zero ones [first, last] and the reach round
// them, the whole count when the reach is longer; none when every one is zero.
struct Span {
    size_t begin = 0, end = 0;
};
Span spanAround(size_t first, size_t last, size_t count, size_t reach) {
    if (first > last) return {};
    if (reach >= count) return {0, count};
    // Two pixels of forcing each way before the recursion is free, two to spare.
    const size_t margin = reach + 4;
    return {first > margin ? first - margin : 0, std::min(count, last + 1 + margin)};
}

}  // namespace

Status blurRecursive(const blur_detail::RecursiveFilter& f, const Texture& source, const Texture& destination,
                     size_t parallelism) {
    const uint32_t w = source.width(), h = source.height();
    const size_t blocks = (w + COLUMN_BLOCK - 1) / COLUMN_BLOCK;
    const size_t pitch = blocks * COLUMN_BLOCK * 4;  // halves per row, padded to whole column blocks
    auto middle = takeIntermediate(size_t(h) * pitch * sizeof(uint16_t));
    if (!middle)
        return Error::general("GaussianBlur: no memory for the intermediate image");
    auto* halves = reinterpret_cast<uint16_t*>(middle->data());
    const PixelFormat sf = source.pixelFormat(), df = destination.pixelFormat();
    const size_t dbpp = bytesPerPixel(df);
    // Into 8-bit texels, lines are filtered only round their non-zero pixels: the outputs
    // beyond are zeros (of either sign) or too small to reach a byte. Each row's span and its
    // inputs' magnitude, then each column block's span.
    std::optional<blur_detail::RecursiveReach> reach;
    if (isByteFormat(df))
        reach.emplace(f, std::max(w, h));
    std::vector<Span> rowSpans(h, Span{0, w}), blockSpans(blocks, Span{0, h});
    std::vector<float> rowMagnitudes(reach ? h : 0);
    // 8-bit sources are read only over their non-zero texels' span, at most 1 in magnitude.
    const bool byteSource = reach && isByteFormat(sf);

    // Rows, a group of lines at a time. Without reach the padding columns are zeroed (a kept
    // block holds earlier values there); with it, the column pass zeroes what it reads beyond
    // the rows' spans.
    const size_t group = blur_detail::lineGroup(), lines = std::max<size_t>(group, 1);
    ParallelLoop::run((h + lines - 1) / lines, parallelism, [&](size_t task, size_t) {
        thread_local std::vector<float> storage;
        const size_t lineFloats = 4 * size_t(w);
        storage.resize(2 * lines * lineFloats);
        float* lineBase[4];
        const std::byte* texels[4];
        for (size_t l = 0; l < lines; ++l) {
            lineBase[l] = storage.data() + l * lineFloats;
            // A group past the last row repeats it; the copies are not kept.
            texels[l] = source.texels(0) + std::min<size_t>(task * lines + l, h - 1) * source.bytesPerRow(0);
        }
        float* scratch = storage.data() + lines * lineFloats;
        Span span{0, w};
        float magnitude = std::numeric_limits<float>::infinity();
        if (byteSource) {
            NonZero found{w, 0, 0};
            for (size_t l = 0; l < lines; ++l)
                found = joined(found, nonZeroItems(reinterpret_cast<const uint8_t*>(texels[l]), 4, 4, w));
            magnitude = found.first > found.last ? 0.0f : 1.0f;
            span = spanAround(found.first, found.last, w, reach->reach(magnitude, ROW_BOUND));
        }
        for (size_t l = 0; l < lines; ++l)
            blur_detail::rowToRgba(sf, texels[l] + span.begin * 4, span.end - span.begin, lineBase[l] + 4 * span.begin);
        if (reach && !byteSource) {
            const NonZero found = nonZeroPixels(lineBase, lines, w);
            magnitude = magnitudeOf(found.largest);
            span = spanAround(found.first, found.last, w, reach->reach(magnitude, ROW_BOUND));
        }
        if (span.end > span.begin) {
            float* from[4];
            for (size_t l = 0; l < lines; ++l)
                from[l] = lineBase[l] + 4 * span.begin;
            if (group)
                blur_detail::recursiveLines(from, scratch, span.end - span.begin, f);
            else
                blur_detail::reference::recursiveLine(from[0], span.end - span.begin, 4, f);
        }
        for (size_t l = 0; l < lines && task * lines + l < h; ++l) {
            const size_t y = task * lines + l;
            uint16_t* row = halves + y * pitch;
            blur_detail::toHalves(lineBase[l] + 4 * span.begin, 4 * (span.end - span.begin), row + 4 * span.begin);
            if (!reach) {
                std::fill(row + lineFloats, row + pitch, uint16_t(0));
                continue;
            }
            rowSpans[y] = span;
            rowMagnitudes[y] = magnitude;
        }
    });

    // Columns, a block at a time, into the destination.
    const size_t stride = destination.bytesPerRow(0);
    ParallelLoop::run(blocks, parallelism, [&](size_t block, size_t) {
        thread_local std::vector<float> storage;
        storage.resize(size_t(h) * COLUMN_BLOCK * 4);
        float* column = storage.data();
        const size_t x0 = block * COLUMN_BLOCK, x1 = x0 + COLUMN_BLOCK, n = std::min<size_t>(COLUMN_BLOCK, w - x0);
        uint16_t* in = halves + x0 * 4;
        Span span{0, h};
        if (reach) {
            // The rows whose pass reached the block: the others hold zeros there.
            size_t first = h, last = 0;
            float largest = 0;
            for (size_t y = 0; y < h; ++y) {
                const Span& row = rowSpans[y];
                if (row.begin >= x1 || row.end <= x0) continue;
                first = std::min(first, y), last = y;
                largest = std::max(largest, rowMagnitudes[y]);
            }
            const float magnitude = float(double(largest) * reach->gain());
            span = spanAround(first, last, h, reach->reach(magnitude, BYTE_BOUND));
            blockSpans[block] = span;
            // The block's halves of its rows beyond their spans are zeros.
            for (size_t y = span.begin; y < span.end; ++y) {
                const Span& row = rowSpans[y];
                uint16_t* r = in + y * pitch;
                const size_t from = std::clamp(row.begin, x0, x1), to = std::clamp(row.end, from, x1);
                std::fill(r, r + 4 * (from - x0), uint16_t(0));
                std::fill(r + 4 * (to - x0), r + 4 * COLUMN_BLOCK, uint16_t(0));
            }
        }
        if (span.end > span.begin)
            blur_detail::recursiveColumnsInto(in + span.begin * pitch, pitch, span.end - span.begin, column, f, df, n,
                                              destination.texels(0) + span.begin * stride + x0 * dbpp, stride);
    });
    // The destination's rows outside the blocks' spans: zeros, a run of blocks at a time.
    if (reach)
        ParallelLoop::run((h + ZERO_ROWS - 1) / ZERO_ROWS, parallelism, [&](size_t task, size_t) {
            for (size_t y = task * ZERO_ROWS; y < std::min<size_t>(h, (task + 1) * ZERO_ROWS); ++y) {
                std::byte* row = destination.texels(0) + y * stride;
                for (size_t b = 0; b < blocks;) {
                    const auto outside = [&](size_t k) { return y < blockSpans[k].begin || y >= blockSpans[k].end; };
                    if (!outside(b)) {
                        ++b;
                        continue;
                    }
                    size_t end = b + 1;
                    while (end < blocks && outside(end)) ++end;
                    const size_t from = b * COLUMN_BLOCK, to = std::min<size_t>(end * COLUMN_BLOCK, w);
                    std::memset(row + from * dbpp, 0, (to - from) * dbpp);
                    b = end;
                }
            }
        });
    keepIntermediate(std::move(middle));
    return {};
}

}  // namespace pemlark::gpu
