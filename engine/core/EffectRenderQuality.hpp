#pragma once
// The quality of effect rendering, stored as its raw number.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace pemlark {

enum class EffectRenderQuality : uint8_t { low = 0, medium = 1, high = 2, ultra = 3 };

[[nodiscard]] constexpr std::optional<EffectRenderQuality> effectRenderQualityFromRaw(int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<EffectRenderQuality>(raw);
}

// low, medium, high, ultra.
[[nodiscard]] inline std::span<const EffectRenderQuality> allEffectRenderQualities() {
    static constexpr std::array<EffectRenderQuality, 4> ALL{EffectRenderQuality::low, EffectRenderQuality::medium,
                                                            EffectRenderQuality::high, EffectRenderQuality::ultra};
    return ALL;
}

}  // namespace pemlark
