#pragma once
// The engine as the screens reach it: what the canvas and the editor take of it, and the shared
// library the start screen loads, and what the import reaches. The app's Engine implements it. Main thread only.
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/core/EffectRenderQuality.hpp"
#include "engine/io/import/ImportEngine.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class BrushManager;
class ColorPaletteManager;
class Preferences;
class Renderer;
class ResourceManager;
class ThumbnailManager;

class ScreensEngine : public CanvasEngine, public ImportEngine {
public:
    // Named by both bases; one implementation answers both.
    [[nodiscard]] const std::shared_ptr<Renderer>& renderer() const override = 0;
    [[nodiscard]] const std::shared_ptr<ResourceManager>& resourceManager() const override = 0;
    [[nodiscard]] std::shared_ptr<Preferences> preferences() const override = 0;
    // Reads the preferences and the brush library; the start screen calls it as its view loads.
    virtual void loadSharedLibrary() = 0;
    // What the library screen's cells show; the editor screen refreshes the project's thumbnail
    // before it closes.
    [[nodiscard]] const std::shared_ptr<BrushManager>& brushManager() const override = 0;
    [[nodiscard]] const std::shared_ptr<ThumbnailManager>& thumbnailManager() const override = 0;
    // The palette library and its files; the colour panel shows and edits them.
    [[nodiscard]] const std::shared_ptr<ColorPaletteManager>& colorPaletteManager() const override = 0;
    // The effect qualities the settings offer on this device, lowest first.
    [[nodiscard]] virtual std::vector<EffectRenderQuality> getAvailableEffectRenderQualityOptions() const = 0;
};

}  // namespace pemlark
