// The two uncompressed formats written here without a library: BMP (a BITMAPINFOHEADER file of
// 24-bit rows, bottom-up, each padded to four bytes) and TGA (the 18-byte header, then 32-bit rows
// from the top). Both little-endian.
#include "platform/image/Image.hpp"

#include <string>

namespace pemlark::image {

namespace {

void appendU16(std::vector<std::byte>& out, uint32_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte((v >> 8) & 0xFF));
}

void appendU32(std::vector<std::byte>& out, uint32_t v) {
    appendU16(out, v & 0xFFFF);
    appendU16(out, v >> 16);
}

Status checkEncodable(const Image& image, std::string_view format, int64_t maxSide) {
    if (image.width <= 0 || image.height <= 0 || image.width > maxSide || image.height > maxSide)
        return Error::invalid(std::string(format) + ": cannot encode an image of " + std::to_string(image.width) +
                              " x " + std::to_string(image.height));
    if (image.pixels.size() < size_t(image.width) * size_t(image.height) * 4)
        return Error::invalid(std::string(format) + ": the image holds fewer pixels than its size");
    return {};
}

// Byte offsets of blue, green and red in a pixel of the image.
struct ChannelOrder {
    size_t b, g, r;
};
ChannelOrder channelsOf(const Image& image) {
    return image.pixelOrder == PixelOrder::bgra ? ChannelOrder{0, 1, 2} : ChannelOrder{2, 1, 0};
}

}  // namespace

Result<std::vector<std::byte>> encodeBMP(const Image& image) {
    PEMLARK_TRY(checkEncodable(image, "BMP", MAX_SIDE));
    const auto width = uint32_t(image.width), height = uint32_t(image.height);
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * height;
    constexpr uint32_t HEADERS = 14 + 40;
    std::vector<std::byte> out;
    out.reserve(HEADERS + pixelBytes);
    out.push_back(std::byte{'B'});
    out.push_back(std::byte{'M'});
    appendU32(out, HEADERS + pixelBytes);
    appendU32(out, 0);
    appendU32(out, HEADERS);
    appendU32(out, 40);
    appendU32(out, width);
    appendU32(out, height);  // positive: the last row comes first
    appendU16(out, 1);
    appendU16(out, 24);
    appendU32(out, 0);  // BI_RGB
    appendU32(out, pixelBytes);
    appendU32(out, 2835);  // 72 dots per inch, in dots per metre
    appendU32(out, 2835);
    appendU32(out, 0);
    appendU32(out, 0);
    const ChannelOrder c = channelsOf(image);
    for (uint32_t y = height; y-- > 0;) {
        const std::byte* row = image.pixels.data() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            const std::byte* p = row + size_t(x) * 4;
            out.push_back(p[c.b]);
            out.push_back(p[c.g]);
            out.push_back(p[c.r]);
        }
        for (uint32_t pad = width * 3; pad < rowBytes; ++pad) out.push_back(std::byte{0});
    }
    return out;
}

Result<std::vector<std::byte>> encodeTGA(const Image& image) {
    PEMLARK_TRY(checkEncodable(image, "TGA", 65535));
    const size_t pixelBytes = size_t(image.width) * size_t(image.height) * 4;
    std::vector<std::byte> out;
    out.reserve(18 + pixelBytes);
    out.push_back(std::byte{0});  // ID length
    out.push_back(std::byte{0});  // no colour map
    out.push_back(std::byte{2});  // uncompressed true colour
    for (int i = 0; i < 5; ++i) out.push_back(std::byte{0});  // colour-map first entry, length, entry size
    appendU16(out, 0);  // x origin
    appendU16(out, 0);  // y origin
    appendU16(out, uint32_t(image.width));
    appendU16(out, uint32_t(image.height));
    out.push_back(std::byte{32});
    out.push_back(std::byte{0x28});  // 8 alpha bits, origin at the top left
    if (image.pixelOrder == PixelOrder::bgra) {
        out.insert(out.end(), image.pixels.begin(), image.pixels.begin() + std::ptrdiff_t(pixelBytes));
    } else {
        const ChannelOrder c = channelsOf(image);
        for (size_t i = 0; i < pixelBytes; i += 4) {
            const std::byte* p = image.pixels.data() + i;
            out.push_back(p[c.b]);
            out.push_back(p[c.g]);
            out.push_back(p[c.r]);
            out.push_back(p[3]);
        }
    }
    return out;
}

}  // namespace pemlark::image
