// BMP reading without a library: a file header, then a BITMAPCOREHEADER (12 bytes) or an info
// header of 40, 52, 56, 108 or 124 bytes; 1-, 4- and 8-bit palettes, 16-, 24- and 32-bit colour
// (BI_RGB, or BI_BITFIELDS masks), 4- and 8-bit run-length coding; rows bottom-up or, with a
// negative height, top-down. Every offset and length is checked against the file before it is
// read.
#include "platform/image/Image+Private.hpp"

#include <array>
#include <bit>
#include <string>

namespace pemlark::image {

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

struct BmpBytes {
    std::span<const std::byte> data;
    [[nodiscard]] bool has(uint64_t offset, uint64_t length) const {
        return offset <= data.size() && length <= data.size() - offset;
    }
    [[nodiscard]] uint32_t u16(size_t at) const { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8; }
    [[nodiscard]] uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// A channel of a packed pixel scaled to 8 bits; 0 for an empty mask.
uint8_t maskedChannel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint64_t bits = mask >> shift;
    const uint64_t value = (pixel & mask) >> shift;
    return uint8_t((value * 255 + bits / 2) / bits);
}

Error bmpError(const std::string& what) { return Error::invalid("BMP: " + what); }

// A pair of run-length bytes paints at most 255 pixels; the escapes that skip pixels paint none.
// Pictures up to this many pixels decode however much their codes skip; a larger one must be
// painted by its codes, so that a few bytes claiming a huge picture are refused before its
// pixels are made.
constexpr int64_t BMP_SKIPPED_PIXEL_LIMIT = int64_t(1) << 20;
constexpr uint64_t BMP_PIXELS_PER_RUN = 255;

// The palette indices of run-length coded rows, bottom row first; pixels a run skips keep 0.
// Runs that leave the picture are cut at its edge; a stream that ends early leaves the rest 0.
std::vector<uint8_t> runLengthIndices(std::span<const std::byte> coded, int64_t width, int64_t height, bool fourBits) {
    std::vector<uint8_t> indices(size_t(width * height), 0);
    int64_t x = 0, y = 0;
    size_t at = 0;
    const auto put = [&](uint8_t index) {
        if (x < width && y < height) indices[size_t(y * width + x)] = index;
        ++x;
    };
    while (at + 1 < coded.size() && y < height) {
        const unsigned count = unsigned(coded[at]), value = unsigned(coded[at + 1]);
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(uint8_t(fourBits ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value));
            continue;
        }
        if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 1 >= coded.size()) break;
            x += int64_t(coded[at]), y += int64_t(coded[at + 1]);
            at += 2;
        } else {
            // An absolute run of value pixels, padded to a whole 16-bit word.
            const size_t bytes = fourBits ? (value + 1) / 2 : value;
            if (at + bytes > coded.size()) break;
            for (unsigned i = 0; i < value; ++i) {
                const unsigned byte = unsigned(coded[at + (fourBits ? i / 2 : i)]);
                put(uint8_t(fourBits ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte));
            }
            at += bytes + (bytes % 2);
        }
    }
    return indices;
}

}  // namespace

