#pragma once
// Shared by the image layer's files only.
#include "platform/image/Image.hpp"

namespace pemlark::image {

// The size a JPEG file's frame header declares, read through libjpeg without decoding.
Result<ImageInfo> readJPEGInfo(std::span<const std::byte> data);

}  // namespace pemlark::image
