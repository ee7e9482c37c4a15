#pragma once
// Blurs of the current target's content, in place: a separable box blur, a separable gaussian
// (over the whole target or near where its content changes), a gaussian through a downsampled
// intermediate texture, and the device's gaussian kernel. Push one after the nodes that drew the
// content, with the target to blur current.
#include "engine/foundation/IntRect.hpp"
#include "engine/render/RenderNode.hpp"

#include <cstdint>
#include <vector>

namespace pemlark {

struct GaussianBlurNode final : RenderNodeOf<GaussianBlurNode, RenderNodeType::gaussianBlur> {
    float radius = 0;  // target pixels
    int64_t taps = 0;  // on each side; 0: as many as the radius
    // Where the content may change from pixel to pixel, in target pixels: the blur is drawn only
    // within its reach of these rectangles, the content elsewhere being uniform over the reach,
    // which the blur leaves as it is. Empty: the whole target is blurred.
    std::vector<IntRect> changingWithin;
    GaussianBlurNode(float r, int64_t t, std::vector<IntRect> within = {})
        : radius(r), taps(t), changingWithin(std::move(within)) {}
};

struct BoxBlurNode final : RenderNodeOf<BoxBlurNode, RenderNodeType::boxBlur> {
    float radius = 0;  // target pixels
    explicit BoxBlurNode(float r) : radius(r) {}
};

struct DownsampleBlurNode final : RenderNodeOf<DownsampleBlurNode, RenderNodeType::downsampleBlur> {
    float radius = 0;  // target pixels
    explicit DownsampleBlurNode(float r) : radius(r) {}
};

// The gaussian of sigma radius × 0.27, applied twice.
struct MPSBlurNode final : RenderNodeOf<MPSBlurNode, RenderNodeType::mpsBlur> {
    float radius = 0;  // target pixels
    explicit MPSBlurNode(float r) : radius(r) {}
};

}  // namespace pemlark
