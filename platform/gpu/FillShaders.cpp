// The flood fill: "fill_vertex" places the unit quad by the mvp of CompositeUniforms (vertex
// bytes 1); "fill_fragment" reads the threshold map's red channel, the pixel's difference (0-1)
// from the fill's seed, and writes the opaque fill colour where it is at most the threshold,
// nothing elsewhere.
//
// Varyings of "fill_vertex": 0-1 texture coordinates.
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>

namespace pemlark::gpu {

using namespace shader;

namespace {

const SamplerState& fillSampler() {
    static const SamplerState sampler([] {
        SamplerDescriptor d;
        d.label = "fill";  // nearest, clamped to the edge
        return d;
    }());
    return sampler;
}

void fillVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto vertices = b.array<CompositeVertex>(0);
    precondition(vertexId < vertices.size(), "fill_vertex: vertex index beyond the vertex buffer");
    const CompositeVertex& v = vertices[vertexId];
    const float3x3& m = b.value<CompositeUniforms>(1).mvp;
    const float x = v.position[0], y = v.position[1];
    out.position[0] = m.columns[0].x * x + m.columns[1].x * y + m.columns[2].x;
    out.position[1] = m.columns[0].y * x + m.columns[1].y * y + m.columns[2].y;
    out.position[2] = 0;
    out.position[3] = m.columns[0].z * x + m.columns[1].z * y + m.columns[2].z;
    out.varyings[0] = v.uv[0];
    out.varyings[1] = v.uv[1];
}

void fillFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<FillUniforms>(0);
    const ColorPlanes o = s.color(0);
    const uint32_t n = s.count;
    const Texture* map = s.bindings().texture(0);
    alignas(64) float value[4][MAX_SPAN_LENGTH];
    if (map && map->hasMemory()) {
        float* const planes[4] = {value[0], value[1], value[2], value[3]};
        fillSampler().sample(*map, s.varying(0), s.varying(1), n, planes);
    } else {
        std::fill_n(value[0], n, 2.0f);  // no map selects nothing
    }
    for (uint32_t i = 0; i < n; ++i) {
        const float k = value[0][i] <= u.threshold ? 1.0f : 0.0f;
        o.r[i] = u.color.x * k;
        o.g[i] = u.color.y * k;
        o.b[i] = u.color.z * k;
        o.a[i] = k;
    }
}

const ShaderRegistration FILL_VERTEX("fill_vertex", VertexFunction{&fillVertex, 2});
const ShaderRegistration FILL_FRAGMENT("fill_fragment", FragmentFunction{&fillFragment});

}  // namespace

}  // namespace pemlark::gpu
