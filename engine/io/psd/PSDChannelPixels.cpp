/*
 * Interleaves separate channel planes into 4-byte pixels with alpha in byte 3.
 * copyChannelsToPixels is the shared core: it reduces samples through sampleByte, writes colour
 * and alpha, then scales alpha by the mask. makeLayerPixels runs it over a whole record in the
 * caller's buffer, readChannelTextures over a region bound for a texture. Both preset alpha before
 * the copy and premultiply after it, because the mask still changes alpha during the copy.
 */
#include "engine/io/psd/PSDChannelPixels.hpp"

#include "platform/foundation/Date.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "platform/image/Image.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace pemlark::psd {
namespace {

// Every pixel's colour times its alpha / 255, truncated.
void premultiply(uint8_t* pixels, size_t count) {
    // Alpha itself stays as it is, so a second run over the same pixels would darken them again.
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const float a = float(p[3]) / 255.0f;
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(a * float(p[c]));
    }
}

// The span is a view into the channel's shared bytes and must not outlive them. A channel with no
// data object and one with no bytes both give an empty span.
std::span<const uint8_t> planeOf(const LayerRecord::Channel& channel) {
    if (!channel.data || !channel.data->bytes) return {};
    return *channel.data->bytes;
}

}  // namespace

std::optional<uint8_t> sampleByte(std::span<const uint8_t> plane, int64_t s, int64_t bitsPerChannel) {
    const auto length = int64_t(plane.size());
    switch (bitsPerChannel) {
        case 8:
            if (length < 1) return std::nullopt;
            return plane[size_t(std::min(s, length - 1))];
        case 16: {
            if (length < 2) return std::nullopt;
            // The clamp is in bytes: with 4 bytes and s = 5, min(10, 2) picks the sample at byte
            // 2. Only the upper end is clamped, so s must not be negative.
            const auto at = size_t(std::min(2 * s, length - 2));
            // Samples are big-endian: bytes 0x80 0x00 give 32768, which scales to about 127.5 and
            // truncates to 127.
            const float v = float(uint32_t(plane[at]) << 8 | plane[at + 1]);
            return uint8_t(std::min(v * 255.0f / 65535.0f, 255.0f));
        }
        case 32: {
            if (length < 4) return std::nullopt;
            const auto at = size_t(std::min(4 * s, length - 4));
            const uint32_t bits = uint32_t(plane[at]) << 24 | uint32_t(plane[at + 1]) << 16 |
                                  uint32_t(plane[at + 2]) << 8 | plane[at + 3];
            const float g = std::pow(std::bit_cast<float>(bits), 0.45454544f);
            // A negative sample makes pow return NaN, which fails every comparison; the negated
            // test catches it together with zero before the cast to a byte. A sample of 0.5 gives
            // about 0.73 and ends as 186.
            if (!(g > 0.0f)) return uint8_t(0);
            return uint8_t(std::min(g, 1.0f) * 255.0f);
        }
        default:
            return std::nullopt;
    }
}

