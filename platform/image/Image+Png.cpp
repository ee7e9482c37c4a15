// PNG decoding through libpng's simplified reader: every colour type, bit depth and gamma comes
// out as 8-bit sRGB BGRA with straight alpha, premultiplied here. Encoding through its writer from
// the pixels made straight again, every row unfiltered and deflated at zlib's default level, as
// ffmpeg's encoder writes them: the adaptive filters cost more time than they save bytes on
// rendered frames.
#include "platform/image/Image.hpp"

#include "platform/image/Image+Private.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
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
    PEMLARK_TRY(checkDecodable("PNG", width, height));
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

namespace {

// straight[a][c]: the colour byte c premultiplied by alpha a made straight again, rounded to
// nearest (0 where a is 0).
const std::array<std::array<uint8_t, 256>, 256>& straightTable() {
    static const auto table = [] {
        std::array<std::array<uint8_t, 256>, 256> t{};
        for (unsigned a = 1; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c) t[a][c] = uint8_t(std::min(255u, (c * 255 + a / 2) / a));
        return t;
    }();
    return table;
}

// What libpng's callbacks write into, and the message of its error.
struct PngOutput {
    std::vector<std::byte>* bytes = nullptr;
    std::jmp_buf failed;
    char message[128] = {};
};

void appendPng(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    out->bytes->insert(out->bytes->end(), bytes, bytes + length);
}

void flushPng(png_structp) {}

[[noreturn]] void failPng(png_structp png, png_const_charp message) {
    auto* out = static_cast<PngOutput*>(png_get_error_ptr(png));
    std::snprintf(out->message, sizeof out->message, "%s", message ? message : "libpng failed");
    std::longjmp(out->failed, 1);
}

void warnPng(png_structp, png_const_charp) {}

// Writes the straight RGBA or BGRA rows; false (with the message in out) when libpng fails. Only
// plain values live between the jump buffer's set and a jump.
bool writePngRows(PngOutput& out, png_uint_32 width, png_uint_32 height, bool bgr, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, failPng, warnPng);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(out.failed) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendPng, flushPng);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    png_write_info(png, info);
    if (bgr) png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<std::vector<std::byte>> encodePNG(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > MAX_SIDE || image.height > MAX_SIDE)
        return Error::invalid("png: cannot encode an image of " + std::to_string(image.width) + " x " +
                              std::to_string(image.height));
    const size_t bytes = size_t(image.width) * size_t(image.height) * 4;
    if (image.pixels.size() < bytes) return Error::invalid("png: the image holds fewer pixels than its size");
    std::vector<std::byte> straight(image.pixels.begin(), image.pixels.begin() + std::ptrdiff_t(bytes));
    const auto& table = straightTable();
    for (size_t i = 0; i < bytes; i += 4) {
        const unsigned a = unsigned(straight[i + 3]);
        if (a == 255) continue;
        const std::array<uint8_t, 256>& row = table[a];
        for (size_t c = 0; c < 3; ++c) straight[i + c] = std::byte(row[uint8_t(straight[i + c])]);
    }
    std::vector<png_bytep> rows(size_t(image.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<png_bytep>(straight.data() + y * size_t(image.width) * 4);
    std::vector<std::byte> out;
    // Unfiltered rows deflate to about a third of their size or more.
    out.reserve(bytes / 3);
    PngOutput output;
    output.bytes = &out;
    if (!writePngRows(output, png_uint_32(image.width), png_uint_32(image.height),
                      image.pixelOrder == PixelOrder::bgra, rows.data()))
        return Error::general(std::string("png: ") + (output.message[0] ? output.message : "libpng failed"));
    return out;
}

}  // namespace pemlark::image
