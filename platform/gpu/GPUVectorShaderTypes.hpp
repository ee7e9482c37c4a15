#pragma once
// The uniform records of the GPU vector shaders ("gpu_vector_*"), shared with the engine's GPU
// vector operation, and their function constants and bindings.
#include "platform/gpu/ShaderTypes.hpp"

#include <cstdint>

namespace pemlark::gpu::shader {

struct GPUVectorUniforms {
    float3x3 mvp;  // model to clip space
    float4 color;  // straight r, g, b and alpha
    float depth = 1;
};

struct GPUVectorCompositeGroupUniforms {
    float opacity = 1;
};

// One gradient stop: straight colour and alpha in 0...65535.
struct GPUGradientColor {
    uint16_t r = 0, g = 0, b = 0, a = 0;
    float location = 0;
};
static_assert(sizeof(GPUGradientColor) == 12);

struct GradientUniforms {
    uint8_t colorCount = 0;
    bool radial = false;
    float startEndDistance = 0;
    float3x3 screenToGradient;  // target pixel to gradient space: start at 0, end on +x
};

// Function constants of the fill, composite, stroke and stroke-circle functions; the group
// resolve takes only the blend index.
enum GPUVectorConstant : int {
    GPU_VECTOR_BLEND_INDEX = 0,       // int: the blend mode's raw value
    GPU_VECTOR_COMPOSITE_GROUP = 1,   // bool: draw into attachment 2
    GPU_VECTOR_STROKE_ALIGNMENT = 2,  // int: inside 0, center 1, outside 2
    GPU_VECTOR_GRADIENT = 3,          // bool: the colour comes from the gradient
    GPU_VECTOR_FILL_CURVES = 4,       // bool, one-pass fill: curve triangles count inside their curve only
};

// Fragment bindings: the fill composite and the one-pass fill read their uniforms at 1 and the
// gradient at 2 and 3; the
// stroke functions read theirs at 0, 1 and 2; the group resolve its opacity at 1.
enum GPUVectorFragmentBinding : int {
    GPU_VECTOR_FILL_UNIFORMS = 1,
    GPU_VECTOR_FILL_GRADIENT_COLORS = 2,
    GPU_VECTOR_STROKE_UNIFORMS = 0,
    GPU_VECTOR_STROKE_GRADIENT_COLORS = 1,
    GPU_VECTOR_GROUP_UNIFORMS = 1,
};

}  // namespace pemlark::gpu::shader
