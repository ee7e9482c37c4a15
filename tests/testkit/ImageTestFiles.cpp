/*
 * Builds PNG, JPEG and GIF files in memory, through libpng and libjpeg or byte by byte where the
 * structure itself must be controlled. The functions whose files claim a false size start from a
 * tiny file made by the encoders here and patch its header in place, so the rest stays as the
 * library wrote it. Failures of libpng come out as std::runtime_error, while libjpeg keeps its
 * standard error handler, which ends the process. No state is kept between calls, so equal
 * arguments give equal files.
 */
#include "tests/testkit/ImageTestFiles.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

#include <jpeglib.h>

namespace pemlark::test {

// The input has four bytes a pixel in every layout, and its length is not checked against width ×
// height. The narrower layouts are repacked without padding, because the row stride of 0 passed to
// libpng below means tightly packed rows.
std::vector<std::byte> encodePNG(int width, int height, const std::vector<uint8_t>& rgba, PngLayout layout) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    // These live outside the switch because pixels points into them until the second write has
    // finished.
    std::vector<uint8_t> eight;
    std::vector<uint16_t> sixteen;
    const void* pixels = nullptr;
    const size_t count = size_t(width) * size_t(height);
    switch (layout) {
    case PngLayout::rgba:
        image.format = PNG_FORMAT_RGBA;
        pixels = rgba.data();
        break;
    case PngLayout::rgb:
        image.format = PNG_FORMAT_RGB;
        for (size_t i = 0; i < count; ++i)
            eight.insert(eight.end(), {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]});
        pixels = eight.data();
        break;
    case PngLayout::gray:
        image.format = PNG_FORMAT_GRAY;
        // Grey is the red channel alone, not a weighted mix: (10, 200, 30) becomes 10.
        for (size_t i = 0; i < count; ++i)
            eight.push_back(rgba[i * 4]);
        pixels = eight.data();
        break;
    case PngLayout::grayAlpha:
        image.format = PNG_FORMAT_GA;
        for (size_t i = 0; i < count; ++i)
            eight.insert(eight.end(), {rgba[i * 4], rgba[i * 4 + 3]});
        pixels = eight.data();
        break;
    case PngLayout::rgba16:
        image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
        // 257 maps the full 8-bit range onto the full 16-bit range: 255 becomes 65535 and 128
        // becomes 32896.
        for (size_t i = 0; i < count * 4; ++i)
            sixteen.push_back(uint16_t(rgba[i] * 257));
        pixels = sixteen.data();
        break;
    }
    // With no memory given, the first call only works out the file's size. The second takes size
    // as the room available and sets it to the bytes written, hence the resize afterwards.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr))
        throw std::runtime_error(image.message);
    std::vector<std::byte> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr))
        throw std::runtime_error(image.message);
    out.resize(size);
    return out;
}

std::vector<std::byte> solidPNG(int width, int height, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(pixels.data() + i, rgba.data(), 4);
    return encodePNG(width, height, pixels);
}

std::vector<uint8_t> exifBlock(uint16_t orientation, bool littleEndian) {
    std::vector<uint8_t> b;
    // 8 bytes of header, 2 of entry count, 12 for the entry and 4 for the next directory's offset.
    b.reserve(26);
    const auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(littleEndian ? v : v >> 8));
        b.push_back(uint8_t(littleEndian ? v >> 8 : v));
    };
    // The order of the halves must follow the order of the bytes within them: 8 is written 08 00
    // 00 00 in little endian and 00 00 00 08 in big endian.
    const auto u32 = [&](uint32_t v) {
        if (littleEndian) {
            u16(uint16_t(v));
            u16(uint16_t(v >> 16));
        } else {
            u16(uint16_t(v >> 16));
            u16(uint16_t(v));
        }
    };
    b.push_back(littleEndian ? 'I' : 'M');
    b.push_back(littleEndian ? 'I' : 'M');
    u16(42);
    // The directory's offset, counted from the start of this block: it follows the 8-byte header
    // directly.
    u32(8);
    u16(1);       // one entry
    u16(0x0112);  // orientation
    u16(3);       // SHORT
    u32(1);
    // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so it
    // is written as a u16 and then padded. A u32 would put it in the last two bytes in big endian.
    u16(orientation);
    u16(0);
    u32(0);  // no next directory
    return b;
}

