// The palette branch of the import: a palette file joins the palette library.
#include "engine/io/import/Import.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/ColorPalette.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/io/import/ImportEngine.hpp"

namespace pemlark {

std::optional<Error> Import::importPalette(std::span<const std::byte> data, ImportEngine& engine) {
    const std::shared_ptr<ResourceManager>& resources = engine.resourceManager();
    const std::shared_ptr<ColorPaletteManager>& palettes = engine.colorPaletteManager();
    if (!resources || !palettes) return Error(ErrorCode::unsupportedFileType, "no palette library to import into");
    const std::shared_ptr<ResourceLoader> loader = resources->getLoader(ResourceType::colorPalette);
    std::shared_ptr<Resource> decoded = loader ? loader->deserialize(data) : nullptr;
    std::shared_ptr<ColorPalette> palette = std::dynamic_pointer_cast<ColorPalette>(std::move(decoded));
    if (!palette) return Error(ErrorCode::unsupportedFileType, "the bytes hold no palette");
    palettes->addUncapturedPalette(std::move(palette), *resources);
    return std::nullopt;
}

}  // namespace pemlark
