#pragma once
// The identity of one keyframable property: a plain name, or a name with one or two element
// indices ("brot" of bone 2, "cp" of subpath 0 point 3). Stored as the text "brot,2", "cp,0,3".
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pemlark {

struct KeyframeChannel {
    enum class Kind : uint8_t { channel = 0, indexChannel = 1, indexChannel2 = 2 };

    Kind kind = Kind::channel;
    std::string name;
    int64_t i = 0;  // `index` of an indexChannel, `i` of an indexChannel2; 0 otherwise
    int64_t j = 0;  // indexChannel2 only; 0 otherwise

    static KeyframeChannel channel(std::string name) { return {Kind::channel, std::move(name), 0, 0}; }
    static KeyframeChannel indexChannel(std::string name, int64_t index) {
        return {Kind::indexChannel, std::move(name), index, 0};
    }
    static KeyframeChannel indexChannel2(std::string name, int64_t i, int64_t j) {
        return {Kind::indexChannel2, std::move(name), i, j};
    }

    [[nodiscard]] int64_t index() const { return i; }

    // The factories keep unused indices at 0, so member-wise equality is the case's equality.
    bool operator==(const KeyframeChannel&) const = default;
    // Case number, name, then the indices.
    [[nodiscard]] size_t hash() const;

    // "pos", "brot,2", "cp,0,3".
    [[nodiscard]] std::string storedForm() const;
    // The parts joined by ".": "pos", "brot.2", "cp.0.3". A key for other subsystems; never parsed.
    [[nodiscard]] std::string stringValue() const;
    // Empty parts are dropped; one to three parts, the indices decimal with an optional sign.
    static Result<KeyframeChannel> fromStoredForm(std::string_view text);

    [[nodiscard]] json::Value toJson() const;
    static Result<KeyframeChannel> fromJson(const json::Value& value);
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::KeyframeChannel> {
    size_t operator()(const pemlark::KeyframeChannel& c) const { return c.hash(); }
};
