// The GPU vector shaders. Fills use a fake stencil: "gpu_vector_fake_stencil_fragment" adds each
// fill triangle's winding (+1 front-facing, −1 back-facing) to the r32Sint attachment 1 where it
// covers, curve triangles only on the chord side of their quadratic (u² − v < 0 for the uv
// (0, 0), (½, 0), (1, 1); fan triangles carry uv (0, 1), which always counts); then
// "gpu_vector_fake_stencil_composite_fragment" paints a quad over the fill's bounds where the
// count is non-zero, resetting it for centre-aligned strokes. Strokes and their circle quads blend
// their colour where the alignment allows (inside: count non-zero; outside: zero) and discard
// elsewhere, so only kept pixels write depth. With the composite-group constant everything goes
// source-over into attachment 2, which "gpu_vector_fake_stencil_composite_group_resolve" blends
// into attachment 0 with the group opacity and clears. "gpu_vector_fill_fragment" draws a fill
// whose triangles no point lies in twice (or an opaque source-over fill whose triangles all turn
// one way) in one pass: its triangles blend the colour where they cover, as the composite would.
//
// Function constants: 0 blend index, 1 composite group, 2 stroke alignment, 3 gradient, 4 curve
// triangles in a one-pass fill.
// Varyings: 0-1 uv of fill and circle vertices; none for stroke strips.
#include "platform/gpu/CompositeBlend.hpp"
#include "platform/gpu/GPUVectorShaderTypes.hpp"
#include "platform/gpu/Library.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace pemlark::gpu {

using namespace shader;

namespace {

// These values are the ones the stroke alignment constant carries. alignmentOf's range check
// relies on INSIDE being the lowest and OUTSIDE the highest.
constexpr int INSIDE = 0, CENTER = 1, OUTSIDE = 2;
// Bit 1 stands for attachment 1, the winding count. Functions that carry this mask write no
// colour.
constexpr uint8_t WINDING_ATTACHMENT = 0b010;

// Depth is multiplied by w (p.z) so that the perspective divide gives it back: depth 0.5 with w =
// 2 is stored as z = 1, and 1 / 2 is 0.5 again.
void placeAt(const float3x3& mvp, float x, float y, float depth, VertexOutput& out) {
    const float3 p = mul(mvp, x, y, 1);
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = depth * p.z;
    out.position[3] = p.z;
}

// V has to match the layout of the buffer bound at 0: float2 for stroke strips, CompositeVertex
// for fills and circles. The index is checked before the access, and the message names the calling
// shader.
template <class V>
const V& vertexAt(const Bindings& b, uint32_t vertexId, const char* message) {
    const auto vertices = b.array<V>(0);
    precondition(vertexId < vertices.size(), message);
    return vertices[vertexId];
}

// Fills are placed at depth 0 whatever the uniforms say; GPUVectorUniforms::depth is read by the
// two stroke vertex functions only.
void gpuVectorVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto& v = vertexAt<CompositeVertex>(b, vertexId, "gpu_vector_vertex: vertex index beyond the vertex buffer");
    placeAt(b.value<GPUVectorUniforms>(1).mvp, v.position[0], v.position[1], 0, out);
    out.varyings[0] = v.uv[0];
    out.varyings[1] = v.uv[1];
}

// Writes no varyings and is registered with a count of 0, so strokeFragment must not read one.
void strokeVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto& p = vertexAt<float2>(b, vertexId, "gpu_vector_stroke_vertex: vertex index beyond the vertex buffer");
    const auto& u = b.value<GPUVectorUniforms>(1);
    placeAt(u.mvp, p.x, p.y, u.depth, out);
}

// The uv passed on is the position relative to the circle's centre, with the radius as unit;
// strokeCircleFragment cuts the quad to the disc by it.
void strokeCircleVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto& v =
        vertexAt<CompositeVertex>(b, vertexId, "gpu_vector_stroke_circle_vertex: vertex index beyond the vertex buffer");
    const auto& u = b.value<GPUVectorUniforms>(1);
    placeAt(u.mvp, v.position[0], v.position[1], u.depth, out);
    out.varyings[0] = v.uv[0];
    out.varyings[1] = v.uv[1];
}

