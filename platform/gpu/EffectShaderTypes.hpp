#pragma once
// Uniform records of the blur, colour effect, stroke and flood-fill passes, in the layout of the shader
// header (ShaderTypes.hpp): a float3 or float4 takes 16 bytes and 16-byte alignment.
#include "platform/gpu/ShaderTypes.hpp"

namespace pemlark::gpu::shader {

// The box blur's extent along the pass's axis, in texture coordinates.
struct BlurUniforms {
    float2 direction;
};

// Kernel radius and taps on each side, in texels; direction is one texel step along the axis.
struct GaussianBlurUniforms {
    float radius = 0;
    float tapCount = 0;
    float2 direction;
};

// Cb and Cr of the key colour carry the 128 offset on 0-1 components.
struct ChromaKeyUniforms {
    float3 keyColor;
    float keyColorCb = 0, keyColorCr = 0;
    float toleranceLowerBound = 0, toleranceUpperBound = 0;
};

struct CameraDarkenUniforms {
    float3x3 screenToCamera;
    float cameraWidth = 0, cameraHeight = 0;
    float4 color;  // premultiplied
};

struct StrokeUniforms {
    float4 color;  // straight colour and alpha
    float2 direction;
    float width = 0;
};

// The flood fill's colour and its threshold on the 0-1 scale.
struct FillUniforms {
    float3 color;
    float threshold = 0;
};

static_assert(sizeof(BlurUniforms) == 8);
static_assert(sizeof(FillUniforms) == 32);
static_assert(sizeof(GaussianBlurUniforms) == 16);
static_assert(sizeof(ChromaKeyUniforms) == 32);
static_assert(sizeof(CameraDarkenUniforms) == 80);
static_assert(sizeof(StrokeUniforms) == 32);

// Function constants of the stroke passes.
enum StrokeConstant : int {
    STROKE_ALIGNMENT = 0,  // int: 0 inside, 1 centre, 2 outside
    STROKE_ANTIALIAS = 1,  // bool
};

}  // namespace pemlark::gpu::shader
