#pragma once
// Images as views show them: premultiplied BGRA pixels at a scale (pixels per point), or drawn
// on demand at any scale (vector icons); a template image is shown as its shape filled with a
// tint. Cap insets keep the corners of a stretched image at their size. Named images come from
// the bundle's icon table "Icons.json": each name stands for a freedesktop icon of the desktop's
// theme, else for an SVG of the bundle's "icons" folder, drawn by the SVG rasteriser the
// program installs, cached per size, scale and tint. An image renderer draws new images.
// Immutable values shared by pointer; main thread for named images, any thread otherwise.
#include "platform/foundation/Result.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::ui {

// Automatic: template when it comes from a symbol (a system-named image), else as drawn.
enum class ImageRenderingMode : uint8_t { automatic, alwaysOriginal, alwaysTemplate };

class Image {
    struct Passkey {};

public:
    // Draws the image's pixels at a scale; none when it cannot.
    using Renderer = std::function<std::optional<image::Image>(double scale)>;

    // The pixels (turned upright first) at the scale.
    static std::shared_ptr<const Image> make(image::Image pixels, double scale = 1);
    // A PNG or JPEG file's image.
    static Result<std::shared_ptr<const Image>> decode(std::span<const std::byte> data, double scale = 1);
    // An image of the size in points drawn by the renderer, now at the scale and again for others.
    static std::shared_ptr<const Image> drawn(graphics::Size size, double scale, Renderer renderer);

    // The image of a name of the icon table, at its natural size; none for a name it lacks or
    // an icon that cannot be found or drawn. Symbol images (systemNamed) are templates.
    static std::shared_ptr<const Image> named(std::string_view name, double scale = 1);
    static std::shared_ptr<const Image> systemNamed(std::string_view name, double pointSize = 17, double scale = 1);

    Image(Passkey, image::Image pixels, double scale, graphics::Size size, Renderer renderer);

    // Points.
    [[nodiscard]] graphics::Size size() const { return mSize; }
    [[nodiscard]] double scale() const { return mScale; }
    // Upright, premultiplied BGRA.
    [[nodiscard]] const std::shared_ptr<const image::Image>& pixels() const { return mPixels; }
    [[nodiscard]] ImageRenderingMode renderingMode() const { return mMode; }
    [[nodiscard]] bool isTemplate() const {
        return mMode == ImageRenderingMode::alwaysTemplate || (mMode == ImageRenderingMode::automatic && mSymbol);
    }
    [[nodiscard]] bool isSymbolImage() const { return mSymbol; }
    [[nodiscard]] const EdgeInsets& capInsets() const { return mCapInsets; }
    [[nodiscard]] const std::optional<Color>& tintColor() const { return mTint; }

    [[nodiscard]] std::shared_ptr<const Image> withRenderingMode(ImageRenderingMode mode) const;
    // Stretched between the insets (points); the caps keep their size.
    [[nodiscard]] std::shared_ptr<const Image> resizableImage(EdgeInsets capInsets) const;
    // Shown in this colour (as a template) whatever the view's tint.
    [[nodiscard]] std::shared_ptr<const Image> withTintColor(Color color) const;
    // The image for a screen of the scale: drawn again when it has a renderer, else itself.
    [[nodiscard]] std::shared_ptr<const Image> atScale(double scale) const;
    // The pixels as shown: a template filled with its tint, else with tint (as resolved by the
    // caller), else the pixels as they are.
    [[nodiscard]] std::shared_ptr<const image::Image> displayedPixels(std::optional<graphics::Color> tint) const;

private:
    friend class ImageCache;
    std::shared_ptr<Image> copy() const;

    std::shared_ptr<const image::Image> mPixels;
    double mScale;
    graphics::Size mSize;
    Renderer mRenderer;
    ImageRenderingMode mMode = ImageRenderingMode::automatic;
    bool mSymbol = false;
    EdgeInsets mCapInsets;
    std::optional<Color> mTint;
    // The last tinted pixels, by tint.
    mutable std::optional<graphics::Color> mTintedFor;
    mutable std::shared_ptr<const image::Image> mTinted;
    // A named image keeps what it was drawn at for other scales (the few a program's windows use):
    // every view showing it shares those.
    bool mKeepsScales = false;
    mutable std::vector<std::pair<double, std::shared_ptr<const Image>>> mDrawnAt;
};

// Draws new images: a context of the size in points at the scale, transparent (or opaque
// white) to start with, y down from the top left.
class ImageRenderer {
public:
    ImageRenderer(graphics::Size size, double scale = 1, bool opaque = false);
    [[nodiscard]] std::shared_ptr<const Image> image(const std::function<void(graphics::BitmapContext&)>& draw) const;

private:
    graphics::Size mSize;
    double mScale;
    bool mOpaque;
};

// Draws SVG documents for named images; the program installs one (the ui layer has no SVG
// reader of its own). Any thread.
class SvgRasterizer {
public:
    virtual ~SvgRasterizer() = default;
    // The document's own size in points (its width and height, else its view box); none when
    // it cannot be read.
    [[nodiscard]] virtual std::optional<graphics::Size> documentSize(std::span<const std::byte> svg) const = 0;
    // The document scaled to fill size (points) at scale pixels per point: premultiplied BGRA.
    [[nodiscard]] virtual Result<image::Image> rasterize(std::span<const std::byte> svg, graphics::Size size,
                                                        double scale) const = 0;
};
// The names of the icon table, in order; the table read again (after the bundle changed, for
// tests), forgetting the images made.
[[nodiscard]] std::vector<std::string> namedImageNames();
void reloadNamedImages();

// Installs the rasteriser (null removes it); named SVG images draw nothing without one.
void installSvgRasterizer(std::shared_ptr<const SvgRasterizer> rasterizer);
[[nodiscard]] std::shared_ptr<const SvgRasterizer> svgRasterizer();

}  // namespace pemlark::ui
