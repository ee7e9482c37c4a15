#pragma once
// The kinds of layer a clip holds: 13 layer kinds (0 to 12) and 16 effect kinds (100 to 106,
// 120 to 128). The raw value is stored with every layer; a kind is an effect exactly when its
// raw value is above 12.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pemlark {

enum class LayerType : int64_t {
    pixel = 0, vector = 1, text = 2, path = 3, symbol = 4, group = 5, camera = 6, placeholder = 7,
    transform = 8, audioClip = 9, standard = 10, background = 11, video = 12,
    gaussianBlurEffect = 100, dropShadowEffect = 101, pixelateEffect = 102, chromaKeyEffect = 103,
    adjustmentsEffect = 104, sharpnessEffect = 105, halftoneEffect = 106,
    propertyNoiseEffect = 120, perspectiveEffect = 121, boneEffect = 122, meshEffect = 123, warpEffect = 124,
    orientAlongMotionPathEffect = 125, spinEffect = 126, parallaxEffect = 127, strokeEffect = 128,
};

// None for the gaps 13 to 99, 107 to 119 and everything outside 0 to 128.
[[nodiscard]] std::optional<LayerType> layerTypeFromRaw(int64_t raw);
// The 29 kinds in declaration order.
[[nodiscard]] std::span<const LayerType> allLayerTypes();
// The 16 effect kinds in declaration order.
[[nodiscard]] std::span<const LayerType> effectTypes();
[[nodiscard]] constexpr bool isEffect(LayerType type) { return static_cast<int64_t>(type) > 12; }
// The kinds whose geometry a bone rig moves: pixel, vector and path layers, mesh and warp effects.
[[nodiscard]] constexpr bool isSkinningDeformedKind(LayerType type) {
    return type == LayerType::pixel || type == LayerType::vector || type == LayerType::path ||
           type == LayerType::meshEffect || type == LayerType::warpEffect;
}
// How an effect acts: on the layer's pixels, on its evaluated properties, or as a bone rig.
enum class EffectType : int64_t { render = 0, propertyModifier = 1, bones = 2 };
// None for layer kinds.
[[nodiscard]] std::optional<EffectType> effectTypeOf(LayerType type);

// "layer.pixel" …; the placeholder's is the plain "layer".
[[nodiscard]] std::string_view localizationKey(LayerType type);

}  // namespace pemlark
