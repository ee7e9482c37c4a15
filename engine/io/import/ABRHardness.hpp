#pragma once
// The shared soft round tip of a brush-pack hardness: its texture id and name, the tip scale that
// goes with it and the blur radius its picture is rendered with (on a 512-pixel side).
#include <string>

namespace pemlark::abr {

inline constexpr int HARDNESS_TEXTURE_SIDE = 512;

struct HardnessTip {
    std::string textureId;  // "pemlark.brush_texture.shape.hardness_" and the hardness
    std::string name;       // "Hardness " and the hardness in the user's locale, at most 2 decimals
    float tipScale = 1;
    float blurRadius = 0;  // in pixels of the 512-pixel texture
};

// For a hardness in 0...1 (below 1: a hardness of 1 is the round tip itself).
[[nodiscard]] HardnessTip hardnessTip(float hardness);

}  // namespace pemlark::abr
