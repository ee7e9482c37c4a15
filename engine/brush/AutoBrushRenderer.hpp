#pragma once
// Draws a brush along a scripted stroke into an image, synchronously: the brush thumbnails and
// previews. Any thread except the rendering queue, which it waits on.
#include "engine/brush/BrushInputPath.hpp"
#include "engine/brush/BrushServices.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Int2.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace image {
struct Image;
}

class Brush;
struct Path;
class BrushSettingsContainer;
class BrushStrokeRenderer;
class RenderQueue;
class Renderer;
struct VectorPath;

class AutoBrushRenderer {
public:
    // What a preview reaches of the engine.
    struct Services {
        BrushServices brush;
        std::shared_ptr<Renderer> renderer;
    };

    // Upper bound of the seeded source of a preview's jitter.
    static constexpr int64_t SEEDED_RANDOM_MAX = 120000;
    // The brush size for an output height.
    static constexpr float RELATIVE_BRUSH_SIZE = 0.35f;

    // The brush (filed in the resource manager) in white along the path, without input smoothing,
    // at 0.35 × the height, into a new size.x × size.y BGRA texture, read back as an RGBA image.
    // With a seed the jitter repeats exactly; without one it comes from the system. None when the
    // picture cannot be read back. A size whose byte count overflows is a broken invariant.
    static std::shared_ptr<image::Image> render(const std::shared_ptr<BrushSettingsContainer>& brushSettings,
                                                const BrushInputPath& path, Int2 size, const Services& services,
                                                std::optional<uint64_t> seed);

    // One anti-aliasing pass of a vector-stroke brush's path: one GPU vector node stroking the path
    // in the primary colour, as wide as the brush, with its caps, joins and relative opacity,
    // through mv.
    static void pushVectorStroke(const Brush& brush, const VectorPath& path, RenderQueue& queue,
                                 const AffineTransform& mv);
};

// The commands of a brush path's subpaths over their whole length: a move to each first point,
// a line or a cubic to each next one, and a close for closed subpaths.
[[nodiscard]] VectorPath vectorPathOf(const Path& path);

}  // namespace pemlark
