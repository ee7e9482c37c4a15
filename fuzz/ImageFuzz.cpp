// libFuzzer target: PNG, JPEG, TIFF, BMP, GIF and HEIF decoding, then the operations image loading applies to what was
// decoded. A decoded image holds exactly width × height pixels within the limits.
#include "fuzz/FuzzSupport.hpp"

#include "platform/image/Image.hpp"

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "image";
    const auto image = image::decode(fuzz::bytesOf(data, size));
    if (!image)
        return 0;
    fuzz::require(image->width >= 1 && image->height >= 1 && image->width <= image::MAX_SIDE &&
                      image->height <= image::MAX_SIDE && image->width * image->height <= image::MAX_PIXEL_COUNT,
                  NAME, "size outside the limits");
    fuzz::require(image->pixels.size() == size_t(image->width * image->height * 4), NAME, "pixel count");
    // The fit into 64 x 64 reads every pixel: of a picture of many millions it outlasts the
    // target's time limit in this unoptimised, instrumented build, as decoding does not.
    constexpr int64_t FITTED_PIXELS = int64_t(4) << 20;
    if (image->width * image->height > FITTED_PIXELS)
        return 0;
    const image::Image shown = image::uprightBGRAPixels(*image, 64);
    fuzz::require(shown.pixels.size() == size_t(shown.width * shown.height * 4) && shown.width <= 64 &&
                      shown.height <= 64,
                  NAME, "upright pixels");
    return 0;
}
