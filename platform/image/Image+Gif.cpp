// A GIF file's first frame, drawn on its logical screen.
#include "platform/image/GifSource.hpp"
#include "platform/image/Image.hpp"

namespace pemlark::image {

Result<Image> decodeGIF(std::span<const std::byte> data) {
    Result<GifSource> source = GifSource::open(data);
    if (!source) return source.error();
    return source->frame(0);
}

}  // namespace pemlark::image
