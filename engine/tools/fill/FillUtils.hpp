#pragma once
// The CPU half of the pixel fill: the 4-connected scanline flood fill and the detection of short
// gaps in line art that a fill would leak through. Stateless; both run on the caller's thread
// and keep none of the buffers they are given.
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/PixelPointer.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

enum class VerticalDirection : uint8_t { up, down };

struct FillUtils {
    // Fills the region of pixels 4-connected to seed that match the seed's reference colour
    // within threshold (BGRAPixel::areWithinWeighted), writing fillColor into pixels and into the
    // reference (which is pixels itself when absent). A reference pixel that already holds
    // fillColor stops the fill. With a mask, only pixels whose mask alpha is above
    // 254 − min(threshold, 254) join. The bounding box of what was filled; the zero rectangle,
    // with nothing written, for an empty image, a reference or mask of another size, a seed
    // outside the image or a seed the mask blocks.
    static IntRect scanlineFill(PixelPointer<BGRAPixel> pixels, Int2 seed, BGRAPixel fillColor, uint8_t threshold,
                                std::optional<PixelPointer<BGRAPixel>> mask = std::nullopt,
                                std::optional<PixelPointer<BGRAPixel>> reference = std::nullopt);

    // The fringe of the line that stopped a fill: pixels beside the filled ones (alpha 255 in
    // pixels) that the fill did not take and that are partly transparent in the reference, then
    // their neighbours of the same kind whose alpha does not fall, up to `depth` steps (the
    // antialiased edge, never past the line's opaque core). Each is marked in pixels as
    // LINE_FRINGE (clear, green 255) for the composite to fill behind. The bounding box of the
    // marked pixels; zero for none, or for a reference of another size.
    static constexpr BGRAPixel LINE_FRINGE{0, 255, 0, 0};
    static IntRect markLineFringe(PixelPointer<BGRAPixel> pixels, const PixelPointer<BGRAPixel>& reference,
                                  const IntRect& filled, int64_t depth);

    // Marks every pixel of a short gap between barrier pixels of the line art (pixels that differ
    // from the touched one, or that are painted where the touched area is transparent) by setting
    // its alpha in outMask to 0; gaps are looked for along 20 directions from each barrier pixel,
    // up to maxGapSize positions long, and rejected when a barrier lies across their middle.
    // Writes nothing for a touch outside pixels, an outMask smaller than pixels (its width is its
    // row length) or a maxGapSize below 1.
    static void detectGaps(PixelPointer<BGRAPixel> pixels, PixelPointer<BGRAPixel> outMask, Int2 touchLocation,
                           uint8_t threshold, int64_t maxGapSize);
};

}  // namespace pemlark
