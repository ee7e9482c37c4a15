#pragma once
// Uniforms and function constants of the passes that serve tools: the brush's wet mix, the fill
// tool's composite and the seamless texture, in the layout of the shader header (ShaderTypes.hpp).
#include "platform/gpu/ShaderTypes.hpp"

#include <cstdint>

namespace pemlark::gpu::shader {

struct WetMixUniforms {
    float3x3 mvp;
    float3 reservoirColor;
    float wetness = 0, attack = 0, smearing = 0;
};

// The unit quad through mvp into clip space and through uvRemapping into the coverage texture.
struct FillToolCompositeUniforms {
    float3x3 mvp;
    float3x3 uvRemapping;
    float3 fillColor;
    float4 referenceColor;  // straight colour and alpha
    bool smartRecolor = false;
    float threshold = 0;
    uint8_t expandRadius = 0;  // texels
    uint8_t blurRadius = 0;    // texels
};

// Function constants of "fill_tool_composite_vertex" and "fill_tool_composite_fragment".
enum FillToolCompositeConstant : int {
    FILL_TOOL_BLEND_MODE = 0,      // int: 1 in front, 2 behind, 3 erase
    FILL_TOOL_THRESHOLD_MODE = 1,  // int: 1 measures against transparency (alpha only)
    FILL_TOOL_EXPAND_EDGE = 2,
    FILL_TOOL_ANTIALIAS = 3,
    FILL_TOOL_ONLY_EXPAND_EDGE = 4,
    FILL_TOOL_BLUR_EDGE = 5,
    FILL_TOOL_ALPHA_LOCK = 6,
};

static_assert(sizeof(WetMixUniforms) == 80);

}  // namespace pemlark::gpu::shader
