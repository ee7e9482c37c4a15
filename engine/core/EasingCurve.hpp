#pragma once
// The easing of a keyframe segment as a value with its short-key stored form. Only the value and
// its stored form live here (the preferences keep one); evaluation belongs to the keyframe code.
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

enum class EasingMode : int64_t { easeIn = 0, easeOut = 1, easeInOut = 2 };
[[nodiscard]] std::optional<EasingMode> easingModeFromRaw(int64_t raw);

// The stored tag of a curve's kind; not the declaration order of the kinds.
enum class EasingCurveRawType : int64_t {
    linear = 0, quadratic = 1, cubic = 2, quartic = 3, quintic = 4, bounce = 5, elastic = 6,
    exponential = 7, sine = 8, circular = 9, back = 10, hold = 11, loop = 12, custom = 13,
};
[[nodiscard]] std::optional<EasingCurveRawType> easingCurveRawTypeFromRaw(int64_t raw);

// A tagged value: `kind` plus the payload fields that kind uses; the others keep their
// initial values and take no part in equality.
struct EasingCurve {
    enum class Kind : uint8_t {
        quadratic, cubic, quartic, quintic, bounce, elastic, exponential, sine, circular, back, loop, custom,
        linear, hold,
    };

    static constexpr float DEFAULT_BOUNCINESS = 0.7f;
    static constexpr float DEFAULT_FIRST_BOUNCE_RATIO = 0.2f;

    Kind kind = Kind::linear;
    EasingMode mode = EasingMode::easeInOut;  // the ten analytic kinds
    float intensity = 1;                      // power kinds, elastic, back
    float bounciness = DEFAULT_BOUNCINESS;    // bounce
    float firstBounceRatio = DEFAULT_FIRST_BOUNCE_RATIO;  // bounce
    int64_t previousKeyframes = 1;            // loop
    Float2 outControl{};                      // custom: first inner control point of the unit curve
    Float2 inControl{};                       // custom: second inner control point

    static EasingCurve linear() { return {}; }
    static EasingCurve hold() { return withKind(Kind::hold); }
    // quadratic, cubic, quartic, quintic, elastic and back.
    static EasingCurve withIntensity(Kind kind, EasingMode mode, float intensity);
    // exponential, sine and circular.
    static EasingCurve withMode(Kind kind, EasingMode mode);
    static EasingCurve bounce(EasingMode mode, float bounciness, float firstBounceRatio);
    static EasingCurve loop(int64_t previousKeyframes);
    static EasingCurve custom(Float2 outControl, Float2 inControl);

    [[nodiscard]] EasingCurveRawType rawType() const;
    // The mode of the ten analytic kinds; none for loop, custom, linear and hold.
    [[nodiscard]] std::optional<EasingMode> easingMode() const;

    // Kind and the payload of that kind, floats compared exactly.
    bool operator==(const EasingCurve& other) const;

    // {"tp": raw type, then the kind's own keys}; no version.
    [[nodiscard]] json::Value toJson() const;
    // Fails only on a missing, non-integer or unknown "tp"; the kind's other keys fall back to
    // their defaults when missing or unreadable.
    static Result<EasingCurve> fromJson(const json::Value& value);

private:
    static EasingCurve withKind(Kind kind) {
        EasingCurve c;
        c.kind = kind;
        return c;
    }
};

}  // namespace pemlark
