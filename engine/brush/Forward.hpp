#pragma once
// Declarations of the brush area's types, for headers that only name them.

namespace pemlark {

class Brush;
class BrushCollection;
class BrushManager;
struct BrushSettings;
class BrushSettingsContainer;
struct BrushTexture;
class BrushTextureLibrary;
class ColorPaletteManager;
class DeleteConfirmationPresenter;
class SharedLibrary;
class SingleBrushContext;

}  // namespace pemlark
