#include "platform/gpu/MaskMultiply.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Command+Private.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pemlark::gpu {

namespace {

// table[m][c]: channel byte c under coverage byte m, and whether row m leaves every byte as it
// is or clears it (the runs a mask spends most of its area in).
struct ProductTable {
    std::array<std::array<uint8_t, 256>, 256> bytes{};
    std::array<bool, 256> identity{}, zero{};
};

// The alpha mask draw's values: channels and coverage read as a texel read gives them, the
// channel times the coverage (or its complement) in float, written back as a texel write does.
ProductTable makeProductTable(bool inverted) {
    ProductTable t;
    for (uint32_t m = 0; m < 256; ++m) {
        const std::byte maskTexel[4] = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte(m)};
        const float coverage = readTexel(PixelFormat::rgba8Unorm, maskTexel).a;
        const float k = inverted ? 1 - coverage : coverage;
        bool identity = true, zero = true;
        for (uint32_t c = 0; c < 256; ++c) {
            const std::byte texel[4] = {std::byte(c), std::byte(c), std::byte(c), std::byte(c)};
            const float v = readTexel(PixelFormat::rgba8Unorm, texel).r * k;
            std::byte out[4];
            writeTexel(PixelFormat::rgba8Unorm, {v, v, v, v}, out);
            t.bytes[m][c] = uint8_t(out[0]);
            identity = identity && t.bytes[m][c] == c;
            zero = zero && t.bytes[m][c] == 0;
        }
        t.identity[m] = identity;
        t.zero[m] = zero;
    }
    return t;
}

const ProductTable& productTableOf(bool inverted) {
    static const ProductTable plain = makeProductTable(false), complement = makeProductTable(true);
    return inverted ? complement : plain;
}

// Rows of one task: short enough to spread a texture over the workers.
constexpr uint32_t MASK_ROWS_PER_TASK = 16;
// Pixels whose coverage is checked at once for a run that leaves or clears them all.
constexpr uint32_t MASK_RUN = 64;

// Byte 3 of a texel read as a little-endian word: the alpha of both 8-bit orders.
constexpr uint32_t ALPHA_BITS = 0xFF000000u;
static_assert(std::endian::native == std::endian::little);

// The first and last x of a row where something was found; first > last while nothing was.
struct RowSpan {
    int64_t first = INT64_MAX, last = -1;
    void add(int64_t a, int64_t b) { first = std::min(first, a), last = std::max(last, b); }
};

// What a row of a pass from a source left: where alpha is not 0, where bytes differ from the source.
struct RowFound {
    RowSpan content, difference;
};

uint32_t texelAt(const uint8_t* p, uint32_t i) {
    uint32_t t;
    std::memcpy(&t, p + 4 * size_t(i), 4);
    return t;
}

// Texels x .. x + n - 1 of row: the first and the last for which keep(texel) holds, into span.
template <class Keep>
void findEnds(const uint8_t* row, uint32_t x, uint32_t n, RowSpan& span, Keep keep) {
    uint32_t lo = x, hi = x + n;
    while (lo < hi && !keep(texelAt(row, lo))) ++lo;
    if (lo == hi) return;
    while (!keep(texelAt(row, hi - 1))) --hi;
    span.add(lo, hi - 1);
}

// Writes row = source * mask; source may be row itself. found (a source other than the row
// only): where the written row's alpha is not 0 and where it differs from the source.
void multiplyRowByMask(const ProductTable& t, const uint8_t* mask, const uint8_t* source, uint8_t* row, uint32_t width,
                       RowFound* found) {
    const auto opaque = [](uint32_t texel) { return (texel & ALPHA_BITS) != 0; };
    const auto nonZero = [](uint32_t texel) { return texel != 0; };
    uint32_t x = 0;
    while (x < width) {
        const uint32_t n = std::min(MASK_RUN, width - x);
        const uint8_t first = mask[4 * x + 3];
        // The texels' bits that differ from the first's, alpha (byte 3) kept: a loop that vectorises.
        uint32_t texel0, differing = 0;
        std::memcpy(&texel0, mask + 4 * size_t(x), 4);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t texel;
            std::memcpy(&texel, mask + 4 * size_t(x + i), 4);
            differing |= texel ^ texel0;
        }
        const bool uniform = (differing & ALPHA_BITS) == 0;
        if (uniform && t.identity[first]) {
            if (source != row) std::memcpy(row + 4 * size_t(x), source + 4 * size_t(x), 4 * size_t(n));
            if (found) findEnds(source, x, n, found->content, opaque);
        } else if (uniform && t.zero[first]) {
            // Cleared: it differs wherever the source is not all 0.
            if (found) findEnds(source, x, n, found->difference, nonZero);
            std::memset(row + 4 * x, 0, 4 * size_t(n));
        } else {
            for (uint32_t i = x; i < x + n; ++i) {
                const auto& bytes = t.bytes[mask[4 * i + 3]];
                const uint8_t* s = source + 4 * i;
                uint8_t* p = row + 4 * i;
                p[0] = bytes[s[0]], p[1] = bytes[s[1]], p[2] = bytes[s[2]], p[3] = bytes[s[3]];
            }
            if (found) {
                findEnds(row, x, n, found->content, opaque);
                uint32_t lo = x, hi = x + n;
                while (lo < hi && texelAt(row, lo) == texelAt(source, lo)) ++lo;
                if (lo < hi) {
                    while (texelAt(row, hi - 1) == texelAt(source, hi - 1)) --hi;
                    found->difference.add(lo, hi - 1);
                }
            }
        }
        x += n;
    }
}

