/*
 * Checks pixel input and wraps it as immutable, shared pictures that hold packed, upright BGRA
 * pixels. File bytes go through the decoder and then make, which turns and reorders them where
 * needed; texture rows are copied straight into a packed buffer. The constructor checks nothing,
 * so the factories must refuse bad sizes before they reach it.
 */
#include "platform/image/SharedImage.hpp"

#include <cstring>

namespace pemlark::image {

std::shared_ptr<const SharedImage> SharedImage::make(Image pixels, double scale, bool isTemplate) {
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > MAX_SIDE || pixels.height > MAX_SIDE) return nullptr;
    // Sides are known to be positive here, so the casts cannot wrap; 3 × 2 pixels need 24 bytes,
    // and surplus bytes are accepted.
    if (pixels.pixels.size() < size_t(pixels.width) * size_t(pixels.height) * 4) return nullptr;
    if (pixels.orientation != Orientation::up) pixels = upright(pixels);
    if (pixels.pixelOrder != PixelOrder::bgra) pixels = withPixelOrder(std::move(pixels), PixelOrder::bgra);
    return std::make_shared<const SharedImage>(Passkey{}, std::move(pixels), scale, isTemplate);
}

std::shared_ptr<const SharedImage> SharedImage::fromBGRARows(int64_t width, int64_t height, int64_t bytesPerRow,
                                                             std::span<const std::byte> rows, double scale) {
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE || bytesPerRow < width * 4) return nullptr;
    const size_t rowBytes = size_t(width) * 4;
    // The last row needs no padding: width 2, height 3 and 12 bytes per row need 12 × 2 + 8 = 32
    // bytes, not 36.
    if (rows.size() < size_t(bytesPerRow) * size_t(height - 1) + rowBytes) return nullptr;
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(rowBytes * size_t(height));
    if (bytesPerRow == width * 4) {
        std::memcpy(image.pixels.data(), rows.data(), image.pixels.size());
    } else {
        for (int64_t y = 0; y < height; ++y)
            std::memcpy(image.pixels.data() + size_t(y) * rowBytes, rows.data() + size_t(y) * size_t(bytesPerRow),
                        rowBytes);
    }
    return std::make_shared<const SharedImage>(Passkey{}, std::move(image), scale, false);
}

Result<std::shared_ptr<const SharedImage>> SharedImage::decode(std::span<const std::byte> data) {
    // Qualified because plain decode would name this member.
    Result<Image> decoded = image::decode(data);
    if (!decoded) return decoded.error();
    std::shared_ptr<const SharedImage> image = make(std::move(*decoded));
    if (!image) return Error::invalid("image: the file holds an empty picture");
    return image;
}

SharedImage::SharedImage(Passkey, Image pixels, double scale, bool isTemplate)
    : mPixels(std::move(pixels)), mScale(scale), mIsTemplate(isTemplate) {}

std::shared_ptr<const SharedImage> SharedImage::withTemplateRendering(bool isTemplate) const {
    // Copies the whole pixel buffer; holders of the old picture see no change.
    return std::make_shared<const SharedImage>(Passkey{}, mPixels, mScale, isTemplate);
}

Result<std::vector<std::byte>> SharedImage::encodePNG() const { return image::encodePNG(mPixels); }

}  // namespace pemlark::image
