// The brush shaders.
//
// "brush_vertex" / "brush_fragment" stamp brush marks: vertex v belongs to mark v / 6 and is
// corner v mod 6 of the centred unit quad, scaled to the mark's size, turned by its rotation
// about its position and taken into clip space by the stroke's projection. The fragment stage
// composites the stamp itself (the pipeline's blending passes its output through) and weighs it
// so, per pixel:
//   coverage  c = the atlas's red channel at the mark's atlas coordinates (alpha minus red for
//             an inverted shape: the atlas holds alpha 1 inside each segment), nearest or bilinear
//             as the bound sampler filters;
//   grain     per stamp, g = the grain's red channel where the pixel lies, the grain repeating
//             over the surface and moving with the stamp by grainMovement (0 fixed to the surface,
//             1 carried with the mark), its contrast (-1 to 1: a factor (1 + k) / (1 - k) about
//             ½), brightness (added) and inversion applied; G = the composite blend of g (the
//             source) onto the paint level (the destination) in the grain blend mode, the level
//             being the mark's pressure for height and linearHeight (harder presses fill the
//             grain's valleys) and 1 for every other mode, so that multiply and normal give g;
//             c becomes c (1 - d + d G) with d = the mark's grainDepth (per-stroke grain is the
//             stroke composite's);
//   gradation c falls along the mark's own y axis: c (1 - w y), y from 0 at the top of its quad
//             to 1 at the bottom, w its gradationWeight (with optional data);
//   bleed     with optional data, c is remapped linearly from [lo, hi] to [0, 1], lo = lower (1 -
//             pressure), hi = lo + (1 - lo) min(1, 2 upper): without bleed (lower 0, upper ½) it
//             is unchanged, with bleed light presses keep only the denser parts of shape and
//             grain;
//   mask      c times the mask's alpha at the pixel taken through maskTransform (zero outside it);
//   alpha     a = c times the mark's opacity (its colour's alpha, which carries the flow and the
//             paint load), times strength in wet-mix pipelines (those stamp straight into the
//             surface; every other stamp lands in a stroke texture whose commit applies the
//             strength), clamped to [0, 1];
//   ceiling   opacityControl (the mark's opacity over its flow) caps the target's alpha: a
//             stamp raises it towards opacityControl and no further (1 or more caps nothing);
//             wet-mix stamps, which paint over the surface itself, are not capped;
//   colour    the mark's colour; in wet-mix pipelines the paint of the colour textures (3, the
//             paint before the run of marks, and 4, the paint just picked up, sampled where the
//             pixel lies in the mark's square) mixed from the first to the last mark of the run;
//   stamp     source-over of the colour with a onto the target; with the alpha lock (wet-mix
//             pipelines, which paint the surface, only: a stroke texture starts empty and its
//             commit applies the lock) the colour lands only on the target's alpha, which stays.
// Function constants (BrushConstant) choose the parts once, when the functions are made (each
// combination has entry points of its own); the grain's blend mode is constant 3.
//
// "brush_atlas_vertex" / "brush_atlas_fragment" draw the shape texture into each segment of an
// atlas: quad n covers the six coordinates n of buffer 1, samples the texture over the quad's own
// texture coordinates mirrored by flipX / flipY and fitted by its aspect ratio (centred, the
// longer side filling the segment), and writes the shape's red channel as grey with alpha 1
// inside the fitted rectangle; the padding ring stays as cleared (transparent). Linear sampling
// of an 8-bit texture averages exactly the texels under each pixel (magnification filters
// bilinearly); other formats are minified over up to 8 × 8 points. Nearest sampling takes the
// texel under each pixel's centre. Samples clamp to the edge; the fitted rectangle's edges come
// from the fraction of each pixel inside it.
#include "platform/gpu/BrushShaderTypes.hpp"
#include "platform/gpu/BrushShaders+Private.hpp"
#include "platform/gpu/Grain+Private.hpp"
#include "platform/gpu/CompositeBlend.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pemlark::gpu {

using namespace shader;

