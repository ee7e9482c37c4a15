#pragma once
// A stretch of frames that repeats: the timeline's playback loop and a symbol's own loop.
// Stored form: {"v": 1, "s": start or null, "e": end or null, "en": enabled, "md": mode}, every
// key required; a start or end is read into 1...MAX_STORED_FRAME.
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

enum class LoopMode : uint8_t { normal = 0, boomerang = 1 };
[[nodiscard]] std::optional<LoopMode> loopModeFromRaw(int64_t raw);
[[nodiscard]] std::string_view localizationKey(LoopMode mode);
[[nodiscard]] std::string displayName(LoopMode mode);

struct Loop {
    template <class T>
    struct LoopResult {
        T value{};
        bool backwards = false;
        bool operator==(const LoopResult&) const = default;
    };

    std::optional<int64_t> start;  // first frame (frames count from 1); none: from the first frame
    std::optional<int64_t> end;    // last frame, inclusive; none: to the end of the content
    bool enabled = false;
    LoopMode mode = LoopMode::normal;

    bool operator==(const Loop&) const = default;

    // The frame mapped onto start...end: wrapped (normal; a value below start is not wrapped up
    // into the range) or back and forth (boomerang, backwards on the way down). start > end
    // gives the value unchanged.
    static LoopResult<int64_t> loop(int64_t value, int64_t start, int64_t end, LoopMode mode);
    static LoopResult<double> loop(double value, double start, double end, LoopMode mode);

    [[nodiscard]] json::Value toJson() const;
    static Result<Loop> fromJson(const json::Value& value);
};

}  // namespace pemlark