// The rows' spans of a band of rows: the bounding box of each kind.
struct BandFound {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = -1, y1 = -1;
    void add(const RowSpan& s, int64_t y) {
        if (s.last < 0) return;
        x0 = std::min(x0, s.first), x1 = std::max(x1, s.last), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    void add(const BandFound& b) {
        x0 = std::min(x0, b.x0), x1 = std::max(x1, b.x1), y0 = std::min(y0, b.y0), y1 = std::max(y1, b.y1);
    }
    [[nodiscard]] MaskMultiplyBounds::Box box() const {
        if (x1 < 0) return {};
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
};

class MaskMultiplyCommand final : public Command {
public:
    MaskMultiplyCommand(std::shared_ptr<Texture> target, std::shared_ptr<Texture> mask, std::shared_ptr<Texture> source,
                        bool inverted, std::shared_ptr<MaskMultiplyBounds> bounds)
        : mTarget(std::move(target)), mMask(std::move(mask)), mSource(std::move(source)), mBounds(std::move(bounds)),
          mInverted(inverted) {}

    Status execute(ExecutionContext& context) override {
        const ProductTable& table = productTableOf(mInverted);
        const uint32_t w = mTarget->width(), h = mTarget->height();
        const size_t tasks = (h + MASK_ROWS_PER_TASK - 1) / MASK_ROWS_PER_TASK;
        const bool finding = mBounds && mSource;
        std::vector<BandFound> content(finding ? tasks : 0), difference(finding ? tasks : 0);
        ParallelLoop::run(tasks, context.device.parallelism(), [&](size_t task, size_t) {
            const uint32_t y0 = uint32_t(task) * MASK_ROWS_PER_TASK, y1 = std::min(h, y0 + MASK_ROWS_PER_TASK);
            const Texture& source = mSource ? *mSource : *mTarget;
            for (uint32_t y = y0; y < y1; ++y) {
                RowFound found;
                multiplyRowByMask(table, reinterpret_cast<const uint8_t*>(mMask->texels(0) + y * mMask->bytesPerRow(0)),
                                  reinterpret_cast<const uint8_t*>(source.texels(0) + y * source.bytesPerRow(0)),
                                  reinterpret_cast<uint8_t*>(mTarget->texels(0) + y * mTarget->bytesPerRow(0)), w,
                                  finding ? &found : nullptr);
                if (finding) content[task].add(found.content, y), difference[task].add(found.difference, y);
            }
        });
        if (finding) {
            BandFound c, d;
            for (size_t i = 0; i < tasks; ++i) c.add(content[i]), d.add(difference[i]);
            mBounds->content = c.box();
            mBounds->difference = d.box();
            mBounds->found = true;
        }
        return {};
    }

private:
    std::shared_ptr<Texture> mTarget, mMask, mSource;  // no source: the target in place
    std::shared_ptr<MaskMultiplyBounds> mBounds;
    bool mInverted;
};

bool isEightBitFour(PixelFormat f) { return f == PixelFormat::bgra8Unorm || f == PixelFormat::rgba8Unorm; }

}  // namespace

bool MaskMultiply::supports(const Texture& target, const Texture& mask) {
    return isEightBitFour(target.pixelFormat()) && isEightBitFour(mask.pixelFormat()) && target.hasMemory() &&
           mask.hasMemory() && target.width() == mask.width() && target.height() == mask.height() &&
           target.sampleCount() == 1 && mask.sampleCount() == 1;
}

void MaskMultiply::encode(CommandBuffer& commandBuffer, std::shared_ptr<Texture> target, std::shared_ptr<Texture> mask,
                          bool inverted) {
    precondition(target && mask && supports(*target, *mask), "MaskMultiply: 8-bit four-channel textures of one size needed");
    commandBuffer.addCommand(
        std::make_unique<MaskMultiplyCommand>(std::move(target), std::move(mask), nullptr, inverted, nullptr));
}

bool MaskMultiply::supportsSource(const Texture& target, const Texture& source) {
    return source.pixelFormat() == target.pixelFormat() && source.hasMemory() && source.width() == target.width() &&
           source.height() == target.height() && source.sampleCount() == 1 && &source != &target;
}

void MaskMultiply::encodeFrom(CommandBuffer& commandBuffer, std::shared_ptr<Texture> target, std::shared_ptr<Texture> source,
                              std::shared_ptr<Texture> mask, bool inverted, std::shared_ptr<MaskMultiplyBounds> bounds) {
    precondition(target && mask && source && supports(*target, *mask) && supportsSource(*target, *source),
                 "MaskMultiply: a source of the target's format and size needed");
    commandBuffer.addCommand(std::make_unique<MaskMultiplyCommand>(std::move(target), std::move(mask), std::move(source),
                                                                   inverted, std::move(bounds)));
}

uint8_t MaskMultiply::product(uint8_t channel, uint8_t coverage, bool inverted) {
    return productTableOf(inverted).bytes[coverage][channel];
}

}  // namespace pemlark::gpu
