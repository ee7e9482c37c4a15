#pragma once
// Blurs of the current target's content, in place: a separable box blur, a separable gaussian,
// a gaussian through a downsampled intermediate texture, and the device's gaussian kernel. Push
// one after the nodes that drew the content, with the target to blur current.
#include "engine/render/RenderNode.hpp"

#include <cstdint>

namespace pemlark {

struct GaussianBlurNode final : RenderNodeOf<GaussianBlurNode, RenderNodeType::gaussianBlur> {
    float radius = 0;  // target pixels
    int64_t taps = 0;  // on each side; 0: as many as the radius
    GaussianBlurNode(float r, int64_t t) : radius(r), taps(t) {}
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
