/*
 * Converts texture handles to and from stored JSON. Reading stops at the first key that fails and
 * returns its error, so a handle is built only from checked values. The mimapped flag is not
 * written and reads back as false.
 */
#include "engine/gpu/TextureHandle.hpp"

#include "engine/foundation/Serialization.hpp"
#include "platform/json/Codec.hpp"

#include <string>

namespace pemlark {

json::Value TextureHandle::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::encode(CURRENT_VERSION));
    o.set("id", json::encode(mId));
    o.set("sz", json::encode(mSize));
    // The default left out here must stay the one fromJson falls back to, or documents without the
    // key would change format.
    json::encodeIfNotDefault(o, "pf", int64_t(mPixelFormat), int64_t(TexturePixelFormat::bgra8));
    return o;
}

Result<TextureHandle> TextureHandle::fromJson(const json::Value& value) {
    if (!value.isObject())
        return Error::invalid("TextureHandle: expected an object");
    Result<int64_t> version = json::field<int64_t>(value, "v");
    if (!version)
        return version.error();
    // Checked before the other keys, so an unsupported version is reported as such and not as a
    // malformed field.
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    Result<GUID> id = json::field<GUID>(value, "id");
    if (!id)
        return id.error();
    Result<Int2> size = json::field<Int2>(value, "sz");
    if (!size)
        return size.error();
    // Both bounds are inclusive: sides of 1 and 16384 pass, 0 and 16385 fail.
    if (size->x < 1 || size->y < 1 || size->x > MAX_STORED_SIDE || size->y > MAX_STORED_SIDE)
        return Error::invalid("TextureHandle: size " + size->description() + " outside 1..." +
                              std::to_string(MAX_STORED_SIDE) + " (key \"sz\")");
    Result<int64_t> raw = json::fieldOr<int64_t>(value, "pf", int64_t(TexturePixelFormat::bgra8));
    if (!raw)
        return raw.error();
    const std::optional<TexturePixelFormat> format = texturePixelFormatFromRaw(*raw);
    if (!format)
        return Error::invalid("TextureHandle: unknown pixel format " + std::to_string(*raw) + " (key \"pf\")");
    return TextureHandle(std::move(*id), *size, *format);
}

}  // namespace pemlark
