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
    auto palette = ColorPaletteLoader::decode(data);
    if (!palette) {
        // A palette past the bounds says which; any other failure is a file that holds no palette.
        if (palette.error().code == ErrorCode::pastLimit) return palette.error();
        return Error(ErrorCode::unsupportedFileType, "the bytes hold no palette: " + palette.error().message);
    }
    palettes->addUncapturedPalette(std::move(*palette), *resources);
    return std::nullopt;
}

}  // namespace pemlark
