/*
 * Records the render nodes for blur, shadow, stroke and colour effects, and computes the bounds
 * and parameter limits that go with them. Effects that need room around the content start from a
 * copy or placement in a larger texture, while pixelate, sharpness and halftone redraw into one of
 * the input's own size. Both kinds rely on beginNewTarget, which leaves its segment open, so each
 * such pass must push its nodes and then EndDisplaySegmentNode. Adjustments, chroma key and the
 * clipped blur overwrite the input texture instead. The clamp functions are separate: no pass
 * calls them.
 */
#include "engine/effects/ImageEffectPasses.hpp"

#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/StrokeOperation.hpp"
#include "engine/render/TargetNodes.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::effects {
namespace {

// The logical input size in whole pixels, at least one on each side.
Int2 wholeLogicalSize(Float2 size) {
    // A non-finite side becomes 1 before any cast, since converting it to an integer is undefined.
    // 12.7 gives 12 and 0.4 gives 1.
    const auto side = [](float v) { return std::max<int64_t>(std::isfinite(v) ? int64_t(std::trunc(v)) : 1, 1); };
    return {side(size.x), side(size.y)};
}

// Rounds up so that a fractional reach still gets a full pixel: 2.1 gives 3. Negative, NaN and
// infinite values give 0.
int64_t ceilPixels(float v) { return std::isfinite(v) && v > 0 ? int64_t(std::ceil(v)) : 0; }

// The input copied into the middle of a new texture with margin pixels on every side; the new
// texture's segment stays open.
std::shared_ptr<SizedFutureTextureHandle> copyWithMargin(const PassInput& input, RenderQueue& queue, int64_t margin) {
    const Int2 n = wholeLogicalSize(input.logicalSize);
    // The margin counts twice per axis: a 100 × 50 input with margin 8 gets a 116 × 66 texture and
    // sits at (8, 8). The caller has to close the segment.
    auto output = beginNewTarget(queue, {n.x + 2 * margin, n.y + 2 * margin}, input.pixelFormat);
    queue.push(CompositeBlitNode(AnyTextureHandle(input.texture), IntRect(margin, margin, n.x, n.y)));
    return output;
}

std::shared_ptr<const Geometry<CompositeVertex>> unitQuad() {
    // The deleter does nothing because the quad belongs to GeometryLib; a default one would try to
    // free it.
    return {&GeometryLib::quad(), [](const Geometry<CompositeVertex>*) {}};
}

}  // namespace

std::shared_ptr<SizedFutureTextureHandle> beginNewTarget(RenderQueue& queue, Int2 size, TexturePixelFormat pixelFormat) {
    auto output = std::make_shared<SizedFutureTextureHandle>(size, pixelFormat);
    // The target and the begin node share the returned handle, so whoever samples that handle
    // later reads what this segment drew.
    BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(output, gpu::LoadAction::clear), size,
                                  pixelFormat, output);
    begin.futureTargetNeedsInitialization = true;
    queue.push(std::move(begin));
    return output;
}

// ---- gaussian blur ------------------------------------------------------------------------

Rect gaussianBlurBounds(const Rect& input, float radius, float scale, bool clipToBounds) {
    if (clipToBounds) return input;
    // A negative inset grows the rectangle: radius 4 at scale 2 adds 8 on each side. This growth
    // is not rounded, whereas gaussianBlur rounds its margin up, so 2.5 here goes with 3 pixels
    // there.
    return input.inset(-scale * radius);
}

std::shared_ptr<SizedFutureTextureHandle> gaussianBlur(const PassInput& input, RenderQueue& queue, float radius,
                                                       bool clipToBounds) {
    const float pixels = radius * input.rasterizationScale;
    if (clipToBounds) {
        // The load action keeps the input's pixels, which the blur needs as its source. The result
        // replaces them, so every holder of this texture sees it blurred.
        queue.pushAndRestoreRenderTarget({
            SetRenderTargetNode(std::shared_ptr<UnsizedFutureTextureHandle>(input.texture), gpu::LoadAction::load,
                                std::nullopt),
            MPSBlurNode(pixels),
        });
        return input.texture;
    }
    // The copy must come first, because the blur node names no texture and works on what the open
    // target holds.
    auto output = copyWithMargin(input, queue, ceilPixels(pixels));
    queue.push(MPSBlurNode(pixels));
    queue.push(EndDisplaySegmentNode());
    return output;
}

// ---- drop shadow --------------------------------------------------------------------------

