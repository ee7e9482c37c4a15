#pragma once
// The byte layouts the colour pickers hand their shaders.
#include <cstdint>

namespace pemlark::gpu::shader {

// The square's fragment bytes (index 0): the pure hue.
struct ColorPickerUniforms {
    float color[3] = {0, 0, 0};
    float padding = 0;
};
static_assert(sizeof(ColorPickerUniforms) == 16);

// One corner of the wheel's triangle (vertex bytes 0): clip-space position and colour.
struct ColorPickerVertex {
    float position[2] = {0, 0};
    float padding0[2] = {0, 0};
    float color[3] = {0, 0, 0};
    float padding1 = 0;
};
static_assert(sizeof(ColorPickerVertex) == 32);

}  // namespace pemlark::gpu::shader
