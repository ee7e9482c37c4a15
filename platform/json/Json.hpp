#pragma once
// JSON documents as plain values. Objects keep their keys in insertion order, so a type that
// writes its keys in declared order is encoded in exactly that order. Numbers remember whether
// they were written as an integer, a Float or a Double, so each is printed in its own shortest
// round-trip form ("1.0" for a whole Float). Parsing is backed by simdjson and safe to call
// from any number of threads at once.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;

enum class Kind : uint8_t { null, boolean, integer, unsignedInteger, float32, float64, string, array, object };

class Value {
public:
    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(bool b) : mKind(Kind::boolean) { mNumber.b = b; }
    Value(int v) : Value(static_cast<int64_t>(v)) {}
    Value(long v) : mKind(Kind::integer) { mNumber.i = static_cast<int64_t>(v); }
    Value(long long v) : mKind(Kind::integer) { mNumber.i = static_cast<int64_t>(v); }
    Value(unsigned v) : Value(static_cast<int64_t>(v)) {}
    Value(unsigned long v);
    Value(unsigned long long v);
    Value(float v) : mKind(Kind::float32) { mNumber.f = v; }
    Value(double v) : mKind(Kind::float64) { mNumber.d = v; }
    Value(std::string s) : mKind(Kind::string), mString(std::move(s)) {}
    Value(std::string_view s) : Value(std::string(s)) {}
    Value(const char* s) : Value(std::string(s)) {}
    Value(Array a);

    static Value array() { return Value(Array{}); }
    static Value object();

    Value(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&&) noexcept = default;
    ~Value();

    [[nodiscard]] Kind kind() const { return mKind; }
    [[nodiscard]] bool isNull() const { return mKind == Kind::null; }
    [[nodiscard]] bool isBool() const { return mKind == Kind::boolean; }
    [[nodiscard]] bool isNumber() const {
        return mKind == Kind::integer || mKind == Kind::unsignedInteger || mKind == Kind::float32 ||
               mKind == Kind::float64;
    }
    [[nodiscard]] bool isString() const { return mKind == Kind::string; }
    [[nodiscard]] bool isArray() const { return mKind == Kind::array; }
    [[nodiscard]] bool isObject() const { return mKind == Kind::object; }

    // Typed reads. Numbers convert between kinds when the value is representable: an integer
    // reads as a Double, and a Double with no fractional part reads as an integer.
    [[nodiscard]] Result<bool> toBool() const;
    [[nodiscard]] Result<int64_t> toInt() const;
    [[nodiscard]] Result<uint64_t> toUInt() const;
    [[nodiscard]] Result<double> toDouble() const;
    [[nodiscard]] Result<float> toFloat() const;
    [[nodiscard]] Result<std::string> toString() const;

    // Arrays. elements() of a non-array is empty.
    [[nodiscard]] const Array& elements() const;
    Array& elements();
    void push(Value v);
    [[nodiscard]] size_t size() const;  // elements of an array, members of an object, else 0

    // Objects. find() is a linear scan: stored objects have a handful of keys.
    [[nodiscard]] const std::vector<Member>& members() const;
    [[nodiscard]] const Value* find(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Sets key to v, replacing an earlier value under that key in place.
    void set(std::string_view key, Value v);
    // Value under key, or an error naming the key when it is missing.
    [[nodiscard]] Result<const Value*> require(std::string_view key) const;

    // Compact text, keys in insertion order.
    [[nodiscard]] std::string dump() const;
    void dumpTo(std::string& out) const;

    bool operator==(const Value& other) const;

private:
    Kind mKind = Kind::null;
    union {
        bool b;
        int64_t i;
        uint64_t u;
        float f;
        double d;
    } mNumber{};
    std::string mString;
    std::unique_ptr<Array> mArray;
    std::unique_ptr<std::vector<Member>> mObject;
};

// Parses a whole document. Nesting deeper than MAX_DEPTH is an error.
constexpr size_t MAX_DEPTH = 512;
[[nodiscard]] Result<Value> parse(std::string_view text);
// What a document may hold: a string or member name longer than maxStringBytes is an error.
struct ParseLimits {
    size_t maxStringBytes = SIZE_MAX;
};
[[nodiscard]] Result<Value> parse(std::string_view text, const ParseLimits& limits);

// Appends s as a JSON string literal (quoted, escaped) to out.
void appendQuoted(std::string& out, std::string_view s);

}  // namespace pemlark::json
