// The editor's simple overlays: "canvas_grid_vertex" / "canvas_grid_fragment" paint the canvas
// background (the background colour over a checkerboard of 8-pixel cells, light grey and white,
// which shows only where the colour is not opaque, and a line every 32 pixels across and down,
// a shade of the colour that shows as far as the colour is opaque); "circle_vertex" / "circle_fragment" fill
// circles; "line_vertex" / "line_fragment" draw anti-aliased segments. Circle and line
// fragments composite their colour over the pixel themselves (their pipelines replace), and
// leave the rest of their quads as the target held it.
//
// Varyings: the grid's are 0-1 texture coordinates; the circle's its quad's 0-1 coordinates;
// the line's u (0-1 along), v (+1 to -1 across), the segment's width and its quad's thickness.
#include "platform/gpu/Library.hpp"
#include "platform/gpu/OverlayShaderTypes.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pemlark::gpu {

using namespace shader;

namespace {

constexpr int CANVAS_CHECKER_CELL = 8;  // pixels
constexpr float CANVAS_CHECKER_DARK = 0.8f;
constexpr int CANVAS_GRID_SPACING = 32;      // pixels from one grid line to the next
constexpr float CANVAS_GRID_LINE_SHADE = 0.1f;  // how far a line moves the colour toward white or black

// o = c·k + d·(1 − a·k): straight colour c of opacity a, covering k of the pixel, over d.
void overlayOver(ColorPlanes o, ConstColorPlanes d, uint32_t i, float r, float g, float b, float a) {
    const float keep = 1 - a;
    o.r[i] = r * a + d.r[i] * keep;
    o.g[i] = g * a + d.g[i] * keep;
    o.b[i] = b * a + d.b[i] * keep;
    o.a[i] = a + d.a[i] * keep;
}

void canvasGridVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "canvas_grid_vertex");
}

void canvasGridFragment(FragmentSpan& s) {
    const float4& bg = s.bindings().value<GridUniforms>(0).backgroundColor;
    const ColorPlanes o = s.color(0);
    const float a = std::clamp(bg.w, 0.0f, 1.0f), keep = 1 - a;
    const int32_t row = s.y / CANVAS_CHECKER_CELL;
    // The lines are drawn with the colour's opacity: toward white on a dark colour, toward black
    // on a light one.
    const bool light = 0.299f * bg.x + 0.587f * bg.y + 0.114f * bg.z > 0.5f;
    const float shade = CANVAS_GRID_LINE_SHADE * a;
    const bool onRow = s.y % CANVAS_GRID_SPACING == 0;
    const auto shaded = [&](float c) { return light ? c * (1 - shade) : c + shade * (1 - c); };
    for (uint32_t i = 0; i < s.count; ++i) {
        const int32_t x = s.x + int32_t(i);
        const int32_t column = x / CANVAS_CHECKER_CELL;
        const float checker = ((row + column) & 1) ? CANVAS_CHECKER_DARK : 1.0f;
        const bool onLine = onRow || x % CANVAS_GRID_SPACING == 0;
        const float r = bg.x * a + checker * keep, g = bg.y * a + checker * keep, b = bg.z * a + checker * keep;
        o.r[i] = onLine ? shaded(r) : r;
        o.g[i] = onLine ? shaded(g) : g;
        o.b[i] = onLine ? shaded(b) : b;
        o.a[i] = 1;
    }
}

// Corner vertexId mod 6 of the geometry at buffer 0 for element vertexId ÷ 6.
const CompositeVertex& overlayCorner(const Bindings& b, uint32_t vertexId, const char* function) {
    const auto corners = b.array<CompositeVertex>(0);
    if (corners.size() < 6) fatalError(std::string(function) + ": the quad has fewer than six vertices");
    return corners[vertexId % 6];
}

void circleVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const CompositeVertex& corner = overlayCorner(b, vertexId, "circle_vertex");
    const auto circles = b.array<PerCircleData>(1);
    if (vertexId / 6 >= circles.size()) fatalError("circle_vertex: circle index beyond the circle buffer");
    const PerCircleData& c = circles[vertexId / 6];
    const float diameter = 2 * c.radius;
    placedVertex(b.value<CircleUniforms>(2).mvp, c.position.x + corner.position[0] * diameter,
                 c.position.y + corner.position[1] * diameter, corner.uv[0], corner.uv[1], out);
}

// Coverage falls from 1 to 0 over one pixel across the rim.
void circleFragment(FragmentSpan& s) {
    const float4& c = s.bindings().value<CircleUniforms>(0).color;
    const ColorPlanes o = s.color(0);
    const ConstColorPlanes d = s.destination(0);
    const float* u = s.varying(0);
    const float* v = s.varying(1);
    const float step = 2 * std::max(std::hypot(s.varyingDx(0), s.varyingDx(1)), std::hypot(s.varyingDy(0), s.varyingDy(1)));
    const float alpha = std::clamp(c.w, 0.0f, 1.0f);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float distance = std::hypot(2 * u[i] - 1, 2 * v[i] - 1);  // 1 on the rim
        const float k = step > 0 ? std::clamp((1 - distance) / step + 0.5f, 0.0f, 1.0f) : (distance <= 1 ? 1.0f : 0.0f);
        overlayOver(o, d, i, c.x, c.y, c.z, alpha * k);
    }
}

void lineVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const CompositeVertex& corner = overlayCorner(b, vertexId, "line_vertex");
    const auto lines = b.array<PerLineData>(1);
    if (vertexId / 6 >= lines.size()) fatalError("line_vertex: segment index beyond the segment buffer");
    const PerLineData& line = lines[vertexId / 6];
    const float3 world = mul(line.transform, corner.position[0], corner.position[1], 1);
    placedVertex(b.value<LineUniforms>(2).vp, world.x, world.y, corner.uv[0], corner.uv[1], out);
    out.varyings[2] = line.width;
    out.varyings[3] = std::hypot(line.transform.columns[1].x, line.transform.columns[1].y);
}

const SamplerState& lineFilterSampler() {
    static const SamplerState sampler([] {
        SamplerDescriptor d;
        d.minFilter = d.magFilter = SamplerMinMagFilter::linear;
        d.label = "line filter";
        return d;
    }());
    return sampler;
}

// Across the quad, the margin (its thickness beyond the width) is the anti-aliasing ramp: t runs
// from 1 a half margin inside the line's edge to 0 a half margin outside. The coverage blends the
// hard edge (t ≥ ½) with the filter texture's ramp (its blue channel, sampled at t) by aaWeight,
// and the colour blends the line colour with the inverse of the pixel by invertColorWeight.
void lineFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<LineUniforms>(0);
    const Texture* filter = s.bindings().texture(0);
    const bool filtered = filter && filter->hasMemory() && filter->width() > 0;
    const ColorPlanes o = s.color(0);
    const ConstColorPlanes d = s.destination(0);
    const float* across = s.varying(1);
    // Width and thickness are the same at every vertex of a segment.
    const float width = s.varyingStart(2), thickness = s.varyingStart(3), margin = thickness - width;
    alignas(64) float t[MAX_SPAN_LENGTH], ramp[4][MAX_SPAN_LENGTH], filterU[MAX_SPAN_LENGTH], filterV[MAX_SPAN_LENGTH];
    bool partial = false;
    for (uint32_t i = 0; i < s.count; ++i) {
        const float distance = std::fabs(across[i]) * thickness * 0.5f;
        t[i] = margin > 0 ? std::clamp((0.5f * (width + margin) - distance) / margin, 0.0f, 1.0f)
                          : (distance <= 0.5f * width ? 1.0f : 0.0f);
        partial = partial || (t[i] > 0 && t[i] < 1);
    }
    if (filtered && partial && u.aaWeight != 0) {
        const float texels = float(filter->width());
        for (uint32_t i = 0; i < s.count; ++i) {
            filterU[i] = (t[i] * (texels - 1) + 0.5f) / texels;
            filterV[i] = 0.5f;
        }
        float* const planes[4] = {ramp[0], ramp[1], ramp[2], ramp[3]};
        lineFilterSampler().sample(*filter, filterU, filterV, s.count, planes);
    }
    const float alpha = std::clamp(u.color.w, 0.0f, 1.0f);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float hard = t[i] >= 0.5f ? 1.0f : 0.0f;
        float smooth = t[i];
        if (filtered && partial && u.aaWeight != 0 && t[i] > 0 && t[i] < 1) smooth = ramp[2][i];
        const float k = hard + (smooth - hard) * u.aaWeight;
        const float da = d.a[i];
        const float ir = da > 0 ? 1 - d.r[i] / da : 1, ig = da > 0 ? 1 - d.g[i] / da : 1,
                    ib = da > 0 ? 1 - d.b[i] / da : 1;
        const float w = u.invertColorWeight;
        overlayOver(o, d, i, u.color.x + (ir - u.color.x) * w, u.color.y + (ig - u.color.y) * w,
                    u.color.z + (ib - u.color.z) * w, alpha * std::clamp(k, 0.0f, 1.0f));
    }
}

const ShaderRegistration CANVAS_GRID_VERTEX("canvas_grid_vertex", VertexFunction{&canvasGridVertex, 2});
const ShaderRegistration CANVAS_GRID_FRAGMENT("canvas_grid_fragment",
                                              FragmentFunction{.entry = &canvasGridFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration CIRCLE_VERTEX("circle_vertex", VertexFunction{&circleVertex, 2});
const ShaderRegistration CIRCLE_FRAGMENT("circle_fragment",
                                         FragmentFunction{.entry = &circleFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration LINE_VERTEX("line_vertex", VertexFunction{&lineVertex, 4});
const ShaderRegistration LINE_FRAGMENT("line_fragment",
                                       FragmentFunction{.entry = &lineFragment, .attachments = COLOR_ATTACHMENT_0});

}  // namespace

}  // namespace pemlark::gpu
