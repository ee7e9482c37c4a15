/*
 * Holds the JSON value tree: parsing text into it, typed reads, edits, comparison and writing it
 * back as text. Parsing lets simdjson build its own document, which convert then copies
 * recursively into Values, checking depth and string length on the way. A Value's kind says which
 * of its number, string, array or object storage counts, and the readers check it before they
 * touch that storage. Numbers keep the kind they were stored with, while reads and comparisons
 * convert between kinds where the value allows it.
 */
#include "platform/json/Json.hpp"

#include "platform/foundation/NumberText.hpp"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace pemlark::json {
namespace {

// Const elements() and members() return references, so values of other kinds need something
// lasting to refer to; loops over them then run zero times.
const Array EMPTY_ARRAY;
const std::vector<Member> EMPTY_MEMBERS;

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::null: return "null";
        case Kind::boolean: return "a boolean";
        case Kind::integer:
        case Kind::unsignedInteger:
        case Kind::float32:
        case Kind::float64: return "a number";
        case Kind::string: return "a string";
        case Kind::array: return "an array";
        case Kind::object: return "an object";
    }
    return "?";
}

Error typeMismatch(const char* wanted, Kind found) {
    return Error::invalid(std::string("json: expected ") + wanted + ", found " + kindName(found));
}

// Whole doubles within the exact integer range of int64 read as integers.
bool wholeInInt64(double d) {
    // The upper bound is exclusive because 2^63 is a double but no int64, while -2^63 is both. 3.0
    // passes; 3.5, NaN and infinity do not. Without this test the callers' casts would be
    // undefined for values out of range.
    return std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

Error tooLongString(size_t length, const ParseLimits& limits) {
    return Error::invalid("json: a string of " + std::to_string(length) + " bytes, beyond the limit of " +
                          std::to_string(limits.maxStringBytes));
}

// Copies one parsed element and everything below it. The root has depth 0, so a value at depth
// MAX_DEPTH is still accepted and one below it fails. The first error ends the whole conversion
// and the partly built tree is dropped. The unchecked value_unsafe calls rely on the switch having
// just matched the element's type.
Result<Value> convert(simdjson::dom::element element, size_t depth, const ParseLimits& limits) {
    if (depth > MAX_DEPTH) return Error::invalid("json: nesting deeper than " + std::to_string(MAX_DEPTH));
    using T = simdjson::dom::element_type;
    switch (element.type()) {
        case T::NULL_VALUE: return Value();
        case T::BOOL: return Value(bool(element.get_bool().value_unsafe()));
        case T::INT64: return Value(static_cast<long long>(element.get_int64().value_unsafe()));
        case T::UINT64: return Value(static_cast<unsigned long long>(element.get_uint64().value_unsafe()));
        case T::DOUBLE: return Value(element.get_double().value_unsafe());
        case T::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            if (text.size() > limits.maxStringBytes) return tooLongString(text.size(), limits);
            return Value(text);
        }
        case T::ARRAY: {
            Array out;
            simdjson::dom::array array = element.get_array().value_unsafe();
            // Only a reservation: simdjson's array size saturates for very large arrays, so the
            // loop, not this number, decides the length.
            out.reserve(array.size());
            for (simdjson::dom::element child : array) {
                auto v = convert(child, depth + 1, limits);
                if (!v) return v.error();
                out.push_back(std::move(*v));
            }
            return Value(std::move(out));
        }
        case T::OBJECT: {
            Value out = Value::object();
            simdjson::dom::object object = element.get_object().value_unsafe();
            for (simdjson::dom::key_value_pair field : object) {
                // Keys obey the same length limit as string values.
                if (field.key.size() > limits.maxStringBytes) return tooLongString(field.key.size(), limits);
                auto v = convert(field.value, depth + 1, limits);
                if (!v) return v.error();
                // A repeated key overwrites the earlier value but keeps its place:
                // {"a":1,"b":2,"a":3} becomes a = 3, b = 2. Each set scans the members so far, so
                // the cost grows with the square of the member count.
                out.set(field.key, std::move(*v));
            }
            return out;
        }
    }
    return Error::invalid("json: unknown element type");
}

}  // namespace

Value::Value(unsigned long v) : Value(static_cast<unsigned long long>(v)) {}

// Picks the signed kind whenever the number fits: 5 is stored as integer, 2^63 as unsignedInteger.
// Equal numbers thus get the same kind whether they came in signed or unsigned, and toInt can
// refuse the unsigned kind without looking at the number.
Value::Value(unsigned long long v) {
    if (v <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
        mKind = Kind::integer;
        mNumber.i = static_cast<int64_t>(v);
    } else {
        mKind = Kind::unsignedInteger;
        mNumber.u = v;
    }
}

Value::Value(Array a) : mKind(Kind::array), mArray(std::make_unique<Array>(std::move(a))) {}

Value Value::object() {
    Value v;
    v.mKind = Kind::object;
    v.mObject = std::make_unique<std::vector<Member>>();
    return v;
}

