/*
 * Recognises a picture's format from its first bytes, hands the data to that format's decoder, and
 * reshapes the decoded pixels: turned upright, resampled, or with red and blue exchanged. Both
 * readInfo and decode start from sniff, so a format it does not recognise is refused before a
 * format reader sees the data. The size check here is shared: the decoders call checkDecodable
 * with the declared sides before they allocate pixels. The reshaping functions take tightly packed
 * rows of four bytes a pixel and give back a new Image. uprightBGRAPixels chains them, orientation
 * first, then byte order, then size.
 */
#include "platform/image/Image.hpp"

#include "platform/foundation/AvailableMemory.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/image/Image+Private.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace pemlark::image {

namespace {

const std::byte PNG_SIGNATURE[] = {std::byte{0x89}, std::byte{'P'},  std::byte{'N'},  std::byte{'G'},
                                   std::byte{0x0D}, std::byte{0x0A}, std::byte{0x1A}, std::byte{0x0A}};
const std::byte JPEG_SIGNATURE[] = {std::byte{0xFF}, std::byte{0xD8}, std::byte{0xFF}};
const std::byte TIFF_LITTLE[] = {std::byte{'I'}, std::byte{'I'}, std::byte{42}, std::byte{0}};
const std::byte TIFF_BIG[] = {std::byte{'M'}, std::byte{'M'}, std::byte{0}, std::byte{42}};
const std::byte BMP_SIGNATURE[] = {std::byte{'B'}, std::byte{'M'}};
const std::byte GIF_SIGNATURE[] = {std::byte{'G'}, std::byte{'I'}, std::byte{'F'}, std::byte{'8'}};
// At four bytes a pixel this is room for 268435456 pixels, for example 16384 x 16384.
constexpr uint64_t DECODE_BYTE_LIMIT = uint64_t(1) << 30;

// An ISO base-media file whose brand names a HEIF picture.
bool isHEIF(std::span<const std::byte> data) {
    // The furthest byte compared below is 11, the end of the four-letter brand at 8, so twelve
    // bytes are enough for both calls of at. Only that first brand counts; the list of compatible
    // brands that may follow it is not read.
    if (data.size() < 12) return false;
    const auto at = [&](size_t offset, std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i)
            if (data[offset + i] != std::byte(text[i])) return false;
        return true;
    };
    if (!at(4, "ftyp")) return false;
    for (std::string_view brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
        if (at(8, brand)) return true;
    return false;
}

// The size is compared first because std::equal reads as many bytes from data as prefix has. Data
// shorter than the signature, empty data included, gives false.
bool beginsWith(std::span<const std::byte> data, std::span<const std::byte> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// The source pixels that make up one destination pixel along an axis, with their weights.
struct Taps {
    // Index of the first source pixel; weights[i] belongs to pixel first + i, so the pixels of one
    // Taps are always adjacent.
    int64_t first = 0;
    std::vector<float> weights;
};

// Box filter: destination pixel o covers the stretch from o * scale to (o + 1) * scale of the
// source, and each source pixel weighs by the part of that stretch it fills. From 3 pixels to 2
// the scale is 1.5: the first takes pixels 0 and 1 at 2/3 and 1/3, the second pixels 1 and 2 at
// 1/3 and 2/3. When enlarging, a stretch inside one source pixel copies it. Both counts must be at
// least 1.
std::vector<Taps> areaTaps(int64_t sourceCount, int64_t destinationCount) {
    std::vector<Taps> taps(static_cast<size_t>(destinationCount));
    const double scale = double(sourceCount) / double(destinationCount);
    for (int64_t o = 0; o < destinationCount; ++o) {
        const double start = double(o) * scale;
        const double end = std::min(double(o + 1) * scale, double(sourceCount));
        const int64_t first = std::clamp<int64_t>(int64_t(std::floor(start)), 0, sourceCount - 1);
        // The end is exclusive: a stretch ending exactly at 3.0 stops at pixel 2. The lower clamp
        // to first leaves at least one tap for every destination pixel, so weights is never empty.
        const int64_t last = std::clamp<int64_t>(int64_t(std::ceil(end)) - 1, first, sourceCount - 1);
        Taps& t = taps[size_t(o)];
        t.first = first;
        const double span = end - start;
        double total = 0;
        for (int64_t s = first; s <= last; ++s) {
            const double overlap = std::min(end, double(s + 1)) - std::max(start, double(s));
            const double w = span > 0 ? std::max(overlap, 0.0) / span : 1.0;
            t.weights.push_back(float(w));
            total += w;
        }
        // Keep the weights summing to 1 against rounding.
        if (total > 0)
            for (float& w : t.weights)
                w = float(w / total);
    }
    return taps;
}

}  // namespace

// Values outside 1 to 8 give nullopt and leave the choice to the caller; decodeTIFF falls back to
// the top-left orientation.
std::optional<Orientation> orientationFromExif(int64_t value) {
    switch (value) {
    case 1: return Orientation::up;
    case 2: return Orientation::upMirrored;
    case 3: return Orientation::down;
    case 4: return Orientation::downMirrored;
    case 5: return Orientation::leftMirrored;
    case 6: return Orientation::right;
    case 7: return Orientation::rightMirrored;
    case 8: return Orientation::left;
    default: return std::nullopt;
    }
}

// True for the four orientations that upright resolves by reading the source column from y and the
// source row from x, which exchanges width and height.
bool swapsSides(Orientation o) {
    return o == Orientation::left || o == Orientation::right || o == Orientation::leftMirrored ||
           o == Orientation::rightMirrored;
}

// The plain prefixes are tried first; HEIF comes last because its mark sits at byte 4, after a box
// length that varies. A match promises only the opening bytes, so the decoders still have to cope
// with damaged content.
std::optional<FileFormat> sniff(std::span<const std::byte> data) {
    if (beginsWith(data, PNG_SIGNATURE))
        return FileFormat::png;
    if (beginsWith(data, JPEG_SIGNATURE))
        return FileFormat::jpeg;
    if (beginsWith(data, TIFF_LITTLE) || beginsWith(data, TIFF_BIG))
        return FileFormat::tiff;
    if (beginsWith(data, BMP_SIGNATURE))
        return FileFormat::bmp;
    if (beginsWith(data, GIF_SIGNATURE))
        return FileFormat::gif;
    if (isHEIF(data))
        return FileFormat::heif;
    return std::nullopt;
}

// Asked anew on each call, since the memory left changes while the process runs. With 2 GiB
// available the cap is 512 MiB; from 4 GiB upwards the fixed limit decides.
uint64_t decodeByteCap() { return std::min(DECODE_BYTE_LIMIT, availableMemory() / 4); }

// The order of the tests matters: the sides are known to be positive and bounded before they are
// multiplied, and the product is bounded before it is turned into bytes. A buffers value below 1
// counts as one buffer.
Status checkDecodable(std::string_view format, int64_t width, int64_t height, int64_t buffers) {
    const std::string name(format);
    if (width < 1 || height < 1)
        return Error::invalid(name + ": an image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels has none");
    if (width > MAX_SIDE || height > MAX_SIDE)
        return Error::pastLimit(name + ": an image of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is beyond the sides taken (1 to " + std::to_string(MAX_SIDE) + ")");
    if (width * height > MAX_PIXEL_COUNT)
        return Error::pastLimit(name + ": an image of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels has more pixels than taken");
    if (uint64_t(width * height) * 4 * uint64_t(std::max<int64_t>(buffers, 1)) > decodeByteCap())
        return Error::pastLimit(name + ": an image of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels needs more memory than the process may take");
    return {};
}

// Gives the size as the file declares it. For PNG neither checkDecodable nor any other limit is
// applied here, so a caller must not allocate from these numbers unchecked.
Result<ImageInfo> readInfo(std::span<const std::byte> data) {
    const std::optional<FileFormat> format = sniff(data);
    if (!format || (*format != FileFormat::png && *format != FileFormat::jpeg))
        return Error::unsupported("image: the data is neither a PNG nor a JPEG file");
    if (*format == FileFormat::jpeg)
        return readJPEGInfo(data);
    // The signature (8 bytes), then the IHDR chunk: length, "IHDR", width, height.
    const auto u32 = [&](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
               uint32_t(data[at + 3]);
    };
    // The height occupies bytes 20 to 23, hence 24 bytes at least; this test must precede the u32
    // reads, which check nothing.
    if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        return Error::invalid("PNG: the file does not begin with its header chunk");
    return ImageInfo{FileFormat::png, int64_t(u32(16)), int64_t(u32(20))};
}

Result<Image> decode(std::span<const std::byte> data) {
    const std::optional<FileFormat> format = sniff(data);
    if (!format)
        return Error::unsupported("image: the data is of no picture format read here");
    switch (*format) {
    case FileFormat::png: return decodePNG(data);
    case FileFormat::jpeg: return decodeJPEG(data);
    case FileFormat::tiff: return decodeTIFF(data);
    case FileFormat::bmp: return decodeBMP(data);
    case FileFormat::gif: return decodeGIF(data);
    case FileFormat::heif: return decodeHEIF(data);
    }
    return Error::unsupported("image: the data is of no picture format read here");
}

// Walks the destination and looks up the source pixel for each place, so every output pixel is
// written exactly once. An image already upright is returned as a copy, before the pixel count is
// checked.
Image upright(const Image& image) {
    if (image.orientation == Orientation::up)
        return image;
    const int64_t w = image.width, h = image.height;
    Image out;
    out.width = image.uprightWidth();
    out.height = image.uprightHeight();
    out.pixelOrder = image.pixelOrder;
    out.pixels.resize(size_t(out.width * out.height * 4));
    // The copy loop indexes the source without bounds checks and relies on this.
    precondition(image.pixels.size() >= size_t(w * h * 4), "image::upright: fewer pixels than the size");
    const std::byte* src = image.pixels.data();
    std::byte* dst = out.pixels.data();
    for (int64_t y = 0; y < out.height; ++y) {
        for (int64_t x = 0; x < out.width; ++x) {
            int64_t sx = x, sy = y;
            switch (image.orientation) {
            case Orientation::up: break;
            case Orientation::upMirrored: sx = w - 1 - x; break;
            case Orientation::down: sx = w - 1 - x; sy = h - 1 - y; break;
            case Orientation::downMirrored: sy = h - 1 - y; break;
            // A quarter turn clockwise. For a stored image 3 wide and 2 high, output pixel (0, 0)
            // comes from source (0, 1), the bottom left corner, and output (1, 0) from source (0,
            // 0).
            case Orientation::right: sx = y; sy = h - 1 - x; break;
            case Orientation::left: sx = w - 1 - y; sy = x; break;
            case Orientation::leftMirrored: sx = y; sy = x; break;
            case Orientation::rightMirrored: sx = w - 1 - y; sy = h - 1 - x; break;
            }
            std::memcpy(dst + (y * out.width + x) * 4, src + (sy * w + sx) * 4, 4);
        }
    }
    return out;
}

// Width and height are the stored sides, before any orientation is applied, and the orientation is
// carried over unchanged. Sides below 1 become 1. All four channels are averaged alike, which
// suits premultiplied colour: transparent pixels add no colour of their own.
Image resized(const Image& image, int64_t width, int64_t height) {
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    if (width == image.width && height == image.height)
        return image;
    Image out;
    out.width = width;
    out.height = height;
    out.pixelOrder = image.pixelOrder;
    out.orientation = image.orientation;
    out.pixels.resize(size_t(width * height * 4));
    // A source without pixels, or with fewer than its size needs, yields an image of the requested
    // size filled with zero bytes.
    if (image.width < 1 || image.height < 1 || image.pixels.size() < size_t(image.width * image.height * 4))
        return out;

    // The columns' taps in one array; each source row is filtered across once, into a ring of as
    // many filtered rows as an output row takes.
    const std::vector<Taps> columns = areaTaps(image.width, width);
    const std::vector<Taps> rows = areaTaps(image.height, height);
    // Column x starts at byte columnFirst[x] of a source row and uses the weights from
    // columnTaps[x] up to columnTaps[x + 1]. For 3 columns to 2 that is columnFirst {0, 4} and
    // columnTaps {0, 2, 4}.
    std::vector<int64_t> columnFirst(static_cast<size_t>(width));
    std::vector<uint32_t> columnTaps(size_t(width) + 1, 0);
    std::vector<float> columnWeights;
    for (size_t x = 0; x < columns.size(); ++x) {
        columnFirst[x] = columns[x].first * 4;
        columnWeights.insert(columnWeights.end(), columns[x].weights.begin(), columns[x].weights.end());
        columnTaps[x + 1] = uint32_t(columnWeights.size());
    }
    size_t ringRows = 1;
    for (const Taps& t : rows)
        ringRows = std::max(ringRows, t.weights.size());
    const size_t rowFloats = size_t(width) * 4;
    std::vector<float> ring(ringRows * rowFloats), accumulated(rowFloats);
    // Which source row each slot holds; -1 matches no row, so every slot is filled before its
    // first use.
    std::vector<int64_t> ringHolds(ringRows, -1);
    const auto* src = reinterpret_cast<const uint8_t*>(image.pixels.data());
    auto* dst = reinterpret_cast<uint8_t*>(out.pixels.data());
    // Rows are placed by their number modulo ringRows. An output row takes at most ringRows
    // adjacent source rows, so they never displace each other, and a row shared with the next
    // output row is still there. From 3 rows to 2, source row 1 is filtered once and used twice.
    // The pointer is good only until another row takes the slot.
    auto filteredRow = [&](int64_t sourceRow) -> const float* {
        const size_t slot = size_t(sourceRow) % ringRows;
        float* filtered = ring.data() + slot * rowFloats;
        if (ringHolds[slot] == sourceRow)
            return filtered;
        ringHolds[slot] = sourceRow;
        const uint8_t* line = src + sourceRow * image.width * 4;
        const float* weights = columnWeights.data();
        for (size_t x = 0; x < size_t(width); ++x) {
            const uint8_t* p = line + columnFirst[x];
            float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (uint32_t i = columnTaps[x]; i < columnTaps[x + 1]; ++i, p += 4) {
                // One load a texel; the bytes in memory order.
                uint32_t texel;
                std::memcpy(&texel, p, 4);
                // After the swap the lowest eight bits are the first byte in memory on either kind
                // of machine, so s0 to s3 keep the channel order.
                if constexpr (std::endian::native == std::endian::big)
                    texel = __builtin_bswap32(texel);
                const float w = weights[i];
                s0 += w * float(texel & 0xff);
                s1 += w * float((texel >> 8) & 0xff);
                s2 += w * float((texel >> 16) & 0xff);
                s3 += w * float(texel >> 24);
            }
            float* o = filtered + x * 4;
            o[0] = s0;
            o[1] = s1;
            o[2] = s2;
            o[3] = s3;
        }
        return filtered;
    };
    for (int64_t y = 0; y < height; ++y) {
        std::fill(accumulated.begin(), accumulated.end(), 0.0f);
        const Taps& rowTaps = rows[size_t(y)];
        for (size_t r = 0; r < rowTaps.weights.size(); ++r) {
            const float* filtered = filteredRow(rowTaps.first + int64_t(r));
            const float w = rowTaps.weights[r];
            float* a = accumulated.data();
            for (size_t i = 0; i < rowFloats; ++i)
                a[i] += w * filtered[i];
        }
        uint8_t* outLine = dst + y * width * 4;
        // Rounding happens only here, after both passes, so the error of the horizontal pass is
        // not rounded in twice. The clamp precedes the narrowing to a byte.
        for (size_t i = 0; i < rowFloats; ++i)
            outLine[i] = uint8_t(std::clamp(std::lround(accumulated[i]), 0L, 255L));
    }
    return out;
}

Image uprightBGRAPixels(const Image& image, int64_t maxSide) {
    // The box applies to the sides as seen, so the image is turned before it is measured.
    Image out = withPixelOrder(upright(image), PixelOrder::bgra);
    if (out.width <= maxSide && out.height <= maxSide)
        return out;
    // Fit the box, keeping the aspect ratio; sides truncated.
    const double w = double(out.width), h = double(out.height), box = double(maxSide);
    // The longer side decides: 4000 x 3000 into 1000 gives a scale of 0.25 and 1000 x 750. A very
    // thin image may truncate to a side of 0, which resized raises to 1.
    const double scale = w / h < 1.0 ? box / h : box / w;
    return resized(out, int64_t(w * scale), int64_t(h * scale));
}

// Its own inverse, so the same call turns RGBA into BGRA and back. Bytes after the last whole
// pixel are left alone.
void swizzleRB(std::span<std::byte> pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
}

// Works on its own by-value copy, so the caller's image keeps its order unless it was moved in.
Image withPixelOrder(Image image, PixelOrder order) {
    if (image.pixelOrder != order) {
        swizzleRB(image.pixels);
        image.pixelOrder = order;
    }
    return image;
}

}  // namespace pemlark::image
