/*
 * The factories turn incoming pixels into upright BGRA and hold them behind a shared pointer, so
 * variants in mode, insets or tint share one buffer. Each variant is a fresh copy, changed before
 * it is handed out as const. A renderer travels with the copies and lets atScale draw again, while
 * displayedPixels derives tinted pixels from alpha. The installed rasteriser is separate state,
 * guarded by its own mutex.
 */
#include "platform/ui/core/Image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace pemlark::ui {
namespace {

// NaN fails the first test and infinity the second, so the result can be divided by.
double validScale(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1; }

constexpr size_t MAX_KEPT_SCALES = 4;

// displayedPixels takes a pixel's fourth byte as its alpha, which relies on this order.
image::Image bgraUpright(image::Image pixels) {
    if (pixels.orientation != image::Orientation::up) pixels = image::upright(pixels);
    return image::withPixelOrder(std::move(pixels), image::PixelOrder::bgra);
}

}  // namespace

// Pixels are stored as given, so callers pass them through bgraUpright first.
Image::Image(Passkey, image::Image pixels, double scale, graphics::Size size, Renderer renderer)
    : mPixels(std::make_shared<const image::Image>(std::move(pixels))), mScale(validScale(scale)), mSize(size),
      mRenderer(std::move(renderer)) {}

std::shared_ptr<const Image> Image::make(image::Image pixels, double scale) {
    pixels = bgraUpright(std::move(pixels));
    scale = validScale(scale);
    // Measured after turning, as a quarter turn swaps the sides: 64 by 32 upright pixels at scale
    // 2 make 32 by 16 points.
    const graphics::Size size{double(pixels.width) / scale, double(pixels.height) / scale};
    return std::make_shared<const Image>(Passkey{}, std::move(pixels), scale, size, nullptr);
}

Result<std::shared_ptr<const Image>> Image::decode(std::span<const std::byte> data, double scale) {
    auto decoded = image::decode(data);
    if (!decoded.ok()) return decoded.error();
    return make(std::move(*decoded), scale);
}

std::shared_ptr<const Image> Image::drawn(graphics::Size size, double scale, Renderer renderer) {
    scale = validScale(scale);
    if (!renderer) return nullptr;
    // Drawing once now means a failing renderer gives null here, not an image without pixels.
    auto pixels = renderer(scale);
    if (!pixels) return nullptr;
    return std::make_shared<const Image>(Passkey{}, bgraUpright(std::move(*pixels)), scale, size, std::move(renderer));
}

// The tinted pixels and kept scales stay behind: they were made for the old pixels, mode and tint,
// which the caller is about to change.
std::shared_ptr<Image> Image::copy() const {
    auto out = std::make_shared<Image>(Passkey{}, image::Image{}, mScale, mSize, mRenderer);
    out->mPixels = mPixels;
    out->mMode = mMode;
    out->mSymbol = mSymbol;
    out->mCapInsets = mCapInsets;
    out->mTint = mTint;
    return out;
}

std::shared_ptr<const Image> Image::withRenderingMode(ImageRenderingMode mode) const {
    auto out = copy();
    out->mMode = mode;
    return out;
}

std::shared_ptr<const Image> Image::resizableImage(EdgeInsets capInsets) const {
    auto out = copy();
    out->mCapInsets = capInsets;
    return out;
}

std::shared_ptr<const Image> Image::withTintColor(Color color) const {
    auto out = copy();
    out->mTint = std::move(color);
    out->mMode = ImageRenderingMode::alwaysTemplate;
    return out;
}

std::shared_ptr<const Image> Image::atScale(double scale) const {
    scale = validScale(scale);
    if (!mRenderer || scale == mScale) return copy();
    if (mKeepsScales)
        for (const auto& [at, drawn] : mDrawnAt)
            if (at == scale) return drawn;
    auto pixels = mRenderer(scale);
    if (!pixels) return copy();
    auto out = copy();
    out->mPixels = std::make_shared<const image::Image>(bgraUpright(std::move(*pixels)));
    out->mScale = scale;
    if (mKeepsScales) {
        // The earliest kept drawing goes first, however recently it was used: a fifth scale drops
        // the first.
        if (mDrawnAt.size() >= MAX_KEPT_SCALES) mDrawnAt.erase(mDrawnAt.begin());
        mDrawnAt.emplace_back(scale, out);
    }
    return out;
}

