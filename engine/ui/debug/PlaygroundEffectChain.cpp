// The effect chain of the effects playground.
#include "engine/ui/debug/PlaygroundEffectChain.hpp"

#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

// Turns one vector shape and a list of effects into render nodes. A bounds pass first asks each
// effect how far it grows the picture; the drawing pass then renders the shape into a texture,
// hands that texture from effect to effect and composites the last one into the target that was
// current at the start. Textures are future handles, so the order of the queued nodes decides when
// each is filled, read and released. The fit uses the same bounds calculation, which keeps the
// view and the drawing in agreement.
constexpr RGBAColor PLAYGROUND_EFFECT_SHAPE_COLOR{RGBColor(1.0f, 0.2f, 0.3f), 1.0f};

// The unit quad, owned by the process.
std::shared_ptr<const Geometry<CompositeVertex>> playgroundQuad() {
    // The empty owner makes a pointer that shares no ownership, so dropping the last copy never
    // deletes the library's quad.
    return {std::shared_ptr<void>(), &GeometryLib::quad()};
}

// A side as whole pixels, ending the program for one that is not finite or too large.
int64_t playgroundPixels(double side) {
    // Checked before the cast, because converting NaN or a value outside the integer's range is
    // undefined. Sides round up, so 756.3 takes 757 pixels and no partly covered pixel is cut off.
    if (!std::isfinite(side) || std::fabs(side) > 1e15) fatalError("PlaygroundEffectChain: a texture size is not finite");
    return int64_t(std::ceil(side));
}

Int2 ceilSize(Float2 size) { return {playgroundPixels(size.x), playgroundPixels(size.y)}; }

// The factor that fits the size into the largest texture, keeping its aspect; 1 when it fits.
double fittingFactor(Int2 size) {
    if (size.x <= PLAYGROUND_MAX_TEXTURE_SIDE && size.y <= PLAYGROUND_MAX_TEXTURE_SIDE) return 1;
    const double side = double(PLAYGROUND_MAX_TEXTURE_SIDE);
    const Double2 fitted = MathUtils::sizeThatFits(Double2(double(size.x), double(size.y)), Double2(side, side));
    // Both axes share the one factor: 4000 × 5000 fits as 3276.8 × 4096, which gives 0.8192. The
    // min keeps rounding in the fit from passing the limit.
    return std::min(fitted.x, side) / double(size.x);
}

CompositeNode composite(const std::shared_ptr<SizedFutureTextureHandle>& texture, const AffineTransform& mvp) {
    CompositeNode node(playgroundQuad(), mvp, AnyTextureHandle(std::shared_ptr<UnsizedFutureTextureHandle>(texture)));
    node.blendMode = BlendMode::normal;
    node.opacity = 1;
    node.textureFiltering = TextureFilteringMode::linearMinNearestMag;
    return node;
}

// The unit square onto the pixel rectangle (x, y, w, h) of an output of the size, in clip space.
AffineTransform placedOver(Float2 at, Float2 size, Int2 output) {
    const float ow = float(output.x), oh = float(output.y);
    return {2 * size.x / ow, 0, 0, -2 * size.y / oh, 2 * at.x / ow - 1, 1 - 2 * at.y / oh};
}

std::shared_ptr<FutureRenderTarget> futureTarget(const std::shared_ptr<SizedFutureTextureHandle>& texture,
                                                 gpu::LoadAction load) {
    return std::make_shared<FutureRenderTarget>(texture, load);
}

// Directs the nodes that follow into the texture until the caller pushes an EndDisplaySegmentNode.
// A new texture is cleared and initialized; one that already holds a picture is loaded and left
// uninitialized.
void beginSegment(RenderQueue& queue, const std::shared_ptr<SizedFutureTextureHandle>& texture, gpu::LoadAction load,
                  bool initialize) {
    BeginDisplaySegmentNode begin(futureTarget(texture, load), texture->size(), texture->pixelFormat(), texture);
    begin.futureTargetNeedsInitialization = initialize;
    begin.indexOfEndSegmentNode = -1;
    queue.push(std::move(begin));
}

}  // namespace

Rect PlaygroundDropShadowEffect::outputBounds(const Rect& input) const {
    // The union keeps the input itself in the bounds. For (0, 0, 2040, 2540), radius 40 and offset
    // (300, -30), the shadow covers (260, -70) to (2380, 2550), so the result is 2380 × 2620 with
    // its origin at (0, -70).
    const Rect shadow = Rect(input.origin + offset, input.size).inset(-radius);
    return input.unionWith(shadow);
}