namespace {

// Varyings of the brush stamp: the atlas coordinates and the mark's index (in two exact 16-bit
// halves, the same at every vertex of its quad), through which the fragment stage reads the
// mark's own values from buffer BRUSH_FRAGMENT_MARKS; then, where the pipeline uses them, the
// grain's coordinates in its repeats and the position in the drawn quad (0 to 1, y down). Few
// varyings keep the set-up of the many small quads of a stroke cheap.
enum BrushVarying : int { ATLAS_U = 0, ATLAS_V = 1, MARK_LOW = 2, MARK_HIGH = 3, BRUSH_BASE_VARYINGS = 4 };

struct BrushVaryingLayout {
    int grain = -1;  // GRAIN_U; GRAIN_V follows
    int quad = -1;   // QUAD_X; QUAD_Y follows
    uint32_t count = BRUSH_BASE_VARYINGS;
};

constexpr BrushVaryingLayout brushVaryingLayout(bool grain, bool quad) {
    BrushVaryingLayout l;
    if (grain) l.grain = int(l.count), l.count += 2;
    if (quad) l.quad = int(l.count), l.count += 2;
    return l;
}

// Per-stamp grain; the position in the quad for gradation and wet paint.
bool usesGrain(const FunctionConstantValues& c) { return c.intOr(BRUSH_GRAIN_RENDERING_MODE, 0) == 0; }
bool usesQuad(const FunctionConstantValues& c) { return c.boolOr(BRUSH_OPTIONAL_DATA, false) || c.boolOr(BRUSH_WET_MIX, false); }

constexpr int32_t NORMAL_MODE = 0, MULTIPLY_MODE = 3;

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// ---- brush vertex -------------------------------------------------------------------------

template <bool GRAIN, bool QUAD>
void brushVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto quad = b.array<CompositeVertex>(BRUSH_VERTEX_QUAD);
    const auto uvs = b.array<float2>(BRUSH_VERTEX_UVS);
    const auto marks = b.array<BrushMark>(BRUSH_VERTEX_MARKS);
    const auto& u = b.value<BrushStrokeUniforms>(BRUSH_VERTEX_UNIFORMS);
    const uint32_t index = vertexId / 6, corner = vertexId % 6;
    if (index >= marks.size() || vertexId >= uvs.size() || corner >= quad.size())
        fatalError("brush_vertex: vertex " + std::to_string(vertexId) + " beyond the marks, their coordinates or the quad");
    if (b.constants().boolOr(BRUSH_OPTIONAL_DATA, false) && index >= b.array<BrushMarkOptionalData>(BRUSH_VERTEX_OPTIONAL).size())
        fatalError("brush_vertex: mark " + std::to_string(index) + " has no optional data");
    const BrushMark& mark = marks[index];
    const CompositeVertex& q = quad[corner];
    // The six vertices of a mark are shaded one after another on one thread: its turn's cosine
    // and sine are worked out once.
    [[gnu::tls_model("initial-exec")]] thread_local float turn = 0, cosine = 1, sine = 0;
    if (mark.rotation != turn) {
        turn = mark.rotation;
        cosine = std::cos(turn);
        sine = std::sin(turn);
    }
    const float lx = q.position[0] * mark.size.x, ly = q.position[1] * mark.size.y;
    const float ox = cosine * lx - sine * ly, oy = sine * lx + cosine * ly;
    const float px = mark.position.x + ox, py = mark.position.y + oy;
    const float3 clip = mul(u.projection, px, py, 1);
    out.position[0] = clip.x;
    out.position[1] = clip.y;
    out.position[2] = 0;
    out.position[3] = clip.z;

    float* v = out.varyings;
    v[ATLAS_U] = uvs[vertexId].x;
    v[ATLAS_V] = uvs[vertexId].y;
    v[MARK_LOW] = float(index & 0xFFFF);
    v[MARK_HIGH] = float(index >> 16);
    constexpr BrushVaryingLayout layout = brushVaryingLayout(GRAIN, QUAD);
    if constexpr (GRAIN) {
        // The grain lies on the surface and moves with the stamp by grainMovement.
        const GrainUniforms& g = u.grainUniforms;
        const float movement = clamp01(g.grainMovement);
        const float gw = std::max(g.grainSize.x * g.grainScale, 1e-6f), gh = std::max(g.grainSize.y * g.grainScale, 1e-6f);
        v[layout.grain] = ((1 - movement) * mark.position.x + ox) / gw;
        v[layout.grain + 1] = ((1 - movement) * mark.position.y + oy) / gh;
    }
    if constexpr (QUAD) {
        v[layout.quad] = q.uv[0];
        v[layout.quad + 1] = q.uv[1];
    }
}

