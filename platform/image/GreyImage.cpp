/*
 * Turns colour pictures into one-channel grey, rescales grey pictures and writes them as PNG. Grey
 * conversion first turns the picture upright, then takes either its alpha or its luminance, never
 * a mix of the two. Resampling works out the source weights for each output column and row once,
 * then applies them in two passes, across and then down. The functions share no mutable state, and
 * pixel buffers too short for their stated size are caught before they are read.
 */
#include "platform/image/GreyImage.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace pemlark::image {

namespace {

// The linear value of every sRGB byte.
const std::array<float, 256>& greyLinearOfSRGB() {
    // Built on the first call and reused; initialising a local static is thread-safe in C++. Byte
    // 10 (0.0392) still takes the straight segment, byte 11 (0.0431) the power curve.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float v = float(i) / 255.0f;
            t[size_t(i)] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

// Weights of the source samples under each of count output samples spread over size.
struct GreySpan {
    // weights[i] belongs to source sample first + i.
    int64_t first = 0;
    std::vector<float> weights;
};
std::vector<GreySpan> greyAreaSpans(int64_t size, int64_t count) {
    std::vector<GreySpan> spans(static_cast<size_t>(count));
    // Shrinking 5 samples to 2 gives a scale of 2.5: output 0 weighs samples 0 to 2 by 0.4, 0.4,
    // 0.2, and output 1 weighs samples 2 to 4 by 0.2, 0.4, 0.4. Each set adds up to 1, so
    // brightness is kept.
    const double scale = double(size) / double(count);
    for (int64_t i = 0; i < count; ++i) {
        const double from = double(i) * scale, to = double(i + 1) * scale;
        GreySpan& span = spans[size_t(i)];
        // The cap keeps first a valid index even if rounding pushes from up to size.
        span.first = std::min<int64_t>(int64_t(from), size - 1);
        for (int64_t s = span.first; s < size && double(s) < to; ++s) {
            const double covered = std::min(to, double(s + 1)) - std::max(from, double(s));
            span.weights.push_back(float(covered / scale));
        }
    }
    return spans;
}

}  // namespace

GreyImage greyImage(const Image& source) {
    const Image image = upright(source);
    // Starts all zero, so a source with too few bytes comes back black at its stated size.
    GreyImage out{image.width, image.height, std::vector<uint8_t>(size_t(std::max<int64_t>(image.width * image.height, 0)))};
    if (image.pixels.size() < out.pixels.size() * 4)
        return out;
    const auto* p = reinterpret_cast<const uint8_t*>(image.pixels.data());
    const size_t count = out.pixels.size();
    bool opaque = true;
    for (size_t i = 0; i < count && opaque; ++i)
        opaque = p[i * 4 + 3] == 255;
    if (!opaque) {
        for (size_t i = 0; i < count; ++i)
            out.pixels[i] = p[i * 4 + 3];
        return out;
    }
    const auto& linear = greyLinearOfSRGB();
    // Green is byte 1 and alpha byte 3 in both orders; only red and blue trade places.
    const int red = image.pixelOrder == PixelOrder::bgra ? 2 : 0, blue = 2 - red;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* px = p + i * 4;
        // Light is summed in linear values, then encoded: pure red gives 0.2126, which is stored
        // as 126.
        const float y = 0.2126f * linear[px[red]] + 0.7152f * linear[px[1]] + 0.0722f * linear[px[blue]];
        out.pixels[i] = uint8_t(std::lround(std::pow(std::clamp(y, 0.0f, 1.0f), 1.0f / 2.2f) * 255.0f));
    }
    return out;
}

GreyImage resized(const GreyImage& image, int64_t width, int64_t height) {
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    if (width == image.width && height == image.height)
        return image;
    GreyImage out{width, height, std::vector<uint8_t>(size_t(width * height))};
    if (image.width < 1 || image.height < 1 || image.pixels.size() < size_t(image.width * image.height))
        return out;
    const std::vector<GreySpan> columns = greyAreaSpans(image.width, width);
    const std::vector<GreySpan> rows = greyAreaSpans(image.height, height);
    // Columns first, into one float row per source row, then rows.
    std::vector<float> narrowed(size_t(width * image.height));
    for (int64_t y = 0; y < image.height; ++y) {
        const uint8_t* line = image.pixels.data() + y * image.width;
        for (int64_t x = 0; x < width; ++x) {
            const GreySpan& span = columns[size_t(x)];
            float sum = 0;
            for (size_t i = 0; i < span.weights.size(); ++i)
                sum += span.weights[i] * float(line[span.first + int64_t(i)]);
            narrowed[size_t(y * width + x)] = sum;
        }
    }
    for (int64_t y = 0; y < height; ++y) {
        const GreySpan& span = rows[size_t(y)];
        for (int64_t x = 0; x < width; ++x) {
            float sum = 0;
            for (size_t i = 0; i < span.weights.size(); ++i)
                sum += span.weights[i] * narrowed[size_t((span.first + int64_t(i)) * width + x)];
            // Rounded weights can carry a sum slightly past 255, which would wrap to a dark value
            // without the clamp.
            out.pixels[size_t(y * width + x)] = uint8_t(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
    return out;
}

Result<std::vector<std::byte>> encodeGreyPNG(const GreyImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > MAX_SIDE || image.height > MAX_SIDE)
        return Error::invalid("png: cannot encode a grey image of " + std::to_string(image.width) + " x " +
                              std::to_string(image.height));
    if (image.pixels.size() < size_t(image.width) * size_t(image.height))
        return Error::invalid("png: the grey image holds fewer pixels than its size");
    png_image writer{};
    writer.version = PNG_IMAGE_VERSION;
    writer.width = png_uint_32(image.width);
    writer.height = png_uint_32(image.height);
    writer.format = PNG_FORMAT_GRAY;
    // An upper bound for the buffer; the write replaces size with the bytes really used, and out
    // is trimmed to that.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(writer);
    std::vector<std::byte> out(size);
    // A row stride of 0 tells libpng that the rows are tightly packed.
    const bool written = png_image_write_to_memory(&writer, out.data(), &size, 0, image.pixels.data(), 0, nullptr);
    const std::string message = writer.message;
    png_image_free(&writer);
    if (!written)
        return Error::general("png: " + message);
    out.resize(size);
    return out;
}

}  // namespace pemlark::image
