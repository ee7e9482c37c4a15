#include "platform/gpu/GaussianBlur.hpp"

#include "platform/gpu/GaussianBlur+Private.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Command+Private.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pemlark::gpu {

namespace blur_detail::reference {

void horizontal(const float* in, float* out, size_t n, const float* w, int r) {
    for (size_t i = 0; i < n; ++i) {
        const float* c = in + i + size_t(r);
        float sum = w[0] * c[0];
        for (int k = 1; k <= r; ++k)
            sum += w[k] * (c[-k] + c[k]);
        out[i] = sum;
    }
}

void vertical(const float* const* rows, float* out, size_t n, const float* w, int r) {
    for (size_t i = 0; i < n; ++i) {
        float sum = w[0] * rows[r][i];
        for (int k = 1; k <= r; ++k)
            sum += w[k] * (rows[r - k][i] + rows[r + k][i]);
        out[i] = sum;
    }
}

}  // namespace blur_detail::reference

namespace {

// Columns of one strip; strips and row segments are the parallel tasks. 128 columns keep the
// ring of filtered rows in the first-level cache for the radii convolved.
constexpr uint32_t STRIP = 128;
// Source rows are requested this many rows ahead: strips read short pieces of rows far apart.
constexpr int64_t PREFETCH_ROWS = 4;
// Rows of one segment: short enough that the strips of a band, which run one after another,
// find its source rows in the cache; at least 8 radii, which keeps the rows read for the
// margins of a segment below a quarter.
constexpr uint32_t SEGMENT_ROWS = 64;

struct Source {
    const std::byte* base;
    size_t rowBytes;
    PixelFormat format;
};

class BlurCommand final : public Command {
public:
    BlurCommand(std::vector<float> weights, float sigma, std::shared_ptr<Texture> src, std::shared_ptr<Texture> dst)
        : mWeights(std::move(weights)), mSigma(sigma), mSource(std::move(src)), mDestination(std::move(dst)) {}

