#pragma once
// One-channel 8-bit pictures: the grey of a colour image, area resampling, and PNG files of one
// grey channel (gamma 2.2, no alpha). Any thread; a GreyImage is a plain value.
#include "platform/foundation/Result.hpp"
#include "platform/image/Image.hpp"

#include <cstdint>
#include <vector>

namespace pemlark::image {

struct GreyImage {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> pixels;  // width × height bytes, row 0 first
    bool operator==(const GreyImage&) const = default;
};

// The upright image as grey: an image with any pixel not opaque gives its alpha (white opaque,
// black clear); an opaque one its linear Rec. 709 luminance of sRGB, encoded with gamma 2.2.
[[nodiscard]] GreyImage greyImage(const Image& image);
// Resampled to width × height (each at least 1) by area averaging.
[[nodiscard]] GreyImage resized(const GreyImage& image, int64_t width, int64_t height);
// A PNG file of one 8-bit grey channel. An empty image or one whose pixels are too few is an error.
Result<std::vector<std::byte>> encodeGreyPNG(const GreyImage& image);

}  // namespace pemlark::image
