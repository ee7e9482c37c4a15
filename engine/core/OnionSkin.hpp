#pragma once
// The onion-skin settings: how many faded copies of neighbouring frames or drawings show on each
// side, how they are counted, drawn and tinted, their opacities and optional out-of-pegs offsets.
// The preferences keep the settings new projects start with.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

struct OnionSkin {
    enum class Mode : int64_t { drawings = 0, frames = 1 };
    enum class Order : int64_t { behind = 0, front = 1 };
    enum class TintMode : int64_t { tint = 0, originalColor = 1 };

    // The most copies on each side, and the length of the opacity and transform lists.
    static constexpr int64_t max = 5;

    // maximum x 5/6, 4/6, ... 1/6: element n - 1 belongs to the copy at distance n.
    static std::vector<float> defaultOpacities(float maximum);

    int64_t before = 5;
    int64_t after = 5;
    RGBColor beforeColor{0.897f, 0.263f, 0.168f};
    RGBColor afterColor{0.353f, 0.769f, 0.192f};
    Mode mode = Mode::drawings;
    Order order = Order::behind;
    TintMode tintMode = TintMode::tint;
    bool loop = false;
    std::vector<float> beforeOpacities = defaultOpacities(0.7f);
    std::vector<float> afterOpacities = defaultOpacities(0.7f);
    bool linkOpacitySliders = true;  // an option of the settings popover; never stored
    bool outOfPegsEnabled = false;
    std::vector<std::optional<AffineTransform>> beforeOutOfPegTransforms =
        std::vector<std::optional<AffineTransform>>(max);
    std::vector<std::optional<AffineTransform>> afterOutOfPegTransforms =
        std::vector<std::optional<AffineTransform>>(max);

    // Offsets are signed: -n is the copy n before the current frame or drawing, n the copy n
    // after it, 0 the current one; distance n uses element n - 1 of its side's list.
    // 1 at offset 0; 0 beyond the list.
    [[nodiscard]] float getOpacity(int64_t offset) const;
    // Stored unclamped; offset 0 and offsets beyond the list change nothing.
    void setOpacity(int64_t offset, float opacity);
    // Empty while out-of-pegs offsets are off, at offset 0 and beyond the list.
    [[nodiscard]] std::optional<AffineTransform> getOutOfPegTransform(int64_t offset) const;
    // A present transform turns outOfPegsEnabled on, even at an offset beyond the list (which
    // changes no list); offset 0 changes nothing.
    void setOutOfPegTransform(int64_t offset, const std::optional<AffineTransform>& transform);
    [[nodiscard]] bool hasActiveOutOfPegTransforms() const;

    bool operator==(const OnionSkin&) const = default;
    // Every field that equality compares.
    [[nodiscard]] size_t hash() const;

    // Version 3; "l" and "pE" only when true, "bP" and "aP" only when not five empty entries.
    [[nodiscard]] json::Value toJson() const;
    // Versions 1 and 2 lack the newer keys and take opacities for the maximum 1.0; transform lists
    // shorter than five are padded with empty entries. "b" and "a" are clamped into 0...max:
    // the renderer sizes its copy slots by them.
    static Result<OnionSkin> fromJson(const json::Value& value);
};

}  // namespace pemlark
