#pragma once
// The blend formulas of the composite shaders, on premultiplied colour planes. The blend index
// is the layer blend mode's raw value (0 to 28, 200 to 202). Colours are blended in the
// separable and non-separable compositing form:
//   co = cs·(1 − ab) + cb·(1 − as) + as·ab·B(Cb, Cs),   ao = as + ab − as·ab
// with Cs, Cb the straight colours. With alpha lock the part of the source outside the
// destination is dropped (co = cb·(1 − as) + as·ab·B, ao = ab).
//
// Modes outside the common set:
//   height        the higher of the two values per channel (a raised surface; as lighten)
//   linearHeight  the heights add up, clamped at 1 (as add)
//   passthrough   normal, where a group is composited as one image
//   ignoreAlpha   the source's straight colour drawn as opaque, weighted by coverage only
//   invertedNormal  the destination drawn over the source
#include "platform/gpu/Shader.hpp"

#include <cstdint>

namespace pemlark::gpu {

// out = the blend of source (premultiplied, then scaled by coverage k) onto destination. out may
// be the destination planes themselves.
using CompositeBlendFunction = void (*)(ConstColorPlanes source, const float* k, ConstColorPlanes destination,
                                        ColorPlanes out, uint32_t n);

// None for an index that names no blend mode.
[[nodiscard]] CompositeBlendFunction compositeBlendFunction(int32_t blendIndex, bool alphaLock);

// Whether an index names a blend mode.
[[nodiscard]] bool isCompositeBlendIndex(int32_t blendIndex);

}  // namespace pemlark::gpu
