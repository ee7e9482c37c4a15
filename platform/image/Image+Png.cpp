// PNG decoding through libpng's simplified reader: every colour type, bit depth and gamma comes
// out as 8-bit sRGB BGRA with straight alpha, premultiplied here.
#include "platform/image/Image.hpp"

#include <png.h>

#include <string>

namespace pemlark::image {

namespace {

struct ImageReader {
    png_image image{};
    ImageReader() { image.version = PNG_IMAGE_VERSION; }
    ~ImageReader() { png_image_free(&image); }
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;
};

void premultiply(std::vector<std::byte>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned a = unsigned(pixels[i + 3]);
        if (a == 255)
            continue;
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = std::byte((unsigned(pixels[i + c]) * a + 127) / 255);
    }
}

}  // namespace

Result<Image> decodePNG(std::span<const std::byte> data) {
    if (sniff(data) != FileFormat::png)
        return Error::invalid("PNG: the data does not begin with the PNG signature");
    ImageReader reader;
    if (!png_image_begin_read_from_memory(&reader.image, data.data(), data.size()))
        return Error::invalid(std::string("PNG: damaged header: ") + reader.image.message);
    const int64_t width = reader.image.width, height = reader.image.height;
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_PIXEL_COUNT)
        return Error::invalid("PNG: image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels is beyond the limits");
    reader.image.format = PNG_FORMAT_BGRA;
    Image out;
    out.width = width;
    out.height = height;
    out.pixelOrder = PixelOrder::bgra;
    out.pixels.resize(size_t(width * height * 4));
    if (!png_image_finish_read(&reader.image, nullptr, out.pixels.data(), png_int_32(width * 4), nullptr))
        return Error::invalid(std::string("PNG: damaged image data: ") + reader.image.message);
    premultiply(out.pixels);
    return out;
}

}  // namespace pemlark::image
