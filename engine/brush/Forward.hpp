#pragma once
// Declarations of the brush area's types, for headers that only name them.

namespace pemlark {

class Brush;
class BrushCollection;
class BrushContexts;
class BrushManager;
class BrushMarkGenerator;
struct BrushSettings;
class BrushSettingsContainer;
class BrushStrokeCommit;
class BrushStrokeDisplay;
class BrushStrokeRenderer;
struct BrushTexture;
class BrushTextureLibrary;
class ColorPaletteManager;
class DeleteConfirmationPresenter;
class SharedLibrary;
class SingleBrushContext;

}  // namespace pemlark
