#pragma once
// SVG documents drawn: the shapes of a document the SVG reader made, filled and stroked into a
// bitmap context (solid colours, linear and radial gradients with pad, reflect and repeat spread,
// fill rules, dashes, caps, joins, opacity, and the clip paths the document keeps outside its
// definitions). A radial gradient is drawn about its centre; its focal point is not kept by the
// reader. Any thread.
#include "platform/foundation/Result.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/image/Image.hpp"

#include <cstddef>
#include <optional>
#include <span>

struct NSVGdocument;

namespace pemlark::svg {

// The document's width and height in pixels (96 per inch); none when the text cannot be read or
// gives no size.
[[nodiscard]] std::optional<graphics::Size> documentSize(std::span<const std::byte> text);

// The document's shapes in its pixel space, under the context's current transform and clip.
void drawDocument(const NSVGdocument& document, graphics::BitmapContext& context);

// The document scaled to fill width × height pixels: premultiplied BGRA on transparent.
[[nodiscard]] Result<image::Image> rasterize(std::span<const std::byte> text, int64_t width, int64_t height);

}  // namespace pemlark::svg