// Works in pixels with the input's top left at (0, 0), then shifts everything so that the widened
// picture starts inside the new texture. The input may be drawn smaller than its own texture; that
// is how the chain's reduction takes effect.
PlaygroundEffectRenderOutput PlaygroundDropShadowEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                Float2 inputSize, float scale,
                                                                TexturePixelFormat pixelFormat, RenderQueue& queue) const {
    const float r = radius * scale;
    const Float2 o = offset * scale;
    const Rect u = Rect(Float2(0, 0), inputSize).unionWith(Rect(o, inputSize).inset(-r));
    const Float2 hi = ceil(u.origin + u.size), lo = floor(u.origin);
    const Int2 size = ceilSize(hi - lo);
    auto output = std::make_shared<SizedFutureTextureHandle>(size, pixelFormat);
    beginSegment(queue, output, gpu::LoadAction::clear, true);
    // Where the input lands in the output. In the example of outputBounds at scale 1, p is (0,
    // 70): the input is drawn at (0, 70) and the shadow at (300, 40), leaving 40 pixels above the
    // shadow for its blur.
    const Float2 p(std::max(-u.origin.x, 0.0f), std::max(-u.origin.y, 0.0f));
    CompositeNode shadow = composite(input, placedOver(p + o, inputSize, size));
    shadow.tint = color;
    shadow.opacity = opacity;
    queue.push(std::move(shadow));
    // The blur stands between the two draws so that it meets only the tinted shadow; the input
    // goes on top afterwards and stays sharp.
    queue.push(MPSBlurNode(r));
    queue.push(composite(input, placedOver(p, inputSize, size)));
    queue.push(EndDisplaySegmentNode());
    return {output};
}

// Works in place: the load action keeps the picture to be adjusted, and returning the input's own
// handle tells the chain that there is nothing to release.
PlaygroundEffectRenderOutput PlaygroundAdjustmentEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                Float2, float, TexturePixelFormat,
                                                                RenderQueue& queue) const {
    beginSegment(queue, input, gpu::LoadAction::load, false);
    queue.push(AdjustmentsNode(0, 0, brightness, 0));
    queue.push(EndDisplaySegmentNode());
    return {input};
}

PlaygroundEffects playgroundFrameEffects() {
    return {std::make_shared<PlaygroundAdjustmentEffect>(0.7f),
            std::make_shared<PlaygroundDropShadowEffect>(10.0f, RGBColor::black, 1.0f, Float2(30, 30)),
            std::make_shared<PlaygroundDropShadowEffect>(40.0f, RGBColor(0.8f, 0, 0), 1.0f, Float2(300, -30))};
}

std::vector<Rect> playgroundEffectBounds(const PlaygroundEffects& effects, const Rect& content) {
    std::vector<Rect> bounds;
    Rect current = content;
    // Each effect grows the bounds left by the one before it, so the order of the list changes the
    // result.
    for (const auto& effect : effects) bounds.push_back(current = effect->outputBounds(current));
    return bounds;
}

Transform playgroundEffectFit(const PlaygroundEffects& effects, const Rect& content, Int2 canvasSize) {
    const std::vector<Rect> bounds = playgroundEffectBounds(effects, content);
    const Rect picture = bounds.empty() ? content : bounds.back();
    const Float2 canvas(float(canvasSize.x), float(canvasSize.y));
    const float margin = PLAYGROUND_EFFECT_FIT_MARGIN * std::min(canvas.x, canvas.y);
    const Float2 room = canvas - Float2(2 * margin, 2 * margin);
    Transform fit;
    // Written as a negated test so that NaN also ends here, with the identity.
    if (!(room.x > 0 && room.y > 0 && picture.size.x > 0 && picture.size.y > 0)) return fit;
    const float scale = std::min(room.x / picture.size.x, room.y / picture.size.y);
    fit.scale = {scale, scale};
    // The position is still unset here, so the transform only scales. On a 1000 × 1500 canvas the
    // margin is 50 and the 2380 × 2620 picture gets scale 900 / 2380, about 0.378; its centre x of
    // 1190 scales to 450, so the position is x 50, exactly the margin.
    fit.position = canvas * 0.5f - fit.getAffineTransform() * picture.center();
    return fit;
}