// ---- winding ------------------------------------------------------------------------------

void windingFragment(FragmentSpan& s) {
    int32_t* winding = s.integer(1);
    // One facing holds for the whole span, so the step is chosen once. Two front-facing triangles
    // over a pixel leave 2, a front- and a back-facing one cancel to 0, which later reads as
    // outside.
    const int32_t step = s.frontFacing ? 1 : -1;
    const float* u = s.varying(0);
    const float* v = s.varying(1);
    // The comparison is strict, so a pixel exactly on the curve is not counted. At uv (0.5, 0.4)
    // the value is 0.25 - 0.4 < 0 and counts; at (0.5, 0.1) it is 0.15 and does not. fillFragment
    // has to use the same test to cover the same pixels.
    for (uint32_t i = 0; i < s.count; ++i)
        if (u[i] * u[i] - v[i] < 0) winding[i] += step;
}

void clearWindingFragment(FragmentSpan& s) { std::fill_n(s.integer(1), s.count, 0); }

// ---- colours ------------------------------------------------------------------------------

// Premultiplied source planes of the span: the uniform colour, or the gradient at each pixel.
struct SourcePlanes {
    // Left uninitialised: the source functions fill only the span's first n entries, so nothing
    // may read beyond them.
    alignas(64) float c[4][MAX_SPAN_LENGTH];
    // The returned pointers refer to this object's arrays and must not outlive it.
    [[nodiscard]] ConstColorPlanes planes() const { return {c[0], c[1], c[2], c[3]}; }
};

// Only alpha is clamped; r, g and b may exceed 1. A colour (1, 0.5, 0) with alpha 0.5 gives (0.5,
// 0.25, 0, 0.5). makeFillFragment repeats this arithmetic for its single colour, so the two must
// change together.
void solidSource(const float4& color, uint32_t n, SourcePlanes& out) {
    const float a = std::clamp(color.w, 0.0f, 1.0f);
    std::fill_n(out.c[0], n, color.x * a);
    std::fill_n(out.c[1], n, color.y * a);
    std::fill_n(out.c[2], n, color.z * a);
    std::fill_n(out.c[3], n, a);
}

// Full coverage along a span.
alignas(64) constexpr auto ONES = [] {
    std::array<float, MAX_SPAN_LENGTH> ones{};
    ones.fill(1.0f);
    return ones;
}();

// Pad-extended: before the first stop its colour, after the last the last one's.
void gradientSource(const FragmentSpan& s, int colorsIndex, SourcePlanes& out) {
    const Bindings& b = s.bindings();
    const auto stops = b.array<GPUGradientColor>(colorsIndex);
    // The gradient's uniforms sit in the binding right after its colours: 3 for fills, 2 for
    // strokes.
    const auto& g = b.value<GradientUniforms>(colorsIndex + 1);
    // The smaller of the two counts keeps a colorCount larger than the bound array from indexing
    // past its end.
    const size_t count = std::min<size_t>(g.colorCount, stops.size());
    const uint32_t n = s.count;
    // Without stops the source is transparent. The return also protects the lookups below, which
    // need at least one stop.
    if (count == 0) {
        for (auto& plane : out.c) std::fill_n(plane, n, 0.0f);
        return;
    }
    // A gradient of no length gets the factor 0, so that every pixel has t = 0 instead of a
    // division by zero.
    const float inverseDistance = g.startEndDistance > 0 ? 1 / g.startEndDistance : 0;
    const float y = float(s.y) + 0.5f;
    for (uint32_t i = 0; i < n; ++i) {
        // The half added to x and y samples at the pixel's centre.
        const float3 p = mul(g.screenToGradient, float(s.x) + float(i) + 0.5f, y, 1);
        float t = g.radial ? std::sqrt(p.x * p.x + p.y * p.y) * inverseDistance : p.x * inverseDistance;
        // Only NaN differs from itself; such a pixel takes the colour at the gradient's start.
        if (!(t == t)) t = 0;
        size_t k = 0;  // the stops at or before t
        while (k < count && stops[k].location <= t) ++k;
        // The search expects stops in ascending order of location. With stops at 0, 0.5 and 1 and
        // t = 0.75, k is 2, so a is the stop at 0.5, c the one at 1, and f is 0.5. At either end a
        // and c are the same stop.
        const GPUGradientColor& a = stops[k == 0 ? 0 : k - 1];
        const GPUGradientColor& c = stops[k == count ? count - 1 : k];
        // Between stops a lies at or before t and c strictly after it, so the divisor is positive
        // even when two stops share a location: a t equal to both passes both, which makes a hard
        // edge.
        const float f = k == 0 || k == count ? 0.0f : (t - a.location) / (c.location - a.location);
        const auto mix = [&](uint16_t x0, uint16_t x1) { return (float(x0) + (float(x1) - float(x0)) * f) / 65535.0f; };
        // Straight colours are mixed first and multiplied by the mixed alpha afterwards. Halfway
        // from opaque red to transparent red this gives (0.5, 0, 0, 0.5), still pure red.
        const float alpha = mix(a.a, c.a);
        out.c[0][i] = mix(a.r, c.r) * alpha;
        out.c[1][i] = mix(a.g, c.g) * alpha;
        out.c[2][i] = mix(a.b, c.b) * alpha;
        out.c[3][i] = alpha;
    }
}

