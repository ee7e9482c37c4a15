/*
 * Turns each copy, mipmap or fill request into a closure that does the work on the CPU when the
 * command is executed. Ranges and formats are checked while encoding, and the closures then rely
 * on those checks. A closure holds its resources by shared_ptr, so they stay alive until the
 * command is gone, even if the caller drops them. Memory is read at execution, so a copy sees what
 * the source holds then, not what it held when encoded. The constructor and endEncoding bracket
 * the recording on the command buffer, and endEncoding must be called exactly once before
 * destruction.
 */
#include "platform/gpu/BlitCommandEncoder.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Command+Private.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cstring>

namespace pemlark::gpu {

namespace {

// Adapts a closure to the Command interface. The body returns nothing, so execute gives back a
// default Status whatever happened inside. std::function needs a copyable closure, which
// shared_ptr captures satisfy.
class FunctionCommand final : public Command {
public:
    explicit FunctionCommand(std::function<void(ExecutionContext&)> body) : mBody(std::move(body)) {}
    Status execute(ExecutionContext& context) override {
        mBody(context);
        return {};
    }

private:
    std::function<void(ExecutionContext&)> mBody;
};

// The order matters: the level is checked before levelWidth and levelHeight are asked about it.
void checkTextureRegion(const Texture& t, uint32_t level, Origin o, Size s, const char* what) {
    precondition(t.hasMemory(), std::string(what) + ": texture without memory");
    precondition(level < t.mipmapLevelCount(), std::string(what) + ": level out of range");
    precondition(o.z == 0 && s.depth == 1, std::string(what) + ": 2-D textures have depth 1");
    // The sum is widened to 64 bits because x = 4294967295 plus width 2 would wrap to 1 in 32 bits
    // and pass. An empty region that starts right at the edge is accepted.
    precondition(uint64_t(o.x) + s.width <= t.levelWidth(level) && uint64_t(o.y) + s.height <= t.levelHeight(level),
                 std::string(what) + ": region outside the texture");
}

void checkBufferRange(const Buffer& b, size_t offset, size_t bytesPerRow, Size s, size_t rowLength, const char* what) {
    // The last row needs only its own bytes, not a full stride: 3 rows of 100 bytes at a stride of
    // 256 need 256 * 2 + 100 = 612. Height 0 is handled apart because height - 1 would wrap.
    const size_t needed = s.height == 0 ? 0 : bytesPerRow * (s.height - 1) + rowLength;
    // Testing offset first keeps the subtraction from wrapping below zero.
    precondition(offset <= b.length() && needed <= b.length() - offset, std::string(what) + ": range outside the buffer");
    // A single row never steps by bytesPerRow, so any value will do, 0 included; with more rows a
    // smaller stride would make them overlap.
    precondition(s.height <= 1 || bytesPerRow >= rowLength, std::string(what) + ": bytesPerRow below the row length");
}

}  // namespace

BlitCommandEncoder::BlitCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer)
    : mCommandBuffer(std::move(commandBuffer)) {
    // Paired with encoderEnded() in endEncoding.
    mCommandBuffer->encoderBegan();
}

BlitCommandEncoder::~BlitCommandEncoder() { precondition(mEnded, "blit command encoder destroyed without endEncoding"); }

