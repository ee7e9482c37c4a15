/*
 * Combines a current value with an operand, and maps raw numbers and JSON to operations and
 * operations to their key and label. combine branches on the type of the current value, passing
 * integers to combineInt, and the result keeps that type whatever the operand holds. Operands that
 * do not fit leave the current value as it was instead of raising an error, whereas reading an
 * unknown operation from JSON does give one.
 */
#include "engine/model/keyframes/PropertyModification.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NumericHelpers.hpp"
#include "platform/json/Json.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

constexpr std::array<PropertyModificationOperation, 3> ALL{
    PropertyModificationOperation::replace, PropertyModificationOperation::add, PropertyModificationOperation::multiply};

constexpr int64_t INT_MAX_ = std::numeric_limits<int64_t>::max();
constexpr int64_t INT_MIN_ = std::numeric_limits<int64_t>::min();

// A finite double as an Int, saturating beyond the range (2^63 is exact in double).
int64_t saturate(double v) {
    // Casting a double outside the int64_t range is undefined behaviour, so both ends are tested
    // first. The upper test is >= because 2^63 itself does not fit, while -2^63 does and goes on
    // to the cast.
    if (v >= 9223372036854775808.0) return INT_MAX_;
    if (v < -9223372036854775808.0) return INT_MIN_;
    return static_cast<int64_t>(v);
}

KeyframeSingleValue combineInt(int64_t c, const KeyframeSingleValue& operand, PropertyModificationOperation op) {
    const float* v = operand.as<float>();
    if (op == PropertyModificationOperation::replace) {
        if (const int64_t* n = operand.as<int64_t>()) return {*n};
        if (!v || !std::isfinite(*v)) return {c};
        // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
        return {saturate(std::round(static_cast<double>(*v)))};
    }
    // Int with Int, and a float that is not finite, leave the value.
    if (!v || !std::isfinite(*v)) return {c};
    // The operand is rounded before the sum: adding 0.4 to 10 leaves 10, adding 0.5 gives 11.
    if (op == PropertyModificationOperation::add)
        return {saturatingAdd(c, saturate(std::round(static_cast<double>(*v))))};
    // The product is cut toward zero by the cast in saturate, unlike the rounding for replace and
    // add: 5 times 1.5 is 7.5 and gives 7. Beyond 2^24 a float cannot hold every integer, so a
    // large c may lose low digits even with a factor of 1.
    const float p = *v * static_cast<float>(c);
    // Two finite factors can still overflow to infinity in float, and infinity must not reach
    // saturate, which expects a finite number.
    if (!std::isfinite(p)) return {c};
    return {saturate(static_cast<double>(p))};
}

}  // namespace

std::optional<PropertyModificationOperation> propertyModificationOperationFromRaw(int64_t raw) {
    // Checked before the cast, so a number without a case never becomes an operation.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<PropertyModificationOperation>(raw);
}

std::span<const PropertyModificationOperation> allPropertyModificationOperations() { return ALL; }

std::string_view localizationKey(PropertyModificationOperation op) {
    switch (op) {
        case PropertyModificationOperation::replace: return "editor.enum.property_modification_op.replace";
        case PropertyModificationOperation::add: return "editor.enum.property_modification_op.add";
        case PropertyModificationOperation::multiply: return "editor.enum.property_modification_op.multiply";
    }
    return "editor.enum.property_modification_op.replace";
}

std::string description(PropertyModificationOperation op) { return localized(localizationKey(op)); }

Result<PropertyModificationOperation> propertyModificationOperationFromJson(const json::Value& value) {
    auto raw = value.toInt();
    if (!raw) return raw.error();
    const auto op = propertyModificationOperationFromRaw(*raw);
    if (!op) return Error::invalid("PropertyModificationOperation: no case has the raw value " + std::to_string(*raw));
    return *op;
}

KeyframeSingleValue combine(const KeyframeSingleValue& current, const KeyframeSingleValue& operand,
                            PropertyModificationOperation op) {
    if (const int64_t* c = current.as<int64_t>()) return combineInt(*c, operand, op);
    if (const float* c = current.as<float>()) {
        std::optional<float> v;
        if (const float* f = operand.as<float>()) v = *f;
        else if (const int64_t* n = operand.as<int64_t>()) v = static_cast<float>(*n);
        // v is still empty when the operand is neither a float nor an integer, for example a
        // colour.
        if (!v) return current;
        switch (op) {
            case PropertyModificationOperation::replace: return {*v};
            case PropertyModificationOperation::add: return {*c + *v};
            case PropertyModificationOperation::multiply: return {*c * *v};
        }
        return current;
    }
    // Positions, fills, paths and colours: only a replace by a value of the same case changes them.
    if (op == PropertyModificationOperation::replace && operand.type() == current.type()) return operand;
    return current;
}

}  // namespace pemlark
