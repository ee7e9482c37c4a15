#include "platform/graphics/BitmapContext.hpp"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>

namespace pemlark::graphics {

Result<std::unique_ptr<BitmapContext>> BitmapContext::make(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
        return Error::invalid("bitmap context: size " + std::to_string(width) + " x " + std::to_string(height) +
                              " outside 1..." + std::to_string(MAX_SIDE));
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Error{ErrorCode::outOfMemory, "bitmap context: no memory for the surface"};
    }
    cairo_t* cairo = cairo_create(surface);
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        return Error{ErrorCode::outOfMemory, "bitmap context: no memory for drawing"};
    }
    return std::unique_ptr<BitmapContext>(new BitmapContext(surface, cairo, width, height));
}

BitmapContext::BitmapContext(cairo_surface_t* surface, cairo_t* cairo, int64_t width, int64_t height)
    : mSurface(surface), mCairo(cairo), mWidth(width), mHeight(height) {
    // Image surfaces start transparent; the default source is opaque black.
    cairo_set_antialias(mCairo, CAIRO_ANTIALIAS_DEFAULT);
}

BitmapContext::~BitmapContext() {
    cairo_destroy(mCairo);
    cairo_surface_destroy(mSurface);
}

void BitmapContext::setFillColor(Color color) {
    cairo_set_source_rgba(mCairo, color.red, color.green, color.blue, color.alpha);
}

void BitmapContext::fill(std::span<const Rect> rects) {
    cairo_new_path(mCairo);
    for (const Rect& r : rects) {
        if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
            !std::isfinite(r.size.height))
            continue;
        cairo_rectangle(mCairo, r.minX(), r.minY(), r.width(), r.height());
    }
    cairo_fill(mCairo);
}

image::Image BitmapContext::makeImage() {
    cairo_surface_flush(mSurface);
    image::Image result;
    result.width = mWidth;
    result.height = mHeight;
    result.pixelOrder = image::PixelOrder::bgra;
    result.pixels.resize(static_cast<size_t>(mWidth * mHeight * 4));
    // Cairo's ARGB32 is a native 32-bit word: B, G, R, A in memory on little-endian machines.
    const auto* data = reinterpret_cast<const std::byte*>(cairo_image_surface_get_data(mSurface));
    const int64_t stride = cairo_image_surface_get_stride(mSurface);
    for (int64_t y = 0; y < mHeight; ++y)
        std::memcpy(result.pixels.data() + y * mWidth * 4, data + y * stride, static_cast<size_t>(mWidth * 4));
    return result;
}

}  // namespace pemlark::graphics
