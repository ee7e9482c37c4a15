#pragma once
// A named range of a clip's frames on the timeline. Stored form: {"v": 1, "s", "e", "cm", "cl"
// (null when there is no colour), "l" (only when true)}; "s" and "e" are read within
// MAX_STORED_FRAME either side of 0.
#include "engine/foundation/Color.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pemlark {

struct FrameMarker {
    static constexpr int64_t CURRENT_VERSION = 1;

    int64_t startFrame = 0;
    int64_t endFrame = 0;
    std::string comment;
    std::optional<RGBColor> color;
    bool looped = false;

    bool operator==(const FrameMarker&) const = default;

    [[nodiscard]] json::Value toJson() const;
    static Result<FrameMarker> fromJson(const json::Value& value);
};

// The index of the first marker in list order whose span holds the frame.
[[nodiscard]] std::optional<int64_t> firstMarkerIndex(std::span<const FrameMarker> markers, int64_t frame);

}  // namespace pemlark
