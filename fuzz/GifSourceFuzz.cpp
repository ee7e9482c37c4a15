// libFuzzer target: an animated GIF opened and every frame composited (at most 64), then frame 0
// again after the last. A source holds at least one frame; each frame is the screen's size.
#include "fuzz/FuzzSupport.hpp"

#include "platform/image/GifSource.hpp"

#include <algorithm>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "gif_source";
    auto source = image::GifSource::open(fuzz::bytesOf(data, size));
    if (!source)
        return 0;
    fuzz::require(source->frameCount() >= 1, NAME, "no frame");
    const size_t bytes = size_t(source->width() * source->height() * 4);
    const int64_t count = std::min<int64_t>(source->frameCount(), 64);
    for (int64_t i = 0; i < count; ++i) {
        const auto frame = source->frame(i);
        if (!frame)
            break;
        fuzz::require(frame->width == source->width() && frame->height == source->height() &&
                          frame->pixels.size() == bytes,
                      NAME, "frame size");
        (void)source->delay(i);
    }
    const auto again = source->frame(0);
    fuzz::require(!again || again->pixels.size() == bytes, NAME, "frame 0 again");
    return 0;
}
