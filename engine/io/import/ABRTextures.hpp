#pragma once
// Decoded tips and patterns of brush packs stored as brush textures: tips as shapes fitted into
// the library's side, patterns as grey grains named after the pattern.
#include "engine/brush/BrushLibrary.hpp"
#include "engine/io/import/ABRSamples.hpp"
#include "platform/image/GreyImage.hpp"

#include <filesystem>

namespace pemlark::abr {

// The grey texture picture of a decoded record: a tip's own grey, fitted when larger than the
// library's side; a pattern's grey, or the texture picture of its RGB colours.
[[nodiscard]] std::optional<image::GreyImage> texturePicture(const SampleRecord& record, BrushTextureType type);

// Stores the record's picture; the new texture, or coreGraphicsError when no picture or PNG file
// could be made and textureWriteFailed when its file could not be written (no entry is left).
[[nodiscard]] Read<BrushTexture> storeTexture(const SampleRecord& record, BrushTextureType type,
                                              Atomic<BrushLibrary>& library,
                                              const std::filesystem::path& texturesDir);

}  // namespace pemlark::abr
