#pragma once
// Resources the user names and the resource manager stores as one JSON record each, and the loader
// base of their types. A named resource keeps its name and the path it was loaded from behind one
// mutex: the main thread renames, the manager's streaming threads load and save.
#include "engine/core/BasicResource.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class NamedResource : public BasicResource {
public:
    NamedResource(const NamedResource&) = delete;
    NamedResource& operator=(const NamedResource&) = delete;

    [[nodiscard]] std::string name() const;
    // A different name moves lastModifiedDate to now; the same name changes nothing.
    void setName(std::string name);
    using BasicResource::setLastModifiedDate;

    // The stored record.
    [[nodiscard]] virtual json::Value toJson() const = 0;

    // Resource
    void setLoadedFrom(const std::filesystem::path& persistentPath) override;

protected:
    // The keys every record starts with.
    struct RecordHeader {
        Date lastModifiedDate;
        GUID id;
        std::string name;
    };

    // Release policy cache, modified now, never persisted, not loaded from a file.
    explicit NamedResource(std::string name);

    // The stored path the record was read from; none until the resource manager reports it.
    [[nodiscard]] std::optional<std::filesystem::path> loadedFromURL() const;

    // Sets "v", "lMD", "id" and "na" in that order.
    void writeRecordHeader(json::Value& record, int64_t version) const;
    // Reads "v" (at most maxVersion), then "lMD", "id" and "na", all required; owner names the
    // record in errors.
    static Result<RecordHeader> readRecordHeader(const json::Value& record, int64_t maxVersion,
                                                 std::string_view owner);

private:
    mutable std::mutex mMutex;
    std::string mName;                                    // guarded by mMutex
    std::optional<std::filesystem::path> mLoadedFromURL;  // guarded by mMutex
};

// The loader of one type of named resource: records in, records out.
class NamedResourceLoader : public ResourceLoader {
public:
    // Null for a record that does not decode (malformed, a key missing or mistyped, newer); the
    // reason is logged with the resource's id.
    std::shared_ptr<Resource> create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                     std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) final;
    [[nodiscard]] bool canSerialize() const final { return true; }
    // The resource must be a named resource of the loader's type; anything else ends the program
    // with wrongResourceMessage.
    Result<std::vector<std::byte>> serialize(const Resource& resource) final;

protected:
    explicit NamedResourceLoader(std::string_view wrongResourceMessage)
        : mWrongResourceMessage(wrongResourceMessage) {}

    // The resource of a parsed record, or why the record does not decode.
    [[nodiscard]] virtual Result<std::shared_ptr<Resource>> decodeRecord(const json::Value& record) const = 0;

private:
    std::string_view mWrongResourceMessage;  // a literal
};

}  // namespace pemlark
