#pragma once
// What a Brush strokes with, as one value: made once a stroke by the brush's user (the brush tool
// from its state and its sub-tool's layer, a preview or the brush editor's pad from their own
// choices) and handed to Brush::beginStroke, to a recognised shape's redraw and to the hover
// preview. The brush keeps the value of its running (or last) stroke and reads it per mark; it
// never changes it.
#include "engine/brush/BrushSettings.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class SeededRandom;

// The flips of the surface relative to the screen, and the transform into surface pixels; its
// inverse followed by canvasToScreen maps surface pixels to screen points.
struct BrushSurfaceTransform {
    bool flippedX = false;
    bool flippedY = false;
    AffineTransform screenToSurfaceTransform;

    bool operator==(const BrushSurfaceTransform&) const = default;
};

struct BrushStrokeSetup {
    BrushSurfaceTransform surfaceTransform;
    int64_t size = 70;
    float strength = 1;  // 0 to 1
    RGBColor primaryColor = RGBColor::black;
    RGBColor secondaryColor = RGBColor::white;
    bool erase = false;
    bool smudge = false;
    // Replaces the settings' brush mode.
    std::optional<BrushMode> modeOverride;
    // The cursor outline at the newest mark while the stroke is shown.
    bool showCursor = false;
    // Seeded random source for reproducible strokes; without one, the system's.
    std::shared_ptr<SeededRandom> rng;
    // The stroke starts with a full paint load.
    bool forceReload = false;
    // Used in place of the document's settings and dual-brush settings.
    std::optional<BrushSettings> settingsOverride;
    std::optional<BrushSettings> dualSettingsOverride;
    // The new marks of a wet stroke are stamped in one pass rather than in chunks.
    bool generateRealTimeRenderData = false;
    // A brush preview: the document's smoothing as it is, and vector marks at their opacity.
    bool renderingBrushPreview = false;
    // Applied when the stroke is stamped and committed.
    std::optional<TextureHandle> maskTexture;
    // The committed stroke keeps the surface's alpha.
    bool alphaLock = false;
    // The canvas's drawing guides and ruler, which limit and copy the stroke.
    std::optional<GuidesAndRulerState> guideState;
    AffineTransform worldToSurface;
    AffineTransform canvasToScreen;
};

}  // namespace pemlark