// Premultiplied source over the destination planes, written to out.
void sourceOver(ConstColorPlanes src, ConstColorPlanes dst, ColorPlanes out, uint32_t n) {
    // Each pixel's k is computed before its channels are written, and each output reads only its
    // own index, so out may be the same memory as dst. Source alpha 0.25 over alpha 1 gives 0.25 +
    // 0.75 = 1.
    for (uint32_t i = 0; i < n; ++i) {
        const float k = 1 - src.a[i];
        out.r[i] = src.r[i] + dst.r[i] * k;
        out.g[i] = src.g[i] + dst.g[i] * k;
        out.b[i] = src.b[i] + dst.b[i] * k;
        out.a[i] = src.a[i] + dst.a[i] * k;
    }
}

// Draws the source: blended by the blend index into attachment 0, or over attachment 2 in a group.
template <bool GROUP>
void drawSource(FragmentSpan& s, const SourcePlanes& source) {
    const uint32_t n = s.count;
    // In a group the blend index is not applied to the single shape; groupResolveFragment applies
    // its own when the finished group is blended.
    if constexpr (GROUP) {
        sourceOver(source.planes(), s.destination(2), s.color(2), n);
    } else {
        // The lookup relies on the factories having checked the index. Its default of 0 is the one
        // checkBlendIndex uses, so a missing constant means the same in both places.
        const CompositeBlendFunction blend = compositeBlendFunction(s.bindings().constants().intOr(0, 0), false);
        blend(source.planes(), ONES.data(), s.destination(0), s.color(0), n);
    }
}

// With a gradient the uniforms' colour is not read at all, so uniformsIndex matters only for solid
// shapes.
template <bool GRADIENT>
void shapeSource(const FragmentSpan& s, int uniformsIndex, int colorsIndex, SourcePlanes& source) {
    if constexpr (GRADIENT)
        gradientSource(s, colorsIndex, source);
    else
        solidSource(s.bindings().value<GPUVectorUniforms>(uniformsIndex).color, s.count, source);
}

// ---- fill composite -----------------------------------------------------------------------

template <bool GROUP, bool CENTERED, bool GRADIENT>
void fillCompositeFragment(FragmentSpan& s) {
    int32_t* winding = s.integer(1);
    // Centre-aligned strokes never read the count, so it can be zeroed here, ready for the next
    // fill. For inside and outside strokes it has to survive this pass, because keepAligned tests
    // it afterwards.
    for (uint32_t i = 0; i < s.count; ++i) {
        if (winding[i] == 0) s.discard(i);
        else if (CENTERED) winding[i] = 0;
    }
    SourcePlanes source;
    shapeSource<GRADIENT>(s, GPU_VECTOR_FILL_UNIFORMS, GPU_VECTOR_FILL_GRADIENT_COLORS, source);
    drawSource<GROUP>(s, source);
}

