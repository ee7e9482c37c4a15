/*
 * Two handle types that each wrap one id and bind it, through the template arguments, to a
 * resource class and type. Being separate classes, they cannot be mixed up at compile time even
 * when their ids are equal.
 */
#pragma once
// A brush collection (resource type 6) or a brush (type 7) named by id; stored as the id text.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

namespace pemlark {

// Declared only: the handles name these classes as template arguments and need no definition here.
class BrushCollection;
class BrushSettingsContainer;

class BrushCollectionHandle final : public TypedResourceHandle<BrushCollection, ResourceType::brushCollection> {
public:
    explicit BrushCollectionHandle(GUID id) : mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    // Equality compares ids alone and does not look at the resource.
    bool operator==(const BrushCollectionHandle& o) const { return mId == o.mId; }

    [[nodiscard]] json::Value toJson() const;
    static Result<BrushCollectionHandle> fromJson(const json::Value& value);

private:
    GUID mId;
};

class BrushSettingsHandle final : public TypedResourceHandle<BrushSettingsContainer, ResourceType::brush> {
public:
    explicit BrushSettingsHandle(GUID id) : mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    bool operator==(const BrushSettingsHandle& o) const { return mId == o.mId; }

    [[nodiscard]] json::Value toJson() const;
    static Result<BrushSettingsHandle> fromJson(const json::Value& value);

private:
    GUID mId;
};

}  // namespace pemlark
