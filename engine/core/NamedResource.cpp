/*
 * Guards a named resource's name and source path with one mutex, and turns such resources into
 * stored JSON records and back. The two header functions keep the keys shared by all records in
 * one place. On load the loader parses the bytes and hands the record to decodeRecord; on save it
 * turns the result of toJson into bytes.
 */
#include "engine/core/NamedResource.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Codec.hpp"
#include "platform/json/Date+Json.hpp"

namespace pemlark {

NamedResource::NamedResource(std::string name)
    : BasicResource(ResourceReleasePolicy::cache, Persistence::stored), mName(std::move(name)) {}

std::string NamedResource::name() const {
    std::lock_guard lock(mMutex);
    return mName;
}

void NamedResource::setName(std::string name) {
    {
        std::lock_guard lock(mMutex);
        if (name == mName) return;
        mName = std::move(name);
    }
    // Runs after the inner block has released mMutex, so the base class is called without the
    // lock. A concurrent reader can briefly see the new name with the old date.
    setLastModifiedDate(Date::now());
}

void NamedResource::setLoadedFrom(const std::filesystem::path& persistentPath) {
    std::lock_guard lock(mMutex);
    mLoadedFromURL = persistentPath;
}

std::optional<std::filesystem::path> NamedResource::loadedFromURL() const {
    std::lock_guard lock(mMutex);
    return mLoadedFromURL;
}

// name() takes mMutex itself and the mutex is not recursive, so this must not be called with it
// held.
void NamedResource::writeRecordHeader(json::Value& record, int64_t version) const {
    record.set("v", json::encode(version));
    record.set("lMD", json::encode(lastModifiedDate()));
    record.set("id", json::encode(id()));
    record.set("na", json::Value(name()));
}

Result<NamedResource::RecordHeader> NamedResource::readRecordHeader(const json::Value& record, int64_t maxVersion,
                                                                    std::string_view owner) {
    if (!record.isObject()) return Error::invalid(std::string(owner) + ": expected an object");
    Result<int64_t> version = json::field<int64_t>(record, "v");
    if (!version) return version.error();
    // Checked before the other keys are read, so a record of a newer format is refused for its
    // version and not for a key that changed.
    PEMLARK_TRY(Serialization::checkVersion(*version, maxVersion));
    Result<Date> modified = json::field<Date>(record, "lMD");
    if (!modified) return modified.error();
    Result<GUID> id = json::field<GUID>(record, "id");
    if (!id) return id.error();
    Result<std::string> name = json::field<std::string>(record, "na");
    if (!name) return name.error();
    return RecordHeader{*modified, std::move(*id), std::move(*name)};
}

std::shared_ptr<Resource> NamedResourceLoader::create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                                      std::shared_ptr<Resource>, std::optional<int64_t>) {
    Result<json::Value> record = Serialization::parseJson(data);
    // A parse error is carried into the same Result as a decode error, so both reach the one log
    // line and null return below.
    Result<std::shared_ptr<Resource>> resource =
        record ? decodeRecord(*record) : Result<std::shared_ptr<Resource>>(record.error());
    if (!resource) {
        Logger::shared().error("Failed to read resource " + handle.id().text() + ": " + resource.error().message);
        return nullptr;
    }
    return std::move(*resource);
}

Result<std::vector<std::byte>> NamedResourceLoader::serialize(const Resource& resource) {
    // A type mismatch and a failed cast both give null, so one check covers them.
    const auto* named = resource.type() == type() ? dynamic_cast<const NamedResource*>(&resource) : nullptr;
    if (!named) fatalError(mWrongResourceMessage);
    return Serialization::toBytes(named->toJson());
}

}  // namespace pemlark
