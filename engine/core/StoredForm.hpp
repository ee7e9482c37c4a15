#pragma once
// Helpers of the short-key JSON forms of preferences and the settings stored in them: enumerations
// stored as their raw integers, and keys that leave a default in place when absent or null.
// Included by .cpp files only.
#include "engine/foundation/Serialization.hpp"
#include "platform/json/Codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pemlark::stored {

// The case of an enumeration whose raw values are 0 to COUNT - 1.
template <class E, int64_t COUNT>
constexpr std::optional<E> contiguousFromRaw(int64_t raw) {
    if (raw < 0 || raw >= COUNT) return std::nullopt;
    return static_cast<E>(raw);
}

template <class E>
json::Value raw(E value) {
    return json::Value(static_cast<int64_t>(value));
}

inline Error withKey(const Error& error, std::string_view key) {
    return Error{error.code, error.message + " (key \"" + std::string(key) + "\")"};
}

// An integer mapped through fromRaw; a number naming no case is an error.
template <class E, class FromRaw>
Result<E> decodeRaw(const json::Value& value, FromRaw fromRaw, std::string_view type) {
    auto number = value.toInt();
    if (!number) return number.error();
    std::optional<E> e = fromRaw(*number);
    if (!e) return Error::invalid(std::string(type) + ": no case has the raw value " + std::to_string(*number));
    return *e;
}

// A required key holding a raw value.
template <class E, class FromRaw>
Result<E> rawField(const json::Value& object, std::string_view key, FromRaw fromRaw, std::string_view type) {
    auto v = object.require(key);
    if (!v) return v.error();
    auto e = decodeRaw<E>(**v, fromRaw, type);
    if (!e) return withKey(e.error(), key);
    return e;
}

// As rawField, decoded into target.
template <class E, class FromRaw>
Status readRawRequired(const json::Value& object, std::string_view key, FromRaw fromRaw, std::string_view type,
                       E& target) {
    auto e = rawField<E>(object, key, fromRaw, type);
    if (!e) return e.error();
    target = *e;
    return {};
}

// An optional key: absent or null leaves target unchanged; any other value must decode.
template <class T>
Status readIfPresent(const json::Value& object, std::string_view key, T& target) {
    const json::Value* v = object.find(key);
    if (!v || v->isNull()) return {};
    auto d = json::decode<T>(*v);
    if (!d) return withKey(d.error(), key);
    target = std::move(*d);
    return {};
}

// As readIfPresent for a raw value.
template <class E, class FromRaw>
Status readRawIfPresent(const json::Value& object, std::string_view key, FromRaw fromRaw, std::string_view type,
                        E& target) {
    const json::Value* v = object.find(key);
    if (!v || v->isNull()) return {};
    auto e = decodeRaw<E>(*v, fromRaw, type);
    if (!e) return withKey(e.error(), key);
    target = *e;
    return {};
}

// A required key decoded into target.
template <class T>
Status readRequired(const json::Value& object, std::string_view key, T& target) {
    auto d = json::field<T>(object, key);
    if (!d) return d.error();
    target = std::move(*d);
    return {};
}

// Reads "v" and checks it against maxVersion (a newer version prints its message and fails).
inline Result<int64_t> readVersion(const json::Value& object, int64_t maxVersion) {
    auto version = json::field<int64_t>(object, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, maxVersion));
    return *version;
}

inline Status requireObject(const json::Value& value, std::string_view type) {
    if (!value.isObject()) return Error::invalid(std::string(type) + ": expected an object");
    return {};
}

}  // namespace pemlark::stored
