#pragma once
// Per-element records and uniforms of the editor overlays (canvas grid, circles, lines, drawing
// guides, ruler, marching lines, brush cursor outline), in the layout of the shader header
// (ShaderTypes.hpp): a float3 or float3x3 column takes 16 bytes and 16-byte alignment.
#include "platform/gpu/ShaderTypes.hpp"

#include <cstdint>

namespace pemlark::gpu::shader {

// One filled circle: its centre and radius in the space of the node's mvp.
struct alignas(8) PerCircleData {
    float2 position;
    float radius = 0;
};

// The placement of GeometryLib.lineQuad for one segment (world space) and the segment's own width.
struct PerLineData {
    float3x3 transform;
    float width = 0;
};

struct GridUniforms {
    float4 backgroundColor;  // straight colour and alpha
};

struct CircleUniforms {
    float4 color;  // straight colour and alpha
    float3x3 mvp;
};

struct LineUniforms {
    float4 color;  // straight colour and alpha
    float3x3 vp;
    float aaWeight = 0;
    float invertColorWeight = 0;
};

struct DrawingGuideUniforms {
    float3x3 screenToGuide, screenToGuide2, screenToGuide3;
    float2 originInScreenSpace, origin2InScreenSpace, origin3InScreenSpace;
    float2 shapeSize;
    float size = 0;
    float opacity = 0;
    float3 color, color2, color3;
    int8_t numberOfPerspectivePoints = 0;
    int8_t symmetryAxisCount = 0;
};

struct DrawingGuideRulerUniforms {
    float3x3 screenToGuide;
    uint8_t rulerType = 0;  // 0 line, 1 ellipse, 2 rectangle
    float2 shapeSize;
    float lineRulerWidth = 0;
    float4 color;  // straight colour and alpha
};

struct MarchingLinesUniforms {
    float time = 0;  // seconds
    float alpha = 0;
};

struct BrushCursorOutlineUniforms {
    float3x3 mvp;
    float opacity = 0;
};

static_assert(sizeof(PerCircleData) == 16);
static_assert(sizeof(PerLineData) == 64);
static_assert(sizeof(LineUniforms) == 80);
static_assert(sizeof(CircleUniforms) == 64);

}  // namespace pemlark::gpu::shader
