#pragma once
// The effects playground's chain: a vector shape drawn into a texture sized to it, run through
// effects that work in place or widen the picture into a new texture, and composited over the
// final bounds. Each effect says first how far it grows the bounds, so the chain sizes every
// texture before anything is drawn and fits them into 4096 × 4096, scaling the rest of the chain
// down from the stage that would exceed it. Only pushes nodes; any thread, one queue at a time.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class RenderQueue;
class SizedFutureTextureHandle;

inline constexpr int64_t PLAYGROUND_MAX_TEXTURE_SIDE = 4096;

struct PlaygroundEffectRenderOutput {
    std::shared_ptr<SizedFutureTextureHandle> texture;  // the picture after the effect
};

class PlaygroundEffect {
public:
    virtual ~PlaygroundEffect() = default;
    // The bounds the picture covers after the effect, for its bounds before (content units).
    [[nodiscard]] virtual Rect outputBounds(const Rect& input) const = 0;
    // Pushes the effect's nodes for the input drawn at inputSize pixels, scale pixels per content
    // unit; an effect returning a new texture leaves its input to the chain to release.
    virtual PlaygroundEffectRenderOutput render(const std::shared_ptr<SizedFutureTextureHandle>& input, Float2 inputSize,
                                                float scale, TexturePixelFormat pixelFormat, RenderQueue& queue) const = 0;
};

struct PlaygroundDropShadowEffect final : PlaygroundEffect {
    float radius = 0;  // content units
    RGBColor color;
    float opacity = 1;
    Float2 offset;  // content units

    PlaygroundDropShadowEffect(float r, RGBColor c, float o, Float2 off) : radius(r), color(c), opacity(o), offset(off) {}
    [[nodiscard]] Rect outputBounds(const Rect& input) const override;
    PlaygroundEffectRenderOutput render(const std::shared_ptr<SizedFutureTextureHandle>& input, Float2 inputSize, float scale,
                                        TexturePixelFormat pixelFormat, RenderQueue& queue) const override;
};

struct PlaygroundAdjustmentEffect final : PlaygroundEffect {
    float brightness = 0;

    explicit PlaygroundAdjustmentEffect(float b) : brightness(b) {}
    [[nodiscard]] Rect outputBounds(const Rect& input) const override { return input; }
    PlaygroundEffectRenderOutput render(const std::shared_ptr<SizedFutureTextureHandle>& input, Float2 inputSize, float scale,
                                        TexturePixelFormat pixelFormat, RenderQueue& queue) const override;
};

using PlaygroundEffects = std::vector<std::shared_ptr<const PlaygroundEffect>>;

// The frame's list: brightness 0.7, a black shadow of radius 10 at (30, 30), a red one of radius
// 40 at (300, −30).
[[nodiscard]] PlaygroundEffects playgroundFrameEffects();
// The content rectangle of the frame.
inline constexpr float PLAYGROUND_EFFECT_CONTENT_WIDTH = 2000, PLAYGROUND_EFFECT_CONTENT_HEIGHT = 2500;

// The bounds after each effect, in order, starting from the content.
[[nodiscard]] std::vector<Rect> playgroundEffectBounds(const PlaygroundEffects& effects, const Rect& content);

// The share of the canvas's shorter side left free around the fitted picture.
inline constexpr float PLAYGROUND_EFFECT_FIT_MARGIN = 0.05f;
// The view transform that shows the whole picture (the content grown by every effect) centred in
// a canvas of the size, with the margin on its shorter side; the identity for a canvas or a
// picture without area.
[[nodiscard]] Transform playgroundEffectFit(const PlaygroundEffects& effects, const Rect& content, Int2 canvasSize);

// The content through the effects composited into the current target: view maps content units
// to canvas pixels, projection canvas pixels to clip space.
void renderPlaygroundEffectChain(const PlaygroundEffects& effects, const AffineTransform& view,
                                 const AffineTransform& projection, TexturePixelFormat pixelFormat, const Rect& content,
                                 RenderQueue& queue);

}  // namespace pemlark