void copyChannelsToPixels(uint8_t* destination, const ComponentOrder& order, const LayerRecord& record,
                          const ChannelRegion& region, const PSDInfo& info, int64_t maskChannel) {
    const int64_t depth = info.bitsPerChannel;
    const bool knownDepth = depth == 8 || depth == 16 || depth == 32;
    const int64_t layerWidth = record.right - record.left;
    const auto pixels = size_t(region.width * region.height);
    int byte = 0;
    for (const int64_t index : order) {
        if (index < 0) continue;
        // The output byte advances only for non-negative entries: {0, 1, 2, -1} fills bytes 0 to 2
        // and leaves byte 3 at the caller's preset. An index past the record's channels still uses
        // up its byte, which keeps its old value.
        const int k = byte++;
        if (index >= int64_t(record.channels.size()) || !knownDepth) continue;
        const std::span<const uint8_t> plane = planeOf(record.channels[size_t(index)]);
        const bool present = record.channels[size_t(index)].data && record.channels[size_t(index)].data->bytes;
        for (int64_t y = 0; y < region.height; ++y)
            for (int64_t x = 0; x < region.width; ++x) {
                uint8_t& out = destination[size_t(y * region.width + x) * 4 + size_t(k)];
                // A channel that exists but has no bytes writes zeros, unlike a skipped entry.
                if (!present) {
                    out = 0;
                    continue;
                }
                // Planes are as wide as the layer, not the region: with layerWidth 10, offsets 2
                // and 3, and x = y = 1, s is 4 * 10 + 3 = 43.
                const int64_t s = (region.layerOffsetY + y) * layerWidth + region.layerOffsetX + x;
                out = sampleByte(plane, s, depth).value_or(0);
            }
    }

    if (maskChannel < 0 || !record.mask || maskChannel >= int64_t(record.channels.size())) return;
    const LayerRecord::Channel& channel = record.channels[size_t(maskChannel)];
    if (!channel.data || !channel.data->bytes) return;
    if (!knownDepth) {
        Logger::shared().error("Unsupported bitdepth " + std::to_string(depth) + " for layer mask - mask will be ignored");
        return;
    }
    const LayerRecord::Mask& mask = *record.mask;
    const int64_t maskWidth = mask.right - mask.left;
    const int64_t maskHeight = mask.bottom - mask.top;
    const std::span<const uint8_t> plane = *channel.data->bytes;
    // A mask of 128 over alpha 200 gives 100.
    const auto applied = [](uint8_t m, uint8_t alpha) -> uint8_t {
        if (m == 0) return 0;
        if (m == 255) return alpha;
        return uint8_t(std::min(float(m) / 255.0f * float(alpha), 255.0f));
    };
    for (int64_t y = 0; y < region.height; ++y)
        for (int64_t x = 0; x < region.width; ++x) {
            uint8_t& alpha = destination[size_t(y * region.width + x) * 4 + 3];
            // The mask has its own rectangle in document coordinates: region.x 100, x 5 and
            // mask.left 90 give column 15.
            const int64_t mx = region.x + x - mask.left;
            const int64_t my = region.y + y - mask.top;
            // Outside its rectangle the mask is its default colour.
            if (mx < 0 || my < 0 || mx >= maskWidth || my >= maskHeight) {
                alpha = applied(mask.defaultColor, alpha);
                continue;
            }
            alpha = applied(sampleByte(plane, my * maskWidth + mx, depth).value_or(0), alpha);
        }
    (void)pixels;
}

void makeLayerPixels(std::span<uint8_t> pixels, const LayerRecord& record, int64_t stride, const PSDInfo& info,
                     const ComponentOrder& order, int64_t maskChannel) {
    const int64_t width = record.right - record.left;
    const int64_t height = record.bottom - record.top;
    const auto count = size_t(std::max<int64_t>(width * height, 0));
    // On a mismatch the buffer is left untouched, with no error reported.
    if (stride != 4 || pixels.size() < count * 4) return;
    // 255 is only a starting value; an alpha plane named by the order overwrites it.
    if (record.channelCount != 4)
        for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
    copyChannelsToPixels(pixels.data(), order, record, {record.left, record.top, width, height, 0, 0}, info, maskChannel);
    premultiply(pixels.data(), count);
}

void readChannelTextures(const LayerRecord& record, const PSDInfo& info, Texture& texture, const ComponentOrder& order,
                         int64_t maskChannel, const ChannelRegion& region) {
    const Int2 size = texture.size();
    image::Image buffer;
    buffer.width = size.x;
    buffer.height = size.y;
    buffer.pixels.assign(size_t(size.x * size.y) * 4, std::byte{0});
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.pixels.data());
    if (record.channelCount != 4)
        for (size_t i = 0; i < size_t(size.x * size.y); ++i) bytes[i * 4 + 3] = 255;
    // Only the size shrinks, so the region's origin and layer offsets still match and any excess
    // is cut at the right and bottom.
    ChannelRegion clipped = region;
    clipped.width = std::min(region.width, int64_t(size.x));
    clipped.height = std::min(region.height, int64_t(size.y));
    // The copy packs rows at the clipped width, while the texture buffer's rows are size.x wide,
    // hence the separate buffer. It needs its own alpha preset because the row copy overwrites the
    // one above.
    std::vector<uint8_t> rows(size_t(clipped.width * clipped.height) * 4, 0);
    if (record.channelCount != 4)
        for (size_t i = 0; i < rows.size() / 4; ++i) rows[i * 4 + 3] = 255;
    copyChannelsToPixels(rows.data(), order, record, clipped, info, maskChannel);
    // With size.x 8 and a clipped width of 6, row 2 moves from byte 48 to byte 64.
    for (int64_t y = 0; y < clipped.height; ++y)
        std::memcpy(bytes + size_t(y * size.x) * 4, rows.data() + size_t(y * clipped.width) * 4, size_t(clipped.width) * 4);
    // This must precede the format conversion, since premultiply expects 4-byte pixels with alpha
    // last.
    premultiply(bytes, size_t(size.x * size.y));
    const std::vector<std::byte> texels = imagePixelsInTextureFormat(buffer, texture.pixelFormat());
    Texture::write(texels, texture, std::nullopt, 0);
    texture.setLastModifiedDate(Date::now());
}

}  // namespace pemlark::psd