void BlitCommandEncoder::copyFromTexture(std::shared_ptr<Texture> src, uint32_t srcLevel, Origin so, Size size,
                                         std::shared_ptr<Texture> dst, uint32_t dstLevel, Origin dso) {
    checkTextureRegion(*src, srcLevel, so, size, "copyFromTexture");
    checkTextureRegion(*dst, dstLevel, dso, size, "copyFromTexture");
    // The copy moves raw bytes and converts nothing, so both sides must lay out their texels and
    // samples alike.
    precondition(src->pixelFormat() == dst->pixelFormat() && src->sampleCount() == dst->sampleCount(),
                 "copyFromTexture: textures of different formats or sample counts");
    mCommandBuffer->addCommand(std::make_unique<FunctionCommand>([=](ExecutionContext& context) {
        const size_t bpp = bytesPerPixel(src->pixelFormat());
        // Copies rows y0 up to but not including y1 of sample s, counted from the top of the
        // region. memmove allows for a row that overlaps itself when both sides are the same
        // texture.
        const auto rows = [&](uint32_t s, uint32_t y0, uint32_t y1) {
            for (uint32_t y = y0; y < y1; ++y)
                std::memmove(dst->texels(dstLevel, s) + (dso.y + y) * dst->bytesPerRow(dstLevel) + dso.x * bpp,
                             src->texels(srcLevel, s) + (so.y + y) * src->bytesPerRow(srcLevel) + so.x * bpp,
                             size.width * bpp);
        };
        // A large copy between two textures goes in bands on the device's threads (within one
        // texture the rows keep their order).
        constexpr size_t BAND_BYTES = 256 << 10;
        const size_t rowBytes = size_t(size.width) * bpp;
        // A band is as many whole rows as fit in 256 KiB, and at least one. At 1024 texels of 4
        // bytes a row takes 4096 bytes, so a band has 64 rows and a height of 1000 makes 16 bands,
        // the last of 40 rows. The inner max avoids dividing by zero when the width is 0.
        const uint32_t bandRows = uint32_t(std::max<size_t>(1, BAND_BYTES / std::max<size_t>(rowBytes, 1)));
        const uint32_t bands = (size.height + bandRows - 1) / bandRows;
        for (uint32_t s = 0; s < src->sampleCount(); ++s) {
            if (src == dst || bands < 2) {
                rows(s, 0, size.height);
                continue;
            }
            // Bands write separate rows of the destination, so they may run in any order.
            ParallelLoop::run(bands, context.device.parallelism(), [&](size_t band, size_t) {
                const uint32_t y0 = uint32_t(band) * bandRows;
                rows(s, y0, std::min(size.height, y0 + bandRows));
            });
        }
    }));
}

void BlitCommandEncoder::copyFromBuffer(std::shared_ptr<Buffer> src, size_t srcOffset, size_t srcBytesPerRow, Size size,
                                        std::shared_ptr<Texture> dst, uint32_t dstLevel, Origin dso) {
    checkTextureRegion(*dst, dstLevel, dso, size, "copyFromBuffer");
    // rowLength is the bytes copied per row, while srcBytesPerRow is the step between rows in the
    // buffer: with offset 64 and a stride of 256, row 2 starts at byte 576.
    const size_t rowLength = size_t(size.width) * bytesPerPixel(dst->pixelFormat());
    checkBufferRange(*src, srcOffset, srcBytesPerRow, size, rowLength, "copyFromBuffer");
    mCommandBuffer->addCommand(std::make_unique<FunctionCommand>([=](ExecutionContext&) {
        const auto* from = static_cast<const std::byte*>(src->contents()) + srcOffset;
        const size_t bpp = bytesPerPixel(dst->pixelFormat());
        for (uint32_t y = 0; y < size.height; ++y)
            std::memmove(dst->texels(dstLevel) + (dso.y + y) * dst->bytesPerRow(dstLevel) + dso.x * bpp,
                         from + y * srcBytesPerRow, rowLength);
    }));
}

void BlitCommandEncoder::copyFromTexture(std::shared_ptr<Texture> src, uint32_t srcLevel, Origin so, Size size,
                                         std::shared_ptr<Buffer> dst, size_t dstOffset, size_t dstBytesPerRow) {
    checkTextureRegion(*src, srcLevel, so, size, "copyFromTexture");
    const size_t rowLength = size_t(size.width) * bytesPerPixel(src->pixelFormat());
    checkBufferRange(*dst, dstOffset, dstBytesPerRow, size, rowLength, "copyFromTexture");
    // Bytes between the end of a row and the next stride are left as they were in the buffer.
    mCommandBuffer->addCommand(std::make_unique<FunctionCommand>([=](ExecutionContext&) {
        auto* to = static_cast<std::byte*>(dst->contents()) + dstOffset;
        const size_t bpp = bytesPerPixel(src->pixelFormat());
        for (uint32_t y = 0; y < size.height; ++y)
            std::memmove(to + y * dstBytesPerRow,
                         src->texels(srcLevel) + (so.y + y) * src->bytesPerRow(srcLevel) + so.x * bpp, rowLength);
    }));
}