// rgb holds three bytes a pixel even for a grey file, which takes the red channel only. The EXIF
// block is little endian here.
std::vector<std::byte> encodeJPEG(int width, int height, const std::vector<uint8_t>& rgb,
                                  std::optional<uint16_t> exifOrientation, bool grayscale) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows the memory itself. Both variables
    // are final only after jpeg_finish_compress, and the buffer is left to the caller to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = grayscale ? 1 : 3;
    cinfo.in_color_space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also reset quality
    // and sampling, so those are changed afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    // Equal factors keep the chroma at full resolution; the default for colour input halves it.
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline. The
    // offsets inside the block count from its TIFF header, not from the "Exif" prefix.
    if (exifOrientation) {
        std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        const std::vector<uint8_t> tiff = exifBlock(*exifOrientation, true);
        app1.insert(app1.end(), tiff.begin(), tiff.end());
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    }
    std::vector<uint8_t> row;
    for (int y = 0; y < height; ++y) {
        if (grayscale) {
            row.clear();
            for (int x = 0; x < width; ++x)
                row.push_back(rgb[size_t(y * width + x) * 3]);
        } else {
            row.assign(rgb.begin() + std::ptrdiff_t(y * width * 3), rgb.begin() + std::ptrdiff_t((y + 1) * width * 3));
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::byte> out(reinterpret_cast<std::byte*>(buffer), reinterpret_cast<std::byte*>(buffer) + size);
    std::free(buffer);
    return out;
}

namespace {

uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace

std::vector<std::byte> pngClaiming(uint32_t width, uint32_t height) {
    std::vector<std::byte> file = encodePNG(1, 1, {1, 2, 3, 255});
    auto* bytes = reinterpret_cast<uint8_t*>(file.data());
    // Signature (8), IHDR length (4), "IHDR" (4), width, height ...; the CRC follows the 13 bytes.
    for (int i = 0; i < 4; ++i) {
        // Big endian, highest byte first: a width of 70000 is stored as 00 01 11 70.
        bytes[16 + i] = uint8_t(width >> (24 - 8 * i));
        bytes[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // A PNG checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12, which puts the checksum at 29.
    const uint32_t crc = crc32(bytes + 12, 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return file;
}

namespace {

// libpng calls this for each piece of output; the pointer is the vector given to png_set_write_fn.
void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    out->insert(out->end(), bytes, bytes + length);
}

}  // namespace

std::vector<std::byte> blackOneBitPNG(uint32_t width, uint32_t height) {
    std::vector<std::byte> out;
    // Eight pixels share a byte and a partial byte is rounded up, so 9 pixels take 2 bytes. Zero
    // bits are black in greyscale, and this one row serves for the whole image.
    const std::vector<png_byte> row((width + 7) / 8, 0);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) throw std::runtime_error("blackOneBitPNG: libpng cannot start");
    // libpng reports an error by jumping back here with a non-zero value, so this must be set
    // before the writing calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("blackOneBitPNG: libpng failed");
    }
    png_set_write_fn(png, &out, appendPngBytes, nullptr);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::byte> jpegClaiming(uint16_t width, uint16_t height, size_t fileSize) {
    std::vector<std::byte> file = encodeJPEG(8, 8, std::vector<uint8_t>(8 * 8 * 3, 128), std::nullopt, true);
    // The baseline frame header: FF C0, length (2), precision (1), height (2), width (2).
    for (size_t at = 2; at + 9 <= file.size(); ++at) {
        if (file[at] != std::byte{0xFF} || file[at + 1] != std::byte{0xC0})
            continue;
        // Height comes before width in this header, each with its high byte first: 3000 is 0B B8.
        file[at + 5] = std::byte(height >> 8);
        file[at + 6] = std::byte(height & 0xFF);
        file[at + 7] = std::byte(width >> 8);
        file[at + 8] = std::byte(width & 0xFF);
        break;
    }
    // The smallest comment segment is 4 bytes, marker and length, so a fileSize equal to the tiny
    // file's own size is refused too.
    if (fileSize < file.size() + 4)
        throw std::invalid_argument("jpegClaiming: the file needs more bytes than asked for");
    // A comment segment (FF FE, length counting itself) right after the start marker.
    const size_t length = fileSize - file.size();
    std::vector<std::byte> comment(length, std::byte{' '});
    comment[0] = std::byte{0xFF};
    comment[1] = std::byte{0xFE};
    comment[2] = std::byte((length - 2) >> 8);
    comment[3] = std::byte((length - 2) & 0xFF);
    file.insert(file.begin() + 2, comment.begin(), comment.end());
    return file;
}

std::vector<std::byte> gifOfOnePixelFrames(uint16_t side, int64_t frames) {
    std::vector<std::byte> out;
    const auto put = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) out.push_back(std::byte(b));
    };
    const auto le16 = [&](uint32_t v) { put({int(v & 0xFF), int((v >> 8) & 0xFF)}); };
    put({'G', 'I', 'F', '8', '9', 'a'});
    le16(side), le16(side);
    put({0x80, 0, 0, 0, 0, 0, 255, 64, 0});  // two colours: black, orange
    uint32_t seed = 12345;
    // Each pass adds 8 + 1 + 8 + 6 = 23 bytes to the 20 bytes of header and trailer, so 1000
    // frames make 23,020 bytes.
    for (int64_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        put({0x21, 0xF9, 0x04, 0x04, 0x01, 0x00, 0x00, 0x00});  // keep, one hundredth
        put({0x2C});
        // The remainder keeps the pixel on the screen, from 0 to side - 1, so side must not be 0.
        le16((seed >> 8) % side), le16((seed >> 4) % side), le16(1), le16(1);
        put({0x00, 0x02, 0x02, 0x4C, 0x01, 0x00});  // the one pixel, of colour 1
    }
    put({0x3B});
    return out;
}

}  // namespace pemlark::test
