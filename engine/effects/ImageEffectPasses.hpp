#pragma once
// The image effects' passes on plain values: the nodes each pushes for an input texture, the
// bounds it grows and the clamps of its evaluated parameters. The effect layers (model) read
// their render data and hand the values here.
//
// A pass that makes a new texture opens a display segment on it (cleared), pushes its nodes and
// closes it; one that works in place binds its input between a save and a restore of the current
// target. Either way it returns the texture holding its result, the input itself when it pushed
// nothing or worked in place. No state; runs on the thread that records the queue.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <memory>

namespace pemlark {

class SizedFutureTextureHandle;
struct FloatClosedRange;

namespace effects {

// What a pass reads of its input and of the renderer's context.
struct PassInput {
    std::shared_ptr<SizedFutureTextureHandle> texture;
    Float2 logicalSize{};  // pixels the input is drawn at in the output
    float rasterizationScale = 1;
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
};

// A new texture of size in the format, cleared, made current by an open display segment.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> beginNewTarget(RenderQueue& queue, Int2 size,
                                                                       TexturePixelFormat pixelFormat);

// ---- gaussian blur ------------------------------------------------------------------------

// Grown by radius × scale on every side unless clipped.
[[nodiscard]] Rect gaussianBlurBounds(const Rect& input, float radius, float scale, bool clipToBounds);
// Clipped: the input blurred in place. Else the input copied into the middle of a texture with
// ⌈radius × scale⌉ pixels of margin, blurred there.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> gaussianBlur(const PassInput& input, RenderQueue& queue,
                                                                     float radius, bool clipToBounds);

// ---- drop shadow --------------------------------------------------------------------------

// The shadow's blur radius and offset in the input's units at scale s (world lengths brought into
// layer space through the inverse of layerToWorld when inGlobalSpace).
struct ShadowGeometry {
    float radius = 0;
    Float2 offset{};
};
[[nodiscard]] ShadowGeometry dropShadowGeometry(float radius, Float2 offset, float scale, bool inGlobalSpace,
                                                const AffineTransform& layerToWorld);
// The input joined with its copy moved by the offset and grown by the radius.
[[nodiscard]] Rect dropShadowBounds(const Rect& input, const ShadowGeometry& shadow);
// The tinted copy, blurred, then the content over it, in a texture holding both.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> dropShadow(const PassInput& input, RenderQueue& queue,
                                                                   const ShadowGeometry& shadow, RGBColor color,
                                                                   float opacity);
// Radius into 0 … 1000 and offset components into ±100000 (NaN to 0 and −100000).
[[nodiscard]] float clampShadowRadius(float radius);
[[nodiscard]] float clampShadowOffset(float component);

// ---- stroke -------------------------------------------------------------------------------

// Pixels the band reaches past the content's edge at scale s (antialiasing adds s, and is all an
// inside band needs).
[[nodiscard]] float strokeMargin(float width, StrokeAlignment alignment, bool antialias, float scale);
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> stroke(const PassInput& input, RenderQueue& queue, float width,
                                                               StrokeAlignment alignment, RGBAColor color,
                                                               bool antialias);
// 0 … 100; NaN gives 0.
[[nodiscard]] float clampStrokeWidth(float width);

// ---- colour effects -----------------------------------------------------------------------

// Cells below 2 push nothing.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> pixelate(const PassInput& input, RenderQueue& queue,
                                                                 int64_t cellSize, Float2 pivot);
// In place.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> adjustments(const PassInput& input, RenderQueue& queue,
                                                                    float hue, float saturation, float brightness,
                                                                    float contrast);
// Strength 0 or less (or NaN) pushes nothing; the sampling step is one layer unit.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> sharpness(const PassInput& input, RenderQueue& queue,
                                                                  float strength);
// A cell size of 0 or less (or NaN) pushes nothing; cells keep their layer-unit size.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> halftone(const PassInput& input, RenderQueue& queue,
                                                                 float cellSize, float rotation, float bleed);
// In place.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> chromaKey(const PassInput& input, RenderQueue& queue,
                                                                  RGBColor keyColor, const FloatClosedRange& tolerance);
// upper = max(threshold, 0), lower = upper − feathering × upper within 0 … upper (NaN to 0).
[[nodiscard]] FloatClosedRange chromaKeyTolerance(float threshold, float feathering);

}  // namespace effects
}  // namespace pemlark
