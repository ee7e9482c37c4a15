/*
 * Loads pattern images through Icon and wraps them in pattern colours, holding both in
 * function-local statics. A colour's initializer calls the matching image accessor, so callers may
 * ask for either first. The accessors return references to those statics, so no caller owns what
 * it gets. tinted stands apart: it keeps nothing between calls and builds its tile from the image
 * and tint it is given.
 */
#include "engine/toolkit/icons/Pattern.hpp"

#include "engine/toolkit/icons/Icon.hpp"
#include "platform/ui/core/Image.hpp"

#include <cmath>

namespace pemlark {
namespace {

// The Icon is a temporary that is gone when this returns; the shared_ptr handed back holds its own
// share of the image.
std::shared_ptr<const ui::Image> tile(std::string_view asset) { return Icon{asset}.image(); }

}  // namespace

const std::shared_ptr<const ui::Image>& Pattern::checker_pattern_image() {
    // Threads that arrive together wait for one initialization and then share its result, as the
    // language guarantees for local statics.
    static const auto image = tile("patterns/checker_pattern");
    return image;
}
const std::shared_ptr<const ui::Image>& Pattern::light_checker_pattern_image() {
    // The static holds the resizable image; the loaded one is only an intermediate here.
    static const auto image = tile("patterns/light_checker_pattern")->resizableImage(ui::EdgeInsets{});
    return image;
}
const std::shared_ptr<const ui::Image>& Pattern::video_layer_pattern_image() {
    static const auto image = tile("patterns/video_layer_pattern");
    return image;
}
const std::shared_ptr<const ui::Image>& Pattern::camera_layer_pattern_image() {
    static const auto image = tile("patterns/camera_layer_pattern");
    return image;
}
const std::shared_ptr<const ui::Image>& Pattern::group_layer_pattern_image() {
    static const auto image = tile("patterns/group_layer_pattern");
    return image;
}
const std::shared_ptr<const ui::Image>& Pattern::transform_layer_pattern_image() {
    static const auto image = tile("patterns/transform_layer_pattern");
    return image;
}
const std::shared_ptr<const ui::Image>& Pattern::checker_pattern_2_2_14_image() {
    static const auto image = tile("patterns/checker_2_2_14");
    return image;
}

const ui::Color& Pattern::checker_pattern() {
    // The image static is complete before this one, so at exit the colour is destroyed first.
    static const ui::Color color = ui::Color::pattern(checker_pattern_image());
    return color;
}
const ui::Color& Pattern::light_checker_pattern() {
    static const ui::Color color = ui::Color::pattern(light_checker_pattern_image());
    return color;
}
const ui::Color& Pattern::video_layer_pattern() {
    static const ui::Color color = ui::Color::pattern(video_layer_pattern_image());
    return color;
}
const ui::Color& Pattern::camera_layer_pattern() {
    static const ui::Color color = ui::Color::pattern(camera_layer_pattern_image());
    return color;
}
const ui::Color& Pattern::group_layer_pattern() {
    static const ui::Color color = ui::Color::pattern(group_layer_pattern_image());
    return color;
}
const ui::Color& Pattern::transform_layer_pattern() {
    static const ui::Color color = ui::Color::pattern(transform_layer_pattern_image());
    return color;
}
const ui::Color& Pattern::checker_pattern_2_2_14() {
    static const ui::Color color = ui::Color::pattern(checker_pattern_2_2_14_image());
    return color;
}

ui::Color Pattern::tinted(const std::shared_ptr<const ui::Image>& image, const ui::Color& tint) {
    // A null image stays null here and ends in the clear branch below.
    const auto shape = image ? image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate) : nullptr;
    const graphics::Size size = shape ? shape->size() : graphics::Size{};
    // The fallback of 1 keeps a missing or non-positive scale out of the pixel sizes computed
    // below.
    const double scale = shape && shape->scale() > 0 ? shape->scale() : 1;
    std::shared_ptr<const ui::Image> tile;
    if (shape && shape->pixels() && shape->pixels()->width > 0 && shape->pixels()->height > 0) {
        ui::TraitCollection traits;
        // A dynamic tint needs a style to become one concrete colour, so the finished tile does
        // not follow a later style change.
        traits.userInterfaceStyle = ui::systemInterfaceStyle();
        // The template's alpha filled with the tint, row for row as the image is shown.
        tile = ui::Image::make(*shape->displayedPixels(tint.resolved(traits)), scale);
    } else {
        // Rounding up keeps a fractional size covered: 10.3 points at scale 2 is 20.6, so 21
        // pixels. Four zero bytes per pixel make the tile transparent.
        image::Image clear;
        clear.width = int64_t(std::ceil(size.width * scale));
        clear.height = int64_t(std::ceil(size.height * scale));
        clear.pixels.assign(size_t(clear.width * clear.height * 4), std::byte{0});
        tile = ui::Image::make(std::move(clear), scale);
    }
    return ui::Color::pattern(tile);
}

}  // namespace pemlark