    Status execute(ExecutionContext& context) override {
        if (int(mWeights.size()) - 1 >= GaussianBlur::RECURSIVE_RADIUS)
            return blurRecursive(blur_detail::RecursiveFilter::gaussian(mSigma), *mSource, *mDestination,
                                 context.device.parallelism());
        const uint32_t w = mSource->width(), h = mSource->height();
        Source source{mSource->texels(0), mSource->bytesPerRow(0), mSource->pixelFormat()};
        std::vector<std::byte> copy;
        if (mSource.get() == mDestination.get()) {
            copy.resize(source.rowBytes * h);
            std::memcpy(copy.data(), source.base, copy.size());
            source.base = copy.data();
        }
        const size_t parallelism = context.device.parallelism();
        const uint32_t strips = (w + STRIP - 1) / STRIP;
        const uint32_t segment = std::max<uint32_t>(SEGMENT_ROWS, 8 * uint32_t(mWeights.size() - 1));
        const uint32_t segments = (h + segment - 1) / segment;
        ParallelLoop::run(size_t(strips) * segments, parallelism, [&](size_t task, size_t) {
            const uint32_t x0 = uint32_t(task % strips) * STRIP, y0 = uint32_t(task / strips) * segment;
            blurBlock(source, x0, std::min(w, x0 + STRIP), y0, std::min(h, y0 + segment));
        });
        return {};
    }

private:
    void blurBlock(const Source& src, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const {
        const int r = int(mWeights.size()) - 1;
        const uint32_t w = mSource->width(), h = mSource->height();
        // Input planes hold the strip and its margins, rounded up to whole vectors (of up to
        // 16 lanes) so that rows convert without a short tail.
        const size_t n = x1 - x0, padded = (n + 2 * size_t(r) + 15) / 16 * 16, ringRows = 2 * size_t(r) + 1;
        // Ring rows are spaced by an odd number of cache lines: rows a power of two apart would
        // share cache sets and evict each other in the vertical pass.
        // Every ring row starts on a cache line: the vertical pass loads whole vectors from them.
        const size_t plane = (n + 15) / 16 * 16 + 16, slotStride = 4 * plane + 16;
        const size_t inFloats = (4 * padded + 15) / 16 * 16;
        thread_local std::vector<float> storage;
        const size_t need = 16 + inFloats + ringRows * slotStride + 4 * n;
        if (storage.size() < need)
            storage.resize(need);
        const auto address = reinterpret_cast<uintptr_t>(storage.data());
        float* in = storage.data() + ((64 - address % 64) % 64) / sizeof(float);
        float* ring = in + inFloats;
        float* out = ring + ringRows * slotStride;
        const size_t bpp = bytesPerPixel(src.format);
        const float* weights = mWeights.data();
        std::vector<const float*> slots(ringRows);
        const int64_t first = int64_t(y0) - r;
        for (int64_t y = first; y < int64_t(y1) + r; ++y) {
            const uint32_t sy = uint32_t(std::clamp<int64_t>(y, 0, h - 1));
            const std::byte* row = src.base + sy * src.rowBytes;
            // Columns x0 - r .. x1 + r - 1, edge texels repeated beyond the texture.
            const int64_t left = int64_t(x0) - r;
            const int64_t inStart = std::max<int64_t>(left, 0), inEnd = std::min<int64_t>(int64_t(x1) + r, w);
            const int64_t ahead = std::min<int64_t>(y + PREFETCH_ROWS, h - 1);
            if (ahead >= 0) {
                const std::byte* next = src.base + size_t(ahead) * src.rowBytes + size_t(inStart) * bpp;
                for (size_t o = 0; o < size_t(inEnd - inStart) * bpp; o += 64)
                    __builtin_prefetch(next + o);
            }
            float* planes[4] = {in, in + padded, in + 2 * padded, in + 3 * padded};
            float* middle[4];
            for (int c = 0; c < 4; ++c)
                middle[c] = planes[c] + (inStart - left);
            // Columns up to the next whole vector are converted too where the texture has them;
            // the margin fill below overwrites those beyond the strip's margin.
            const size_t count = size_t(inEnd - inStart), whole = (count + 15) / 16 * 16;
            const size_t room = size_t(padded - size_t(inStart - left));
            convertRowToPlanes(src.format, row + size_t(inStart) * bpp,
                               std::min({whole, size_t(w) - size_t(inStart), room}), middle);
            for (int c = 0; c < 4; ++c) {
                std::fill(planes[c], middle[c], middle[c][0]);
                std::fill(middle[c] + (inEnd - inStart), planes[c] + padded, middle[c][inEnd - inStart - 1]);
            }
            float* slot = ring + size_t((y - first) % int64_t(ringRows)) * slotStride;
            blur_detail::horizontalPlanes(in, padded, slot, plane, n, weights, r);
            if (y < int64_t(y0) + r)
                continue;
            const int64_t yo = y - r;
            float* outPlanes[4] = {out, out + n, out + 2 * n, out + 3 * n};
            // The ring slots of rows yo - r .. yo + r, oldest first.
            size_t slotIndex = size_t((yo - r - first) % int64_t(ringRows));
            for (size_t k = 0; k < ringRows; ++k) {
                slots[k] = ring + slotIndex * slotStride;
                slotIndex = slotIndex + 1 == ringRows ? 0 : slotIndex + 1;
            }
            blur_detail::verticalPlanes(slots.data(), plane, out, n, n, weights, r);
            const float* results[4] = {outPlanes[0], outPlanes[1], outPlanes[2], outPlanes[3]};
            std::byte* dst = mDestination->texels(0) + size_t(yo) * mDestination->bytesPerRow(0) +
                             x0 * bytesPerPixel(mDestination->pixelFormat());
            convertPlanesToRow(mDestination->pixelFormat(), results, n, dst);
        }
    }

    std::vector<float> mWeights;
    float mSigma;
    std::shared_ptr<Texture> mSource, mDestination;
};

}  // namespace

GaussianBlur::GaussianBlur(float sigma) : mSigma(sigma) {
    if (!(sigma > 0.0f)) {
        mWeights = {1.0f};
        return;
    }
    const int radius = int(std::ceil(3.0f * sigma));
    double sum = 0;
    std::vector<double> w(size_t(radius) + 1);
    for (int k = 0; k <= radius; ++k) {
        w[size_t(k)] = std::exp(-double(k) * k / (2.0 * double(sigma) * sigma));
        sum += k == 0 ? w[0] : 2 * w[size_t(k)];
    }
    for (double v : w)
        mWeights.push_back(float(v / sum));
}

void GaussianBlur::encode(CommandBuffer& commandBuffer, std::shared_ptr<Texture> source,
                          std::shared_ptr<Texture> destination) const {
    precondition(source && destination && source->hasMemory() && destination->hasMemory(),
                 "GaussianBlur: textures with memory needed");
    precondition(isColorFormat(source->pixelFormat()) && isColorFormat(destination->pixelFormat()) &&
                     !isIntegerFormat(source->pixelFormat()) && !isIntegerFormat(destination->pixelFormat()),
                 "GaussianBlur: float-valued colour textures needed");
    precondition(source->width() == destination->width() && source->height() == destination->height() &&
                     source->sampleCount() == 1 && destination->sampleCount() == 1,
                 "GaussianBlur: textures of one size, single-sample");
    commandBuffer.addCommand(std::make_unique<BlurCommand>(mWeights, mSigma, std::move(source), std::move(destination)));
}

}  // namespace pemlark::gpu
