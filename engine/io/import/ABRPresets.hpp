#pragma once
// Brush-pack presets mapped onto brush settings: only the keys the mapping knows are read, every
// other field keeps its default. The main brush and, where the preset has one, its dual brush.
#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/BrushSettings.hpp"
#include "engine/io/import/ABRDescriptor.hpp"

#include <map>
#include <optional>
#include <string>

namespace pemlark::abr {

// From the ids of a pack's tips and patterns to the textures made of them.
using TextureIds = std::map<std::string, GUID>;

// The blend mode of a preset's enumerator; none for keys outside the table.
[[nodiscard]] std::optional<BlendMode> blendMode(std::string_view key);

// The settings every mapped brush starts from.
[[nodiscard]] BrushSettings presetDefaults();

// Applies the preset to settings; the tip scale (1, or that of the tip's hardness). Texture sizes
// come from library; a hardness tip is named by its shared texture id.
float applyDescriptor(const Dictionary& preset, BrushSettings& settings, const TextureIds& textureIds,
                      const BrushLibrary& library);

// The dual brush of a preset whose main brush is main; none when the preset has none.
[[nodiscard]] std::optional<BrushSettings> dualBrush(const Dictionary& preset, const BrushSettings& main,
                                                     const TextureIds& textureIds, const BrushLibrary& library);

}  // namespace pemlark::abr
