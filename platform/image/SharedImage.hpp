#pragma once
// A picture that views show and resources keep: premultiplied BGRA pixels in upright
// orientation, the scale they were drawn at (pixels per point) and whether views tint it with
// their own colour (a template image). Immutable once made and shared by reference, so one thread
// may swap a holder's image while another encodes the old one. Any thread.
#include "platform/foundation/Result.hpp"
#include "platform/image/Image.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pemlark::image {

class SharedImage {
    struct Passkey {};

public:
    // The pixels in BGRA order (RGBA pixels are swapped) and upright; none for an empty image or
    // one holding fewer bytes than its size.
    static std::shared_ptr<const SharedImage> make(Image pixels, double scale = 1, bool isTemplate = false);
    // Rows of width × 4 bytes of BGRA as a texture hands them back, bytesPerRow apart (at least
    // width × 4); none when the rows are too few for the size.
    static std::shared_ptr<const SharedImage> fromBGRARows(int64_t width, int64_t height, int64_t bytesPerRow,
                                                           std::span<const std::byte> rows, double scale = 1);
    // A PNG or JPEG file's picture, upright; the decoder's error for anything else.
    static Result<std::shared_ptr<const SharedImage>> decode(std::span<const std::byte> data);

    SharedImage(Passkey, Image pixels, double scale, bool isTemplate);
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    [[nodiscard]] const Image& pixels() const { return mPixels; }
    [[nodiscard]] int64_t width() const { return mPixels.width; }
    [[nodiscard]] int64_t height() const { return mPixels.height; }
    [[nodiscard]] double scale() const { return mScale; }
    [[nodiscard]] bool isTemplate() const { return mIsTemplate; }

    // The same pixels, shown as a template or not.
    [[nodiscard]] std::shared_ptr<const SharedImage> withTemplateRendering(bool isTemplate) const;
    // A PNG file of the pixels (8-bit RGBA, straight alpha).
    [[nodiscard]] Result<std::vector<std::byte>> encodePNG() const;

private:
    Image mPixels;
    double mScale;
    bool mIsTemplate;
};

}  // namespace pemlark::image
