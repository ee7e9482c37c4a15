/*
 * Converts brush collections between their in-memory form and the stored JSON document, and looks
 * up the display names of built-in ones. Loading runs from bytes to JSON to a collection, and the
 * loader then reconciles the id with the handle and sets the persisted date. Saving runs the other
 * way through toJson. Decoding errors travel as results up to the loader, which logs them and
 * returns null.
 */
#include "engine/brush/BrushCollection.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {

BrushCollection::BrushCollection(GUID id, std::string name, std::vector<BrushSettingsHandle> brushes)
    : BasicResource(ResourceReleasePolicy::cache, Persistence::stored),
      mId(std::move(id)),
      mName(std::move(name)),
      mBrushes(std::move(brushes)) {}

std::string BrushCollection::localizedName() const {
    // One copy serves both the prefix test and the lookup, so an edit from another thread cannot
    // change the name between them.
    std::string name = mName.value();
    return name.starts_with(LOCALIZED_NAME_PREFIX) ? localized(name) : name;
}

std::string BrushCollection::localizedName(const Bundle& bundle) const {
    std::string name = mName.value();
    return name.starts_with(LOCALIZED_NAME_PREFIX) ? localized(name, bundle) : name;
}

// The handle is built anew on each call and carries only the id, so it does not keep the
// collection alive.
std::shared_ptr<const ResourceHandle> BrushCollection::getHandle() const {
    return std::make_shared<BrushCollectionHandle>(handle());
}

// Name and brush list are read one after the other, each under its own lock, so the document is
// not a joint snapshot of both. The brush ids keep the order of the list.
json::Value BrushCollection::toJson() const {
    json::Value document = json::Value::object();
    document.set("v", json::Value(CURRENT_VERSION));
    document.set("id", mId.toJson());
    document.set("name", json::Value(mName.value()));
    json::Value ids = json::Value::array();
    for (const BrushSettingsHandle& brush : mBrushes.value()) ids.push(brush.toJson());
    document.set("brushes", std::move(ids));
    return document;
}

// Stops at the first problem and returns its error, so a collection is never built from part of a
// document. The version is checked before any other field is read. An empty brush array is valid.
Result<std::shared_ptr<BrushCollection>> BrushCollection::fromJson(const json::Value& document) {
    PEMLARK_TRY(stored::requireObject(document, "BrushCollection"));
    auto version = stored::readVersion(document, CURRENT_VERSION);
    if (!version) return version.error();
    auto id = json::field<GUID>(document, "id");
    if (!id) return id.error();
    auto name = json::field<std::string>(document, "name");
    if (!name) return name.error();
    auto list = document.require("brushes");
    if (!list) return list.error();
    if (!(*list)->isArray()) return Error::invalid("BrushCollection: \"brushes\" is not an array");
    std::vector<BrushSettingsHandle> brushes;
    brushes.reserve((*list)->size());
    for (const json::Value& element : (*list)->elements()) {
        // One bad element rejects the whole collection instead of being skipped, so a later save
        // cannot silently lose that entry.
        if (!element.isString()) return Error::invalid("BrushCollection: a brush id is not a string");
        auto brush = BrushSettingsHandle::fromJson(element);
        if (!brush) return brush.error();
        brushes.push_back(std::move(*brush));
    }
    return std::make_shared<BrushCollection>(std::move(*id), std::move(*name), std::move(brushes));
}

std::shared_ptr<Resource> BrushCollectionLoader::create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                                        std::shared_ptr<Resource>, std::optional<int64_t>) {
    auto document = Serialization::parseJson(data);
    // A parse error is wrapped in the same result type as a decoding error, so the single check
    // below covers both.
    auto decoded = document ? BrushCollection::fromJson(*document) : Result<std::shared_ptr<BrushCollection>>(document.error());
    if (!decoded) {
        Logger::shared().error("Brush collection " + handle.id().text() + " is not read: " + decoded.error().message);
        return nullptr;
    }
    std::shared_ptr<BrushCollection> collection = std::move(*decoded);
    if (collection->id() != handle.id()) {
        // The file's name wins: the manager files the collection under it, and its next write
        // stores that id.
        Logger::shared().error("Brush collection " + handle.id().text() + ": its document names the id \"" +
                               collection->id().text() + "\"; the file's name is kept");
        // The id is const, so taking over the handle's id means building a second collection from
        // the name and brushes of the first.
        collection =
            std::make_shared<BrushCollection>(handle.id(), collection->name().value(), collection->brushes().value());
    }
    // Set after construction, which stamps the collection as modified now, and also after the
    // possible rebuild above, which would otherwise lose the date.
    collection->setLastPersistedDate(Date::now());
    return collection;
}

std::shared_ptr<Resource> BrushCollectionLoader::createPlaceholder(const ResourceHandle& handle,
                                                                   std::optional<int64_t>) {
    auto collection = std::make_shared<BrushCollection>(handle.id(), std::string(PLACEHOLDER_NAME),
                                                        std::vector<BrushSettingsHandle>{});
    collection->setLastModifiedDate(RESOURCE_PLACEHOLDER_DATE);
    collection->setLastPersistedDate(RESOURCE_PLACEHOLDER_DATE);
    return collection;
}

Result<std::vector<std::byte>> BrushCollectionLoader::serialize(const Resource& resource) {
    // The interface accepts any resource, so the type is tested here and a mismatch becomes an
    // error rather than a bad cast.
    const auto* collection = dynamic_cast<const BrushCollection*>(&resource);
    if (!collection)
        return Error::invalid("BrushCollectionLoader::serialize: resource " + resource.id().text() +
                              " is not a brush collection");
    return Serialization::toBytes(collection->toJson());
}

}  // namespace pemlark
