/*
 * Turns a keyframe channel, a name with up to two integer indices, into text and back, and hashes
 * it. Both text forms come from one joining helper and differ only in the separator; the comma
 * form is the one that is parsed again and used for JSON. Parsing picks the channel's kind from
 * the number of parts it finds.
 */
#include "engine/model/keyframes/KeyframeChannel.hpp"

#include "engine/foundation/Serialization.hpp"
#include "platform/json/Json.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

namespace pemlark {
namespace {

// Decimal digits with an optional leading sign, within the Int range, and nothing else.
std::optional<int64_t> parseIndex(std::string_view part) {
    if (part.empty()) return std::nullopt;
    size_t start = 0;
    bool negative = false;
    if (part[0] == '+' || part[0] == '-') {
        negative = part[0] == '-';
        start = 1;
    }
    const std::string_view digits = part.substr(start);
    if (digits.empty()) return std::nullopt;
    // Also rejects a second sign, as in "+-5", since just one was stripped above.
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // The magnitude as unsigned, so that the most negative Int reads too.
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr uint64_t MAX = static_cast<uint64_t>(INT64_MAX);
    if (!negative) {
        if (magnitude > MAX) return std::nullopt;
        return static_cast<int64_t>(magnitude);
    }
    if (magnitude > MAX + 1) return std::nullopt;
    // The magnitude 2^63 has no positive int64_t counterpart, so it can't go through the negation
    // below.
    if (magnitude == MAX + 1) return INT64_MIN;
    return -static_cast<int64_t>(magnitude);
}

std::string joined(const KeyframeChannel& c, char separator) {
    switch (c.kind) {
        case KeyframeChannel::Kind::channel: return c.name;
        case KeyframeChannel::Kind::indexChannel: return c.name + separator + std::to_string(c.i);
        case KeyframeChannel::Kind::indexChannel2:
            return c.name + separator + std::to_string(c.i) + separator + std::to_string(c.j);
    }
    // Reached only if kind holds a value outside the enumerators.
    return c.name;
}

}  // namespace

size_t KeyframeChannel::hash() const {
    size_t h = static_cast<size_t>(kind);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(name));
    // Indices are mixed in only for the kinds that use them, so a leftover i or j in a plain
    // channel doesn't alter its hash.
    if (kind != Kind::channel) mix(std::hash<int64_t>{}(i));
    if (kind == Kind::indexChannel2) mix(std::hash<int64_t>{}(j));
    return h;
}

std::string KeyframeChannel::storedForm() const { return joined(*this, ','); }

std::string KeyframeChannel::stringValue() const { return joined(*this, '.'); }

Result<KeyframeChannel> KeyframeChannel::fromStoredForm(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t comma = text.find(',', begin);
        if (comma == std::string_view::npos) comma = text.size();
        // Empty pieces are dropped: ",a,,3," gives the parts "a" and "3" and reads as index
        // channel a with index 3.
        if (comma > begin) parts.push_back(text.substr(begin, comma - begin));
        // A fourth part already settles the failure, so the rest of the text isn't scanned.
        if (parts.size() > 3) break;
        begin = comma + 1;
    }
    if (parts.empty() || parts.size() > 3) return SerializationError::general("");
    // The parts are views into text, so the name is copied into a string of its own.
    if (parts.size() == 1) return channel(std::string(parts[0]));
    const std::optional<int64_t> first = parseIndex(parts[1]);
    if (!first) return SerializationError::general("");
    if (parts.size() == 2) return indexChannel(std::string(parts[0]), *first);
    const std::optional<int64_t> second = parseIndex(parts[2]);
    if (!second) return SerializationError::general("");
    return indexChannel2(std::string(parts[0]), *first, *second);
}

json::Value KeyframeChannel::toJson() const { return json::Value(storedForm()); }

Result<KeyframeChannel> KeyframeChannel::fromJson(const json::Value& value) {
    auto text = value.toString();
    if (!text) return text.error();
    return fromStoredForm(*text);
}

}  // namespace pemlark
