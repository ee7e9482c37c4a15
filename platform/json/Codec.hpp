#pragma once
// Encoding and decoding of typed values to json::Value.
//
// A codable type T has two members:
//     json::Value toJson() const;
//     static Result<T> fromJson(const json::Value&);
// json::encode / json::decode also handle bool, integers, float, double, std::string,
// std::vector and std::optional (an absent key or null reads as nullopt).
#include "platform/json/Json.hpp"

#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace pemlark::json {

template <class T>
struct Codec {
    static Value encode(const T& v) { return v.toJson(); }
    static Result<T> decode(const Value& v) { return T::fromJson(v); }
};

template <class T>
Value encode(const T& v) { return Codec<T>::encode(v); }

template <class T>
Result<T> decode(const Value& v) { return Codec<T>::decode(v); }

template <>
struct Codec<bool> {
    static Value encode(bool v) { return Value(v); }
    static Result<bool> decode(const Value& v) { return v.toBool(); }
};
template <>
struct Codec<float> {
    static Value encode(float v) { return Value(v); }
    static Result<float> decode(const Value& v) { return v.toFloat(); }
};
template <>
struct Codec<double> {
    static Value encode(double v) { return Value(v); }
    static Result<double> decode(const Value& v) { return v.toDouble(); }
};
template <>
struct Codec<std::string> {
    static Value encode(const std::string& v) { return Value(v); }
    static Result<std::string> decode(const Value& v) { return v.toString(); }
};

// Fixed-width integers: out-of-range values are decoding errors, never truncations.
template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
    static Value encode(I v) {
        if constexpr (std::is_signed_v<I>) return Value(static_cast<long long>(v));
        else return Value(static_cast<unsigned long long>(v));
    }
    static Result<I> decode(const Value& v) {
        if constexpr (std::is_signed_v<I>) {
            auto i = v.toInt();
            if (!i) return i.error();
            if (*i < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
                *i > static_cast<int64_t>(std::numeric_limits<I>::max()))
                return Error::invalid("json: integer out of range");
            return static_cast<I>(*i);
        } else {
            auto u = v.toUInt();
            if (!u) return u.error();
            if (*u > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                return Error::invalid("json: integer out of range");
            return static_cast<I>(*u);
        }
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Value encode(const std::vector<T>& list) {
        Array out;
        out.reserve(list.size());
        for (const auto& e : list) out.push_back(Codec<T>::encode(e));
        return Value(std::move(out));
    }
    static Result<std::vector<T>> decode(const Value& v) {
        if (!v.isArray()) return Error::invalid("json: expected an array");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& e : v.elements()) {
            auto d = Codec<T>::decode(e);
            if (!d) return d.error();
            out.push_back(std::move(*d));
        }
        return out;
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static Value encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : Value(); }
    static Result<std::optional<T>> decode(const Value& v) {
        if (v.isNull()) return std::optional<T>();
        auto d = Codec<T>::decode(v);
        if (!d) return d.error();
        return std::optional<T>(std::move(*d));
    }
};

// Reads the required key of an object; the error names the key.
template <class T>
Result<T> field(const Value& object, std::string_view key) {
    auto v = object.require(key);
    if (!v) return v.error();
    auto d = Codec<T>::decode(**v);
    if (!d) return Error{d.error().code, std::string(d.error().message) + " (key \"" + std::string(key) + "\")"};
    return d;
}

// Reads an optional key: absent or null gives nullopt.
template <class T>
Result<std::optional<T>> optionalField(const Value& object, std::string_view key) {
    const Value* v = object.find(key);
    if (!v || v->isNull()) return std::optional<T>();
    auto d = Codec<T>::decode(*v);
    if (!d) return Error{d.error().code, std::string(d.error().message) + " (key \"" + std::string(key) + "\")"};
    return std::optional<T>(std::move(*d));
}

// Reads a key that falls back to a default when absent.
template <class T>
Result<T> fieldOr(const Value& object, std::string_view key, T fallback) {
    const Value* v = object.find(key);
    if (!v) return fallback;
    auto d = Codec<T>::decode(*v);
    if (!d) return Error{d.error().code, std::string(d.error().message) + " (key \"" + std::string(key) + "\")"};
    return d;
}

// Writes value under key unless it equals the default (the key is then left out).
template <class T>
void encodeIfNotDefault(Value& object, std::string_view key, const T& value, const T& defaultValue) {
    if (!(value == defaultValue)) object.set(key, Codec<T>::encode(value));
}

// Writes value under key when present; nothing otherwise.
template <class T>
void encodeIfPresent(Value& object, std::string_view key, const std::optional<T>& value) {
    if (value) object.set(key, Codec<T>::encode(*value));
}

}  // namespace pemlark::json
