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
    explicit GUID(std::string text) : mText(std::move(text)), mHash(std::hash<std::string>{}(mText)) {}
    GUID(const GUID&) = default;
    GUID& operator=(const GUID&) = default;
    // A moved-from identifier keeps a hash that matches its (emptied) text.
    GUID(GUID&& other) noexcept : mText(std::move(other.mText)), mHash(other.mHash) { other.rehash(); }
    GUID& operator=(GUID&& other) noexcept {
        mText = std::move(other.mText);
        mHash = other.mHash;
        other.rehash();
        return *this;
    }

    [[nodiscard]] const std::string& text() const { return mText; }
    [[nodiscard]] std::string description() const { return mText; }
    // The hash of the text, computed once (ids are looked up far more often than made).
    [[nodiscard]] size_t hash() const { return mHash; }

    bool operator==(const GUID& other) const { return mHash == other.mHash && mText == other.mText; }
    // By text; only for stable output orders.
    std::strong_ordering operator<=>(const GUID& other) const { return mText <=> other.mText; }

    // JSON form: the text as a string.
    [[nodiscard]] json::Value toJson() const;
    static Result<GUID> fromJson(const json::Value& value);

private:
    void rehash() noexcept { mHash = std::hash<std::string>{}(mText); }

    std::string mText;
    size_t mHash;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::GUID> {
    size_t operator()(const pemlark::GUID& id) const noexcept { return id.hash(); }
};
