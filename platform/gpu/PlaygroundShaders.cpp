// The shaders of the developer playgrounds.
//
// Vector fills (stencil mode): "gpu_vector_fragment" keeps a marking triangle's pixels only where
// u² − v < 0 (solid fan triangles carry uv (0, 1), curve triangles the quadratic's coordinates)
// and writes no colour, so the stencil test's operation marks them; "gpu_vector_composite_fragment"
// lays the uniform colour (fragment bytes 1, GPUVectorUniforms) over attachment 0.
// Strokes: "playground_stroke_vertex" places CompositeVertex strips by mvp at 0.999 × depth, so the
// first shape (depth 1) still passes a depth test against the clear value 1;
// "playground_stroke_fragment" lays the colour (fragment bytes 0) over attachment 0.
// Composite groups: "composite_group_exp_vertex" maps the unit quad onto the whole target (the
// scissor rectangle picks the group); the fragments fill with a colour (bytes 0), blend a texture
// (texture 0, opacity bytes 0) read at the same pixel, or in a single pass write the group into
// attachment 1 and blend attachment 1 into attachment 0. The two kernels fill a rectangle of a
// texture and blend one texture into another, skipping pixels outside either texture.
#include "platform/gpu/GPUVectorShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pemlark::gpu {

using namespace shader;

namespace {

constexpr uint8_t PLAYGROUND_NO_ATTACHMENTS = 0;
constexpr uint8_t PLAYGROUND_ATTACHMENT_1 = 0b010;
constexpr uint8_t PLAYGROUND_ATTACHMENTS_0_AND_1 = 0b011;
// Depth the strips are drawn at, of the depth they are given.
constexpr float PLAYGROUND_STROKE_DEPTH_SCALE = 0.999f;

struct PlaygroundRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Premultiplied source (planes of the span) laid over attachment 0.
void playgroundOver(FragmentSpan& s, const float* const src[4]) {
    const ConstColorPlanes dst = s.destination(0);
    const ColorPlanes out = s.color(0);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float k = 1 - src[3][i];
        out.r[i] = src[0][i] + dst.r[i] * k;
        out.g[i] = src[1][i] + dst.g[i] * k;
        out.b[i] = src[2][i] + dst.b[i] * k;
        out.a[i] = src[3][i] + dst.a[i] * k;
    }
}

// A straight colour, premultiplied, over attachment 0.
void playgroundColorOver(FragmentSpan& s, const float4& color) {
    const float a = std::clamp(color.w, 0.0f, 1.0f);
    alignas(64) float planes[4][MAX_SPAN_LENGTH];
    std::fill_n(planes[0], s.count, color.x * a);
    std::fill_n(planes[1], s.count, color.y * a);
    std::fill_n(planes[2], s.count, color.z * a);
    std::fill_n(planes[3], s.count, a);
    const float* src[4] = {planes[0], planes[1], planes[2], planes[3]};
    playgroundOver(s, src);
}

// The colour as it is, into the planes.
void playgroundFill(ColorPlanes out, uint32_t n, const float4& color) {
    std::fill_n(out.r, n, color.x);
    std::fill_n(out.g, n, color.y);
    std::fill_n(out.b, n, color.z);
    std::fill_n(out.a, n, color.w);
}

// ---- vector fills and strokes ---------------------------------------------------------------

void vectorMarkFragment(FragmentSpan& s) {
    const float* u = s.varying(0);
    const float* v = s.varying(1);
    for (uint32_t i = 0; i < s.count; ++i)
        if (!(u[i] * u[i] - v[i] < 0)) s.discard(i);
}

void vectorCoverFragment(FragmentSpan& s) { playgroundColorOver(s, s.bindings().value<GPUVectorUniforms>(1).color); }

void playgroundStrokeVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto vertices = b.array<CompositeVertex>(0);
    precondition(vertexId < vertices.size(), "playground_stroke_vertex: vertex index beyond the vertex buffer");
    const GPUVectorUniforms& u = b.value<GPUVectorUniforms>(1);
    const float3 p = mul(u.mvp, vertices[vertexId].position[0], vertices[vertexId].position[1], 1);
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = PLAYGROUND_STROKE_DEPTH_SCALE * u.depth * p.z;
    out.position[3] = p.z;
}

