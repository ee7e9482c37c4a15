// The full-target overlays that decide pixel by pixel: the drawing guides ("drawing_guides_vertex"
// with one fragment per guide kind), the ruler, the marching lines of a selection, and the brush
// cursor outline (its unit quad through an mvp). Guides and ruler take a pixel centre of the
// target into the guide's frame by screenToGuide (origin at the guide's origin, axes turned by
// its rotation, world units) and draw one-pixel lines there, premultiplied, for "over" blending.
//
// Varyings: 0-1 texture coordinates.
#include "platform/gpu/Library.hpp"
#include "platform/gpu/OverlayShaderTypes.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::gpu {

using namespace shader;

namespace {

constexpr float GUIDE_PI = 3.14159265358979f;
// Rays drawn from each vanishing point of the perspective guide: one every 10 degrees.
constexpr int GUIDE_PERSPECTIVE_RAYS = 36;
// Marching lines: dashes of 4 pixels black and 4 white, moving 16 pixels a second.
constexpr float MARCHING_DASH = 4;
constexpr float MARCHING_SPEED = 16;

struct GuidePoint {
    float x = 0, y = 0;
};

GuidePoint guideMap(const float3x3& m, float x, float y) {
    const float3 p = mul(m, x, y, 1);
    return {p.x, p.y};
}

// Guide units per target pixel.
float guidePixel(const float3x3& m) {
    const float det = m.columns[0].x * m.columns[1].y - m.columns[1].x * m.columns[0].y;
    return std::sqrt(std::fabs(det));
}

// A line one pixel wide centred at distance 0.
float guideLineCoverage(float distancePixels) { return std::clamp(1 - std::fabs(distancePixels), 0.0f, 1.0f); }

float guideEllipseDistance(GuidePoint g, float a, float b) {
    if (!(a > 0) || !(b > 0)) return INFINITY;
    const float f = (g.x * g.x) / (a * a) + (g.y * g.y) / (b * b) - 1;
    const float gx = 2 * g.x / (a * a), gy = 2 * g.y / (b * b);
    const float gradient = std::hypot(gx, gy);
    return gradient > 0 ? std::fabs(f) / gradient : std::min(a, b);
}

float guideRectangleDistance(GuidePoint g, float w, float h) {
    if (!(w >= 0) || !(h >= 0)) return INFINITY;
    const float qx = std::fabs(g.x) - 0.5f * w, qy = std::fabs(g.y) - 0.5f * h;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return std::fabs(outside + std::min(std::max(qx, qy), 0.0f));
}

// The distance of v to the nearest multiple of spacing.
float guideNearestMultiple(float v, float spacing) { return std::fabs(v - std::round(v / spacing) * spacing); }

// Writes colour c at coverage k times the opacity, premultiplied.
void guideWrite(ColorPlanes o, uint32_t i, const float3& c, float k) {
    o.r[i] = c.x * k;
    o.g[i] = c.y * k;
    o.b[i] = c.z * k;
    o.a[i] = k;
}

void guidePassThroughVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "drawing_guides_vertex");
}

// Runs distance(g) in pixels for every pixel of the span, g the pixel centre in the guide frame.
template <class Distance>
void guideLines(FragmentSpan& s, const float3x3& m, const float3& color, float opacity, Distance distance) {
    const ColorPlanes o = s.color(0);
    const float pixel = guidePixel(m);
    const float alpha = std::clamp(opacity, 0.0f, 1.0f);
    const float y = float(s.y) + 0.5f;
    for (uint32_t i = 0; i < s.count; ++i) {
        const GuidePoint g = guideMap(m, float(s.x + int32_t(i)) + 0.5f, y);
        const float k = pixel > 0 ? guideLineCoverage(distance(g) / pixel) : 0.0f;
        guideWrite(o, i, color, alpha * k);
    }
}

void drawingGuidesGridFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<DrawingGuideUniforms>(0);
    const float spacing = u.size;
    guideLines(s, u.screenToGuide, u.color, u.opacity, [spacing](GuidePoint g) {
        if (!(spacing > 0)) return INFINITY;
        return std::min(guideNearestMultiple(g.x, spacing), guideNearestMultiple(g.y, spacing));
    });
}

