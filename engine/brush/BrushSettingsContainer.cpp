/*
 * Keeps a brush's primary and dual settings in separately locked boxes that can be swapped while
 * other threads read, and moves them between memory and the stored document. Loading runs from
 * bytes to JSON to a container, then reconciles the id with the handle and stamps the dates;
 * saving copies the settings out of their boxes and writes them under the current version.
 * Constructors set the modification date to the present, so code that rebuilds a stored brush has
 * to put the date back afterwards.
 */
#include "engine/brush/BrushSettingsContainer.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/json/Codec.hpp"
#include "platform/json/Date+Json.hpp"

namespace pemlark {

BrushSettingsContainer::BrushSettingsContainer(GUID id, GUID shape, GUID grain)
    : BrushSettingsContainer(std::move(id), BrushSettings(std::move(shape), std::move(grain)), std::nullopt) {}

// The dual box exists even when there is no dual brush and then holds nullopt, so readers can use
// the pointer without a null check. mId is const: giving a brush another id takes a new container.
BrushSettingsContainer::BrushSettingsContainer(GUID id, BrushSettings settings,
                                               std::optional<BrushSettings> dualBrushSettings)
    : BasicResource(ResourceReleasePolicy::cache, Persistence::stored),
      mId(std::move(id)),
      mSettings(std::make_shared<BrushSettingsBox>(std::move(settings))),
      mDualBrushSettings(std::make_shared<DualBrushSettingsBox>(std::move(dualBrushSettings))) {}

// Swaps the box pointer atomically instead of writing into the old box. A thread that fetched the
// old box earlier can go on using it, but changes it makes there no longer reach this brush. The
// modification date is not touched.
void BrushSettingsContainer::setSettings(BrushSettings settings) {
    mSettings.store(std::make_shared<BrushSettingsBox>(std::move(settings)));
}

// Passing nullopt removes the dual brush by installing an empty box, never a null pointer.
void BrushSettingsContainer::setDualBrushSettings(std::optional<BrushSettings> settings) {
    mDualBrushSettings.store(std::make_shared<DualBrushSettingsBox>(std::move(settings)));
}

// Looks inside the box without copying the whole settings. The answer can be outdated by the time
// it is used, so code that needs the values should take dualBrushSettingsValue() once and test
// that, as toJson does.
bool BrushSettingsContainer::hasDualBrushSettings() const {
    return dualBrushSettings()->update([](const std::optional<BrushSettings>& s) { return s.has_value(); });
}

std::string BrushSettingsContainer::localizedName() const {
    // Only the name is copied out, and the lookup happens after the box is released. The temporary
    // shared_ptr from settings() keeps the box alive for this statement even if another thread
    // swaps it meanwhile.
    std::string name = settings()->update([](const BrushSettings& s) { return s.name; });
    return name.starts_with(LOCALIZED_NAME_PREFIX) ? localized(name) : name;
}

std::string BrushSettingsContainer::localizedName(const Bundle& bundle) const {
    std::string name = settings()->update([](const BrushSettings& s) { return s.name; });
    return name.starts_with(LOCALIZED_NAME_PREFIX) ? localized(name, bundle) : name;
}

// Each call allocates a new handle, so two handles of one brush differ as pointers.
std::shared_ptr<const ResourceHandle> BrushSettingsContainer::getHandle() const {
    return std::make_shared<BrushSettingsHandle>(handle());
}

json::Value BrushSettingsContainer::toJson() const {
    json::Value document = json::Value::object();
    // Always the current version, whatever the brush was read from: decodeFields has already
    // upgraded the values in memory.
    document.set("v", json::Value(CURRENT_VERSION));
    document.set("id", mId.toJson());
    // One box at a time: the primary copy is taken and its mutex released before the dual's.
    const BrushSettings primary = settingsValue();
    primary.encodeFields(document);
    // A vector brush keeps its dual settings in memory but not in the document, so they are gone
    // after saving and reloading. fromJson tests the same condition.
    if (!isVector(primary.brushMode)) {
        if (const std::optional<BrushSettings> dual = dualBrushSettingsValue()) {
            json::Value nested = json::Value::object();
            dual->encodeFields(nested);
            // The nested object carries no version of its own; it is read with the version of the
            // outer document.
            document.set("dualBrushSettings", std::move(nested));
        }
    }
    document.set("lMD", json::encode(lastModifiedDate()));
    return document;
}

// Checks the version first because decoding both sets of settings depends on it, and the primary
// before the dual because its brush mode decides whether the dual is read at all.
Result<std::shared_ptr<BrushSettingsContainer>> BrushSettingsContainer::fromJson(const json::Value& document) {
    PEMLARK_TRY(stored::requireObject(document, "BrushSettingsContainer"));
    auto version = stored::readVersion(document, CURRENT_VERSION);
    if (!version) return version.error();
    auto id = json::field<GUID>(document, "id");
    if (!id) return id.error();
    auto primary = BrushSettings::decodeFields(document, *version);
    if (!primary) return primary.error();
    std::optional<BrushSettings> dual;
    // For a vector brush the nested object is not even looked at, so a malformed one does not fail
    // the read.
    if (!isVector(primary->brushMode)) {
        if (const json::Value* nested = document.find("dualBrushSettings")) {
            auto decoded = BrushSettings::decodeFields(*nested, *version);
            if (!decoded) return stored::withKey(decoded.error(), "dualBrushSettings");
            dual = std::move(*decoded);
        }
    }
    Date modified;  // absent: 1970-01-01T00:00:00Z
    PEMLARK_TRY(stored::readIfPresent(document, "lMD", modified));
    auto brush = std::make_shared<BrushSettingsContainer>(std::move(*id), std::move(*primary), std::move(dual));
    // Replaces the present time set by the constructor; without this every loaded brush would look
    // freshly modified.
    brush->setLastModifiedDate(modified);
    return brush;
}

// Always builds a new brush; the existing resource and the reusable memory are ignored.
std::shared_ptr<Resource> BrushSettingsLoader::create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                                      std::shared_ptr<Resource>, std::optional<int64_t>) {
    // A brush that does not decode is not had; a copy of its file is kept with the library's
    // damaged files.
    auto document = Serialization::parseJson(data);
    if (!document) {
        BrushManager::keepDamagedBrushFile(handle.id(), document.error().message);
        return nullptr;
    }
    auto decoded = BrushSettingsContainer::fromJson(*document);
    if (!decoded) {
        BrushManager::keepDamagedBrushFile(handle.id(), decoded.error().message);
        return nullptr;
    }
    std::shared_ptr<BrushSettingsContainer> brush = std::move(*decoded);
    if (brush->id() != handle.id()) {
        // The file's name wins: the manager files the brush under it, and its next write stores
        // that id.
        Logger::shared().error("Brush " + handle.id().text() + ": its document names the id \"" + brush->id().text() +
                               "\"; the file's name is kept");
        // The id cannot be changed in place, so the settings and the dual are copied into a
        // container made with the handle's id.
        auto repaired = std::make_shared<BrushSettingsContainer>(handle.id(), brush->settingsValue(),
                                                                 brush->dualBrushSettingsValue());
        // The new container was stamped with the present time; the document's date is carried over
        // so that the repair does not count as an edit.
        repaired->setLastModifiedDate(brush->lastModifiedDate());
        brush = std::move(repaired);
    }
    // Comes after the id check so that the brush actually returned gets the date, be it the
    // decoded or the rebuilt one.
    brush->setLastPersistedDate(Date::now());
    return brush;
}

std::shared_ptr<Resource> BrushSettingsLoader::createPlaceholder(const ResourceHandle& handle, std::optional<int64_t>) {
    auto brush = std::make_shared<BrushSettingsContainer>(handle.id(), GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE),
                                                          GUID(BrushSettings::DEFAULT_GRAIN_TEXTURE));
    // Both dates get the same marker value, the first replacing the present time set by the
    // constructor. Setting only one would leave the placeholder looking modified or stored at some
    // other time.
    brush->setLastModifiedDate(RESOURCE_PLACEHOLDER_DATE);
    brush->setLastPersistedDate(RESOURCE_PLACEHOLDER_DATE);
    return brush;
}

Result<std::vector<std::byte>> BrushSettingsLoader::serialize(const Resource& resource) {
    // The pointer form of dynamic_cast gives null for another resource type, which becomes an
    // error result instead of an exception.
    const auto* brush = dynamic_cast<const BrushSettingsContainer*>(&resource);
    if (!brush) return Error::invalid("BrushSettingsLoader::serialize: resource " + resource.id().text() + " is not a brush");
    return Serialization::toBytes(brush->toJson());
}

}  // namespace pemlark
