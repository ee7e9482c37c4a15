/*
 * Gives each listed effect class a struct of typed handles, and gathers those structs in
 * EffectLayerProperties, which effectLayerProperties() returns by const reference. A handle's type
 * names both the owning class and the value type, so a handle for one effect can't stand in for
 * another's by mistake. Callers go from the accessor to the effect's struct and then to the field,
 * for instance dropShadow.radius.
 */
#pragma once
// The editable properties of the effect kinds with plain settings, for the editor's undoable
// edits (the bone effect registers its own; perspective, warp and mesh grids are edited by their
// tools through generic snapshots).
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"

namespace pemlark {

// The lambda in EffectLayers+Properties.cpp fills these by designated initialisers, which must
// follow declaration order; reordering members here without reordering them there fails to
// compile. The same holds for the structs below.
struct GaussianBlurEffectProperties {
    LayerProperty<GaussianBlurEffect, float> radius;
    LayerProperty<GaussianBlurEffect, bool> clipToBounds;
};

struct DropShadowEffectProperties {
    LayerProperty<DropShadowEffect, float> radius;
    LayerProperty<DropShadowEffect, RGBColor> color;
    LayerProperty<DropShadowEffect, float> opacity;
    // One handle covers both components, so an edit replaces x and y together, although keyframes
    // address them as the separate channels "os.x" and "os.y".
    LayerProperty<DropShadowEffect, Float2> offset;
    LayerProperty<DropShadowEffect, bool> inGlobalSpace;
};

struct PixelateEffectProperties {
    LayerProperty<PixelateEffect, int64_t> cellSize;
    LayerProperty<PixelateEffect, Float2> pivot;
};

struct ChromaKeyEffectProperties {
    LayerProperty<ChromaKeyEffect, RGBColor> keyColor;
    LayerProperty<ChromaKeyEffect, float> threshold;
    LayerProperty<ChromaKeyEffect, float> feathering;
};

struct AdjustmentsEffectProperties {
    LayerProperty<AdjustmentsEffect, float> hue;
    LayerProperty<AdjustmentsEffect, float> saturation;
    LayerProperty<AdjustmentsEffect, float> brightness;
    LayerProperty<AdjustmentsEffect, float> contrast;
};

struct SharpnessEffectProperties {
    LayerProperty<SharpnessEffect, float> sharpness;
};

struct HalftoneEffectProperties {
    LayerProperty<HalftoneEffect, float> cellSize;
    // In radians, as in HalftoneEffect.
    LayerProperty<HalftoneEffect, float> rotation;
    LayerProperty<HalftoneEffect, float> bleed;
};

struct StrokeEffectProperties {
    LayerProperty<StrokeEffect, float> width;
    LayerProperty<StrokeEffect, StrokeAlignment> alignment;
    // The alpha is part of this colour, whereas the drop shadow keeps an RGB colour and a separate
    // opacity.
    LayerProperty<StrokeEffect, RGBAColor> color;
    LayerProperty<StrokeEffect, bool> antialias;
};

struct PropertyNoiseEffectProperties {
    LayerProperty<PropertyNoiseEffect, KeyframeChannel> targetChannel;
    LayerProperty<PropertyNoiseEffect, PropertyModificationOperation> operation;
    LayerProperty<PropertyNoiseEffect, float> minValue;
    LayerProperty<PropertyNoiseEffect, float> maxValue;
    // Kept as a 64-bit integer; a float represents consecutive integers exactly only up to
    // 16777216.
    LayerProperty<PropertyNoiseEffect, uint64_t> seed;
};

struct SpinEffectProperties {
    LayerProperty<SpinEffect, float> speed;
    LayerProperty<SpinEffect, bool> clockwise;
};

struct ParallaxEffectProperties {
    LayerProperty<ParallaxEffect, float> depth;
};

// A new effect kind needs a member here and a lambda at the same position in the .cpp initialiser.
struct EffectLayerProperties {
    GaussianBlurEffectProperties gaussianBlur;
    DropShadowEffectProperties dropShadow;
    PixelateEffectProperties pixelate;
    ChromaKeyEffectProperties chromaKey;
    AdjustmentsEffectProperties adjustments;
    SharpnessEffectProperties sharpness;
    HalftoneEffectProperties halftone;
    StrokeEffectProperties stroke;
    PropertyNoiseEffectProperties propertyNoise;
    SpinEffectProperties spin;
    ParallaxEffectProperties parallax;
};

// Registered on first use.
[[nodiscard]] const EffectLayerProperties& effectLayerProperties();

}  // namespace pemlark
