// The colour pickers' shaders. "color_picker_vertex" / "color_picker_fragment" fill the
// saturation and brightness square over the composite quad: at (u, v) the colour of hue `color`,
// saturation u and brightness 1 − v, that is (1 − v)·((1 − u)·white + u·color), opaque.
// "color_picker_triangle_vertex" / "color_picker_triangle_fragment" fill the wheel's triangle
// with its corner colours interpolated.
//
// Varyings: the square's 0-1 texture coordinates; the triangle's colour (3).
#include "platform/gpu/ColorPickerShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"

namespace pemlark::gpu {
namespace {

using shader::ColorPickerUniforms;
using shader::ColorPickerVertex;

void colorPickerVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "color_picker_vertex");
}

void colorPickerFragment(FragmentSpan& s) {
    const ColorPickerUniforms& u = s.bindings().value<ColorPickerUniforms>(0);
    const ColorPlanes o = s.color(0);
    const float* us = s.varying(0);
    const float* vs = s.varying(1);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float value = 1 - vs[i], saturation = us[i];
        const float white = value * (1 - saturation), hue = value * saturation;
        o.r[i] = white + hue * u.color[0];
        o.g[i] = white + hue * u.color[1];
        o.b[i] = white + hue * u.color[2];
        o.a[i] = 1;
    }
}

void colorPickerTriangleVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto vertices = b.array<ColorPickerVertex>(0);
    if (vertexId >= vertices.size()) fatalError("color_picker_triangle_vertex: vertex index beyond the vertex bytes");
    const ColorPickerVertex& v = vertices[vertexId];
    out.position[0] = v.position[0];
    out.position[1] = v.position[1];
    out.position[2] = 0;
    out.position[3] = 1;
    out.varyings[0] = v.color[0];
    out.varyings[1] = v.color[1];
    out.varyings[2] = v.color[2];
}

void colorPickerTriangleFragment(FragmentSpan& s) {
    const ColorPlanes o = s.color(0);
    const float* r = s.varying(0);
    const float* g = s.varying(1);
    const float* b = s.varying(2);
    for (uint32_t i = 0; i < s.count; ++i) {
        o.r[i] = r[i];
        o.g[i] = g[i];
        o.b[i] = b[i];
        o.a[i] = 1;
    }
}

const ShaderRegistration COLOR_PICKER_VERTEX("color_picker_vertex", VertexFunction{&colorPickerVertex, 2});
const ShaderRegistration COLOR_PICKER_FRAGMENT("color_picker_fragment",
                                               FragmentFunction{&colorPickerFragment, false, {}, {}, COLOR_ATTACHMENT_0});
const ShaderRegistration COLOR_PICKER_TRIANGLE_VERTEX("color_picker_triangle_vertex",
                                                      VertexFunction{&colorPickerTriangleVertex, 3});
const ShaderRegistration COLOR_PICKER_TRIANGLE_FRAGMENT(
    "color_picker_triangle_fragment", FragmentFunction{&colorPickerTriangleFragment, false, {}, {}, COLOR_ATTACHMENT_0});

}  // namespace
}  // namespace pemlark::gpu
