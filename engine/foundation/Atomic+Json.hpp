#pragma once
// JSON form of an Atomic: the bare guarded value, exactly as a plain T field would be written.
#include "engine/foundation/Atomic.hpp"
#include "platform/json/Codec.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace pemlark {
namespace json {

template <class T>
struct Codec<Atomic<T>> {
    static Value encode(const Atomic<T>& a) { return Codec<T>::encode(a.value()); }
    static Result<Atomic<T>> decode(const Value& v) {
        auto d = Codec<T>::decode(v);
        if (!d) return d.error();
        return Atomic<T>(std::move(*d));
    }
};

// Shared Atomic fields: a missing object encodes as null.
template <class T>
struct Codec<std::shared_ptr<Atomic<T>>> {
    static Value encode(const std::shared_ptr<Atomic<T>>& a) { return a ? Codec<T>::encode(a->value()) : Value(); }
    static Result<std::shared_ptr<Atomic<T>>> decode(const Value& v) {
        auto d = Codec<T>::decode(v);
        if (!d) return d.error();
        return std::make_shared<Atomic<T>>(std::move(*d));
    }
};

}  // namespace json

// Reads the T stored under key of a JSON object into a new shared Atomic; the error names the key.
template <class T>
Result<std::shared_ptr<Atomic<T>>> decodeAtomic(const json::Value& object, std::string_view key) {
    auto d = json::field<T>(object, key);
    if (!d) return d.error();
    return std::make_shared<Atomic<T>>(std::move(*d));
}

}  // namespace pemlark
