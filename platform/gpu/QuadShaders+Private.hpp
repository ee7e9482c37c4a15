#pragma once
// Shared by the shader files that draw a textured quad of composite vertices: its vertex stage and
// the linear sampler they read textures with.
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Shader.hpp"
#include "platform/gpu/ShaderTypes.hpp"

#include <cstdint>

namespace pemlark::gpu {

// Vertex `vertexId` of the composite vertices at buffer 0: its position, and its texture
// coordinates as varyings 0 and 1. `function` names the caller in the out-of-range message.
void quadVertex(const Bindings& b, uint32_t vertexId, VertexOutput& out, const char* function);

// (x, y) through the matrix as the clip-space position, (u, v) as varyings 0 and 1.
inline void placedVertex(const shader::float3x3& m, float x, float y, float u, float v, VertexOutput& out) {
    const shader::float3 p = shader::mul(m, x, y, 1);
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = 0;
    out.position[3] = p.z;
    out.varyings[0] = u;
    out.varyings[1] = v;
}

// Linear filtering, clamped coordinates.
const SamplerState& linearQuadSampler();

}  // namespace pemlark::gpu
