/*
 * Answers questions about layer kinds from one table that pairs each kind with its text key. The
 * lists of all kinds and of effects are derived from that table at compile time, in its row order,
 * and handed out as spans over static storage, so callers may keep them. Raw numbers go through a
 * range check that knows the gaps in the numbering.
 */
#include "engine/model/values/LayerType.hpp"

#include <array>

namespace pemlark {
namespace {

struct Row {
    LayerType type;
    std::string_view key;
};

// Rows follow the enum's declaration order, since both lists promise that order and copy it from
// here. A new kind needs a row, larger array counts and, outside the present ranges, a change in
// layerTypeFromRaw.
constexpr std::array<Row, 29> ROWS{{
    {LayerType::pixel, "layer.pixel"},
    {LayerType::vector, "layer.vector"},
    {LayerType::text, "layer.text"},
    {LayerType::path, "layer.path"},
    {LayerType::symbol, "layer.symbol"},
    {LayerType::group, "layer.group"},
    {LayerType::camera, "layer.camera"},
    {LayerType::placeholder, "layer"},
    {LayerType::transform, "layer.transform"},
    {LayerType::audioClip, "layer.audio"},
    {LayerType::standard, "layer.animation"},
    {LayerType::background, "layer.background"},
    {LayerType::video, "layer.video"},
    {LayerType::gaussianBlurEffect, "layer.gaussian"},
    {LayerType::dropShadowEffect, "layer.dropshadow"},
    {LayerType::pixelateEffect, "layer.pixelate"},
    {LayerType::chromaKeyEffect, "layer.chroma_key"},
    {LayerType::adjustmentsEffect, "layer.adjustments"},
    {LayerType::sharpnessEffect, "layer.sharpness"},
    {LayerType::halftoneEffect, "layer.halftone"},
    {LayerType::propertyNoiseEffect, "layer.noise"},
    {LayerType::perspectiveEffect, "layer.perspective"},
    {LayerType::boneEffect, "layer.bones"},
    {LayerType::meshEffect, "layer.mesh"},
    {LayerType::warpEffect, "layer.warp"},
    {LayerType::orientAlongMotionPathEffect, "layer.orient_along_motion_path"},
    {LayerType::spinEffect, "layer.spin"},
    {LayerType::parallaxEffect, "layer.parallax"},
    {LayerType::strokeEffect, "layer.stroke"},
}};

constexpr std::array<LayerType, 29> ALL_LAYER_TYPES = [] {
    std::array<LayerType, 29> out{};
    for (size_t i = 0; i < ROWS.size(); ++i) out[i] = ROWS[i].type;
    return out;
}();

// Built at compile time, so first use from several threads needs no guard.
constexpr std::array<LayerType, 16> EFFECTS = [] {
    // More than 16 effect rows would write past the end, which the compiler rejects in a constant
    // expression; with fewer, the spare places would hold pixel, whose value is 0.
    std::array<LayerType, 16> out{};
    size_t n = 0;
    for (const Row& r : ROWS)
        if (isEffect(r.type)) out[n++] = r.type;
    return out;
}();

}  // namespace

std::optional<LayerType> layerTypeFromRaw(int64_t raw) {
    // The check must come before the cast, which would accept numbers that name no kind: 106 gives
    // halftoneEffect, 107 gives none.
    const bool known = (raw >= 0 && raw <= 12) || (raw >= 100 && raw <= 106) || (raw >= 120 && raw <= 128);
    if (!known) return std::nullopt;
    return static_cast<LayerType>(raw);
}

std::optional<EffectType> effectTypeOf(LayerType type) {
    if (!isEffect(type)) return std::nullopt;
    switch (type) {
        case LayerType::propertyNoiseEffect:
        case LayerType::orientAlongMotionPathEffect:
        case LayerType::spinEffect:
        case LayerType::parallaxEffect:
            return EffectType::propertyModifier;
        case LayerType::boneEffect: return EffectType::bones;
        // Catches every other effect, so a new one counts as render until it gets a case above.
        default: return EffectType::render;
    }
}

std::span<const LayerType> allLayerTypes() { return ALL_LAYER_TYPES; }

std::span<const LayerType> effectTypes() { return EFFECTS; }

std::string_view localizationKey(LayerType type) {
    for (const Row& r : ROWS)
        if (r.type == type) return r.key;
    return "layer";
}

}  // namespace pemlark
