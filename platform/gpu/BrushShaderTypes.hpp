#pragma once
// Records the brush stamping and the brush atlas composite share with their shader functions, in
// the layout of the shader header (ShaderTypes.hpp): little-endian, natural alignment, a float4
// and each float3x3 column taking 16 bytes.
#include "platform/gpu/ShaderTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace pemlark::gpu::shader {

// One stamp: its quad of `size` centred on `position` (surface coordinates) and turned by
// `rotation` (radians, clockwise with y down). `color` is straight red, green and blue with the
// mark's opacity as alpha.
struct BrushMark {
    float2 position;
    float2 size;
    float4 color;
    float rotation = 0;
    float opacityControl = 1;  // the mark's opacity over its flow
    float pressure = 1;        // force, times the paint load after the first mark
    float grainDepth = 0;      // 0 to 1
    bool operator==(const BrushMark& o) const {
        return position.x == o.position.x && position.y == o.position.y && size.x == o.size.x && size.y == o.size.y &&
               color.x == o.color.x && color.y == o.color.y && color.z == o.color.z && color.w == o.color.w &&
               rotation == o.rotation && opacityControl == o.opacityControl && pressure == o.pressure &&
               grainDepth == o.grainDepth;
    }
};

// Per mark, for brushes with flow gradation or bleed. The limits are fractions of 65535.
struct BrushMarkOptionalData {
    float gradationWeight = 0;
    uint16_t bleedLowerLimit = 0;
    uint16_t bleedUpperLimit = 0;
    bool operator==(const BrushMarkOptionalData&) const = default;
};

struct BrushStrokeUniforms {
    float3x3 projection;  // mark positions into the target's clip space
    float invertShape = 0;
    uint32_t numberOfMarks = 0;
    float strength = 1;
    float padding = 0;
    GrainUniforms grainUniforms;
};

struct BrushMaskUniforms {
    float3x3 maskTransform;  // target pixels into mask texels
};

struct BrushAtlasCompositeUniforms {
    float textureAspectRatio = 1;  // brush texture width over height
    bool flipX = false;
    bool flipY = false;
};

// Function constants of "brush_vertex" and "brush_fragment".
enum BrushConstant : int {
    BRUSH_MASKED = 0,                // bool
    BRUSH_WET_MIX = 1,               // bool
    BRUSH_GRAIN_RENDERING_MODE = 2,  // int: 0 per stamp, 1 per stroke
    BRUSH_GRAIN_BLEND_MODE = 3,      // int: the blend mode's raw value
    BRUSH_ALPHA_LOCK = 4,            // bool
    BRUSH_OPTIONAL_DATA = 5,         // bool
};

// Buffers of "brush_vertex".
enum BrushVertexBinding : int {
    BRUSH_VERTEX_QUAD = 0,      // the six CompositeVertex of the centred unit quad
    BRUSH_VERTEX_UVS = 1,       // six float2 atlas coordinates per mark
    BRUSH_VERTEX_MARKS = 2,     // BrushMark per mark
    BRUSH_VERTEX_UNIFORMS = 3,  // BrushStrokeUniforms
    BRUSH_VERTEX_OPTIONAL = 4,  // BrushMarkOptionalData per mark
};
// Buffers and textures of "brush_fragment" (sampler 0 samples the shape atlas). The marks and
// their optional data are the vertex stage's buffers.
enum BrushFragmentBinding : int {
    BRUSH_FRAGMENT_UNIFORMS = 0,  // BrushStrokeUniforms
    BRUSH_FRAGMENT_MASK = 1,      // BrushMaskUniforms
    BRUSH_FRAGMENT_MARKS = 2,     // BrushMark per mark, as drawn
    BRUSH_FRAGMENT_OPTIONAL = 3,  // BrushMarkOptionalData per mark
};
enum BrushTextureBinding : int {
    BRUSH_TEXTURE_SHAPE = 0,
    BRUSH_TEXTURE_GRAIN = 1,
    BRUSH_TEXTURE_MASK = 2,
    BRUSH_TEXTURE_COLOR = 3,
    BRUSH_TEXTURE_NEXT_COLOR = 4,
};

static_assert(sizeof(BrushMark) == 48 && alignof(BrushMark) == 16);
static_assert(offsetof(BrushMark, size) == 8 && offsetof(BrushMark, color) == 16 && offsetof(BrushMark, rotation) == 32 &&
              offsetof(BrushMark, opacityControl) == 36 && offsetof(BrushMark, pressure) == 40 &&
              offsetof(BrushMark, grainDepth) == 44);
static_assert(sizeof(BrushMarkOptionalData) == 8 && offsetof(BrushMarkOptionalData, bleedLowerLimit) == 4 &&
              offsetof(BrushMarkOptionalData, bleedUpperLimit) == 6);
static_assert(sizeof(GrainUniforms) == 32 && offsetof(GrainUniforms, grainSize) == 24);
static_assert(sizeof(BrushStrokeUniforms) == 96 && offsetof(BrushStrokeUniforms, invertShape) == 48 &&
              offsetof(BrushStrokeUniforms, numberOfMarks) == 52 && offsetof(BrushStrokeUniforms, strength) == 56 &&
              offsetof(BrushStrokeUniforms, grainUniforms) == 64);
static_assert(sizeof(BrushMaskUniforms) == 48);
static_assert(offsetof(BrushAtlasCompositeUniforms, flipX) == 4 && offsetof(BrushAtlasCompositeUniforms, flipY) == 5);

}  // namespace pemlark::gpu::shader