ShadowGeometry dropShadowGeometry(float radius, Float2 offset, float scale, bool inGlobalSpace,
                                  const AffineTransform& layerToWorld) {
    ShadowGeometry g{radius * scale, offset * scale};
    if (inGlobalSpace) {
        // Scaling comes before the inverse, so under a uniform layer enlargement of 2, a world
        // radius of 5 at scale 2 becomes 10 and then 5. Outside global space layerToWorld is not
        // read.
        const AffineTransform worldToLayer = layerToWorld.inverted();
        g.radius = worldToLayer.transformedLength(g.radius);
        g.offset = worldToLayer.transformVector(g.offset);
    }
    return g;
}

Rect dropShadowBounds(const Rect& input, const ShadowGeometry& shadow) {
    const Rect moved(input.origin + shadow.offset, input.size);
    // Only the moved copy is grown. A 100 × 100 input at the origin with offset (-10, 5) and
    // radius 4 gives a shadow from (-14, 1) to (94, 109), and a union from (-14, 0) to (100, 109).
    return moved.inset(-shadow.radius).unionWith(input);
}

std::shared_ptr<SizedFutureTextureHandle> dropShadow(const PassInput& input, RenderQueue& queue,
                                                     const ShadowGeometry& shadow, RGBColor color, float opacity) {
    const float w = input.logicalSize.x, h = input.logicalSize.y;
    const Rect u = dropShadowBounds(Rect(0, 0, w, h), shadow);
    // Rounding both corners outwards keeps fractional edges inside the texture and puts its origin
    // on a whole pixel.
    const auto lo = Float2{std::floor(u.origin.x), std::floor(u.origin.y)};
    const auto hi = Float2{std::ceil(u.origin.x + u.size.x), std::ceil(u.origin.y + u.size.y)};
    const auto side = [](float v) { return std::max<int64_t>(std::isfinite(v) ? int64_t(v) : 1, 1); };
    const Int2 size{side(hi.x - lo.x), side(hi.y - lo.y)};
    auto output = beginNewTarget(queue, size, input.pixelFormat);
    const float W = float(size.x), H = float(size.y);
    // The input's unit quad onto the pixel rectangle (x, y, w, h), y down.
    const auto placed = [&](float x, float y) {
        // Uses the unrounded logical size over the whole target size, so the content keeps its
        // exact extent although the texture was rounded up.
        CompositeNode node(unitQuad(), AffineTransform{2 * w / W, 0, 0, -2 * h / H, 2 * x / W - 1, 1 - 2 * y / H},
                           AnyTextureHandle(input.texture));
        node.textureFiltering = TextureFilteringMode::linearMinNearestMag;
        node.aaMode = AAMode::quadEdgeAA;
        return node;
    };
    // Subtracting lo turns input coordinates into target pixels. With lo.x = -14 and an offset of
    // -10, the shadow starts at pixel 4 and the content at pixel 14.
    CompositeNode copy = placed(shadow.offset.x - lo.x, shadow.offset.y - lo.y);
    copy.opacity = opacity;
    copy.tint = color;
    queue.push(std::move(copy));
    // The blur has to sit between the two draws: earlier it would find nothing to blur, later it
    // would soften the content too.
    queue.push(MPSBlurNode(shadow.radius));
    queue.push(placed(-lo.x, -lo.y));
    queue.push(EndDisplaySegmentNode());
    return output;
}

// The comparison is what handles NaN: it fails and gives 0, while std::min alone would pass the
// NaN through.
float clampShadowRadius(float radius) { return radius > 0 ? std::min(radius, 1000.0f) : 0.0f; }
float clampShadowOffset(float component) { return component > -100000 ? std::min(component, 100000.0f) : -100000.0f; }

// ---- stroke -------------------------------------------------------------------------------

float strokeMargin(float width, StrokeAlignment alignment, bool antialias, float scale) {
    const float w = width * scale;
    const float aa = antialias ? scale : 0.0f;
    switch (alignment) {
        // An inside band gets this margin even with antialiasing off. For width 6 at scale 2 with
        // antialiasing, inside needs 2, center 2 + 6 = 8 and outside 2 + 12 = 14.
        case StrokeAlignment::inside: return scale;
        case StrokeAlignment::center: return aa + w / 2;
        case StrokeAlignment::outside: return aa + w;
    }
    // Reached only by a value outside the enumeration, which gets the outside margin, the widest
    // for a non-negative width.
    return aa + w;
}

