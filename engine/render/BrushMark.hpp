#pragma once
// The records a brush stroke hands to its stamping: one BrushMark per stamp, the optional
// per-mark gradation and bleed data, and the grain parameters, laid out as the brush shaders
// read them (platform/gpu/BrushShaderTypes.hpp).
#include "platform/gpu/BrushShaderTypes.hpp"

#include <cstdint>

namespace pemlark {

using gpu::shader::BrushMark;
using gpu::shader::BrushMarkOptionalData;
using gpu::shader::GrainUniforms;

// Where the grain is applied: to every stamp by the stamping, or to the whole stroke when it is
// composited.
enum class GrainRenderingMode : int64_t { perStamp = 0, perStroke = 1 };

}  // namespace pemlark