void playgroundStrokeFragment(FragmentSpan& s) { playgroundColorOver(s, s.bindings().value<GPUVectorUniforms>(0).color); }

// ---- composite groups -----------------------------------------------------------------------

void compositeGroupVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto vertices = b.array<CompositeVertex>(0);
    precondition(vertexId < vertices.size(), "composite_group_exp_vertex: vertex index beyond the vertex buffer");
    out.position[0] = 2 * vertices[vertexId].position[0] - 1;
    out.position[1] = 1 - 2 * vertices[vertexId].position[1];
    out.position[2] = 0;
    out.position[3] = 1;
}

void compositeGroupColorFragment(FragmentSpan& s) { playgroundFill(s.color(0), s.count, s.bindings().value<float4>(0)); }

// The texture's pixels of the span (transparent outside it), scaled by the opacity, over
// attachment 0.
void compositeGroupFragment(FragmentSpan& s) {
    const Texture* texture = s.bindings().texture(0);
    const float opacity = s.bindings().value<float>(0);
    alignas(64) float planes[4][MAX_SPAN_LENGTH] = {};
    if (texture && texture->hasMemory() && s.y >= 0 && uint32_t(s.y) < texture->levelHeight(0) && s.x >= 0) {
        const uint32_t x0 = uint32_t(s.x), width = texture->levelWidth(0);
        const uint32_t inside = x0 < width ? std::min(s.count, width - x0) : 0;
        float* rows[4] = {planes[0], planes[1], planes[2], planes[3]};
        const PixelFormat format = texture->pixelFormat();
        const std::byte* row = texture->texels(0) + size_t(s.y) * texture->bytesPerRow(0) + x0 * bytesPerPixel(format);
        if (inside > 0) convertRowToPlanes(format, row, inside, rows);
    }
    for (auto& plane : planes)
        for (uint32_t i = 0; i < s.count; ++i) plane[i] *= opacity;
    const float* src[4] = {planes[0], planes[1], planes[2], planes[3]};
    playgroundOver(s, src);
}

void compositeGroupTempRenderFragment(FragmentSpan& s) { playgroundFill(s.color(1), s.count, s.bindings().value<float4>(0)); }

void compositeGroupTempClearFragment(FragmentSpan& s) { playgroundFill(s.color(1), s.count, float4{0, 0, 0, 0}); }

// Attachment 1 itself (not the texture bound at 0, which is that attachment) blended into 0.
void compositeGroupTempToMainFragment(FragmentSpan& s) {
    const float opacity = s.bindings().value<float>(0);
    const ConstColorPlanes temp = s.destination(1);
    alignas(64) float planes[4][MAX_SPAN_LENGTH];
    const float* from[4] = {temp.r, temp.g, temp.b, temp.a};
    for (int c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < s.count; ++i) planes[c][i] = from[c][i] * opacity;
    const float* src[4] = {planes[0], planes[1], planes[2], planes[3]};
    playgroundOver(s, src);
}

// Both kernels: one thread per pixel from the rectangle's origin (the blend from (0, 0)).
void clearColorKernel(const Bindings& b, const ComputeThreadgroup& group) {
    Texture* texture = b.texture(0);
    if (!texture || !texture->hasMemory()) return;
    const float4& color = b.value<float4>(0);
    const PlaygroundRect& rect = b.value<PlaygroundRect>(1);
    const uint64_t width = texture->levelWidth(0), height = texture->levelHeight(0);
    const PixelFormat format = texture->pixelFormat();
    const size_t bpp = bytesPerPixel(format);
    const Rgba value{color.x, color.y, color.z, color.w};
    group.forEachThread([&](UInt3, UInt3 p) {
        if (p.x >= rect.width || p.y >= rect.height) return;
        const uint64_t x = uint64_t(rect.x) + p.x, y = uint64_t(rect.y) + p.y;
        if (x >= width || y >= height) return;
        writeTexel(format, value, texture->texels(0) + y * texture->bytesPerRow(0) + x * bpp);
    });
}

