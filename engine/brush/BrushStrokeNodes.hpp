#pragma once
// The helpers of the brush parts that record render nodes: holds taken for nodes and the nodes
// that give them back, the grain values of a context, stroke blending and the shared quads.
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/TargetNodes.hpp"

#include <memory>
#include <optional>

namespace pemlark::brush_nodes {

// One more capture of the texture, for the nodes about to use it (both map locks, once).
inline void captureForNodes(ResourceManager& manager, const TextureHandle& texture) { manager.capture(texture); }

// Gives back one capture of the texture when the queue runs.
inline ReleaseResourceNode releaseNode(const TextureHandle& texture) {
    return ReleaseResourceNode(std::make_shared<TextureHandle>(texture));
}

// Surface pixels of a w × h target into its clip space (y up).
inline AffineTransform pixelsToClip(Int2 size) {
    return {2.0f / float(size.x), 0, 0, -2.0f / float(size.y), -1, 1};
}

// The grain values every stamp and composite of the context reads.
inline GrainUniforms grainUniformsOf(const SingleBrushContext& context) {
    const BrushSettings& s = context.settings;
    GrainUniforms g;
    g.invertGrain = s.grainInverted ? 1.0f : 0.0f;
    g.grainMovement = s.grainMovement;
    g.grainScale = s.grainScale;
    g.grainBrightness = s.grainBrightness;
    g.grainContrast = s.grainContrast;
    g.depth = s.grainDepth;
    const Int2 size = context.grainTexture.size();
    g.grainSize = {float(size.x), float(size.y)};
    return g;
}

// The grain a composite of the context's whole stroke carries: the grain texture only for
// per-stroke grain; screenToSurface maps the composite's target pixels into surface pixels.
struct PerStrokeGrain {
    std::optional<TextureHandle> texture;
    CompositeGrainUniforms uniforms;
    BlendMode blendMode = BlendMode::multiply;

    template <class Node>
    void applyTo(Node& node) const {
        node.grainTexture = texture;
        node.grainUniforms = uniforms;
        node.grainBlendMode = blendMode;
    }
};

inline PerStrokeGrain perStrokeGrain(const SingleBrushContext& context, const AffineTransform& screenToSurface) {
    PerStrokeGrain g;
    if (context.settings.grainRenderingMode == GrainRenderingMode::perStroke) g.texture = context.grainTexture;
    g.uniforms.grainUniforms = grainUniformsOf(context);
    g.uniforms.screenToSurface = shaderMatrix(screenToSurface);
    g.blendMode = context.settings.grainBlendMode;
    return g;
}

// How a stroke's composite or group blends into what lies under it.
struct StrokeBlending {
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    bool linearBlend = false;
    bool alphaLock = false;
    bool dualBrushComposite = false;

    template <class Node>
    void applyTo(Node& node) const {
        node.opacity = opacity;
        node.blendMode = blendMode;
        node.linearBlend = linearBlend;
        node.alphaLock = alphaLock;
        node.dualBrushComposite = dualBrushComposite;
    }
};

// The shared unit quad of composites (positions 0 to 1), and the quad over the whole target.
inline std::shared_ptr<const Geometry<CompositeVertex>> unitQuad() {
    return {std::shared_ptr<void>(), &GeometryLib::quad()};
}
inline std::shared_ptr<const Geometry<CompositeVertex>> wholeTargetQuad() {
    return {std::shared_ptr<void>(), &GeometryLib::fullscreenQuad()};
}

}  // namespace pemlark::brush_nodes
