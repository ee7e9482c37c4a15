#pragma once
// JSON form of a Shared box: the bare value; decoding makes a new box without onDeinit. A missing
// box encodes as null.
#include "engine/foundation/Shared.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark::json {

template <class T>
struct Codec<std::shared_ptr<Shared<T>>> {
    static Value encode(const std::shared_ptr<Shared<T>>& box) { return box ? Codec<T>::encode(box->value()) : Value(); }
    static Result<std::shared_ptr<Shared<T>>> decode(const Value& v) {
        auto d = Codec<T>::decode(v);
        if (!d) return d.error();
        return std::make_shared<Shared<T>>(std::move(*d));
    }
};

}  // namespace pemlark::json