// The fill's triangles coloured where they cover, in one pass without the winding count.
template <bool CURVES, bool GRADIENT>
void fillFragment(FragmentSpan& s) {
    // Without curves the varyings are not read and no pixel is discarded, which is what lets
    // makeFillFragment set discards to false.
    if constexpr (CURVES) {
        const float* u = s.varying(0);
        const float* v = s.varying(1);
        for (uint32_t i = 0; i < s.count; ++i)
            if (!(u[i] * u[i] - v[i] < 0)) s.discard(i);
    }
    SourcePlanes source;
    shapeSource<GRADIENT>(s, GPU_VECTOR_FILL_UNIFORMS, GPU_VECTOR_FILL_GRADIENT_COLORS, source);
    drawSource<false>(s, source);
}

// ---- strokes ------------------------------------------------------------------------------

template <int ALIGNMENT>
void keepAligned(FragmentSpan& s) {
    // Centred strokes are kept everywhere and leave attachment 1 untouched. For the others, a
    // count of 2 keeps an inside stroke's pixel and discards an outside one's; a count of 0 does
    // the reverse.
    if constexpr (ALIGNMENT != CENTER) {
        const int32_t* winding = s.integer(1);
        for (uint32_t i = 0; i < s.count; ++i)
            if ((winding[i] != 0) != (ALIGNMENT == INSIDE)) s.discard(i);
    }
}

template <bool GROUP, int ALIGNMENT, bool GRADIENT>
void strokeFragment(FragmentSpan& s) {
    keepAligned<ALIGNMENT>(s);
    SourcePlanes source;
    shapeSource<GRADIENT>(s, GPU_VECTOR_STROKE_UNIFORMS, GPU_VECTOR_STROKE_GRADIENT_COLORS, source);
    drawSource<GROUP>(s, source);
}

template <bool GROUP, int ALIGNMENT, bool GRADIENT>
void strokeCircleFragment(FragmentSpan& s) {
    const float* u = s.varying(0);
    const float* v = s.varying(1);
    // The rim itself is kept. The quad's corner (1, 1) gives 2 and is dropped, (0.6, 0.6) gives
    // 0.72 and stays. strokeFragment then adds the alignment's discards, so a pixel has to pass
    // both tests.
    for (uint32_t i = 0; i < s.count; ++i)
        if (u[i] * u[i] + v[i] * v[i] > 1) s.discard(i);
    strokeFragment<GROUP, ALIGNMENT, GRADIENT>(s);
}

// ---- group resolve ------------------------------------------------------------------------

void groupResolveFragment(FragmentSpan& s) {
    const uint32_t n = s.count;
    const ConstColorPlanes group = s.destination(2);
    // Pixels the group never painted are dropped, so attachment 0 keeps its colour there.
    for (uint32_t i = 0; i < n; ++i)
        if (group.a[i] <= 0) s.discard(i);
    // The blend reads a copy of its own, independent of the planes cleared at the end.
    alignas(64) float src[4][MAX_SPAN_LENGTH];
    const float* groupPlanes[4] = {group.r, group.g, group.b, group.a};
    for (int c = 0; c < 4; ++c) std::copy_n(groupPlanes[c], n, src[c]);
    alignas(64) float k[MAX_SPAN_LENGTH];
    // Opacity enters as the coverage of the finished group, so overlaps inside it do not show: two
    // opaque shapes at opacity 0.5 cover 0.5 where they overlap, while fading each by itself would
    // give 0.75.
    std::fill_n(k, n, s.bindings().value<GPUVectorCompositeGroupUniforms>(GPU_VECTOR_GROUP_UNIFORMS).opacity);
    const CompositeBlendFunction blend = compositeBlendFunction(s.bindings().constants().intOr(0, 0), false);
    blend({src[0], src[1], src[2], src[3]}, k, s.destination(0), s.color(0), n);
    // Emptying attachment 2 lets the next group start from transparent; it has to come after the
    // group's colours were read.
    const ColorPlanes cleared = s.color(2);
    for (float* plane : {cleared.r, cleared.g, cleared.b, cleared.a}) std::fill_n(plane, n, 0.0f);
}

