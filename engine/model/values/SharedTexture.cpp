/*
 * Hashes shared textures and their owners and converts both to and from versioned JSON objects.
 * Reading goes in a fixed order, object shape, version, then fields, and returns at the first
 * error, so a caller gets a whole value or none. The owner type is stored as its raw number and
 * has to pass ownerTypeFromRaw on the way back in.
 */
#include "engine/model/values/SharedTexture.hpp"

#include "engine/foundation/Serialization.hpp"

namespace pemlark {

namespace {

// The seed is shifted into the sum, so the order of mixing counts: the same numbers in another
// order generally give another hash.
size_t mixSharedTextureHash(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::optional<SharedTexture::Owner::OwnerType> ownerTypeFromRaw(uint64_t raw) {
    // Tested on the full 64 bits before the cast, because narrowing to the enum's uint8_t would
    // turn 256 into 0, clipboard. The bound is the highest enumerator: 3 is video, 4 gives none.
    if (raw > 3)
        return std::nullopt;
    return SharedTexture::Owner::OwnerType(raw);
}

SharedTexture::Owner SharedTexture::Owner::newHistoryOwner(const GUID& clearedLayer) {
    // The fresh GUID at the end keeps owners apart when the same layer is cleared more than once.
    return Owner{OwnerType::history, GUID(clearedLayer.text() + "##" + GUID().text())};
}

size_t SharedTexture::Owner::hash() const {
    return mixSharedTextureHash(std::hash<uint64_t>{}(uint64_t(type)), layer.hash());
}

json::Value SharedTexture::Owner::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", CURRENT_VERSION);
    o.set("t", uint64_t(type));
    o.set("l", layer.toJson());
    return o;
}

Result<SharedTexture::Owner> SharedTexture::Owner::fromJson(const json::Value& value) {
    if (!value.isObject())
        return Error::invalid("SharedTexture.Owner: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version)
        return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto raw = json::field<uint64_t>(value, "t");
    if (!raw)
        return raw.error();
    const std::optional<OwnerType> type = ownerTypeFromRaw(*raw);
    if (!type)
        return Error::invalid("SharedTexture.Owner: unknown owner type " + std::to_string(*raw) + " (key \"t\")");
    auto layer = json::field<GUID>(value, "l");
    if (!layer)
        return layer.error();
    return Owner{*type, std::move(*layer)};
}

size_t SharedTexture::hash() const {
    size_t seed = texture.hash();
    // Only what equality compares may be mixed in, since equal values must hash alike in unordered
    // containers.
    for (int64_t n : contentArea.int64_4())
        seed = mixSharedTextureHash(seed, std::hash<int64_t>{}(n));
    return seed;
}

json::Value SharedTexture::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", CURRENT_VERSION);
    o.set("tx", texture.toJson());
    o.set("cA", contentArea.toJson());
    return o;
}

Result<SharedTexture> SharedTexture::fromJson(const json::Value& value) {
    if (!value.isObject())
        return Error::invalid("SharedTexture: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version)
        return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto texture = json::field<TextureHandle>(value, "tx");
    if (!texture)
        return texture.error();
    auto area = json::field<IntRect>(value, "cA");
    if (!area)
        return area.error();
    return SharedTexture{std::move(*texture), *area};
}

}  // namespace pemlark
