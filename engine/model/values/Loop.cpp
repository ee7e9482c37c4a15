/*
 * Maps a running frame number into a repeating range, and stores the range's settings as JSON. The
 * integer mapping goes through the floating-point one, so both follow the same rules.
 */
#include "engine/model/values/Loop.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>

namespace pemlark {

std::optional<LoopMode> loopModeFromRaw(int64_t raw) { return stored::contiguousFromRaw<LoopMode, 2>(raw); }

std::string_view localizationKey(LoopMode mode) {
    return mode == LoopMode::boomerang ? "editor.enum.loop_modes.boomerang" : "editor.enum.loop_modes.normal";
}

std::string displayName(LoopMode mode) { return localized(localizationKey(mode)); }

Loop::LoopResult<double> Loop::loop(double value, double start, double end, LoopMode mode) {
    if (start > end) return {value, false};
    // Both ends belong to the range, hence the 1: frames 1 to 10 are 10 long, and in normal mode
    // frame 12 gives 1 + fmod(11, 10) = 2.
    const double n = end - start + 1;
    const double f = value - start;
    if (mode == LoopMode::normal) return {start + std::fmod(f, n), false};
    if (n > 1) {
        // One pass takes n - 1 steps, so a turning frame is not repeated, and an odd pass q runs
        // down from end. For 1 to 4, frame 5 has f = 4, q = 1, r = 1 and gives 3 backwards; frame
        // 7 has q = 2, r = 0 and gives 1 forwards.
        const double q = std::trunc(f / (n - 1));
        const double r = std::fmod(f, n - 1);
        if (std::fmod(q, 2) != 0) return {end - r, true};
        return {start + r, false};
    }
    // A range of one frame would divide by zero above. It stays on start while the direction flips
    // with each step: f = 1 is backwards, f = 2 is not.
    return {start, std::round(f - 2 * std::trunc(f / 2)) == 1};
}

Loop::LoopResult<int64_t> Loop::loop(int64_t value, int64_t start, int64_t end, LoopMode mode) {
    if (start > end) return {value, false};
    const LoopResult<double> r =
        loop(static_cast<double>(value), static_cast<double>(start), static_cast<double>(end), mode);
    return {static_cast<int64_t>(std::llround(r.value)), r.backwards};
}

json::Value Loop::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    o.set("s", start ? json::Value(*start) : json::Value());
    o.set("e", end ? json::Value(*end) : json::Value());
    o.set("en", json::Value(enabled));
    o.set("md", stored::raw(mode));
    return o;
}

Result<Loop> Loop::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "Loop"));
    auto version = stored::readVersion(value, 1);
    if (!version) return version.error();
    Loop loop;
    for (auto [key, target] : {std::pair{"s", &loop.start}, std::pair{"e", &loop.end}}) {
        auto v = value.require(key);
        if (!v) return v.error();
        // Null leaves this end as none. The two ends are not compared here; loop() copes with a
        // start above the end.
        if ((*v)->isNull()) continue;
        auto frame = (*v)->toInt();
        if (!frame) return stored::withKey(frame.error(), key);
        *target = boundedStoredFrame(*frame, 1);
    }
    PEMLARK_TRY(stored::readRequired(value, "en", loop.enabled));
    PEMLARK_TRY(stored::readRawRequired(value, "md", loopModeFromRaw, "LoopMode", loop.mode));
    return loop;
}

}  // namespace pemlark
