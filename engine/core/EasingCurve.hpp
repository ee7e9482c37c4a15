#pragma once
// The easing of a keyframe segment: a value with its short-key stored form and its evaluation,
// which maps the linear progress of a segment to the eased progress the value mix receives.
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

enum class EasingMode : int64_t { easeIn = 0, easeOut = 1, easeInOut = 2 };
[[nodiscard]] std::optional<EasingMode> easingModeFromRaw(int64_t raw);

// The stored tag of a curve's kind; not the declaration order of the kinds.
enum class EasingCurveRawType : int64_t {
    linear = 0, quadratic = 1, cubic = 2, quartic = 3, quintic = 4, bounce = 5, elastic = 6,
    exponential = 7, sine = 8, circular = 9, back = 10, hold = 11, loop = 12, custom = 13,
};
[[nodiscard]] std::optional<EasingCurveRawType> easingCurveRawTypeFromRaw(int64_t raw);
// The localisation key of a kind: "easing_curve." and the raw type's name.
[[nodiscard]] std::string_view localizationKey(EasingCurveRawType type);

struct EasingCurve;
// The curve of that kind with the defaults the kind picker starts from.
[[nodiscard]] EasingCurve createInstance(EasingCurveRawType type);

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

    // Replaces the mode of a kind that has one, keeping its other payload; no effect on loop,
    // custom, linear and hold.
    void setMode(EasingMode mode);

    // The eased progress at t. t is not clamped; loop always gives 0. Allocation-free.
    [[nodiscard]] float ease(float t) const;
    [[nodiscard]] double ease(double t) const { return static_cast<double>(ease(static_cast<float>(t))); }

    // The bounce function: a chain of parabolic arcs touching 1 at their ends.
    static float bounceEaseOut(float t, float bounciness, float firstBounceRatio);
    // 1 - bounceEaseOut(1 - t).
    static float bounceEaseIn(float t, float bounciness, float firstBounceRatio);
    // The unit timing curve's y at x, with the control x values clamped to [0, 1] (NaN to 0).
    static double sampleUnitBezier(Double2 p1, Double2 p2, double x, double epsilon);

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

// ease(0) when endFrame - startFrame < 1, else ease of the unclamped fraction of the span.
[[nodiscard]] float getEasedT(int64_t startFrame, int64_t endFrame, int64_t currentFrame, const EasingCurve& easing);

}  // namespace pemlark
