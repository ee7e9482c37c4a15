#pragma once
// The records a brush stroke hands to its stamping: one BrushMark per stamp, little-endian with
// natural alignment and a stride of 48 bytes, its optional gradation and bleed data (8 bytes),
// the wet-mix values of a wet stroke's marks, and the grain parameters. The marks and their
// optional data are laid out as the brush shaders read them (platform/gpu/BrushShaderTypes.hpp).
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/SimdWide.hpp"
#include "platform/gpu/BrushShaderTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace pemlark {

using gpu::shader::GrainUniforms;

// Where the grain is applied: to every stamp by the stamping, or to the whole stroke when it is
// composited.
enum class GrainRenderingMode : int64_t { perStamp = 0, perStroke = 1 };

struct BrushMark {
    Float2 position;  // centre, surface coordinates
    Float2 size;      // width and height of the mark's quad
    Float4 color;     // red, green, blue (0 to 1); alpha is the mark's opacity
    float rotation = 0;  // radians
    float opacityControl = 1;  // opacity relative to flow
    float pressure = 0;        // force, times the paint load after the first mark
    float grainDepth = 1;      // 0 to 1; 1 for per-stroke grain

    bool operator==(const BrushMark&) const = default;
};

struct BrushMarkOptionalData {
    float gradationWeight = 0;
    uint16_t bleedLowerLimit = 0;  // fractions of 65535
    uint16_t bleedUpperLimit = 0;

    bool operator==(const BrushMarkOptionalData&) const = default;
};

struct WetMixMark {
    float load = 1;
    float wetness = 0;
    float attack = 0;

    bool operator==(const WetMixMark&) const = default;
};

static_assert(sizeof(BrushMark) == 48 && offsetof(BrushMark, size) == 8 && offsetof(BrushMark, color) == 16 &&
              offsetof(BrushMark, rotation) == 32 && offsetof(BrushMark, grainDepth) == 44);
static_assert(sizeof(BrushMarkOptionalData) == 8 && offsetof(BrushMarkOptionalData, bleedUpperLimit) == 6);
static_assert(sizeof(WetMixMark) == 12);

static_assert(sizeof(BrushMark) == sizeof(gpu::shader::BrushMark) &&
              offsetof(BrushMark, grainDepth) == offsetof(gpu::shader::BrushMark, grainDepth));
static_assert(sizeof(BrushMarkOptionalData) == sizeof(gpu::shader::BrushMarkOptionalData));

}  // namespace pemlark