void compositeGroupKernel(const Bindings& b, const ComputeThreadgroup& group) {
    const Texture* source = b.texture(0);
    Texture* target = b.texture(1);
    if (!source || !target || !source->hasMemory() || !target->hasMemory()) return;
    const float opacity = b.value<float>(0);
    const uint64_t width = std::min(source->levelWidth(0), target->levelWidth(0));
    const uint64_t height = std::min(source->levelHeight(0), target->levelHeight(0));
    const PixelFormat sf = source->pixelFormat(), tf = target->pixelFormat();
    group.forEachThread([&](UInt3, UInt3 p) {
        if (p.x >= width || p.y >= height) return;
        const Rgba s = readTexel(sf, source->texels(0) + p.y * source->bytesPerRow(0) + p.x * bytesPerPixel(sf));
        std::byte* at = target->texels(0) + p.y * target->bytesPerRow(0) + p.x * bytesPerPixel(tf);
        const Rgba d = readTexel(tf, at);
        const float k = 1 - s.a * opacity;
        writeTexel(tf, {s.r * opacity + d.r * k, s.g * opacity + d.g * k, s.b * opacity + d.b * k, s.a * opacity + d.a * k},
                   at);
    });
}

const ShaderRegistration PLAYGROUND_VECTOR_MARK("gpu_vector_fragment",
                                     FragmentFunction{.entry = &vectorMarkFragment,
                                                      .discards = true,
                                                      .attachments = PLAYGROUND_NO_ATTACHMENTS});
const ShaderRegistration PLAYGROUND_VECTOR_COVER("gpu_vector_composite_fragment",
                                      FragmentFunction{.entry = &vectorCoverFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration PLAYGROUND_STROKE_VERTEX("playground_stroke_vertex", VertexFunction{&playgroundStrokeVertex, 0});
const ShaderRegistration PLAYGROUND_STROKE_FRAGMENT("playground_stroke_fragment",
                                         FragmentFunction{.entry = &playgroundStrokeFragment,
                                                          .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration PLAYGROUND_GROUP_VERTEX("composite_group_exp_vertex", VertexFunction{&compositeGroupVertex, 0});
const ShaderRegistration PLAYGROUND_GROUP_FRAGMENT("composite_group_exp_fragment",
                                        FragmentFunction{.entry = &compositeGroupFragment,
                                                         .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration PLAYGROUND_GROUP_COLOR("composite_group_exp_color_fragment",
                                     FragmentFunction{.entry = &compositeGroupColorFragment,
                                                      .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration PLAYGROUND_GROUP_TEMP_RENDER("composite_group_exp_temp_buffer_render",
                                           FragmentFunction{.entry = &compositeGroupTempRenderFragment,
                                                            .attachments = PLAYGROUND_ATTACHMENT_1});
const ShaderRegistration PLAYGROUND_GROUP_TEMP_CLEAR("composite_group_exp_temp_buffer_clear",
                                          FragmentFunction{.entry = &compositeGroupTempClearFragment,
                                                           .attachments = PLAYGROUND_ATTACHMENT_1});
const ShaderRegistration PLAYGROUND_GROUP_TEMP_TO_MAIN("composite_group_exp_temp_to_main_blend",
                                            FragmentFunction{.entry = &compositeGroupTempToMainFragment,
                                                             .attachments = PLAYGROUND_ATTACHMENTS_0_AND_1});
const ShaderRegistration PLAYGROUND_CLEAR_KERNEL("compute_kernel_clear_color", KernelFunction{&clearColorKernel});
const ShaderRegistration PLAYGROUND_GROUP_KERNEL("compute_kernel_composite_group", KernelFunction{&compositeGroupKernel});

}  // namespace

}  // namespace pemlark::gpu
