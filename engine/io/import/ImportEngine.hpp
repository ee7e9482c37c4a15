#pragma once
// What the import reaches of the Engine beyond the editor's share: the palette library, the brush
// library and the error log. The Engine implements it. Main thread, except logError, which any thread may call.
#include "engine/brush/Forward.hpp"
#include "engine/editor/EditorEngine.hpp"

#include <memory>

namespace pemlark {

struct Error;

class ImportEngine : public EditorEngine {
public:
    [[nodiscard]] virtual const std::shared_ptr<ColorPaletteManager>& colorPaletteManager() const = 0;
    // Brush, collection and brush-pack files and brush textures join its library.
    [[nodiscard]] virtual const std::shared_ptr<BrushManager>& brushManager() const = 0;
    // Records an error for the app's error log.
    virtual void logError(const Error& error) = 0;
};

}  // namespace pemlark