std::shared_ptr<SizedFutureTextureHandle> stroke(const PassInput& input, RenderQueue& queue, float width,
                                                 StrokeAlignment alignment, RGBAColor color, bool antialias) {
    const float s = input.rasterizationScale;
    auto output = copyWithMargin(input, queue, ceilPixels(strokeMargin(width, alignment, antialias, s)));
    // The width is scaled just as strokeMargin scales it, so the band and its margin stay in the
    // same pixels.
    queue.push(StrokeNode(width * s, alignment, color, antialias));
    queue.push(EndDisplaySegmentNode());
    return output;
}

float clampStrokeWidth(float width) { return width > 0 ? std::min(width, 100.0f) : 0.0f; }

// ---- colour effects -----------------------------------------------------------------------

std::shared_ptr<SizedFutureTextureHandle> pixelate(const PassInput& input, RenderQueue& queue, int64_t cellSize,
                                                   Float2 pivot) {
    // Returning before beginNewTarget matters, as no segment is then left open.
    if (cellSize < 2) return input.texture;
    const Int2 size = input.texture->size();
    auto output = beginNewTarget(queue, size, input.pixelFormat);
    const float s = input.rasterizationScale;
    // Dividing by the scale gives the extent in layer units: 800 pixels at scale 2 are passed as
    // 400, next to an unscaled cell size. The scale must be non-zero.
    queue.push(PixelateNode(float(cellSize), pivot, float(size.x) / s, float(size.y) / s, AnyTextureHandle(input.texture)));
    queue.push(EndDisplaySegmentNode());
    return output;
}

std::shared_ptr<SizedFutureTextureHandle> adjustments(const PassInput& input, RenderQueue& queue, float hue,
                                                      float saturation, float brightness, float contrast) {
    // Changes the input texture itself, so a caller that still needs the original pixels must copy
    // them first.
    queue.pushAndRestoreRenderTarget({
        SetRenderTargetNode(std::shared_ptr<UnsizedFutureTextureHandle>(input.texture), gpu::LoadAction::load,
                            std::nullopt),
        AdjustmentsNode(hue, saturation, brightness, contrast),
    });
    return input.texture;
}

std::shared_ptr<SizedFutureTextureHandle> sharpness(const PassInput& input, RenderQueue& queue, float strength) {
    if (!(strength > 0)) return input.texture;
    const Int2 size = input.texture->size();
    auto output = beginNewTarget(queue, size, input.pixelFormat);
    const float s = input.rasterizationScale;
    // The step is a fraction of the texture: at scale 2 and 800 pixels wide it is 0.0025, or two
    // pixels.
    queue.push(SharpnessNode(strength, {s / float(size.x), s / float(size.y)}, AnyTextureHandle(input.texture)));
    queue.push(EndDisplaySegmentNode());
    return output;
}

std::shared_ptr<SizedFutureTextureHandle> halftone(const PassInput& input, RenderQueue& queue, float cellSize,
                                                   float rotation, float bleed) {
    // Written as a negation so that NaN leaves here too.
    if (!(cellSize > 0)) return input.texture;
    const Int2 size = input.texture->size();
    auto output = beginNewTarget(queue, size, input.pixelFormat);
    const float s = input.rasterizationScale;
    queue.push(HalftoneNode(cellSize, rotation, bleed, float(size.x) / s, float(size.y) / s,
                            AnyTextureHandle(input.texture)));
    queue.push(EndDisplaySegmentNode());
    return output;
}

std::shared_ptr<SizedFutureTextureHandle> chromaKey(const PassInput& input, RenderQueue& queue, RGBColor keyColor,
                                                    const FloatClosedRange& tolerance) {
    // Loading rather than clearing matters here: the key is applied to the pixels already in the
    // input.
    queue.pushAndRestoreRenderTarget({
        SetRenderTargetNode(std::shared_ptr<UnsizedFutureTextureHandle>(input.texture), gpu::LoadAction::load,
                            std::nullopt),
        ChromaKeyNode(keyColor, tolerance),
    });
    return input.texture;
}

FloatClosedRange chromaKeyTolerance(float threshold, float feathering) {
    const float upper = threshold >= 0 ? threshold : 0.0f;
    // A threshold of 0.4 with feathering 0.25 gives 0.3 to 0.4. Feathering above 1 would go
    // negative and ends at 0; negative feathering would pass upper and is held there, so the range
    // stays ordered.
    const float lower = upper - feathering * upper;
    return {lower > 0 ? std::min(lower, upper) : 0.0f, upper};
}

}  // namespace pemlark::effects
