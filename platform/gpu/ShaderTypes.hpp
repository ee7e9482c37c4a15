#pragma once
// The shader header: vertex layouts and uniform records shared by the engine's render operations
// and the shader functions, in the C layout of the GPU's vector types (a float3 and each column
// of a float3x3 take 16 bytes). Uniforms are set as bytes at a buffer index with each draw.
#include <cstdint>

namespace pemlark::gpu::shader {

struct float2 {
    float x = 0, y = 0;
};
struct alignas(16) float3 {
    float x = 0, y = 0, z = 0;
};
struct alignas(16) float4 {
    float x = 0, y = 0, z = 0, w = 0;
};
// Column-major; an affine transform (a, b, c, d, tx, ty) is the columns (a, c, 0), (b, d, 0),
// (tx, ty, 1).
struct float3x3 {
    float3 columns[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
struct float4x4 {
    float4 columns[4] = {};
};

static_assert(sizeof(float3x3) == 48);
static_assert(sizeof(float4x4) == 64);

// 16 bytes: position, then texture coordinates.
struct CompositeVertex {
    float position[2] = {0, 0};
    float uv[2] = {0, 0};
    bool operator==(const CompositeVertex&) const = default;
};
static_assert(sizeof(CompositeVertex) == 16);

struct CompositeUniforms {
    float3x3 mvp;
    float2 featherWidth;  // geometry units; 0 feathers nothing
    float opacity = 1;
};

// Column k, component j of each offset matrix holds warp control point (k, j).
struct DistortWarpUniforms {
    float3x3 distortMat;
    float4x4 warpXOffsets;
    float4x4 warpYOffsets;
    float4x4 warpZOffsets;
};

struct UVRemappingUniforms {
    float3x3 uvRemapping;
};

struct ClipAreaUniforms {
    float4 clipArea;  // minX, minY, maxX, maxY
    float3x3 screenToClipAreaParent;
};

struct MaskedCompositeUniforms {
    float maskInverted = 0;  // 1 or 0
};

struct TintUniforms {
    float3 tint;
};

struct GrainUniforms {
    float invertGrain = 0;
    float grainMovement = 0;
    float grainScale = 1;
    float grainBrightness = 0;
    float grainContrast = 0;  // −1 to 1; 0 leaves the grain as it is
    float depth = 1;
    float2 grainSize;
};

struct CompositeGrainUniforms {
    GrainUniforms grainUniforms;
    float3x3 screenToSurface;
};

struct PixelateUniforms {
    float cellSize = 0;
    float2 pivot;
    float width = 0, height = 0;
};

struct AdjustmentsUniforms {
    float hue = 0, saturation = 0, brightness = 0, contrast = 0;
};

struct SharpnessUniforms {
    float sharpness = 0;
    float2 invTextureSize;
};

struct HalftoneUniforms {
    float cellSize = 0, rotation = 0, bleed = 0, width = 0, height = 0;
};

struct CompositeEffectsUniforms {
    bool pixelateEnabled = false;
    PixelateUniforms pixelate;
    bool adjustmentsEnabled = false;
    AdjustmentsUniforms adjustments;
    bool sharpnessEnabled = false;
    SharpnessUniforms sharpness;
    bool halftoneEnabled = false;
    HalftoneUniforms halftone;
};

struct ClearColorUniforms {
    float4 color;
};

struct PremultiplyVertex {
    float position[2] = {0, 0};
    bool operator==(const PremultiplyVertex&) const = default;
};
static_assert(sizeof(PremultiplyVertex) == 8);

// The composite variants: a texture blitted into a rectangle (the unit quad through mvp), one
// geometry drawn per instance matrix, and a flat colour with an edge feather.
struct CompositeBlitUniforms {
    float3x3 mvp;
};

struct BatchedCompositeUniforms {
    float opacity = 1;
};

struct ClearCompositeUniforms {
    float3x3 mvp;
    float4 color;         // straight colour and alpha
    float2 featherWidth;  // geometry units; 0 feathers nothing
};

// Function constants of "composite_vertex" and "composite_fragment".
enum CompositeConstant : int {
    COMPOSITE_BLEND_MODE = 0,
    COMPOSITE_CLIPPED = 1,
    COMPOSITE_AA_MODE = 2,
    COMPOSITE_MASKED = 3,
    COMPOSITE_TINTED = 4,
    COMPOSITE_LINEAR_BLEND = 5,
    COMPOSITE_GRAIN_BLEND = 6,
    COMPOSITE_GRAIN_BLEND_MODE = 7,
    COMPOSITE_SELECTION_ID_RENDERING = 8,
    COMPOSITE_ALPHA_LOCK = 9,
    COMPOSITE_DISTORT = 10,
    COMPOSITE_RENDER_WARP_GRID = 11,
    COMPOSITE_UV_REMAPPING = 12,
    COMPOSITE_EFFECTS = 13,
    COMPOSITE_HQ_DOWNSCALING = 14,
    COMPOSITE_DUAL_BRUSH = 15,
};

// Fragment buffers and textures of "composite_fragment".
enum CompositeFragmentBinding : int {
    COMPOSITE_FRAGMENT_UNIFORMS = 0,
    COMPOSITE_FRAGMENT_CLIP = 1,
    COMPOSITE_FRAGMENT_MASK = 2,
    COMPOSITE_FRAGMENT_TINT = 3,
    COMPOSITE_FRAGMENT_GRAIN = 4,
    COMPOSITE_FRAGMENT_EFFECTS = 5,
};
enum CompositeTextureBinding : int { COMPOSITE_TEXTURE_SOURCE = 0, COMPOSITE_TEXTURE_MASK = 1, COMPOSITE_TEXTURE_GRAIN = 2 };

// The matrix times the column (x, y, z).
inline float3 mul(const float3x3& m, float x, float y, float z) {
    const float3* c = m.columns;
    return {c[0].x * x + c[1].x * y + c[2].x * z, c[0].y * x + c[1].y * y + c[2].y * z,
            c[0].z * x + c[1].z * y + c[2].z * z};
}

}  // namespace pemlark::gpu::shader