// A deep copy: arrays and objects are owned by unique pointers, so each nested level is duplicated
// and the two trees share nothing.
Value::Value(const Value& other) : mKind(other.mKind), mNumber(other.mNumber), mString(other.mString) {
    if (other.mArray) mArray = std::make_unique<Array>(*other.mArray);
    if (other.mObject) mObject = std::make_unique<std::vector<Member>>(*other.mObject);
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // The copy comes first because other may lie inside this value, as in v = v.elements()[0];
        // releasing the old tree earlier would destroy the source. If copying throws, this value
        // is unchanged.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value::~Value() = default;

Result<bool> Value::toBool() const {
    if (mKind != Kind::boolean) return typeMismatch("a boolean", mKind);
    return mNumber.b;
}

Result<int64_t> Value::toInt() const {
    switch (mKind) {
        case Kind::integer: return mNumber.i;
        case Kind::unsignedInteger: return Error::invalid("json: integer out of the signed 64-bit range");
        case Kind::float32:
            if (wholeInInt64(mNumber.f)) return static_cast<int64_t>(mNumber.f);
            return Error::invalid("json: number is not an integer");
        case Kind::float64:
            if (wholeInInt64(mNumber.d)) return static_cast<int64_t>(mNumber.d);
            return Error::invalid("json: number is not an integer");
        default: return typeMismatch("an integer", mKind);
    }
}

// Floats go through toInt and its whole-number test, so 7.0 reads as 7 and 7.5 is an error.
Result<uint64_t> Value::toUInt() const {
    switch (mKind) {
        case Kind::integer:
            if (mNumber.i < 0) return Error::invalid("json: negative value for an unsigned integer");
            return static_cast<uint64_t>(mNumber.i);
        case Kind::unsignedInteger: return mNumber.u;
        case Kind::float32:
        case Kind::float64: {
            auto i = toInt();
            if (!i) return i.error();
            if (*i < 0) return Error::invalid("json: negative value for an unsigned integer");
            return static_cast<uint64_t>(*i);
        }
        default: return typeMismatch("an unsigned integer", mKind);
    }
}

Result<double> Value::toDouble() const {
    switch (mKind) {
        // Integers beyond 2^53 in magnitude may be rounded to the nearest double.
        case Kind::integer: return static_cast<double>(mNumber.i);
        case Kind::unsignedInteger: return static_cast<double>(mNumber.u);
        case Kind::float32: return static_cast<double>(mNumber.f);
        case Kind::float64: return mNumber.d;
        default: return typeMismatch("a number", mKind);
    }
}

Result<float> Value::toFloat() const {
    // A stored float is returned as it is; the other number kinds go through double and the range
    // check below.
    if (mKind == Kind::float32) {
        if (!std::isfinite(mNumber.f)) return Error::invalid("json: expected a finite Float");
        return mNumber.f;
    }
    auto d = toDouble();
    if (!d) return d.error();
    // Below this magnitude a double rounds to a finite float (the largest float and half its ulp).
    constexpr double FLOAT_LIMIT = 0x1.ffffffp+127;
    if (!std::isfinite(*d)) return Error::invalid("json: expected a finite Float");
    // The limit itself is refused too: it lies halfway between the largest float and 2^128, and
    // the tie would round to infinity. Smaller excesses over the largest float round back down to
    // it.
    if (std::fabs(*d) >= FLOAT_LIMIT)
        return Error::invalid("json: " + shortestText(*d) + " is outside the range of a Float");
    return static_cast<float>(*d);
}

Result<std::string> Value::toString() const {
    if (mKind != Kind::string) return typeMismatch("a string", mKind);
    return mString;
}

const Array& Value::elements() const { return mArray ? *mArray : EMPTY_ARRAY; }

Array& Value::elements() {
    // A value of another kind is replaced by an empty array, losing what it held, so push also
    // works on a null value.
    if (mKind != Kind::array) *this = Value(Array{});
    return *mArray;
}

void Value::push(Value v) { elements().push_back(std::move(v)); }

size_t Value::size() const {
    if (mArray) return mArray->size();
    if (mObject) return mObject->size();
    return 0;
}

const std::vector<Member>& Value::members() const { return mObject ? *mObject : EMPTY_MEMBERS; }

// Null means either a missing key or a value that is no object; a key holding JSON null gives a
// pointer to a null Value. The pointer borrows from this object, and adding a member with set may
// move the members and leave it dangling.
const Value* Value::find(std::string_view key) const {
    if (!mObject) return nullptr;
    for (const auto& [k, v] : *mObject)
        if (k == key) return &v;
    return nullptr;
}

void Value::set(std::string_view key, Value v) {
    // Anything but an object is discarded and becomes an empty object first.
    if (mKind != Kind::object) *this = object();
    for (auto& [k, existing] : *mObject) {
        if (k == key) {
            existing = std::move(v);
            return;
        }
    }
    mObject->emplace_back(std::string(key), std::move(v));
}

Result<const Value*> Value::require(std::string_view key) const {
    // Checked before the lookup because find answers null for both cases; callers get a type error
    // for a non-object and notFound for a missing key.
    if (mKind != Kind::object) return typeMismatch("an object", mKind);
    if (const Value* v = find(key)) return v;
    return Error::notFound("json: missing key \"" + std::string(key) + "\"");
}

namespace {

// The characters a JSON string cannot hold as they are: control characters, the quote and the
// backslash.
constexpr auto JSON_ESCAPED = [] {
    // Indexed by byte value. Bytes from 0x80 up stay false, so UTF-8 sequences are written
    // unchanged.
    std::array<bool, 256> escaped{};
    for (int c = 0; c < 0x20; ++c) escaped[size_t(c)] = true;
    escaped['"'] = escaped['\\'] = true;
    return escaped;
}();

template <class N>
void appendJsonInteger(std::string& out, N value) {
    // The longest 64-bit texts, -9223372036854775808 and 18446744073709551615, take 20 characters,
    // so to_chars cannot run out of room and its error code is not read.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, size_t(end - digits));
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s) {
    static const char* HEX = "0123456789abcdef";
    // Room for the text and its two quotes; escapes make the string grow further.
    out.reserve(out.size() + s.size() + 2);
    out.push_back('"');
    // Runs that need no escape go in whole.
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Plain char may be signed, and a byte such as 0xC3 would then give a negative table
        // index.
        const auto c = static_cast<unsigned char>(s[i]);
        if (!JSON_ESCAPED[c]) continue;
        // For a"b the quote at index 1 first flushes the run "a", then run moves to 2; the append
        // after the loop writes "b".
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out.push_back(HEX[c >> 4]);
                out.push_back(HEX[c & 15]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

// Appends to one shared buffer through the recursion, with no spaces or line breaks and members in
// stored order, so nested values need no temporary strings.
void Value::dumpTo(std::string& out) const {
    switch (mKind) {
        case Kind::null: out += "null"; break;
        case Kind::boolean: out += mNumber.b ? "true" : "false"; break;
        case Kind::integer: appendJsonInteger(out, mNumber.i); break;
        case Kind::unsignedInteger: appendJsonInteger(out, mNumber.u); break;
        // JSON has no text for non-finite numbers; they are written as null.
        case Kind::float32:
            if (std::isfinite(mNumber.f)) out += shortestText(mNumber.f);
            else out += "null";
            break;
        case Kind::float64:
            if (std::isfinite(mNumber.d)) out += shortestText(mNumber.d);
            else out += "null";
            break;
        case Kind::string: appendQuoted(out, mString); break;
        case Kind::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : *mArray) {
                if (!first) out.push_back(',');
                first = false;
                e.dumpTo(out);
            }
            out.push_back(']');
            break;
        }
        case Kind::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [k, v] : *mObject) {
                if (!first) out.push_back(',');
                first = false;
                appendQuoted(out, k);
                out.push_back(':');
                v.dumpTo(out);
            }
            out.push_back('}');
            break;
        }
    }
}

