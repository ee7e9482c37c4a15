#pragma once
// The palette library: the user's palettes in display order and the current one. A plain value,
// kept by SharedLibrary and used on the main thread only. Stored as "paletteLibrary.json":
//     {"v": 1, "palettes": [id, ...], "currentPalette": id}
#include "engine/core/ColorPalette.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pemlark {

struct ColorPaletteLibrary {
    static constexpr int64_t CURRENT_VERSION = 1;
    static constexpr std::string_view DEFAULT_CURRENT_PALETTE = "pemlark.palette.autumn";

    std::vector<ColorPaletteHandle> palettes;
    ColorPaletteHandle currentPalette{GUID(std::string(DEFAULT_CURRENT_PALETTE))};

    bool operator==(const ColorPaletteLibrary&) const = default;

    [[nodiscard]] bool contains(const ColorPaletteHandle& palette) const;

    [[nodiscard]] json::Value toJson() const;
    // All three keys are required; "v" above 1 fails with ErrorCode::unsupportedVersion.
    static Result<ColorPaletteLibrary> fromJson(const json::Value& document);
    static Result<ColorPaletteLibrary> decode(std::span<const std::byte> data);
};

}  // namespace pemlark