std::shared_ptr<const image::Image> Image::displayedPixels(std::optional<graphics::Color> tint) const {
    if (!isTemplate()) return mPixels;
    // The image's own tint wins over the caller's.
    if (mTint) tint = mTint->resolved({});
    if (!tint) return mPixels;
    // Only one tint is remembered, so alternating between two refills the pixels each time.
    if (mTinted && mTintedFor == tint) return mTinted;
    // The shape (alpha) filled with the tint, premultiplied.
    image::Image out = *mPixels;
    const auto* src = reinterpret_cast<const uint8_t*>(mPixels->pixels.data());
    auto* dst = reinterpret_cast<uint8_t*>(out.pixels.data());
    // Beyond 0 to 1 the products below would not fit a byte.
    const double r = std::clamp(tint->red, 0.0, 1.0), g = std::clamp(tint->green, 0.0, 1.0), b = std::clamp(tint->blue, 0.0, 1.0);
    const double a = std::clamp(tint->alpha, 0.0, 1.0);
    // A pixel's output rests on its alpha alone: one row of four bytes for each.
    std::array<std::array<uint8_t, 4>, 256> byAlpha;
    // With opaque red at half alpha, source alpha 128 gives 64, so the row is 0, 0, 64, 64.
    for (int s = 0; s < 256; ++s) {
        const double alpha = s / 255.0 * a;
        byAlpha[size_t(s)] = {uint8_t(std::lround(b * alpha * 255)), uint8_t(std::lround(g * alpha * 255)),
                              uint8_t(std::lround(r * alpha * 255)), uint8_t(std::lround(alpha * 255))};
    }
    const size_t n = out.pixels.size() / 4;
    for (size_t i = 0; i < n; ++i) std::memcpy(dst + i * 4, byAlpha[src[i * 4 + 3]].data(), 4);
    mTintedFor = tint;
    mTinted = std::make_shared<const image::Image>(std::move(out));
    return mTinted;
}

ImageRenderer::ImageRenderer(graphics::Size size, double scale, bool opaque)
    : mSize(size), mScale(validScale(scale)), mOpaque(opaque) {}

std::shared_ptr<const Image> ImageRenderer::image(const std::function<void(graphics::BitmapContext&)>& draw) const {
    // The small subtraction absorbs rounding error: 100 points at 1.1 compute to just over 110 and
    // must not become 111. An empty size still gets one pixel.
    const int64_t w = std::max<int64_t>(1, int64_t(std::ceil(mSize.width * mScale - 1e-9)));
    const int64_t h = std::max<int64_t>(1, int64_t(std::ceil(mSize.height * mScale - 1e-9)));
    auto made = graphics::BitmapContext::make(w, h);
    if (!made.ok()) return nullptr;
    graphics::BitmapContext& ctx = **made;
    if (mOpaque) {
        ctx.setFillColor({1, 1, 1, 1});
        // Filled in pixels before the scaling below, so a partly covered last row or column is
        // white too.
        const graphics::Rect all{{0, 0}, {double(w), double(h)}};
        ctx.fill(std::span(&all, 1));
    }
    ctx.saveGState();
    ctx.concatCTM({mScale, 0, 0, mScale, 0, 0});
    if (draw) draw(ctx);
    ctx.restoreGState();
    return Image::make(ctx.makeImage(), mScale);
}

namespace {

std::mutex& rasterizerMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const SvgRasterizer>& installedRasterizer() {
    static std::shared_ptr<const SvgRasterizer> r;
    return r;
}

}  // namespace

void installSvgRasterizer(std::shared_ptr<const SvgRasterizer> rasterizer) {
    // The replaced rasteriser may be destroyed under this lock, so its destructor must not call
    // back here.
    std::lock_guard lock(rasterizerMutex());
    installedRasterizer() = std::move(rasterizer);
}

std::shared_ptr<const SvgRasterizer> svgRasterizer() {
    std::lock_guard lock(rasterizerMutex());
    // The returned copy shares ownership, so a caller can go on drawing after another is
    // installed.
    return installedRasterizer();
}

}  // namespace pemlark::ui