// ---- factories ----------------------------------------------------------------------------

Status checkBlendIndex(const FunctionConstantValues& c, const char* name) {
    // Checking here makes a bad index fail when the function is made, not while a span is drawn.
    const int32_t index = c.intOr(GPU_VECTOR_BLEND_INDEX, 0);
    if (!isCompositeBlendIndex(index))
        return Error::invalid(std::string(name) + ": no blend mode has the index " + std::to_string(index));
    return {};
}

// A missing constant means centred. Callers get one of the three known values or an error.
Result<int> alignmentOf(const FunctionConstantValues& c, const char* name) {
    const int32_t alignment = c.intOr(GPU_VECTOR_STROKE_ALIGNMENT, CENTER);
    if (alignment < INSIDE || alignment > OUTSIDE)
        return Error::invalid(std::string(name) + ": no stroke alignment " + std::to_string(alignment));
    return int(alignment);
}

// Turns three run-time flags into one of the eight instantiations, so the pixel loops carry no
// such branches. The argument order is that of fillCompositeFragment: group, centred, gradient.
template <template <bool, bool, bool> class Pick>
FragmentFunctionPointer pickFill(bool group, bool centered, bool gradient) {
    if (group) {
        if (centered) return gradient ? Pick<true, true, true>::entry : Pick<true, true, false>::entry;
        return gradient ? Pick<true, false, true>::entry : Pick<true, false, false>::entry;
    }
    if (centered) return gradient ? Pick<false, true, true>::entry : Pick<false, true, false>::entry;
    return gradient ? Pick<false, false, true>::entry : Pick<false, false, false>::entry;
}

// A function template cannot be a template template argument, so this struct carries its address
// to pickFill.
template <bool G, bool C, bool R>
struct FillEntry {
    static constexpr FragmentFunctionPointer entry = &fillCompositeFragment<G, C, R>;
};

Result<FragmentFunction> makeFillCompositeFragment(const FunctionConstantValues& c) {
    PEMLARK_TRY(checkBlendIndex(c, "gpu_vector_fake_stencil_composite_fragment"));
    const Result<int> alignment = alignmentOf(c, "gpu_vector_fake_stencil_composite_fragment");
    if (!alignment) return alignment.error();
    return FragmentFunction{.entry = pickFill<FillEntry>(c.boolOr(GPU_VECTOR_COMPOSITE_GROUP, false), *alignment == CENTER,
                                                         c.boolOr(GPU_VECTOR_GRADIENT, false)),
                            .discards = true};
}

template <bool CIRCLE, bool G, int A, bool R>
constexpr FragmentFunctionPointer strokeEntry() {
    if constexpr (CIRCLE) return &strokeCircleFragment<G, A, R>;
    else return &strokeFragment<G, A, R>;
}

template <bool CIRCLE>
Result<FragmentFunction> makeStrokeFragment(const FunctionConstantValues& c) {
    const char* name = CIRCLE ? "gpu_vector_stroke_circle_fragment" : "gpu_vector_stroke_fragment";
    PEMLARK_TRY(checkBlendIndex(c, name));
    const Result<int> aligned = alignmentOf(c, name);
    if (!aligned) return aligned.error();
    const int alignment = *aligned;
    const bool group = c.boolOr(GPU_VECTOR_COMPOSITE_GROUP, false), gradient = c.boolOr(GPU_VECTOR_GRADIENT, false);
    FragmentFunctionPointer entry = nullptr;
    // The group and gradient flags become template arguments at the call, while the alignment is
    // still picked at run time inside. The arguments cannot be deduced, hence the explicit
    // operator() calls below.
    const auto choose = [&]<bool G, bool R>() {
        entry = alignment == INSIDE   ? strokeEntry<CIRCLE, G, INSIDE, R>()
                : alignment == CENTER ? strokeEntry<CIRCLE, G, CENTER, R>()
                                      : strokeEntry<CIRCLE, G, OUTSIDE, R>();
    };
    if (group) gradient ? choose.template operator()<true, true>() : choose.template operator()<true, false>();
    else gradient ? choose.template operator()<false, true>() : choose.template operator()<false, false>();
    return FragmentFunction{.entry = entry, .discards = true};
}