Result<VertexFunction> makeBrushVertex(const FunctionConstantValues& c) {
    const bool grain = usesGrain(c), quad = usesQuad(c);
    const VertexFunctionPointer entries[2][2] = {{&brushVertex<false, false>, &brushVertex<false, true>},
                                                 {&brushVertex<true, false>, &brushVertex<true, true>}};
    return VertexFunction{entries[grain][quad], brushVaryingLayout(grain, quad).count};
}

// ---- brush fragment -----------------------------------------------------------------------

// The (u, v) varyings at the span's pixels into two arrays.
void varyingPair(const FragmentSpan& s, int uIndex, int vIndex, float* u, float* v) {
    if (s.isAffine()) {
        const float u0 = s.varyingStart(uIndex), du = s.varyingDx(uIndex);
        const float v0 = s.varyingStart(vIndex), dv = s.varyingDx(vIndex);
        for (uint32_t i = 0; i < s.count; ++i) u[i] = std::fma(float(i), du, u0), v[i] = std::fma(float(i), dv, v0);
        return;
    }
    std::copy_n(s.varying(uIndex), s.count, u);
    std::copy_n(s.varying(vIndex), s.count, v);
}

// A line over level `level` of an 8-bit texture in the span's (u, v) coordinates (times `scale`
// texels per unit when given), moved back half a texel for linear filtering.
TexelLine texelLine(const FragmentSpan& s, const Texture& t, uint32_t level, int uIndex, int vIndex, bool linear) {
    TexelLine l;
    l.texels = reinterpret_cast<const uint32_t*>(t.texels(level));
    l.rowPixels = t.bytesPerRow(level) / 4;
    l.width = int32_t(t.levelWidth(level));
    l.height = int32_t(t.levelHeight(level));
    const float w = float(l.width), h = float(l.height), half = linear ? 0.5f : 0.0f;
    l.x = s.varyingStart(uIndex) * w - half;
    l.y = s.varyingStart(vIndex) * h - half;
    l.dx = s.varyingDx(uIndex) * w;
    l.dy = s.varyingDx(vIndex) * h;
    l.count = s.count;
    return l;
}

bool readsTexelLines(const FragmentSpan& s, const Texture* t) {
    return t && t->hasMemory() && t->pixelFormat() == PixelFormat::bgra8Unorm && t->sampleCount() == 1 && s.isAffine();
}

bool linearFilter(const SamplerState* sampler) {
    return !sampler || sampler->descriptor().magFilter == SamplerMinMagFilter::linear;
}

void shapeCoverage(const FragmentSpan& s, bool invert, float* k) {
    const Bindings& b = s.bindings();
    const Texture* atlas = b.texture(BRUSH_TEXTURE_SHAPE);
    const SamplerState* sampler = b.sampler(0);
    const uint32_t n = s.count;
    if (!atlas || !atlas->hasMemory()) {
        std::fill_n(k, n, 0.0f);
        return;
    }
    const bool linear = linearFilter(sampler);
    if (readsTexelLines(s, atlas)) {
        sampleShapeCoverage(texelLine(s, *atlas, 0, ATLAS_U, ATLAS_V, linear), linear, invert, k);
        return;
    }
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH], c[4][MAX_SPAN_LENGTH];
    varyingPair(s, ATLAS_U, ATLAS_V, u, v);
    float* const planes[4] = {c[0], c[1], c[2], c[3]};
    if (sampler) sampler->sample(*atlas, u, v, n, planes);
    else linearQuadSampler().sample(*atlas, u, v, n, planes);
    for (uint32_t i = 0; i < n; ++i) k[i] = invert ? c[3][i] - c[0][i] : c[0][i];
}

