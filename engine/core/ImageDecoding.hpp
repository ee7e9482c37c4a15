#pragma once
// Pictures turned into new CPU buffers of upright 8-bit BGRA pixels (premultiplied, sRGB) at a
// size chosen by the caller's rules: the one image fitting of the import, the paste of images
// and the texture loader; and what those tell of a picture refused for its size. Pure
// computation on one picture; any thread.
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace pemlark {

namespace image {
struct Image;
}
class Progress;

struct BGRADecodeSizes {
    // The bound of a picture used at its own size; none: 4096 × 4096.
    std::optional<Int2> maxSize;
    // The exact size, stretched without keeping the aspect ratio.
    std::optional<Int2> scaleToSize;
    // A box the picture is scaled up or down to fit, keeping its aspect ratio. Wins over the others.
    std::optional<Int2> scaleToFitSize;
};

inline constexpr int32_t DEFAULT_DECODE_MAX_SIDE = 4096;

// A picture decoder's refusal of a size past its limits (pastLimit) as the user is told it: the
// refusal's message after what failed, and the sentence naming the limits (the import's and the
// paste's alike).
[[nodiscard]] Error picturePastLimits(const std::string& what, const Error& refusal);

// The target size for a picture of that upright size: the fit box (rounded, halves away from
// zero), else the exact size, else the picture's own size truncated when within maxSize, else
// fitted into maxSize and rounded.
[[nodiscard]] Int2 decodedTargetSize(Float2 uprightSize, const BGRADecodeSizes& sizes);

// The picture's pixels, upright, at decodedTargetSize; the caller deallocates the buffer. None
// when the target has no pixels. A picture without pixels gives a transparent buffer. The
// progress, when given, is at 0.5 once drawn and at 1 at the end.
[[nodiscard]] std::optional<PixelPointer<BGRAPixel>> decodeBGRAPixelsFromImage(const image::Image& picture,
                                                                               const BGRADecodeSizes& sizes,
                                                                               Progress* progress);
// The same for an encoded picture (with the orientation its file stores); none for bytes that do
// not decode.
[[nodiscard]] std::optional<PixelPointer<BGRAPixel>> decodeBGRAPixelsFromImage(std::span<const std::byte> data,
                                                                               std::optional<Int2> maxSize,
                                                                               std::optional<Int2> scaleToFitSize,
                                                                               Progress* progress);

// What a drawing context of width × height concatenates, and the rectangle the stored bitmap is
// drawn into, for the picture to come out upright in it.
struct OrientationTransform {
    graphics::AffineTransform transform;
    graphics::Rect rect;
};
[[nodiscard]] OrientationTransform orientationTransform(const image::Image& picture, double width, double height);

}  // namespace pemlark
