/*
 * Works out the size a picture is decoded to, then resamples, turns and reorders its pixels into a
 * new BGRA buffer of that size. Encoded bytes take the same path after one decoding step. The size
 * is always reckoned for the upright picture, so code that touches the stored bitmap has to swap
 * width and height for sideways orientations. orientationTransform solves the same turning for
 * callers that draw through a graphics context instead.
 */
#include "engine/core/ImageDecoding.hpp"

#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/image/Image.hpp"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pemlark {
namespace {

// A rounded or truncated side; a side that is no integer is a caller's broken bound.
int32_t decodeSide(float side) {
    // Converting a float that int32_t cannot hold is undefined, so such values stop here.
    // float(INT32_MAX) rounds up to 2^31, which is why the test is >= and not >.
    if (!std::isfinite(side) || side < 0.0f || side >= float(INT32_MAX))
        fatalError("decodedTargetSize: a target side is not a size in pixels");
    return int32_t(side);
}

// Rounding can bring a side to 0: 10000 × 1 fitted into 4096 × 4096 is about 4096 × 0.41 and
// becomes 4096 × 0, for which the decoder returns none.
Int2 fittedAndRounded(Float2 size, Float2 box) {
    const Float2 fitted = MathUtils::sizeThatFits(size, box);
    return {decodeSide(std::round(fitted.x)), decodeSide(std::round(fitted.y))};
}

// The transform t with the operation applied to points before it (the platform's translate,
// rotate and scale of a transform).
graphics::AffineTransform translated(const graphics::AffineTransform& t, double x, double y) {
    // The new matrix stands on the left of concatenating, so points meet it first and t
    // afterwards. The other way round, the chains in orientationTransform would move the picture
    // out of its context.
    return graphics::AffineTransform{1, 0, 0, 1, x, y}.concatenating(t);
}

graphics::AffineTransform rotated(const graphics::AffineTransform& t, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return graphics::AffineTransform{c, s, -s, c, 0, 0}.concatenating(t);
}

graphics::AffineTransform scaled(const graphics::AffineTransform& t, double x, double y) {
    return graphics::AffineTransform{x, 0, 0, y, 0, 0}.concatenating(t);
}

}  // namespace

Error picturePastLimits(const std::string& what, const Error& refusal) {
    // The refusal's own message goes into the technical part. For the user's sentence, the inner
    // call fills in the side limit and the outer one the pixel limit in whole millions.
    return Error::pastLimit(what + refusal.message,
                            formatted(formatted(localized("alert.error.failed_import.picture_past_limits"),
                                                countText(image::MAX_SIDE)),
                                      countText(image::MAX_PIXEL_COUNT / 1'000'000)));
}

Int2 decodedTargetSize(Float2 uprightSize, const BGRADecodeSizes& sizes) {
    const Float2 limit = sizes.maxSize ? Float2(float(sizes.maxSize->x), float(sizes.maxSize->y))
                                       : Float2(float(DEFAULT_DECODE_MAX_SIDE), float(DEFAULT_DECODE_MAX_SIDE));
    // The fit box is tested first so that it wins when several sizes are set.
    if (sizes.scaleToFitSize)
        return fittedAndRounded(uprightSize, Float2(float(sizes.scaleToFitSize->x), float(sizes.scaleToFitSize->y)));
    // Returned as given, without decodeSide; a side of zero or less is caught by the decoder's own
    // check.
    if (sizes.scaleToSize) return *sizes.scaleToSize;
    // Both sides have to be within the limit. With no sizes set, 5000 × 2500 fails on its width
    // and is fitted to 4096 × 2048, while 800 × 600 keeps its size.
    if (uprightSize.x <= limit.x && uprightSize.y <= limit.y)
        return {decodeSide(std::trunc(uprightSize.x)), decodeSide(std::trunc(uprightSize.y))};
    return fittedAndRounded(uprightSize, limit);
}