// The mip level a repeating texture is read at for the span's coordinates in its own repeats.
uint32_t repeatLevel(const FragmentSpan& s, const Texture& t, int uIndex, int vIndex) {
    if (t.mipmapLevelCount() <= 1) return 0;
    const float lod = levelOfDetail(t, s.varyingDx(uIndex), s.varyingDx(vIndex), s.varyingDy(uIndex), s.varyingDy(vIndex));
    if (!(lod > 0.5f)) return 0;
    return std::min(uint32_t(lod + 0.5f), t.mipmapLevelCount() - 1);
}

// The values of the mark a span belongs to.
struct SpanMark {
    const BrushMark* mark = nullptr;  // as drawn: its size is the quad's
    const BrushMarkOptionalData* optional = nullptr;
    float runPosition = 1;  // 0 at the node's first mark, 1 at its last
    BrushVaryingLayout layout;
};

void applyGrain(const FragmentSpan& s, const SpanMark& m, const GrainUniforms& gu, float* k) {
    const float depth = clamp01(m.mark->grainDepth);
    if (depth == 0) return;
    const Bindings& b = s.bindings();
    const Texture* grain = b.texture(BRUSH_TEXTURE_GRAIN);
    const int GRAIN_U = m.layout.grain, GRAIN_V = m.layout.grain + 1;
    const uint32_t n = s.count;
    if (!grain || !grain->hasMemory() || depth == 0) return;
    const int32_t blendMode = b.constants().intOr(BRUSH_GRAIN_BLEND_MODE, MULTIPLY_MODE);
    alignas(64) float g[MAX_SPAN_LENGTH];
    const bool linear = linearFilter(b.sampler(0));
    if (readsTexelLines(s, grain)) {
        const uint32_t level = repeatLevel(s, *grain, GRAIN_U, GRAIN_V);
        const TexelLine line = texelLine(s, *grain, level, GRAIN_U, GRAIN_V, linear);
        float flat = 0;
        if ((blendMode == NORMAL_MODE || blendMode == MULTIPLY_MODE) && uniformRepeatingRed(line, flat)) {
            // One grain value: these modes shape each sample on its own, so one factor serves.
            float pressure = clamp01(m.mark->pressure);
            shapeGrain(&flat, &pressure, 1, gu, blendMode);
            const float factor = 1 - depth + depth * clamp01(flat);
            for (uint32_t i = 0; i < n; ++i) k[i] *= factor;
            return;
        }
        sampleRepeatingRed(line, linear, g);
    } else {
        alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH], c[4][MAX_SPAN_LENGTH];
        varyingPair(s, GRAIN_U, GRAIN_V, u, v);
        for (uint32_t i = 0; i < n; ++i) u[i] -= std::floor(u[i]), v[i] -= std::floor(v[i]);
        float* const planes[4] = {c[0], c[1], c[2], c[3]};
        linearQuadSampler().sample(*grain, u, v, n, planes);
        std::copy_n(c[0], n, g);
    }
    alignas(64) float levels[MAX_SPAN_LENGTH];
    std::fill_n(levels, n, clamp01(m.mark->pressure));
    shapeGrain(g, levels, n, gu, blendMode);
    for (uint32_t i = 0; i < n; ++i) k[i] *= 1 - depth + depth * clamp01(g[i]);
}

void applyOptionalData(const FragmentSpan& s, const SpanMark& m, float* k) {
    const uint32_t n = s.count;
    const BrushMarkOptionalData& o = *m.optional;
    const float weight = clamp01(o.gradationWeight);
    if (weight > 0) {
        alignas(64) float x[MAX_SPAN_LENGTH], y[MAX_SPAN_LENGTH];
        varyingPair(s, m.layout.quad, m.layout.quad + 1, x, y);
        for (uint32_t i = 0; i < n; ++i) k[i] *= 1 - weight * clamp01(y[i]);
    }
    const float pressure = clamp01(m.mark->pressure);
    const float lo = float(o.bleedLowerLimit) / 65535.0f * (1 - pressure);
    const float hi = lo + (1 - lo) * std::min(1.0f, 2 * float(o.bleedUpperLimit) / 65535.0f);
    if (lo == 0 && hi == 1) return;
    if (hi > lo) {
        const float scale = 1 / (hi - lo);
        for (uint32_t i = 0; i < n; ++i) k[i] = clamp01((k[i] - lo) * scale);
    } else {
        for (uint32_t i = 0; i < n; ++i) k[i] = k[i] > lo ? 1.0f : 0.0f;
    }
}

