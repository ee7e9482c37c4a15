/*
 * Turns a layer transform into a matrix, blends two of them, and converts between whole
 * transforms, edits and JSON. getChange produces the edit that applying consumes, so the two must
 * agree on which fields carry a component. toJson drops components at their defaults and fromJson
 * puts the same defaults back, so a default changed in one must change in the other.
 */
#include "engine/foundation/Transform.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>

namespace pemlark {

AffineTransform Transform::getAffineTransform() const {
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    AffineTransform m{scale.x * c, -scale.y * s, scale.x * s, scale.y * c, position.x, position.y};
    // The translation is chosen so that the pivot lands on position. With no rotation, scale 2,
    // position.x 10 and pivot x 3, tx is 10 − 2·3 = 4, and the pivot maps to 2·3 + 4 = 10.
    if (pivot) {
        m.tx = position.x - (m.a * pivot->x + m.b * pivot->y);
        m.ty = position.y - (m.c * pivot->x + m.d * pivot->y);
    }
    return m;
}

Transform Transform::tween(const Transform& a, const Transform& b, float t) {
    auto lerp2 = [t](Float2 x, Float2 y) { return x * (1.0f - t) + y * t; };
    Transform out;
    out.position = lerp2(a.position, b.position);
    out.rotation = a.rotation * (1.0f - t) + b.rotation * t;
    out.scale = lerp2(a.scale, b.scale);
    out.pivot = lerp2(a.pivot.value_or(Float2{}), b.pivot.value_or(Float2{}));
    out.autoUpdatePivot = true;
    return out;
}

Transform Transform::applying(const TransformChange& change) const {
    Transform out = *this;
    if (change.newPositionX) out.position.x = *change.newPositionX;
    if (change.newPositionY) out.position.y = *change.newPositionY;
    if (change.newRotation) out.rotation = *change.newRotation;
    if (change.newScaleX) out.scale.x = *change.newScaleX;
    if (change.newScaleY) out.scale.y = *change.newScaleY;
    if (change.newPivot) out.pivot = change.newPivot;
    return out;
}

TransformChange Transform::getChange(const Transform& previous) const {
    TransformChange change;
    // A move on one axis still reports both, because newPosition needs the full point.
    if (position.x != previous.position.x || position.y != previous.position.y) {
        change.newPosition = position;
        change.newPositionX = position.x;
        change.newPositionY = position.y;
    }
    if (!(rotation == previous.rotation)) change.newRotation = rotation;
    if (!(scale.x == previous.scale.x)) change.newScaleX = scale.x;
    if (!(scale.y == previous.scale.y)) change.newScaleY = scale.y;
    // A pivot that went away leaves newPivot unset, which applying reads as no change.
    if (pivot && (!previous.pivot || !(*previous.pivot == *pivot))) change.newPivot = pivot;
    return change;
}

TransformDiff Transform::getDiff(const Transform& previous) const {
    TransformDiff diff;
    diff.dPositionX = position.x - previous.position.x;
    diff.dPositionY = position.y - previous.position.y;
    diff.dRotation = rotation - previous.rotation;
    // A previous scale of 0 has no finite factor, so 0 stands in for the division; going from 2 to
    // 3 gives 1.5.
    diff.dScaleX = previous.scale.x == 0 ? 0 : scale.x / previous.scale.x;
    diff.dScaleY = previous.scale.y == 0 ? 0 : scale.y / previous.scale.y;
    // Unlike the other fields, this is the receiver's own pivot, not a difference.
    diff.pivot = pivot;
    return diff;
}

json::Value Transform::toJson() const {
    json::Value o = json::Value::object();
    o.set("p", position.toJson());
    if (rotation != 0) o.set("r", json::Value(rotation));
    if (!(scale.x == 1 && scale.y == 1)) o.set("s", scale.toJson());
    if (pivot) o.set("pv", pivot->toJson());
    if (!autoUpdatePivot) o.set("up", json::Value(false));
    return o;
}

Result<Transform> Transform::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("Transform: expected an object");
    Transform t;
    auto p = json::field<Float2>(value, "p");
    if (!p) return p.error();
    t.position = *p;
    // Two layers: a failed Result ends the parse with its error, while an empty optional inside a
    // good one takes the default.
    auto r = json::optionalField<float>(value, "r");
    if (!r) return r.error();
    t.rotation = r->value_or(0.0f);
    auto s = json::optionalField<Float2>(value, "s");
    if (!s) return s.error();
    t.scale = s->value_or(Float2{1, 1});
    auto pv = json::optionalField<Float2>(value, "pv");
    if (!pv) return pv.error();
    t.pivot = *pv;
    auto up = json::optionalField<bool>(value, "up");
    if (!up) return up.error();
    t.autoUpdatePivot = up->value_or(true);
    return t;
}

}  // namespace pemlark