void renderPlaygroundEffectChain(const PlaygroundEffects& effects, const AffineTransform& view,
                                 const AffineTransform& projection, TexturePixelFormat pixelFormat, const Rect& content,
                                 RenderQueue& queue) {
    VectorShape shape;
    const float x = content.origin.x, y = content.origin.y, w = content.size.x, h = content.size.y;
    shape.path.commands = {VectorPathCommand::moveTo({x, y}), VectorPathCommand::lineTo({x + w, y}),
                           VectorPathCommand::lineTo({x + w, y + h / 2}), VectorPathCommand::lineTo({x, y + h}),
                           VectorPathCommand::lineTo({x, y}), VectorPathCommand::closePath()};
    shape.fill = Fill::color(PLAYGROUND_EFFECT_SHAPE_COLOR);
    VectorShapeNode content_;
    content_.shapes = {shape};
    content_.opacity = 1;
    content_.blendMode = BlendMode::normal;
    content_.composite = true;
    content_.clearColor = RGBAColor(RGBColor(0, 0, 0), 0);
    content_.fillRule = VectorShapeNode::FillRule::evenOdd;
    // With no effects the shape is drawn straight into the current target through the full view,
    // without a texture.
    if (effects.empty()) {
        content_.mv = view;
        queue.push(std::move(content_));
        return;
    }

    // Bounds pass: each effect's growth per axis.
    std::vector<Float2> ratios;
    Rect bounds = content;
    for (const auto& effect : effects) {
        const Rect next = effect->outputBounds(bounds);
        // A ratio is free of pixel scale, so it can be applied to whatever size the texture has by
        // then.
        ratios.push_back(next.size / bounds.size);
        bounds = next;
    }
    const float m = view.transformedLength(w) / w;

    auto captured = std::make_shared<FutureRenderTarget>();
    // Remembers the current target before the segments below switch to their own textures.
    queue.push(GetRenderTargetNode(captured));
    const Int2 unfitted = ceilSize(content.size * m);
    const double d = fittingFactor(unfitted);
    const Int2 contentSize = d == 1 ? unfitted
                                    : Int2(std::min<int64_t>(playgroundPixels(double(unfitted.x) * d), PLAYGROUND_MAX_TEXTURE_SIDE),
                                           std::min<int64_t>(playgroundPixels(double(unfitted.y) * d), PLAYGROUND_MAX_TEXTURE_SIDE));
    auto texture = std::make_shared<SizedFutureTextureHandle>(contentSize, pixelFormat);
    beginSegment(queue, texture, gpu::LoadAction::clear, true);
    const Transform decomposed = view.decompose();
    const float D = float(d);
    // Only the view's scale is used, without sign. Its position, rotation and any flip come in
    // once, at the final composite, which applies the whole view.
    content_.mv = AffineTransform(D * std::fabs(decomposed.scale.x), 0, 0, D * std::fabs(decomposed.scale.y), 0, 0);
    queue.push(std::move(content_));
    queue.push(EndDisplaySegmentNode());

    float scale = m * D;
    std::shared_ptr<SizedFutureTextureHandle> g = texture;
    for (size_t k = 0; k < effects.size(); ++k) {
        const Float2 gSize(float(g->size().x), float(g->size().y));
        // The size the effect's output will need. At a view scale of 2 the content becomes 3277 ×
        // 4096; the first shadow would need 3343 × 4162, so v is about 0.984.
        const Int2 needed = ceilSize(gSize * ratios[k]);
        const double v = fittingFactor(needed);
        // The reduction stays in scale for the later effects, keeping their radius and offset in
        // proportion to the smaller picture.
        scale *= float(v);
        const PlaygroundEffectRenderOutput out = effects[k]->render(g, gSize * float(v), scale, pixelFormat, queue);
        // An in-place effect returns the same id and its texture lives on. Otherwise the input is
        // released only after the nodes that read it.
        if (out.texture->id() != g->id()) queue.nodes.push_back(ReleaseTempTargetNode(g));
        g = out.texture;
    }
    // Loading keeps what was drawn before the chain, such as the background.
    queue.push(SetRenderTargetNode(captured, gpu::LoadAction::load));
    // The texture holds the final bounds: the composite covers them.
    const AffineTransform placed(bounds.size.x, 0, 0, bounds.size.y, bounds.origin.x, bounds.origin.y);
    CompositeNode result = composite(g, projection * view * placed);
    result.aaMode = AAMode::quadEdgeAA;
    queue.push(std::move(result));
    queue.push(ReleaseTempTargetNode(g));
}

}  // namespace pemlark
