#pragma once
// A repeating frame range of a symbol or group: frames from start to end (inclusive) repeat,
// wrapping round (normal) or going back and forth (boomerang). Stored as the raw value of its
// mode.
#include <cstdint>
#include <optional>

namespace pemlark {

enum class LoopMode : uint8_t { normal = 0, boomerang = 1 };

[[nodiscard]] constexpr std::optional<LoopMode> loopModeFromRaw(int64_t raw) {
    if (raw < 0 || raw > 1) return std::nullopt;
    return static_cast<LoopMode>(raw);
}

struct Loop {
    std::optional<int64_t> start;
    std::optional<int64_t> end;
    bool enabled = true;
    LoopMode mode = LoopMode::normal;
    bool operator==(const Loop&) const = default;
};

}  // namespace pemlark
