#pragma once
// A unique identifier held as the text of a UUID. New identifiers are upper-case random UUIDs;
// stored identifiers keep the exact text they were read with (which may be any text, including
// the empty one that some defaults use).
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace pemlark {

class GUID {
public:
    // A new random identifier (36 upper-case characters with four hyphens).
    GUID();
    explicit GUID(std::string text) : mText(std::move(text)) {}

    [[nodiscard]] const std::string& text() const { return mText; }
    [[nodiscard]] std::string description() const { return mText; }
    [[nodiscard]] size_t hash() const { return std::hash<std::string>{}(mText); }

    bool operator==(const GUID&) const = default;
    auto operator<=>(const GUID&) const = default;

    // JSON form: the text as a string.
    [[nodiscard]] json::Value toJson() const;
    static Result<GUID> fromJson(const json::Value& value);

private:
    std::string mText;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::GUID> {
    size_t operator()(const pemlark::GUID& id) const noexcept { return id.hash(); }
};
