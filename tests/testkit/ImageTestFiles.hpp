#pragma once
// Small real PNG and JPEG files made with libpng and libjpeg, for the image decoding and texture
// loading tests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark::test {

enum class PngLayout : uint8_t { rgba, rgb, gray, grayAlpha, rgba16 };

// rgba: width × height pixels of straight (not premultiplied) 8-bit R, G, B, A; the file keeps
// the channels of the layout (16-bit: each 8-bit value scaled to 16 bits, linear).
std::vector<std::byte> encodePNG(int width, int height, const std::vector<uint8_t>& rgba,
                                 PngLayout layout = PngLayout::rgba);

// width × height pixels of one straight RGBA colour.
std::vector<std::byte> solidPNG(int width, int height, std::array<uint8_t, 4> rgba);

// rgb: width × height pixels of R, G, B. Quality 100 with no chroma subsampling; an EXIF block
// with the orientation value when given (1 to 8, or anything for damaged-block tests).
std::vector<std::byte> encodeJPEG(int width, int height, const std::vector<uint8_t>& rgb,
                                  std::optional<uint16_t> exifOrientation = std::nullopt, bool grayscale = false);

// Hand-made files whose headers declare width × height over the data of a tiny image: a PNG of
// one pixel with a correct header checksum, and an 8 × 8 grey JPEG padded with a comment
// segment to fileSize bytes (at least its own size).
std::vector<std::byte> pngClaiming(uint32_t width, uint32_t height);
// A whole PNG of width × height black pixels of one bit each, written row by row (nothing of the
// size of its pixels is held): 20,000 × 20,000 is a file of about 50 KB.
std::vector<std::byte> blackOneBitPNG(uint32_t width, uint32_t height);
std::vector<std::byte> jpegClaiming(uint16_t width, uint16_t height, size_t fileSize);

// A GIF89a of `frames` one-pixel images at spots drawn from a fixed seed on a side × side
// screen, in two colours, each after a control block of a hundredth of a second that keeps the
// frames before it: 23 bytes a frame.
std::vector<std::byte> gifOfOnePixelFrames(uint16_t side, int64_t frames);

// An EXIF block (TIFF header and one directory) holding only the orientation.
std::vector<uint8_t> exifBlock(uint16_t orientation, bool littleEndian);

}  // namespace pemlark::test