Result<Image> decodeBMP(std::span<const std::byte> data) {
    const BmpBytes b{data};
    if (!b.has(0, 18) || data[0] != std::byte{'B'} || data[1] != std::byte{'M'}) return bmpError("no file header");
    const uint32_t pixelOffset = b.u32(10);
    const uint32_t headerSize = b.u32(14);
    int64_t width = 0, height = 0;
    uint32_t bitCount = 0, compression = BI_RGB, colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t paletteEntry = 4;
    if (headerSize == 12) {
        if (!b.has(14, 12)) return bmpError("the core header is cut short");
        width = int64_t(b.u16(18));
        height = int64_t(int16_t(b.u16(20)));
        bitCount = b.u16(24);
        paletteEntry = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
        if (!b.has(14, headerSize)) return bmpError("the info header is cut short");
        width = int64_t(int32_t(b.u32(18)));
        height = int64_t(int32_t(b.u32(22)));
        bitCount = b.u16(28);
        compression = b.u32(30);
        colorsUsed = b.u32(46);
        if (headerSize >= 52) {
            masks[0] = b.u32(54), masks[1] = b.u32(58), masks[2] = b.u32(62);
            if (headerSize >= 56) masks[3] = b.u32(66);
        } else if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
            const size_t count = compression == BI_ALPHABITFIELDS ? 4 : 3;
            if (!b.has(54, count * 4)) return bmpError("the colour masks are cut short");
            for (size_t i = 0; i < count; ++i) masks[i] = b.u32(54 + i * 4);
        }
    } else {
        return bmpError("an info header of " + std::to_string(headerSize) + " bytes is not one read here");
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    PEMLARK_TRY(checkDecodable("BMP", width, height));
    const bool packed = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    const bool runs = (compression == BI_RLE8 && bitCount == 8) || (compression == BI_RLE4 && bitCount == 4);
    if (compression != BI_RGB && !packed && !runs)
        return Error::unsupported("BMP: compression " + std::to_string(compression) + " is not read here");
    if (packed && bitCount != 16 && bitCount != 32) return bmpError("colour masks with " + std::to_string(bitCount) + " bits");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return Error::unsupported("BMP: " + std::to_string(bitCount) + " bits a pixel are not read here");
    if (!packed && bitCount == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (!packed && bitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000;

    // The palette follows the headers (and the masks an info header of 40 bytes keeps after it).
    std::vector<std::array<uint8_t, 3>> palette;
    if (bitCount <= 8) {
        const uint64_t most = uint64_t(1) << bitCount;
        const uint64_t count = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
        const uint64_t at = 14 + uint64_t(headerSize);
        if (!b.has(at, count * paletteEntry)) return bmpError("the palette is cut short");
        for (uint64_t i = 0; i < count; ++i) {
            const size_t p = size_t(at + i * paletteEntry);
            palette.push_back({uint8_t(data[p + 2]), uint8_t(data[p + 1]), uint8_t(data[p])});
        }
    }
    const uint64_t rowBytes = (uint64_t(width) * bitCount + 31) / 32 * 4;
    if (runs) {
        if (!b.has(pixelOffset, 0)) return bmpError("the pixel data lies beyond the file");
        const uint64_t coded = data.size() - pixelOffset;
        if (width * height > BMP_SKIPPED_PIXEL_LIMIT && uint64_t(width * height) > coded / 2 * BMP_PIXELS_PER_RUN)
            return bmpError(std::to_string(coded) + " bytes of run-length codes cannot paint " + std::to_string(width) +
                            " x " + std::to_string(height) + " pixels");
        const std::vector<uint8_t> indices = runLengthIndices(data.subspan(pixelOffset), width, height, bitCount == 4);
        Image out;
        out.width = width;
        out.height = height;
        out.pixels.resize(size_t(width * height * 4));
        for (int64_t row = 0; row < height; ++row) {
            const uint8_t* line = indices.data() + size_t((topDown ? row : height - 1 - row) * width);
            std::byte* target = out.pixels.data() + size_t(row * width * 4);
            for (int64_t x = 0; x < width; ++x) {
                const uint8_t index = line[x];
                const std::array<uint8_t, 3> rgb = index < palette.size() ? palette[index] : std::array<uint8_t, 3>{};
                target[x * 4] = std::byte(rgb[2]), target[x * 4 + 1] = std::byte(rgb[1]);
                target[x * 4 + 2] = std::byte(rgb[0]), target[x * 4 + 3] = std::byte{255};
            }
        }
        return out;
    }
    if (!b.has(pixelOffset, rowBytes * uint64_t(height))) return bmpError("the pixel rows are cut short");

    Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width * height * 4));
    // Files whose 32-bit pixels leave every alpha at 0 mean them opaque.
    bool anyAlpha = false;
    for (int64_t row = 0; row < height; ++row) {
        const size_t source = size_t(pixelOffset + uint64_t(topDown ? row : height - 1 - row) * rowBytes);
        std::byte* line = out.pixels.data() + size_t(row * width * 4);
        for (int64_t x = 0; x < width; ++x) {
            uint8_t r = 0, g = 0, bl = 0, a = 255;
            if (bitCount <= 8) {
                const uint64_t bit = uint64_t(x) * bitCount;
                const unsigned byte = unsigned(data[source + size_t(bit / 8)]);
                const unsigned index = (byte >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                if (index < palette.size()) r = palette[index][0], g = palette[index][1], bl = palette[index][2];
            } else if (bitCount == 24) {
                const size_t p = source + size_t(x) * 3;
                bl = uint8_t(data[p]), g = uint8_t(data[p + 1]), r = uint8_t(data[p + 2]);
            } else {
                const uint32_t pixel = bitCount == 16 ? b.u16(source + size_t(x) * 2) : b.u32(source + size_t(x) * 4);
                r = maskedChannel(pixel, masks[0]), g = maskedChannel(pixel, masks[1]), bl = maskedChannel(pixel, masks[2]);
                if (masks[3] != 0) {
                    a = maskedChannel(pixel, masks[3]);
                    anyAlpha = anyAlpha || a != 0;
                }
            }
            std::byte* p = line + x * 4;
            p[0] = std::byte(bl), p[1] = std::byte(g), p[2] = std::byte(r), p[3] = std::byte(a);
        }
    }
    if (masks[3] != 0 && !anyAlpha)
        for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = std::byte{255};
    premultiplyInPlace(out.pixels);
    return out;
}

}  // namespace pemlark::image
