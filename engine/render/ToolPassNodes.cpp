/*
 * Works out, without touching the GPU, what the tool passes hand to their shaders. For a fill
 * composite, the plan first settles the drawn region, then the blend and threshold modes, then
 * whether growing the edge needs a pass of its own. The constants and uniforms of both passes
 * follow from those choices and have to agree with each other.
 */
#include "engine/render/ToolPassNodes.hpp"

#include "engine/render/CompositeOperation.hpp"

#include <algorithm>

namespace pemlark {

using namespace gpu::shader;

WetMixUniforms wetMixUniforms(const WetMixNode& node) {
    WetMixUniforms u;
    u.mvp = shaderMatrix(node.mvp);
    u.reservoirColor = {node.reservoirColor.r(), node.reservoirColor.g(), node.reservoirColor.b()};
    u.wetness = node.wetness;
    u.attack = node.attack;
    u.smearing = node.smearing;
    return u;
}

size_t FillToolCompositePlan::FunctionConstants::hash() const {
    // Blend mode takes bits 0 to 7, threshold mode bits 8 to 15 and the flags one bit each from
    // 16. Modes 1 and 1 with expandEdge give 1 + 256 + 65536 = 65793.
    return size_t(blendMode & 0xff) | size_t(thresholdMode & 0xff) << 8 | size_t(expandEdge) << 16 |
           size_t(antialias) << 17 | size_t(blurEdge) << 18 | size_t(onlyExpandEdge) << 19 | size_t(alphaLock) << 20;
}

FillToolCompositePlan FillToolCompositePlan::make(const FillToolCompositeNode& node, Int2 coverageSize, Int2 targetSize) {
    FillToolCompositePlan plan;
    // The drawn region grows by the expansion and the blur as given (a negative blur shrinks it),
    // while the shaders get both clamped to a byte; antialiasing without a blur reaches one pixel
    // out, where the line that stopped the fill has its fringe.
    const int64_t grow = node.expandRadius + node.blurRadius + (node.antialias && node.blurRadius < 1 ? 1 : 0);
    // A 20 pixel wide region at x 10 with expansion 3 and blur 2 becomes 30 wide at x 5. The lower
    // limit of 0 stops a negative blur from producing a negative size.
    const IntRect grown(node.fillRegion.origin.x - grow, node.fillRegion.origin.y - grow,
                        std::max<int64_t>(node.fillRegion.size.x + 2 * grow, 0),
                        std::max<int64_t>(node.fillRegion.size.y + 2 * grow, 0));
    // Clipping to the texture also keeps the origin of a drawn region from being negative, which
    // the unsigned scissor rectangle needs.
    plan.region = grown.intersect(IntRect({0, 0}, coverageSize));
    const IntRect& r = plan.region;
    plan.regionInTarget = r.origin - node.newLayerContentArea.origin;

    const int64_t alphaByte = node.referenceColor.aI();
    FillToolState::BlendMode blend = node.blendMode;
    if (blend == FillToolState::BlendMode::automatic)
        blend = alphaByte <= 2 ? FillToolState::BlendMode::behind : FillToolState::BlendMode::inFront;
    // Stricter than the automatic blend test: alpha 1 or 2 still blends behind, but with threshold
    // mode 0.
    const int64_t thresholdMode = alphaByte == 0 ? 1 : 0;
    const auto expand = uint8_t(std::clamp<int64_t>(node.expandRadius, 0, 255));
    const auto blur = uint8_t(std::clamp<int64_t>(node.blurRadius, 0, 255));
    // Expansion alone is done in the final pass.
    plan.prePass = node.expandRadius >= 1 && (node.blurRadius >= 1 || node.antialias);

    FillToolCompositeUniforms base;
    base.fillColor = {node.fillColor.r(), node.fillColor.g(), node.fillColor.b()};
    base.referenceColor = {node.referenceColor.r(), node.referenceColor.g(), node.referenceColor.b(),
                           node.referenceColor.a};
    base.threshold = node.threshold;

    // Positional, in the order of the struct's fields. Alpha lock is left to the final pass.
    plan.prePassConstants = {int64_t(blend), thresholdMode, true, false, false, true, false};
    plan.prePassUniforms = base;
    plan.prePassUniforms.expandRadius = expand;

    // After a pre-pass the edge has already grown, so expandEdge is off here and expandRadius is 0
    // below. Blur takes the place of antialiasing.
    plan.finalConstants = {int64_t(blend),
                           thresholdMode,
                           node.expandRadius > 0 && !plan.prePass,
                           node.antialias && node.blurRadius < 1,
                           node.blurRadius > 0,
                           false,
                           node.alphaLock};
    FillToolCompositeUniforms& u = plan.finalUniforms;
    u = base;
    const auto jx = float(targetSize.x), jy = float(targetSize.y);
    const auto tw = float(coverageSize.x), th = float(coverageSize.y);
    const auto rx = float(r.origin.x), ry = float(r.origin.y), rw = float(r.size.x), rh = float(r.size.y);
    const auto dx = float(plan.regionInTarget.x), dy = float(plan.regionInTarget.y);
    // Maps the unit square onto the region in clip space, with y flipped. In a target 200 wide, a
    // region 100 wide at 50 spans x -0.5 to 0.5.
    u.mvp = shaderMatrix(AffineTransform(2 * rw / jx, 0, 0, -2 * rh / jy, 2 * dx / jx - 1, 1 - 2 * dy / jy));
    // Maps the same square to the region's part of the texture: 200 pixels from 100 in a width of
    // 400 cover 0.25 to 0.75.
    u.uvRemapping = shaderMatrix(AffineTransform(rw / tw, 0, 0, rh / th, rx / tw, ry / th));
    u.smartRecolor = node.smartRecolor;
    u.expandRadius = plan.prePass ? 0 : expand;
    u.blurRadius = blur;
    return plan;
}

}  // namespace pemlark
