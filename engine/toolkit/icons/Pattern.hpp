#pragma once
// The pattern tiles of the interface and the pattern colours made from them: checkers that show
// transparency behind swatches and previews, and the backgrounds of timeline cells of video,
// camera, group and transform layers. Each is made on its first read, once per process, and is
// the same object ever after; a tile missing from the bundle ends the program at that read.
// tinted makes a new tile of an image's shape in a colour each time. Any thread.
#include "platform/ui/core/Color.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class Image;
}

struct Pattern {
    Pattern() = delete;

    [[nodiscard]] static const std::shared_ptr<const ui::Image>& checker_pattern_image();
    // Resizable with zero caps, so it tiles whole.
    [[nodiscard]] static const std::shared_ptr<const ui::Image>& light_checker_pattern_image();
    [[nodiscard]] static const std::shared_ptr<const ui::Image>& video_layer_pattern_image();
    [[nodiscard]] static const std::shared_ptr<const ui::Image>& camera_layer_pattern_image();
    [[nodiscard]] static const std::shared_ptr<const ui::Image>& group_layer_pattern_image();
    [[nodiscard]] static const std::shared_ptr<const ui::Image>& transform_layer_pattern_image();
    [[nodiscard]] static const std::shared_ptr<const ui::Image>& checker_pattern_2_2_14_image();

    // The tiles above as pattern colours; reading one makes its tile first.
    [[nodiscard]] static const ui::Color& checker_pattern();
    [[nodiscard]] static const ui::Color& light_checker_pattern();
    [[nodiscard]] static const ui::Color& video_layer_pattern();
    [[nodiscard]] static const ui::Color& camera_layer_pattern();
    [[nodiscard]] static const ui::Color& group_layer_pattern();
    [[nodiscard]] static const ui::Color& transform_layer_pattern();
    [[nodiscard]] static const ui::Color& checker_pattern_2_2_14();

    // A pattern colour whose tile, of the image's size in points, is the image's shape (its
    // alpha) filled with the tint, the way up the image is drawn; a fully transparent tile for
    // an image without pixels. The tint is resolved for the desktop's interface style.
    [[nodiscard]] static ui::Color tinted(const std::shared_ptr<const ui::Image>& image, const ui::Color& tint);
};

}  // namespace pemlark