// Three families of parallel lines, 60 degrees apart, the first vertical in the guide frame.
void drawingGuidesIsometricFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<DrawingGuideUniforms>(0);
    const float spacing = u.size;
    guideLines(s, u.screenToGuide, u.color, u.opacity, [spacing](GuidePoint g) {
        if (!(spacing > 0)) return INFINITY;
        const float c = 0.5f, sn = 0.8660254f;
        return std::min({guideNearestMultiple(g.x, spacing), guideNearestMultiple(c * g.x + sn * g.y, spacing),
                         guideNearestMultiple(-c * g.x + sn * g.y, spacing)});
    });
}

// Rays from each of the first numberOfPerspectivePoints origins, each in its own colour.
void drawingGuidesPerspectiveFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<DrawingGuideUniforms>(0);
    const float3x3* frames[3] = {&u.screenToGuide, &u.screenToGuide2, &u.screenToGuide3};
    const float3* colors[3] = {&u.color, &u.color2, &u.color3};
    const int points = std::clamp(int(u.numberOfPerspectivePoints), 0, 3);
    const ColorPlanes o = s.color(0);
    const float alpha = std::clamp(u.opacity, 0.0f, 1.0f);
    const float step = 2 * GUIDE_PI / GUIDE_PERSPECTIVE_RAYS;
    const float y = float(s.y) + 0.5f;
    for (uint32_t i = 0; i < s.count; ++i) {
        float r = 0, g = 0, b = 0, a = 0;  // premultiplied, the later points over the earlier
        for (int k = 0; k < points; ++k) {
            const float pixel = guidePixel(*frames[k]);
            if (!(pixel > 0)) continue;
            const GuidePoint p = guideMap(*frames[k], float(s.x + int32_t(i)) + 0.5f, y);
            const float angle = std::atan2(p.y, p.x);
            const float off = angle - std::round(angle / step) * step;
            const float cover = alpha * guideLineCoverage(std::hypot(p.x, p.y) * std::sin(off) / pixel);
            const float3& c = *colors[k];
            r = c.x * cover + r * (1 - cover);
            g = c.y * cover + g * (1 - cover);
            b = c.z * cover + b * (1 - cover);
            a = cover + a * (1 - cover);
        }
        o.r[i] = r, o.g[i] = g, o.b[i] = b, o.a[i] = a;
    }
}

// The ellipse of width and height shapeSize centred on the origin.
void drawingGuidesEllipseFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<DrawingGuideUniforms>(0);
    const float a = 0.5f * u.shapeSize.x, b = 0.5f * u.shapeSize.y;
    guideLines(s, u.screenToGuide, u.color, u.opacity, [a, b](GuidePoint g) { return guideEllipseDistance(g, a, b); });
}

// The rectangle of size shapeSize centred on the origin.
void drawingGuidesRectangleFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<DrawingGuideUniforms>(0);
    const float w = u.shapeSize.x, h = u.shapeSize.y;
    guideLines(s, u.screenToGuide, u.color, u.opacity, [w, h](GuidePoint g) { return guideRectangleDistance(g, w, h); });
}

// The axes a stroke mirrors across, through the origin: the frame's x axis (the mirror's), then
// its y axis, then both diagonals.
void drawingGuidesSymmetryFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<DrawingGuideUniforms>(0);
    const int axes = u.symmetryAxisCount;
    guideLines(s, u.screenToGuide, u.color, u.opacity, [axes](GuidePoint g) {
        float d = axes >= 1 ? std::fabs(g.y) : INFINITY;
        if (axes >= 2) d = std::min(d, std::fabs(g.x));
        if (axes >= 4) d = std::min({d, std::fabs(g.x - g.y) * 0.70710678f, std::fabs(g.x + g.y) * 0.70710678f});
        return d;
    });
}

void drawingGuidesRulerVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "drawing_guides_ruler_vertex");
}

