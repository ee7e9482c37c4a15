/*
 * Reads and writes both handle kinds as the bare id, so the stored text does not tell a collection
 * from a brush.
 */
#include "engine/core/BrushHandles.hpp"

#include "platform/json/Json.hpp"

namespace pemlark {

json::Value BrushCollectionHandle::toJson() const { return mId.toJson(); }

Result<BrushCollectionHandle> BrushCollectionHandle::fromJson(const json::Value& value) {
    auto id = GUID::fromJson(value);
    // A malformed id fails with GUID's own error, and no handle is built.
    if (!id) return id.error();
    return BrushCollectionHandle(std::move(*id));
}

json::Value BrushSettingsHandle::toJson() const { return mId.toJson(); }

Result<BrushSettingsHandle> BrushSettingsHandle::fromJson(const json::Value& value) {
    auto id = GUID::fromJson(value);
    if (!id) return id.error();
    return BrushSettingsHandle(std::move(*id));
}

}  // namespace pemlark
