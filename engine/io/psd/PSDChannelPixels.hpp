#pragma once
// A layer record's decoded planes as 8-bit premultiplied pixels: samples of 8, 16 or 32 bits
// reduced to bytes, the user mask applied to alpha, into a buffer of the layer or a texture of
// its visible region.
#include "engine/io/psd/PSDDocument.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace pemlark {
class Texture;

namespace psd {

// Per output byte, the index of the record channel that fills it, -1 for none.
using ComponentOrder = std::array<int64_t, 4>;

// A rectangle of the layer: its top-left pixel in document coordinates (x, y, which place the
// mask), its size, and the same pixel's place inside the layer's planes.
struct ChannelRegion {
    int64_t x = 0, y = 0;
    int64_t width = 0, height = 0;
    int64_t layerOffsetX = 0, layerOffsetY = 0;
};

// The byte a sample of a plane gives at the document's depth; a plane shorter than s repeats its
// last sample. Nothing at a depth other than 8, 16 or 32, or for a plane of less than one sample.
[[nodiscard]] std::optional<uint8_t> sampleByte(std::span<const uint8_t> plane, int64_t s, int64_t bitsPerChannel);

// Colour and alpha of the region into destination (region.width x region.height pixels of 4
// bytes), then the mask; no premultiplication.
void copyChannelsToPixels(uint8_t* destination, const ComponentOrder& order, const LayerRecord& record,
                          const ChannelRegion& region, const PSDInfo& info, int64_t maskChannel);
// The whole record into pixels (its width x height pixels, zero-filled by the caller), premultiplied.
void makeLayerPixels(std::span<uint8_t> pixels, const LayerRecord& record, int64_t stride, const PSDInfo& info,
                     const ComponentOrder& order, int64_t maskChannel);
// The region into the texture, which has the region's size, premultiplied and in its own format.
void readChannelTextures(const LayerRecord& record, const PSDInfo& info, Texture& texture, const ComponentOrder& order,
                         int64_t maskChannel, const ChannelRegion& region);

}  // namespace psd
}  // namespace pemlark
