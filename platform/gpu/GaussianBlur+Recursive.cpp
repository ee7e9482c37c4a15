// The recursive Gaussian of large radii: coefficients, the scalar line filter, and the two
// passes over a texture. Rows are filtered into a half-float image (8 bytes a pixel), whose
// columns are then filtered into the destination.
#include "platform/gpu/GaussianBlur+Private.hpp"

#include "platform/gpu/Allocation.hpp"
#include "platform/gpu/Command+Private.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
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

    // Rows, a group of lines at a time; the padding columns are zeroed (a kept block holds
    // earlier values there).
    const size_t group = blur_detail::lineGroup(), lines = std::max<size_t>(group, 1);
    ParallelLoop::run((h + lines - 1) / lines, parallelism, [&](size_t task, size_t) {
        thread_local std::vector<float> storage;
        const size_t lineFloats = 4 * size_t(w);
        storage.resize(2 * lines * lineFloats);
        float* lineBase[4];
        for (size_t l = 0; l < lines; ++l)
            lineBase[l] = storage.data() + l * lineFloats;
        float* scratch = storage.data() + lines * lineFloats;
        // A group past the last row repeats it; the copies are not kept.
        for (size_t l = 0; l < lines; ++l) {
            const size_t y = std::min<size_t>(task * lines + l, h - 1);
            blur_detail::rowToRgba(sf, source.texels(0) + y * source.bytesPerRow(0), w, lineBase[l]);
        }
        if (group)
            blur_detail::recursiveLines(lineBase, scratch, w, f);
        else
            blur_detail::reference::recursiveLine(lineBase[0], w, 4, f);
        for (size_t l = 0; l < lines && task * lines + l < h; ++l) {
            uint16_t* row = halves + (task * lines + l) * pitch;
            blur_detail::toHalves(lineBase[l], lineFloats, row);
            std::fill(row + lineFloats, row + pitch, uint16_t(0));
        }
    });

    // Columns, a block at a time, into the destination.
    ParallelLoop::run(blocks, parallelism, [&](size_t block, size_t) {
        thread_local std::vector<float> storage;
        storage.resize(size_t(h) * COLUMN_BLOCK * 4);
        float* column = storage.data();
        const size_t x0 = block * COLUMN_BLOCK, n = std::min<size_t>(COLUMN_BLOCK, w - x0);
        blur_detail::recursiveColumnsInto(halves + block * COLUMN_BLOCK * 4, pitch, h, column, f, df, n,
                                          destination.texels(0) + x0 * dbpp, destination.bytesPerRow(0));
    });
    keepIntermediate(std::move(middle));
    return {};
}

}  // namespace pemlark::gpu