void applyMask(const FragmentSpan& s, float* k) {
    const Bindings& b = s.bindings();
    const Texture* mask = b.texture(BRUSH_TEXTURE_MASK);
    const uint32_t n = s.count;
    if (!mask || !mask->hasMemory()) return;
    const float3x3& m = b.value<BrushMaskUniforms>(BRUSH_FRAGMENT_MASK).maskTransform;
    const float w = float(mask->width()), h = float(mask->height());
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH], c[4][MAX_SPAN_LENGTH];
    const float y = float(s.y) + 0.5f;
    for (uint32_t i = 0; i < n; ++i) {
        const float3 p = mul(m, float(s.x) + float(i) + 0.5f, y, 1);
        u[i] = p.x / w;
        v[i] = p.y / h;
    }
    float* const planes[4] = {c[0], c[1], c[2], c[3]};
    linearQuadSampler().sample(*mask, u, v, n, planes);
    for (uint32_t i = 0; i < n; ++i) {
        const bool inside = u[i] >= 0 && u[i] <= 1 && v[i] >= 0 && v[i] <= 1;
        k[i] *= inside ? clamp01(c[3][i]) : 0.0f;
    }
}

// The wet-mix paint at the span's pixels, straight colour; false when no colour texture is bound.
bool wetPaint(const FragmentSpan& s, const SpanMark& m, float* const rgb[3]) {
    const Bindings& b = s.bindings();
    const Texture* before = b.texture(BRUSH_TEXTURE_COLOR);
    const Texture* next = b.texture(BRUSH_TEXTURE_NEXT_COLOR);
    if (before && !before->hasMemory()) before = nullptr;
    if (next && !next->hasMemory()) next = nullptr;
    if (!before && !next) return false;
    const uint32_t n = s.count;
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH], a[4][MAX_SPAN_LENGTH], c[4][MAX_SPAN_LENGTH];
    // The colour textures hold the square of the quad's smaller side about the mark.
    varyingPair(s, m.layout.quad, m.layout.quad + 1, u, v);
    const float w = std::fabs(m.mark->size.x), h = std::fabs(m.mark->size.y);
    const float side = std::max(std::min(w, h), 1e-6f), su = w / side, sv = h / side;
    for (uint32_t i = 0; i < n; ++i) u[i] = (u[i] - 0.5f) * su + 0.5f, v[i] = (v[i] - 0.5f) * sv + 0.5f;
    float* const first[4] = {a[0], a[1], a[2], a[3]};
    float* const second[4] = {c[0], c[1], c[2], c[3]};
    const float t = before && next ? m.runPosition : 0.0f;
    linearQuadSampler().sample(before ? *before : *next, u, v, n, first);
    if (before && next) linearQuadSampler().sample(*next, u, v, n, second);
    for (uint32_t i = 0; i < n; ++i) {
        const float pa = a[3][i], qa = before && next ? c[3][i] : pa;
        for (int ch = 0; ch < 3; ++ch) {
            const float p = pa > 0 ? a[ch][i] / pa : 0.0f;
            const float q = before && next ? (qa > 0 ? c[ch][i] / qa : 0.0f) : p;
            rgb[ch][i] = p + (q - p) * t;
        }
    }
    return true;
}

