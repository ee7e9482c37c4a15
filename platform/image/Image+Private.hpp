#pragma once
// Shared by the image layer's files only.
#include "platform/image/Image.hpp"
#include "platform/foundation/Premultiply.hpp"

namespace pemlark::image {

// The size a JPEG file's frame header declares, read through libjpeg without decoding.
Result<ImageInfo> readJPEGInfo(std::span<const std::byte> data);

}  // namespace pemlark::image

namespace pemlark::image {

// The largest pixel buffer a decoder makes: min(1 GiB, a quarter of the memory the process may
// still allocate).
[[nodiscard]] uint64_t decodeByteCap();
// A declared size refused before any pixel is read: sides of 1 to MAX_SIDE, at most
// MAX_PIXEL_COUNT pixels, and buffers (as many as the decoder holds at once) within
// decodeByteCap(). invalid for a side below 1, pastLimit past the limits.
Status checkDecodable(std::string_view format, int64_t width, int64_t height, int64_t buffers = 1);

// The readers of the formats beyond PNG and JPEG.
Result<Image> decodeTIFF(std::span<const std::byte> data);
Result<Image> decodeBMP(std::span<const std::byte> data);
Result<Image> decodeHEIF(std::span<const std::byte> data);

}  // namespace pemlark::image
