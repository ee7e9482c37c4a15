/*
 * Builds easing curves, compares them and converts them to and from their stored JSON. A curve's
 * kind decides which payload fields count: hasIntensity and hasMode answer that for writing,
 * reading and equality alike, so the three stay in agreement. Stored tags are numbered differently
 * from the kinds, and kindOf and rawType translate between them. Writing leaves out some default
 * values, and reading fills them in again, so the defaults on both sides must match.
 */
#include "engine/core/EasingCurve.hpp"

#include "engine/core/StoredForm.hpp"

#include <algorithm>

namespace pemlark {
namespace {

using Kind = EasingCurve::Kind;

// Bounce is absent because it is shaped by its own two numbers instead. A kind added here also
// gains a mode through hasMode.
bool hasIntensity(Kind k) {
    switch (k) {
        case Kind::quadratic:
        case Kind::cubic:
        case Kind::quartic:
        case Kind::quintic:
        case Kind::elastic:
        case Kind::back:
            return true;
        default:
            return false;
    }
}

bool hasMode(Kind k) {
    return hasIntensity(k) || k == Kind::bounce || k == Kind::exponential || k == Kind::sine || k == Kind::circular;
}

// The inverse of rawType. A cast would not do, since the numbers differ: Kind::quadratic is 0
// while its tag is 1. The two switches must change together, or a curve would come back from
// storage as another kind.
Kind kindOf(EasingCurveRawType t) {
    switch (t) {
        case EasingCurveRawType::linear: return Kind::linear;
        case EasingCurveRawType::quadratic: return Kind::quadratic;
        case EasingCurveRawType::cubic: return Kind::cubic;
        case EasingCurveRawType::quartic: return Kind::quartic;
        case EasingCurveRawType::quintic: return Kind::quintic;
        case EasingCurveRawType::bounce: return Kind::bounce;
        case EasingCurveRawType::elastic: return Kind::elastic;
        case EasingCurveRawType::exponential: return Kind::exponential;
        case EasingCurveRawType::sine: return Kind::sine;
        case EasingCurveRawType::circular: return Kind::circular;
        case EasingCurveRawType::back: return Kind::back;
        case EasingCurveRawType::hold: return Kind::hold;
        case EasingCurveRawType::loop: return Kind::loop;
        case EasingCurveRawType::custom: return Kind::custom;
    }
    // Reached only by a value cast from a number that has no enumerator.
    return Kind::linear;
}

// The value under key, or fallback when it is missing or cannot be read as T.
template <class T>
T lenient(const json::Value& o, std::string_view key, T fallback) {
    const json::Value* v = o.find(key);
    if (!v) return fallback;
    // A value of the wrong type counts the same as a missing one, so one bad key does not cost the
    // whole curve.
    auto d = json::decode<T>(*v);
    return d ? *d : fallback;
}

}  // namespace

// The 3 is the number of modes, whose values run from 0 to 2 without a gap; it has to grow with
// the enum.
std::optional<EasingMode> easingModeFromRaw(int64_t raw) { return stored::contiguousFromRaw<EasingMode, 3>(raw); }

std::optional<EasingCurveRawType> easingCurveRawTypeFromRaw(int64_t raw) {
    // 14 covers the tags 0 to 13. A tag added without raising it would be refused when a stored
    // curve is read.
    return stored::contiguousFromRaw<EasingCurveRawType, 14>(raw);
}

std::string_view localizationKey(EasingCurveRawType type) {
    switch (type) {
        case EasingCurveRawType::linear: return "easing_curve.linear";
        case EasingCurveRawType::quadratic: return "easing_curve.quadratic";
        case EasingCurveRawType::cubic: return "easing_curve.cubic";
        case EasingCurveRawType::quartic: return "easing_curve.quartic";
        case EasingCurveRawType::quintic: return "easing_curve.quintic";
        case EasingCurveRawType::bounce: return "easing_curve.bounce";
        case EasingCurveRawType::elastic: return "easing_curve.elastic";
        case EasingCurveRawType::exponential: return "easing_curve.exponential";
        case EasingCurveRawType::sine: return "easing_curve.sine";
        case EasingCurveRawType::circular: return "easing_curve.circular";
        case EasingCurveRawType::back: return "easing_curve.back";
        case EasingCurveRawType::hold: return "easing_curve.hold";
        case EasingCurveRawType::loop: return "easing_curve.loop";
        case EasingCurveRawType::custom: return "easing_curve.custom";
    }
    return "easing_curve.linear";
}

EasingCurve createInstance(EasingCurveRawType type) {
    const Kind kind = kindOf(type);
    switch (kind) {
        case Kind::bounce:
            return EasingCurve::bounce(EasingMode::easeInOut, EasingCurve::DEFAULT_BOUNCINESS,
                                       EasingCurve::DEFAULT_FIRST_BOUNCE_RATIO);
        case Kind::loop: return EasingCurve::loop(1);
        // Control points at a third and two thirds of the diagonal make the timing curve a
        // straight line, so a new custom curve starts out behaving like linear.
        case Kind::custom: return EasingCurve::custom({1.0f / 3, 1.0f / 3}, {2.0f / 3, 2.0f / 3});
        case Kind::linear: return EasingCurve::linear();
        case Kind::hold: return EasingCurve::hold();
        case Kind::exponential:
        case Kind::sine:
        case Kind::circular:
            return EasingCurve::withMode(kind, EasingMode::easeInOut);
        // The power kinds, elastic and back arrive here and start at intensity 1, the value that
        // toJson leaves out.
        default:
            return EasingCurve::withIntensity(kind, EasingMode::easeInOut, 1);
    }
}

void EasingCurve::setMode(EasingMode newMode) {
    if (hasMode(kind)) mode = newMode;
}

EasingCurve EasingCurve::withIntensity(Kind kind, EasingMode mode, float intensity) {
    // The kind is the caller's responsibility: passing sine, for instance, would set an intensity
    // that evaluation, equality and storage all ignore.
    EasingCurve c = withKind(kind);
    c.mode = mode;
    c.intensity = intensity;
    return c;
}

EasingCurve EasingCurve::withMode(Kind kind, EasingMode mode) {
    // Fields not set here keep the initial values of the struct, so a kind that does use an
    // intensity would get 1.
    EasingCurve c = withKind(kind);
    c.mode = mode;
    return c;
}

EasingCurve EasingCurve::bounce(EasingMode mode, float bounciness, float firstBounceRatio) {
    EasingCurve c = withKind(Kind::bounce);
    c.mode = mode;
    c.bounciness = bounciness;
    c.firstBounceRatio = firstBounceRatio;
    return c;
}

EasingCurve EasingCurve::loop(int64_t previousKeyframes) {
    EasingCurve c = withKind(Kind::loop);
    c.previousKeyframes = previousKeyframes;
    return c;
}

EasingCurve EasingCurve::custom(Float2 outControl, Float2 inControl) {
    EasingCurve c = withKind(Kind::custom);
    c.outControl = outControl;
    c.inControl = inControl;
    return c;
}

// The tag written to storage. Existing tags have to keep their numbers, because stored curves are
// read back by them.
EasingCurveRawType EasingCurve::rawType() const {
    switch (kind) {
        case Kind::quadratic: return EasingCurveRawType::quadratic;
        case Kind::cubic: return EasingCurveRawType::cubic;
        case Kind::quartic: return EasingCurveRawType::quartic;
        case Kind::quintic: return EasingCurveRawType::quintic;
        case Kind::bounce: return EasingCurveRawType::bounce;
        case Kind::elastic: return EasingCurveRawType::elastic;
        case Kind::exponential: return EasingCurveRawType::exponential;
        case Kind::sine: return EasingCurveRawType::sine;
        case Kind::circular: return EasingCurveRawType::circular;
        case Kind::back: return EasingCurveRawType::back;
        case Kind::loop: return EasingCurveRawType::loop;
        case Kind::custom: return EasingCurveRawType::custom;
        case Kind::linear: return EasingCurveRawType::linear;
        case Kind::hold: return EasingCurveRawType::hold;
    }
    return EasingCurveRawType::linear;
}

std::optional<EasingMode> EasingCurve::easingMode() const {
    if (!hasMode(kind)) return std::nullopt;
    return mode;
}

// Payload the kind does not use is skipped, so two linear curves are equal even if their modes
// differ. A NaN intensity makes a curve unequal even to itself.
bool EasingCurve::operator==(const EasingCurve& o) const {
    if (kind != o.kind) return false;
    if (hasMode(kind) && mode != o.mode) return false;
    // This returns for each kind with an intensity, so the switch below has to handle only the
    // others.
    if (hasIntensity(kind)) return intensity == o.intensity;
    switch (kind) {
        case Kind::bounce: return bounciness == o.bounciness && firstBounceRatio == o.firstBounceRatio;
        case Kind::loop: return previousKeyframes == o.previousKeyframes;
        case Kind::custom: return outControl == o.outControl && inControl == o.inControl;
        default: return true;
    }
}

json::Value EasingCurve::toJson() const {
    json::Value o = json::Value::object();
    o.set("tp", stored::raw(rawType()));
    // Defaults are left out to keep the form short: a quadratic in-out curve of intensity 1 is
    // just {"tp": 1}. Changing the default here or in fromJson alone would alter the meaning of
    // curves already stored.
    if (hasMode(kind) && mode != EasingMode::easeInOut) o.set("md", stored::raw(mode));
    // Both bounce numbers are written even at their defaults, so a later change of those defaults
    // would not affect stored bounces.
    if (kind == Kind::bounce) {
        o.set("bnc", json::Value(bounciness));
        o.set("fBR", json::Value(firstBounceRatio));
    }
    if (hasIntensity(kind) && intensity != 1.0f) o.set("it", json::Value(intensity));
    if (kind == Kind::loop && previousKeyframes != 1) o.set("pF", json::Value(previousKeyframes));
    // Both points are written whatever their value, since a missing one reads as Float2{} and not
    // as the point createInstance uses.
    if (kind == Kind::custom) {
        o.set("oC", outControl.toJson());
        o.set("iC", inControl.toJson());
    }
    return o;
}

Result<EasingCurve> EasingCurve::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "EasingCurve"));
    // The tag is the one strict key: without a known kind there is no telling which other keys
    // apply.
    auto type = stored::rawField<EasingCurveRawType>(value, "tp", easingCurveRawTypeFromRaw, "EasingCurveRawType");
    if (!type) return type.error();
    EasingCurve c = withKind(kindOf(*type));
    if (hasMode(c.kind)) {
        const int64_t rawMode = lenient<int64_t>(value, "md", static_cast<int64_t>(EasingMode::easeInOut));
        // Two fallbacks meet here: lenient covers a missing or unreadable mode, and value_or
        // covers a readable number that is no mode, such as 7.
        c.mode = easingModeFromRaw(rawMode).value_or(EasingMode::easeInOut);
    }
    if (hasIntensity(c.kind)) c.intensity = lenient<float>(value, "it", 1.0f);
    if (c.kind == Kind::bounce) {
        c.bounciness = lenient<float>(value, "bnc", DEFAULT_BOUNCINESS);
        c.firstBounceRatio = lenient<float>(value, "fBR", DEFAULT_FIRST_BOUNCE_RATIO);
    }
    // Raised to at least 1, so a stored 0 or -2 reads as 1.
    if (c.kind == Kind::loop) c.previousKeyframes = std::max<int64_t>(1, lenient<int64_t>(value, "pF", 1));
    if (c.kind == Kind::custom) {
        c.outControl = lenient<Float2>(value, "oC", Float2{});
        c.inControl = lenient<Float2>(value, "iC", Float2{});
    }
    return c;
}

}  // namespace pemlark