std::string Value::dump() const {
    std::string out;
    dumpTo(out);
    return out;
}

bool Value::operator==(const Value& other) const {
    // Numbers are compared by value before the kinds are, so integer 1 equals 1.0.
    if (isNumber() && other.isNumber()) {
        if (mKind == Kind::integer && other.mKind == Kind::integer) return mNumber.i == other.mNumber.i;
        if (mKind == Kind::unsignedInteger || other.mKind == Kind::unsignedInteger) {
            // A negative integer fails toUInt and so compares unequal, instead of wrapping to a
            // large unsigned number.
            auto a = toUInt(), b = other.toUInt();
            return a.ok() && b.ok() && *a == *b;
        }
        return *toDouble() == *other.toDouble();
    }
    if (mKind != other.mKind) return false;
    switch (mKind) {
        case Kind::null: return true;
        case Kind::boolean: return mNumber.b == other.mNumber.b;
        case Kind::string: return mString == other.mString;
        case Kind::array: return *mArray == *other.mArray;
        // Vectors compare position by position, so the same members in another order are unequal.
        case Kind::object: return *mObject == *other.mObject;
        default: return false;
    }
}

Result<Value> parse(std::string_view text) { return parse(text, ParseLimits()); }

Result<Value> parse(std::string_view text, const ParseLimits& limits) {
    // One parser per thread: parsers keep buffers between calls but are not thread-safe.
    thread_local simdjson::dom::parser parser;
    // An empty view may carry a null pointer, which the parser would copy from.
    if (text.data() == nullptr) text = std::string_view("", 0);
    simdjson::dom::element root;
    if (auto error = parser.parse(text.data(), text.size()).get(root))
        return Error::invalid(std::string("json: ") + simdjson::error_message(error));
    // The element refers to the parser's buffers, which the next parse on this thread reuses, so
    // the tree is converted before returning.
    return convert(root, 0, limits);
}

}  // namespace pemlark::json