template <bool GRAIN, bool OPTIONAL, bool WET, bool MASKED>
void brushFragment(FragmentSpan& s) {
    const Bindings& b = s.bindings();
    const FunctionConstantValues& constants = b.constants();
    constexpr bool wet = WET;
    const auto& u = b.value<BrushStrokeUniforms>(BRUSH_FRAGMENT_UNIFORMS);
    const uint32_t n = s.count;
    SpanMark m;
    m.layout = brushVaryingLayout(GRAIN, OPTIONAL || WET);
    uint32_t index = uint32_t(s.varyingStart(MARK_LOW) + 0.5f);
    if (u.numberOfMarks > 0x10000) index |= uint32_t(s.varyingStart(MARK_HIGH) + 0.5f) << 16;
    const auto marks = b.array<BrushMark>(BRUSH_FRAGMENT_MARKS);
    if (index >= marks.size()) fatalError("brush_fragment: mark " + std::to_string(index) + " beyond the marks");
    m.mark = &marks[index];
    m.runPosition = u.numberOfMarks > 1 ? std::min(float(index) / float(u.numberOfMarks - 1), 1.0f) : 1.0f;
    if constexpr (OPTIONAL) {
        const auto optional = b.array<BrushMarkOptionalData>(BRUSH_FRAGMENT_OPTIONAL);
        if (index >= optional.size()) fatalError("brush_fragment: mark " + std::to_string(index) + " has no optional data");
        m.optional = &optional[index];
    }
    alignas(64) float k[MAX_SPAN_LENGTH];
    shapeCoverage(s, u.invertShape != 0, k);
    if constexpr (GRAIN) applyGrain(s, m, u.grainUniforms, k);
    if constexpr (OPTIONAL) applyOptionalData(s, m, k);
    if constexpr (MASKED) applyMask(s, k);

    const ConstColorPlanes destination = s.destination(0);
    const ColorPlanes out = s.color(0);
    const float opacity = m.mark->color.w * (wet ? u.strength : 1.0f);
    for (uint32_t i = 0; i < n; ++i) k[i] = clamp01(k[i] * opacity);
    const float ceiling = m.mark->opacityControl;
    if (!wet && ceiling < 1) {
        const float top = std::max(ceiling, 0.0f);
        for (uint32_t i = 0; i < n; ++i) {
            const float da = destination.a[i];
            const float room = da < top ? (top - da) / (1 - da) : 0.0f;
            k[i] = std::min(k[i], room);
        }
    }
    const float color[3] = {m.mark->color.x, m.mark->color.y, m.mark->color.z};
    alignas(64) float paint[3][MAX_SPAN_LENGTH];
    float* const paintPlanes[3] = {paint[0], paint[1], paint[2]};
    const bool painted = wet && wetPaint(s, m, paintPlanes);
    const bool lock = wet && constants.boolOr(BRUSH_ALPHA_LOCK, false);
    stampOver(k, painted ? paintPlanes : nullptr, color, destination, out, n, lock);
}

Result<FragmentFunction> makeBrushFragment(const FunctionConstantValues& c) {
    const int32_t grainBlend = c.intOr(BRUSH_GRAIN_BLEND_MODE, MULTIPLY_MODE);
    if (!isCompositeBlendIndex(grainBlend))
        return Error::invalid("brush_fragment: no blend mode has the index " + std::to_string(grainBlend));
    const int32_t grainMode = c.intOr(BRUSH_GRAIN_RENDERING_MODE, 0);
    if (grainMode != 0 && grainMode != 1)
        return Error::invalid("brush_fragment: no grain rendering mode has the index " + std::to_string(grainMode));
    // The parts a pipeline draws with are chosen here, once.
    const bool grain = usesGrain(c), optional = c.boolOr(BRUSH_OPTIONAL_DATA, false);
    const bool wet = c.boolOr(BRUSH_WET_MIX, false), masked = c.boolOr(BRUSH_MASKED, false);
    const auto pick = [&]<bool G, bool O>() -> FragmentFunctionPointer {
        if (wet) return masked ? &brushFragment<G, O, true, true> : &brushFragment<G, O, true, false>;
        return masked ? &brushFragment<G, O, false, true> : &brushFragment<G, O, false, false>;
    };
    const FragmentFunctionPointer entry = grain ? (optional ? pick.operator()<true, true>() : pick.operator()<true, false>())
                                                : (optional ? pick.operator()<false, true>() : pick.operator()<false, false>());
    return FragmentFunction{.entry = entry, .attachments = COLOR_ATTACHMENT_0};
}

// ---- atlas composite ----------------------------------------------------------------------

