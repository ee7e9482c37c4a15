#pragma once
// Raster images: PNG, JPEG, TIFF, BMP, GIF and HEIF files read into 8-bit premultiplied pixels
// with the orientation the file asks for, the files still images are exported as (PNG, JPEG, TIFF, BMP,
// TGA), and the few operations on pixels that image loading needs (turning upright, resampling,
// swapping red and blue). Readers check every size and report a damaged or oversized file as an
// error. Any thread; an Image is a plain value.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pemlark::image {

// How the stored pixels are turned to be seen upright (the EXIF orientations 1 to 8):
//   up 1, upMirrored 2, down 3 (180°), downMirrored 4, leftMirrored 5, right 6 (turn 90°
//   clockwise), rightMirrored 7, left 8 (turn 90° counter-clockwise).
enum class Orientation : uint8_t { up, down, left, right, upMirrored, downMirrored, leftMirrored, rightMirrored };
// The orientation of an EXIF orientation value; none outside 1...8.
[[nodiscard]] std::optional<Orientation> orientationFromExif(int64_t value);
// True for the orientations that swap width and height.
[[nodiscard]] bool swapsSides(Orientation o);

enum class PixelOrder : uint8_t { bgra, rgba };

// Decoders refuse larger images.
inline constexpr int64_t MAX_SIDE = 65535;
inline constexpr int64_t MAX_PIXEL_COUNT = int64_t(1) << 28;

struct Image {
    int64_t width = 0;
    int64_t height = 0;
    PixelOrder pixelOrder = PixelOrder::bgra;
    Orientation orientation = Orientation::up;
    // width × height pixels of 4 bytes, row 0 first, rows packed; colour premultiplied by alpha.
    std::vector<std::byte> pixels;

    [[nodiscard]] int64_t bytesPerRow() const { return width * 4; }
    // The size seen upright: sides swapped for the left and right orientations.
    [[nodiscard]] int64_t uprightWidth() const { return swapsSides(orientation) ? height : width; }
    [[nodiscard]] int64_t uprightHeight() const { return swapsSides(orientation) ? width : height; }
};

enum class FileFormat : uint8_t { png, jpeg, tiff, bmp, gif, heif };
// The format the bytes begin like; none for anything else.
[[nodiscard]] std::optional<FileFormat> sniff(std::span<const std::byte> data);

// The format and the stored size a PNG or JPEG file's header declares, read without decoding a
// pixel; bytes of another format and damaged headers are errors.
struct ImageInfo {
    FileFormat format = FileFormat::png;
    int64_t width = 0;
    int64_t height = 0;
};
Result<ImageInfo> readInfo(std::span<const std::byte> data);

// A PNG, JPEG, TIFF, BMP, HEIF or GIF file (its first frame) as premultiplied BGRA pixels in
// stored orientation (JPEG files carry theirs in EXIF; HEIF files come out turned as they ask).
// Bytes of another format, damaged files and images beyond the limits (MAX_SIDE,
// MAX_PIXEL_COUNT, a buffer of at most min(1 GiB, a quarter of the memory the process may still
// take)) are errors, pastLimit for the last.
Result<Image> decode(std::span<const std::byte> data);
Result<Image> decodePNG(std::span<const std::byte> data);
Result<Image> decodeJPEG(std::span<const std::byte> data);

// A PNG file (8-bit RGBA, straight alpha) of the image's pixels in stored orientation. An empty
// image or one whose pixels are too few is an error.
Result<std::vector<std::byte>> encodePNG(const Image& image);

// A JPEG file of the image's colour at quality 0 (smallest) to 1 (best), NaN as 0; alpha is
// dropped, so the pixels are expected opaque (premultiplied colour is written as it is).
Result<std::vector<std::byte>> encodeJPEG(const Image& image, double quality);
// A TIFF file (8-bit RGBA, LZW) whose alpha is associated: the premultiplied pixels as they are.
Result<std::vector<std::byte>> encodeTIFF(const Image& image);
// A BMP file (24-bit, bottom-up rows, no alpha) of the image's colour.
Result<std::vector<std::byte>> encodeBMP(const Image& image);
// An uncompressed 32-bit TGA file: the 18-byte header (image type 2, descriptor 0x28: 8 alpha
// bits, rows from the top) and the pixels as B, G, R, A bytes, as they are (the caller hands
// straight alpha). Sides beyond 65535 are an error.
Result<std::vector<std::byte>> encodeTGA(const Image& image);
// The first frame of a GIF file on its logical screen: premultiplied BGRA, the transparent index
// (and what the frame does not cover) clear.
Result<Image> decodeGIF(std::span<const std::byte> data);

// The orientation of an EXIF block (a TIFF header and its first directory, as in a JPEG APP1
// segment after "Exif\0\0"); none when the block has none or is damaged.
[[nodiscard]] std::optional<Orientation> exifOrientation(std::span<const std::byte> tiff);

// The pixels turned as the orientation says; the result's orientation is up.
[[nodiscard]] Image upright(const Image& image);
// Resampled to width × height (each at least 1) by area averaging of the premultiplied pixels.
[[nodiscard]] Image resized(const Image& image, int64_t width, int64_t height);
// Upright BGRA pixels, scaled down (keeping the aspect ratio, sides truncated) to fit
// maxSide × maxSide when larger.
[[nodiscard]] Image uprightBGRAPixels(const Image& image, int64_t maxSide = 4096);
// Swaps bytes 0 and 2 of every 4-byte pixel (BGRA to RGBA and back).
void swizzleRB(std::span<std::byte> pixels);
[[nodiscard]] Image withPixelOrder(Image image, PixelOrder order);

}  // namespace pemlark::image
