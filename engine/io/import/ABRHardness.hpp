#pragma once
// The shared soft round tip of a brush-pack hardness: its texture id and name, the tip scale that
// goes with it and the blur radius its picture is rendered with (on a 512-pixel side); and the
// picture itself, rendered from the library's round tip and stored once per hardness.
#include "engine/brush/BrushLibrary.hpp"
#include "platform/image/GreyImage.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {
class Renderer;
class ResourceManager;
}  // namespace pemlark

namespace pemlark::abr {

inline constexpr int HARDNESS_TEXTURE_SIDE = 512;
inline constexpr std::string_view HARDNESS_TEXTURE_PREFIX = "pemlark.brush_texture.shape.hardness_";

struct HardnessTip {
    std::string textureId;  // "pemlark.brush_texture.shape.hardness_" and the hardness
    std::string name;       // "Hardness " and the hardness in the user's locale, at most 2 decimals
    float tipScale = 1;
    float blurRadius = 0;  // in pixels of the 512-pixel texture
};

// For a hardness in 0...1 (below 1: a hardness of 1 is the round tip itself).
[[nodiscard]] HardnessTip hardnessTip(float hardness);
// The hardness a texture id names; none for every other id.
[[nodiscard]] std::optional<float> hardnessOfTexture(std::string_view textureId);

// The round tip drawn scaled by the tip scale about the centre of an opaque black square of the
// side, then blurred by the radius; none when the round texture cannot be had. Waits for the
// renderer; never on its queue.
[[nodiscard]] std::optional<image::GreyImage> renderHardnessPicture(const HardnessTip& tip, const BrushTexture& round,
                                                                    Renderer& renderer, ResourceManager& resources);

// Where the shared texture of the tip comes from, and what brushes of that hardness name.
struct HardnessTexture {
    GUID shapeTexture;
    bool made = false;  // rendered and stored by this call
};
// The tip's texture id when the library has it (nothing is rendered) or lacks the round tip;
// otherwise its picture rendered and stored under that id, or the round tip's id when the picture
// cannot be made or written (no entry is left then).
[[nodiscard]] HardnessTexture makeHardnessTexture(const HardnessTip& tip, Atomic<BrushLibrary>& library,
                                                  const std::filesystem::path& texturesDir, Renderer& renderer,
                                                  ResourceManager& resources);

}  // namespace pemlark::abr
