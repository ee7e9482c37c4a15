// PNG decoding through libpng's simplified reader: every colour type, bit depth and gamma comes
// out as 8-bit sRGB BGRA with straight alpha, premultiplied here. Encoding through its simplified
// writer from the pixels made straight again.
#include "platform/image/Image.hpp"

#include "platform/image/Image+Private.hpp"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

uint32_t readU32BE(const std::byte* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The bytes of the image data chunks ("IDAT") in the file, as far as the file goes.
uint64_t imageDataBytes(std::span<const std::byte> data) {
    uint64_t total = 0;
    size_t at = 8;  // after the signature
    while (data.size() - at >= 12) {
        const uint32_t length = readU32BE(data.data() + at);
        if (std::memcmp(data.data() + at + 4, "IDAT", 4) == 0) total += std::min<uint64_t>(length, data.size() - at - 8);
        if (std::memcmp(data.data() + at + 4, "IEND", 4) == 0 || length > data.size() - at - 12) break;
        at += 12 + size_t(length);
    }
    return total;
}

// Deflate turns a byte into at most 1032 (a 258-byte match in two 1-bit codes); filtered rows
// of a width × height image are at least this many bytes, whatever the interlacing.
constexpr uint64_t DEFLATE_MAX_EXPANSION = 1032;

uint64_t leastFilteredBytes(std::span<const std::byte> data, int64_t width, int64_t height) {
    // IHDR follows the signature: length, "IHDR", width, height, bit depth, colour type.
    const unsigned bitDepth = unsigned(data[24]);
    const unsigned colourType = unsigned(data[25]);
    const unsigned channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const uint64_t rowBytes = (uint64_t(width) * channels * bitDepth + 7) / 8;
    return uint64_t(height) * (1 + rowBytes);
}

}  // namespace

Result<Image> decodePNG(std::span<const std::byte> data) {
    if (sniff(data) != FileFormat::png)
        return Error::invalid("PNG: the data does not begin with the PNG signature");
    ImageReader reader;
    if (!png_image_begin_read_from_memory(&reader.image, data.data(), data.size()))
        return Error::invalid(std::string("PNG: damaged header: ") + reader.image.message);
    const int64_t width = reader.image.width, height = reader.image.height;
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_PIXEL_COUNT ||
        uint64_t(width * height) * 4 > decodeByteCap())
        return Error::invalid("PNG: image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels is beyond the limits");
    // The decoder needs the whole image in memory: an image its compressed data cannot produce
    // is refused before that memory is taken.
    const uint64_t compressed = imageDataBytes(data);
    if (leastFilteredBytes(data, width, height) > (compressed + 16) * DEFLATE_MAX_EXPANSION)
        return Error::invalid("PNG: " + std::to_string(compressed) + " bytes of compressed data cannot hold an image of " +
                              std::to_string(width) + " x " + std::to_string(height) + " pixels");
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

Result<std::vector<std::byte>> encodePNG(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > MAX_SIDE || image.height > MAX_SIDE)
        return Error::invalid("png: cannot encode an image of " + std::to_string(image.width) + " x " +
                              std::to_string(image.height));
    const size_t bytes = size_t(image.width) * size_t(image.height) * 4;
    if (image.pixels.size() < bytes) return Error::invalid("png: the image holds fewer pixels than its size");
    std::vector<std::byte> straight(image.pixels.begin(), image.pixels.begin() + std::ptrdiff_t(bytes));
    for (size_t i = 0; i < bytes; i += 4) {
        const unsigned a = unsigned(straight[i + 3]);
        if (a == 255) continue;
        for (size_t c = 0; c < 3; ++c) {
            const unsigned v = a == 0 ? 0 : std::min(255u, (unsigned(straight[i + c]) * 255 + a / 2) / a);
            straight[i + c] = std::byte(v);
        }
    }
    ImageReader writer;
    writer.image.width = png_uint_32(image.width);
    writer.image.height = png_uint_32(image.height);
    writer.image.format = image.pixelOrder == PixelOrder::bgra ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
    // One compression pass into a buffer of the largest size the file can take.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(writer.image);
    std::vector<std::byte> out(size);
    if (!png_image_write_to_memory(&writer.image, out.data(), &size, 0, straight.data(), 0, nullptr))
        return Error::general(std::string("png: ") + writer.image.message);
    out.resize(size);
    return out;
}

}  // namespace pemlark::image