enum BrushAtlasVarying : int { SHAPE_U = 0, SHAPE_V = 1, BRUSH_ATLAS_VARYINGS = 2 };

void brushAtlasVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto quad = b.array<CompositeVertex>(0);
    const auto coordinates = b.array<float2>(1);
    const auto& u = b.value<BrushAtlasCompositeUniforms>(2);
    const uint32_t corner = vertexId % 6;
    if (vertexId >= coordinates.size() || corner >= quad.size())
        fatalError("brush_atlas_vertex: vertex " + std::to_string(vertexId) + " beyond the segment coordinates");
    const float2 c = coordinates[vertexId];
    out.position[0] = 2 * c.x - 1;
    out.position[1] = 1 - 2 * c.y;
    out.position[2] = 0;
    out.position[3] = 1;
    float tu = quad[corner].uv[0], tv = quad[corner].uv[1];
    if (u.flipX) tu = 1 - tu;
    if (u.flipY) tv = 1 - tv;
    // The longer side fills the segment, the shorter one is centred.
    const float aspect = u.textureAspectRatio > 0 && std::isfinite(u.textureAspectRatio) ? u.textureAspectRatio : 1.0f;
    if (aspect > 1) tv = (tv - 0.5f) * aspect + 0.5f;
    else if (aspect < 1) tu = (tu - 0.5f) / aspect + 0.5f;
    out.varyings[SHAPE_U] = tu;
    out.varyings[SHAPE_V] = tv;
}

// How much of a pixel whose texture coordinate is t (changing by dt per pixel) lies in [0, 1].
float insideFraction(float t, float dt) {
    const float half = std::max(std::fabs(dt), 1e-9f) * 0.5f;
    const float covered = std::min(t + half, 1.0f) - std::max(t - half, 0.0f);
    return clamp01(covered / (2 * half));
}

// The red of the texel rows [y0, y1) x columns [x0, x1) (texel units, inside the texture),
// weighted by how much of each texel the rectangle covers.
float boxRed(const uint32_t* texels, size_t rowPixels, float x0, float x1, float y0, float y1) {
    const auto red = [](uint32_t t) { return float((t >> 16) & 0xFF); };
    const int32_t c0 = int32_t(x0), c1 = std::max(int32_t(std::ceil(x1)) - 1, c0);
    const int32_t r0 = int32_t(y0), r1 = std::max(int32_t(std::ceil(y1)) - 1, r0);
    // Weights of the first and last column and row (the whole extent when they are one).
    const float wc0 = c0 == c1 ? x1 - x0 : float(c0 + 1) - x0, wc1 = c0 == c1 ? 0.0f : x1 - float(c1);
    float total = 0;
    for (int32_t r = r0; r <= r1; ++r) {
        const float wr = r0 == r1 ? y1 - y0 : r == r0 ? float(r0 + 1) - y0 : r == r1 ? y1 - float(r1) : 1.0f;
        const uint32_t* row = texels + size_t(r) * rowPixels;
        float line = wc0 * red(row[c0]);
        if (c1 > c0) line += wc1 * red(row[c1]) + float(sumRed(row + c0 + 1, uint32_t(c1 - c0 - 1)));
        total += wr * line;
    }
    return total;
}

// Minification from an 8-bit texture: each pixel is the exact average of the base level's texels
// under its footprint (those outside the texture count as clear).
bool boxFilterAtlasSpan(const FragmentSpan& s, const Texture& t, const float* u, const float* v, float* red) {
    if (!readsTexelLines(s, &t)) return false;
    const float w = float(t.width()), h = float(t.height());
    const float fw = (std::fabs(s.varyingDx(SHAPE_U)) + std::fabs(s.varyingDy(SHAPE_U))) * w;
    const float fh = (std::fabs(s.varyingDx(SHAPE_V)) + std::fabs(s.varyingDy(SHAPE_V))) * h;
    if (!(fw >= 1 && fh >= 1) || !std::isfinite(fw * fh)) return false;
    const auto* texels = reinterpret_cast<const uint32_t*>(t.texels(0));
    const size_t rowPixels = t.bytesPerRow(0) / 4;
    const float scale = 1 / (255 * fw * fh);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float cx = u[i] * w, cy = v[i] * h;
        const float x0 = std::max(cx - fw / 2, 0.0f), x1 = std::min(cx + fw / 2, w);
        const float y0 = std::max(cy - fh / 2, 0.0f), y1 = std::min(cy + fh / 2, h);
        red[i] = x1 > x0 && y1 > y0 ? boxRed(texels, rowPixels, x0, x1, y0, y1) * scale : 0.0f;
    }
    return true;
}

