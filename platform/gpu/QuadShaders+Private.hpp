#pragma once
// Shared by the shader files that draw a textured quad of composite vertices: its vertex stage and
// the linear sampler they read textures with.
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Shader.hpp"

#include <cstdint>

namespace pemlark::gpu {

// Vertex `vertexId` of the composite vertices at buffer 0: its position, and its texture
// coordinates as varyings 0 and 1. `function` names the caller in the out-of-range message.
void quadVertex(const Bindings& b, uint32_t vertexId, VertexOutput& out, const char* function);

// Linear filtering, clamped coordinates.
const SamplerState& linearQuadSampler();

}  // namespace pemlark::gpu