Result<FragmentFunction> makeFillFragment(const FunctionConstantValues& c) {
    PEMLARK_TRY(checkBlendIndex(c, "gpu_vector_fill_fragment"));
    const bool curves = c.boolOr(GPU_VECTOR_FILL_CURVES, false), gradient = c.boolOr(GPU_VECTOR_GRADIENT, false);
    const FragmentFunctionPointer entry = curves ? (gradient ? &fillFragment<true, true> : &fillFragment<true, false>)
                                                 : (gradient ? &fillFragment<false, true> : &fillFragment<false, false>);
    // fillFragment draws with GROUP false, so attachment 0 is the only one it writes. A variant
    // that drew into a group would need a wider mask.
    FragmentFunction f{.entry = entry, .discards = curves, .attachments = COLOR_ATTACHMENT_0};
    // Offered only when every covered pixel gets the same source: no curve test, no gradient, and
    // blend index 0. The lambda must yield exactly what solidSource would, or the two routes would
    // differ in colour.
    if (!curves && !gradient && c.intOr(GPU_VECTOR_BLEND_INDEX, 0) == 0)
        f.laysColorOver = ColorOver{.color = [](const Bindings& b, float* out) {
            const float4& color = b.value<GPUVectorUniforms>(GPU_VECTOR_FILL_UNIFORMS).color;
            const float a = std::clamp(color.w, 0.0f, 1.0f);
            out[0] = color.x * a, out[1] = color.y * a, out[2] = color.z * a, out[3] = a;
            return true;
        }};
    return f;
}

Result<FragmentFunction> makeWindingFragment(const FunctionConstantValues&) {
    return FragmentFunction{.entry = &windingFragment, .attachments = WINDING_ATTACHMENT};
}

Result<FragmentFunction> makeGroupResolveFragment(const FunctionConstantValues& c) {
    PEMLARK_TRY(checkBlendIndex(c, "gpu_vector_fake_stencil_composite_group_resolve"));
    return FragmentFunction{.entry = &groupResolveFragment, .discards = true};
}

// The number after each vertex function is how many varyings it writes, and has to match its body:
// 2 for the uv, 0 for stroke strips.
const ShaderRegistration GPU_VECTOR_VERTEX("gpu_vector_vertex", VertexFunction{&gpuVectorVertex, 2});
const ShaderRegistration STROKE_VERTEX("gpu_vector_stroke_vertex", VertexFunction{&strokeVertex, 0});
const ShaderRegistration STROKE_CIRCLE_VERTEX("gpu_vector_stroke_circle_vertex", VertexFunction{&strokeCircleVertex, 2});
const ShaderRegistration WINDING_FRAGMENT("gpu_vector_fake_stencil_fragment", FragmentFactory(&makeWindingFragment));
const ShaderRegistration FILL_COMPOSITE_FRAGMENT("gpu_vector_fake_stencil_composite_fragment",
                                                 FragmentFactory(&makeFillCompositeFragment));
const ShaderRegistration FILL_FRAGMENT("gpu_vector_fill_fragment", FragmentFactory(&makeFillFragment));
const ShaderRegistration STROKE_FRAGMENT("gpu_vector_stroke_fragment", FragmentFactory(&makeStrokeFragment<false>));
const ShaderRegistration STROKE_CIRCLE_FRAGMENT("gpu_vector_stroke_circle_fragment",
                                                FragmentFactory(&makeStrokeFragment<true>));
const ShaderRegistration CLEAR_WINDING_FRAGMENT("gpu_vector_fake_stencil_clear_winding_order_buffer",
                                                FragmentFunction{.entry = &clearWindingFragment,
                                                                 .attachments = WINDING_ATTACHMENT});
const ShaderRegistration GROUP_RESOLVE_FRAGMENT("gpu_vector_fake_stencil_composite_group_resolve",
                                                FragmentFactory(&makeGroupResolveFragment));

}  // namespace

}  // namespace pemlark::gpu
