#pragma once
// A brush of the library: its id, its settings and the optional settings of its dual brush, each
// behind a mutex of its own, as a resource of type 7. Stored as the brush document:
//     {"v": 3, "id": id, <the settings' keys>, "dualBrushSettings": {<keys>}, "lMD": date}
// where "dualBrushSettings" is written and read only for pixel brushes.
#include "engine/brush/BrushSettings.hpp"
#include "engine/core/BasicResource.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/foundation/Atomic.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class Bundle;

using BrushSettingsBox = Atomic<BrushSettings>;
using DualBrushSettingsBox = Atomic<std::optional<BrushSettings>>;

class BrushSettingsContainer final : public BasicResource {
public:
    static constexpr ResourceType TYPE = ResourceType::brush;
    static constexpr int64_t CURRENT_VERSION = 3;
    // Names that start with this are localisation keys of built-in brushes.
    static constexpr std::string_view LOCALIZED_NAME_PREFIX = "resources.brush.";

    // A new brush named "Unnamed" with the given shape and grain, no dual brush, modified now and
    // never stored.
    BrushSettingsContainer(GUID id, GUID shape, GUID grain);
    BrushSettingsContainer(GUID id, BrushSettings settings, std::optional<BrushSettings> dualBrushSettings);

    [[nodiscard]] BrushSettingsHandle handle() const { return BrushSettingsHandle(mId); }

    // The boxes themselves; set* installs a new box (holders of the old one keep it).
    [[nodiscard]] std::shared_ptr<BrushSettingsBox> settings() const { return mSettings.load(); }
    [[nodiscard]] std::shared_ptr<DualBrushSettingsBox> dualBrushSettings() const { return mDualBrushSettings.load(); }
    void setSettings(BrushSettings settings);
    void setDualBrushSettings(std::optional<BrushSettings> settings);
    // Copies taken under the boxes' mutexes.
    [[nodiscard]] BrushSettings settingsValue() const { return settings()->value(); }
    [[nodiscard]] std::optional<BrushSettings> dualBrushSettingsValue() const { return dualBrushSettings()->value(); }
    [[nodiscard]] bool hasDualBrushSettings() const;

    // The name to show: a "resources.brush." name is looked up in the localisation tables (the
    // current language, then English, else the key itself); any other name is shown as it is.
    [[nodiscard]] std::string localizedName() const;
    [[nodiscard]] std::string localizedName(const Bundle& bundle) const;

    // Set when the library deletes the brush; read from any thread.
    [[nodiscard]] bool isDeleted() const { return mIsDeleted.load(); }
    void setDeleted(bool deleted) { mIsDeleted.store(deleted); }

    using BasicResource::setLastModifiedDate;

    // The brush document. Reading fails on a missing or mistyped "v", "id" or "name", a version
    // above 3, a wrong type or an unknown case anywhere; nothing partial is kept.
    [[nodiscard]] json::Value toJson() const;
    static Result<std::shared_ptr<BrushSettingsContainer>> fromJson(const json::Value& document);

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return 0; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    const GUID mId;
    std::atomic<std::shared_ptr<BrushSettingsBox>> mSettings;
    std::atomic<std::shared_ptr<DualBrushSettingsBox>> mDualBrushSettings;
    std::atomic<bool> mIsDeleted{false};
};

// The loader of resource type 7: brushes from their documents and back.
class BrushSettingsLoader final : public ResourceLoader {
public:
    [[nodiscard]] ResourceType type() const override { return ResourceType::brush; }
    // Null for bytes that are no readable brush document; the error is dropped. A document whose
    // id is not the handle's gives the brush under the handle's id, logged.
    std::shared_ptr<Resource> create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                     std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) override;
    // An "Unnamed" brush of the handle's id with the default shape and grain. Its dates mark it
    // as a placeholder, so the manager does not write it over the stored file until it changes.
    std::shared_ptr<Resource> createPlaceholder(const ResourceHandle& handle,
                                                std::optional<int64_t> reusedMemory) override;
    [[nodiscard]] bool canSerialize() const override { return true; }
    // Fails for a resource that is not a brush, or when writing fails.
    Result<std::vector<std::byte>> serialize(const Resource& resource) override;
};

}  // namespace pemlark