void BlitCommandEncoder::copyFromBuffer(std::shared_ptr<Buffer> src, size_t srcOffset, std::shared_ptr<Buffer> dst,
                                        size_t dstOffset, size_t length) {
    // Written as subtractions so that a huge length cannot wrap an offset + length sum. A length
    // of 0 at the very end of a buffer passes.
    precondition(srcOffset <= src->length() && length <= src->length() - srcOffset &&
                     dstOffset <= dst->length() && length <= dst->length() - dstOffset,
                 "copyFromBuffer: range outside a buffer");
    mCommandBuffer->addCommand(std::make_unique<FunctionCommand>([=](ExecutionContext&) {
        // memmove keeps the result right when both ranges lie in the same buffer and overlap.
        std::memmove(static_cast<std::byte*>(dst->contents()) + dstOffset,
                     static_cast<const std::byte*>(src->contents()) + srcOffset, length);
    }));
}

void BlitCommandEncoder::generateMipmaps(std::shared_ptr<Texture> texture) {
    precondition(texture->hasMemory() && isColorFormat(texture->pixelFormat()) && texture->sampleCount() == 1,
                 "generateMipmaps: needs a single-sample colour texture with memory");
    mCommandBuffer->addCommand(std::make_unique<FunctionCommand>([texture](ExecutionContext& context) {
        const PixelFormat f = texture->pixelFormat();
        const size_t bpp = bytesPerPixel(f);
        // Each level is built from the one before it, so levels go in order and only the rows
        // within a level run in parallel. A texture with a single level is left alone.
        for (uint32_t level = 1; level < texture->mipmapLevelCount(); ++level) {
            const uint32_t w = texture->levelWidth(level), h = texture->levelHeight(level);
            const uint32_t pw = texture->levelWidth(level - 1), ph = texture->levelHeight(level - 1);
            ParallelLoop::run(h, context.device.parallelism(), [&](size_t y, size_t) {
                for (uint32_t x = 0; x < w; ++x) {
                    Rgba sum;
                    for (uint32_t dy = 0; dy < 2; ++dy) {
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            // The clamp repeats the last column or row when the level above has no
                            // second one. With ph = 1 both values of dy read row 0, so each of the
                            // two columns counts twice and the weight of 0.25 still gives their
                            // mean.
                            const uint32_t sx = std::min(2 * x + dx, pw - 1), sy = std::min(uint32_t(2 * y + dy), ph - 1);
                            const Rgba c = readTexel(f, texture->texels(level - 1) + sy * texture->bytesPerRow(level - 1) + sx * bpp);
                            sum.r += c.r, sum.g += c.g, sum.b += c.b, sum.a += c.a;
                        }
                    }
                    writeTexel(f, {sum.r * 0.25f, sum.g * 0.25f, sum.b * 0.25f, sum.a * 0.25f},
                               texture->texels(level) + y * texture->bytesPerRow(level) + x * bpp);
                }
            });
        }
    }));
}

void BlitCommandEncoder::fillBuffer(std::shared_ptr<Buffer> buffer, size_t offset, size_t length, uint8_t value) {
    precondition(offset <= buffer->length() && length <= buffer->length() - offset, "fillBuffer: range outside the buffer");
    mCommandBuffer->addCommand(std::make_unique<FunctionCommand>([=](ExecutionContext&) {
        // The value is repeated per byte: 1 over four bytes reads back as the 32-bit word
        // 0x01010101.
        std::memset(static_cast<std::byte*>(buffer->contents()) + offset, value, length);
    }));
}

// Setting mEnded is what lets the destructor's check pass, so this is needed even when nothing was
// recorded.
void BlitCommandEncoder::endEncoding() {
    precondition(!mEnded, "endEncoding called twice");
    mEnded = true;
    mCommandBuffer->encoderEnded();
}

}  // namespace pemlark::gpu
