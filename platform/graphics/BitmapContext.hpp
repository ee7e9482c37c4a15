#pragma once
// A drawing surface over premultiplied 32-bit BGRA pixels, origin at the top left, one unit per
// pixel, made clear. Draws filled rectangles in a colour and hands its pixels out as an image.
// One thread at a time.
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/image/Image.hpp"

#include <cstdint>
#include <memory>
#include <span>

struct _cairo;
struct _cairo_surface;

namespace pemlark::graphics {

// Straight (not premultiplied) colour components, 0 to 1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
};

class BitmapContext {
public:
    // Sides of 1 to MAX_SIDE pixels.
    static constexpr int64_t MAX_SIDE = 32767;

    static Result<std::unique_ptr<BitmapContext>> make(int64_t width, int64_t height);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    [[nodiscard]] int64_t width() const { return mWidth; }
    [[nodiscard]] int64_t height() const { return mHeight; }

    void setFillColor(Color color);
    // Fills every rectangle with the fill colour in one operation; parts outside the surface are
    // clipped, rectangles with a non-finite edge are skipped.
    void fill(std::span<const Rect> rects);
    // The pixels as they are now.
    [[nodiscard]] image::Image makeImage();

private:
    BitmapContext(_cairo_surface* surface, _cairo* cairo, int64_t width, int64_t height);

    _cairo_surface* mSurface;
    _cairo* mCairo;
    int64_t mWidth, mHeight;
};

}  // namespace pemlark::graphics