std::optional<PixelPointer<BGRAPixel>> decodeBGRAPixelsFromImage(const image::Image& picture,
                                                                 const BGRADecodeSizes& sizes, Progress* progress) {
    const Int2 target =
        decodedTargetSize(Float2(float(picture.uprightWidth()), float(picture.uprightHeight())), sizes);
    if (target.x <= 0 || target.y <= 0) return std::nullopt;
    // Multiplied in 64 bits, because two sides that each fit in 32 can overflow together: 50000 ×
    // 50000 is 2.5 billion.
    if (int64_t(target.x) * int64_t(target.y) > int64_t(INT32_MAX))
        fatalError("decodeBGRAPixelsFromImage: more than 2^31 - 1 pixels asked for");
    PixelPointer<BGRAPixel> out(target.x, target.y, BGRAPixel{});
    // A pixel vector that is not exactly four bytes per pixel counts as no bitmap, and the buffer
    // keeps its transparent fill.
    const bool hasBitmap = picture.width > 0 && picture.height > 0 &&
                           picture.pixels.size() == size_t(picture.width * picture.height * 4);
    if (hasBitmap) {
        // Resampled in stored orientation, then turned: the turn moves the smaller picture.
        const bool swaps = image::swapsSides(picture.orientation);
        // For a sideways picture and an upright target of 300 × 400, this resamples to 400 × 300
        // and the turn then gives 300 × 400.
        image::Image drawn = image::resized(picture, swaps ? target.y : target.x, swaps ? target.x : target.y);
        drawn = image::withPixelOrder(image::upright(drawn), image::PixelOrder::bgra);
        // Copies as many bytes as the target holds, so drawn must have exactly the target's size
        // and four-byte pixels by now.
        std::memcpy(static_cast<void*>(out.ptr), drawn.pixels.data(), size_t(out.byteCount()));
    }
    if (progress) progress->setValue(0.5f);
    if (progress) progress->setValue(1.0f);
    return out;
}

std::optional<PixelPointer<BGRAPixel>> decodeBGRAPixelsFromImage(std::span<const std::byte> data,
                                                                 std::optional<Int2> maxSize,
                                                                 std::optional<Int2> scaleToFitSize,
                                                                 Progress* progress) {
    Result<image::Image> decoded = image::decode(data);
    if (!decoded) return std::nullopt;
    // scaleToSize stays unset, so this overload never stretches a picture out of its proportions
    // on request.
    return decodeBGRAPixelsFromImage(*decoded, {.maxSize = maxSize, .scaleToFitSize = scaleToFitSize}, progress);
}

// width and height are those of the upright result. A rotation about the origin throws the picture
// out of the context, and the translation applied after it brings it back. For left, a stored
// point (x, y) turns to (-y, x) and moves to (width - y, x), inside the context again.
OrientationTransform orientationTransform(const image::Image& picture, double width, double height) {
    using image::Orientation;
    const Orientation o = picture.orientation;
    if (o == Orientation::up) return {graphics::AffineTransform::identity, {{0, 0}, {width, height}}};
    graphics::AffineTransform t = graphics::AffineTransform::identity;
    switch (o) {
        case Orientation::down:
        case Orientation::downMirrored:
            t = rotated(translated(t, width, height), std::numbers::pi);
            break;
        case Orientation::left:
        case Orientation::leftMirrored:
            t = rotated(translated(t, width, 0), std::numbers::pi / 2);
            break;
        case Orientation::right:
        case Orientation::rightMirrored:
            t = rotated(translated(t, 0, height), -std::numbers::pi / 2);
            break;
        case Orientation::up:
        case Orientation::upMirrored: break;
    }
    // The flip applies to stored points before the rotation, so it mirrors across the stored
    // bitmap's own width. That is height for the two sideways cases: x becomes height - x.
    switch (o) {
        case Orientation::upMirrored:
        case Orientation::downMirrored: t = scaled(translated(t, width, 0), -1, 1); break;
        case Orientation::leftMirrored:
        case Orientation::rightMirrored: t = scaled(translated(t, height, 0), -1, 1); break;
        default: break;
    }
    const bool sideways = image::swapsSides(o);
    return {t, {{0, 0}, sideways ? graphics::Size{height, width} : graphics::Size{width, height}}};
}

}  // namespace pemlark