void brushAtlasFragment(FragmentSpan& s) {
    const Bindings& b = s.bindings();
    const Texture* texture = b.texture(0);
    const SamplerState* sampler = b.sampler(0);
    const ColorPlanes o = s.color(0);
    const uint32_t n = s.count;
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH];
    varyingPair(s, SHAPE_U, SHAPE_V, u, v);
    const float dudx = s.varyingDx(SHAPE_U), dvdx = s.varyingDx(SHAPE_V);
    const float dudy = s.varyingDy(SHAPE_U), dvdy = s.varyingDy(SHAPE_V);
    alignas(64) float red[MAX_SPAN_LENGTH];
    std::fill_n(red, n, 0.0f);
    const bool linear = linearFilter(sampler);
    // The box filter's averages count the texture's outside as clear; samples are of the edge.
    const bool boxed = texture && texture->hasMemory() && linear && boxFilterAtlasSpan(s, *texture, u, v, red);
    if (texture && texture->hasMemory() && !boxed) {
        const SamplerState& filter = sampler ? *sampler : linearQuadSampler();
        const float w = float(texture->width()), h = float(texture->height());
        const float footprint = std::max(std::hypot(dudx * w, dvdx * h), std::hypot(dudy * w, dvdy * h));
        // Nearest sampling takes the texel under the pixel's centre: a shape drawn without
        // anti-aliasing keeps hard edges. Linear sampling of other formats minifies over up to
        // 8 x 8 points of the base level.
        const int points = !linear ? 1 : std::clamp(int(std::ceil(footprint)), 1, 8);
        alignas(64) float su[MAX_SPAN_LENGTH], sv[MAX_SPAN_LENGTH], c[4][MAX_SPAN_LENGTH];
        float* const planes[4] = {c[0], c[1], c[2], c[3]};
        for (int py = 0; py < points; ++py)
            for (int px = 0; px < points; ++px) {
                const float ox = (float(px) + 0.5f) / float(points) - 0.5f, oy = (float(py) + 0.5f) / float(points) - 0.5f;
                for (uint32_t i = 0; i < n; ++i) {
                    su[i] = u[i] + ox * dudx + oy * dudy;
                    sv[i] = v[i] + ox * dvdx + oy * dvdy;
                }
                filter.sample(*texture, su, sv, n, planes);
                for (uint32_t i = 0; i < n; ++i) red[i] += c[0][i];
            }
        const float scale = 1.0f / float(points * points);
        for (uint32_t i = 0; i < n; ++i) red[i] *= scale;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const float inside = insideFraction(u[i], std::fabs(dudx) + std::fabs(dudy)) *
                             insideFraction(v[i], std::fabs(dvdx) + std::fabs(dvdy));
        const float grey = boxed ? std::min(clamp01(red[i]), inside) : clamp01(red[i]) * inside;
        o.r[i] = grey;
        o.g[i] = grey;
        o.b[i] = grey;
        o.a[i] = inside;
    }
}

const ShaderRegistration BRUSH_VERTEX("brush_vertex", VertexFactory(&makeBrushVertex));
const ShaderRegistration BRUSH_FRAGMENT("brush_fragment", FragmentFactory(&makeBrushFragment));
const ShaderRegistration BRUSH_ATLAS_VERTEX("brush_atlas_vertex", VertexFunction{&brushAtlasVertex, BRUSH_ATLAS_VARYINGS});
const ShaderRegistration BRUSH_ATLAS_FRAGMENT("brush_atlas_fragment",
                                              FragmentFunction{.entry = &brushAtlasFragment, .attachments = COLOR_ATTACHMENT_0});

}  // namespace

}  // namespace pemlark::gpu