// The straight ruler: a band along the frame's x axis, lineRulerWidth guide units across, whose
// edges are the lines strokes follow. The ellipse or rectangle of shapeSize: its outline, which
// strokes follow, in a band lineRulerWidth pixels across.
void drawingGuidesRulerFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<DrawingGuideRulerUniforms>(0);
    const ColorPlanes o = s.color(0);
    const float pixel = guidePixel(u.screenToGuide);
    const float alpha = std::clamp(u.color.w, 0.0f, 1.0f);
    const float half = 0.5f * std::max(u.lineRulerWidth, 0.0f);
    const float3 color{u.color.x, u.color.y, u.color.z};
    const float y = float(s.y) + 0.5f;
    for (uint32_t i = 0; i < s.count; ++i) {
        const GuidePoint g = guideMap(u.screenToGuide, float(s.x + int32_t(i)) + 0.5f, y);
        // How far inside the band the pixel's centre lies, in pixels.
        float inside = -INFINITY;
        if (pixel > 0) {
            switch (u.rulerType) {
                case 0: inside = (half - std::fabs(g.y)) / pixel; break;
                case 1: inside = half - guideEllipseDistance(g, 0.5f * u.shapeSize.x, 0.5f * u.shapeSize.y) / pixel; break;
                case 2: inside = half - guideRectangleDistance(g, u.shapeSize.x, u.shapeSize.y) / pixel; break;
                default: break;
            }
        }
        guideWrite(o, i, color, alpha * std::clamp(inside + 0.5f, 0.0f, 1.0f));
    }
}

const SamplerState& guideNearestSampler(SamplerAddressMode outside) {
    static const SamplerState zero([] {
        SamplerDescriptor d;
        d.sAddressMode = d.tAddressMode = SamplerAddressMode::clampToZero;
        d.label = "guide nearest";
        return d;
    }());
    static const SamplerState edge([] {
        SamplerDescriptor d;
        d.sAddressMode = d.tAddressMode = SamplerAddressMode::clampToEdge;
        d.label = "guide nearest, edge";
        return d;
    }());
    return outside == SamplerAddressMode::clampToZero ? zero : edge;
}

// What a guide reads of a texture: one channel (0 red … 3 alpha), and what lies outside it (zero,
// or the nearest edge pixel).
struct GuideChannel {
    int channel = 0;
    SamplerAddressMode outside = SamplerAddressMode::clampToZero;
};

// Whether the channel is at least ½ at each pixel of the span, the span's coordinates moved by
// (du, dv).
void guideInside(const FragmentSpan& s, const Texture& texture, GuideChannel read, float du, float dv, bool* inside) {
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH], value[4][MAX_SPAN_LENGTH];
    const float* su = s.varying(0);
    const float* sv = s.varying(1);
    for (uint32_t i = 0; i < s.count; ++i) u[i] = su[i] + du, v[i] = sv[i] + dv;
    float* const planes[4] = {value[0], value[1], value[2], value[3]};
    guideNearestSampler(read.outside).sample(texture, u, v, s.count, planes);
    for (uint32_t i = 0; i < s.count; ++i) inside[i] = value[read.channel][i] >= 0.5f;
}

// Pixels inside the shape (the channel at least ½) with a 4-neighbour (one target pixel away)
// outside it, added to edge.
bool guideEdges(const FragmentSpan& s, const Texture* texture, GuideChannel read, bool* edge) {
    if (!texture || !texture->hasMemory()) return false;
    bool centre[MAX_SPAN_LENGTH], around[MAX_SPAN_LENGTH];
    guideInside(s, *texture, read, 0, 0, centre);
    const float dx[2] = {s.varyingDx(0), s.varyingDx(1)}, dy[2] = {s.varyingDy(0), s.varyingDy(1)};
    const float offsets[4][2] = {{dx[0], dx[1]}, {-dx[0], -dx[1]}, {dy[0], dy[1]}, {-dy[0], -dy[1]}};
    for (const auto& off : offsets) {
        guideInside(s, *texture, read, off[0], off[1], around);
        for (uint32_t i = 0; i < s.count; ++i) edge[i] = edge[i] || (centre[i] && !around[i]);
    }
    return true;
}

void marchingLinesVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "marching_lines_vertex");
}

// The selection map's edges in dashes along x + y that move with time. Finished areas select by
// alpha (black on clear, or clear on black when everything else is selected), the area being drawn
// is a red outline: the edges of both, but not the map's border, which an all-selecting map would
// trace round the canvas.
void marchingLinesFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<MarchingLinesUniforms>(0);
    const ColorPlanes o = s.color(0);
    bool edge[MAX_SPAN_LENGTH] = {};
    const Texture* map = s.bindings().texture(0);
    const bool any = guideEdges(s, map, {3, SamplerAddressMode::clampToEdge}, edge) && guideEdges(s, map, {0}, edge);
    const float alpha = std::clamp(u.alpha, 0.0f, 1.0f);
    const float shift = std::fmod(u.time * MARCHING_SPEED, 2 * MARCHING_DASH);
    for (uint32_t i = 0; i < s.count; ++i) {
        float phase = std::fmod(float(s.x + int32_t(i) + s.y) - shift, 2 * MARCHING_DASH);
        if (phase < 0) phase += 2 * MARCHING_DASH;
        const float c = phase < MARCHING_DASH ? 0.0f : 1.0f;
        const float k = any && edge[i] ? alpha : 0.0f;
        guideWrite(o, i, {c, c, c}, k);
    }
}

void brushCursorOutlineVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto vertices = b.array<CompositeVertex>(0);
    if (vertexId >= vertices.size()) fatalError("brush_cursor_outline_vertex: vertex index beyond the vertex buffer");
    const CompositeVertex& v = vertices[vertexId];
    placedVertex(b.value<BrushCursorOutlineUniforms>(1).mvp, v.position[0], v.position[1], v.uv[0], v.uv[1], out);
}

// The shape's edge (red channel crossing ½) in black over light pixels and white over dark ones,
// at the opacity; every other pixel is discarded (the pipeline does not blend).
void brushCursorOutlineFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<BrushCursorOutlineUniforms>(0);
    const ColorPlanes o = s.color(0);
    const ConstColorPlanes d = s.destination(0);
    bool edge[MAX_SPAN_LENGTH] = {};
    const bool any = guideEdges(s, s.bindings().texture(0), {}, edge);
    const float alpha = std::clamp(u.opacity, 0.0f, 1.0f), keep = 1 - alpha;
    for (uint32_t i = 0; i < s.count; ++i) {
        if (!any || !edge[i]) {
            s.discard(i);
            continue;
        }
        const float da = d.a[i];
        const float luminance = da > 0 ? (0.299f * d.r[i] + 0.587f * d.g[i] + 0.114f * d.b[i]) / da : 0;
        const float c = luminance > 0.5f ? 0.0f : 1.0f;
        const float r = d.r[i], g = d.g[i], b = d.b[i];
        o.r[i] = c * alpha + r * keep;
        o.g[i] = c * alpha + g * keep;
        o.b[i] = c * alpha + b * keep;
        o.a[i] = alpha + da * keep;
    }
}

const ShaderRegistration DRAWING_GUIDES_VERTEX("drawing_guides_vertex", VertexFunction{&guidePassThroughVertex, 2});
const ShaderRegistration DRAWING_GUIDES_GRID("drawing_guides_grid_fragment",
                                             FragmentFunction{.entry = &drawingGuidesGridFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration DRAWING_GUIDES_ISOMETRIC(
    "drawing_guides_isometric_fragment",
    FragmentFunction{.entry = &drawingGuidesIsometricFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration DRAWING_GUIDES_PERSPECTIVE(
    "drawing_guides_perspective_fragment",
    FragmentFunction{.entry = &drawingGuidesPerspectiveFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration DRAWING_GUIDES_ELLIPSE(
    "drawing_guides_ellipse_fragment",
    FragmentFunction{.entry = &drawingGuidesEllipseFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration DRAWING_GUIDES_RECTANGLE(
    "drawing_guides_rectangle_fragment",
    FragmentFunction{.entry = &drawingGuidesRectangleFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration DRAWING_GUIDES_SYMMETRY(
    "drawing_guides_symmetry_fragment",
    FragmentFunction{.entry = &drawingGuidesSymmetryFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration DRAWING_GUIDES_RULER_VERTEX("drawing_guides_ruler_vertex",
                                                     VertexFunction{&drawingGuidesRulerVertex, 2});
const ShaderRegistration DRAWING_GUIDES_RULER_FRAGMENT(
    "drawing_guides_ruler_fragment", FragmentFunction{.entry = &drawingGuidesRulerFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration MARCHING_LINES_VERTEX("marching_lines_vertex", VertexFunction{&marchingLinesVertex, 2});
const ShaderRegistration MARCHING_LINES_FRAGMENT("marching_lines_fragment",
                                                 FragmentFunction{.entry = &marchingLinesFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration BRUSH_CURSOR_OUTLINE_VERTEX("brush_cursor_outline_vertex",
                                                     VertexFunction{&brushCursorOutlineVertex, 2});
const ShaderRegistration BRUSH_CURSOR_OUTLINE_FRAGMENT(
    "brush_cursor_outline_fragment",
    FragmentFunction{.entry = &brushCursorOutlineFragment, .discards = true, .attachments = COLOR_ATTACHMENT_0});

}  // namespace

}  // namespace pemlark::gpu
