#pragma once
// The options of the three-finger page-flip gesture, kept in the preferences' gestures.
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>

namespace pemlark {

struct PageFlipOptions {
    int64_t frameRange = 10;        // frames (or drawings) reachable on either side of the start
    float swipeSensitivity = 0.5f;  // 0 to 1; higher covers the range with a shorter swipe
    bool inverted = false;
    bool resetToInitialFrame = true;
    bool flipDrawings = false;

    static constexpr int64_t minFrameRange = 1;
    static constexpr int64_t maxFrameRange = 50;

    bool operator==(const PageFlipOptions&) const = default;

    // {"v": 1, "fR", "sS", "iv", "rI", "fD" only when true}.
    [[nodiscard]] json::Value toJson() const;
    static Result<PageFlipOptions> fromJson(const json::Value& value);
};

}  // namespace pemlark
