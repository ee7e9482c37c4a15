#pragma once
// A named, ordered group of brushes of the library, as a resource of type 6. The brushes are
// separate resources listed by handle. Stored as the collection document:
//     {"v": 1, "id": id, "name": name, "brushes": [brush id, ...]}
// The name and the brush list each have a mutex of their own: the main thread edits them while
// the resource manager's streaming threads write the document.
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/BasicResource.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/foundation/Atomic.hpp"

#include <memory>
#include <string>
#include <vector>

namespace pemlark {

class Bundle;

class BrushCollection final : public BasicResource {
public:
    static constexpr ResourceType TYPE = ResourceType::brushCollection;
    static constexpr int64_t CURRENT_VERSION = 1;
    // Names that start with this are localisation keys of built-in collections.
    static constexpr std::string_view LOCALIZED_NAME_PREFIX = "resources.brush_collection.";

    // Modified now, never stored.
    BrushCollection(GUID id, std::string name, std::vector<BrushSettingsHandle> brushes);

    [[nodiscard]] BrushCollectionHandle handle() const { return BrushCollectionHandle(mId); }

    // Setters and update() leave lastModifiedDate to the caller, who sets it after a change.
    [[nodiscard]] Atomic<std::string>& name() { return mName; }
    [[nodiscard]] const Atomic<std::string>& name() const { return mName; }
    [[nodiscard]] Atomic<std::vector<BrushSettingsHandle>>& brushes() { return mBrushes; }
    [[nodiscard]] const Atomic<std::vector<BrushSettingsHandle>>& brushes() const { return mBrushes; }

    // The name to show: a "resources.brush_collection." name is looked up in the localisation
    // tables (the current language, then English, else the key itself); any other is shown as is.
    [[nodiscard]] std::string localizedName() const;
    [[nodiscard]] std::string localizedName(const Bundle& bundle) const;

    using BasicResource::setLastModifiedDate;

    // The collection document; reading fails on a missing or mistyped key, a brush id that is no
    // string, or a version above 1.
    [[nodiscard]] json::Value toJson() const;
    static Result<std::shared_ptr<BrushCollection>> fromJson(const json::Value& document);

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return 0; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    const GUID mId;
    Atomic<std::string> mName;
    Atomic<std::vector<BrushSettingsHandle>> mBrushes;
};

// The loader of resource type 6: collections from their documents and back.
class BrushCollectionLoader final : public ResourceLoader {
public:
    static constexpr std::string_view PLACEHOLDER_NAME = "Corrupted Brush Collection";

    [[nodiscard]] ResourceType type() const override { return ResourceType::brushCollection; }
    // Null for bytes that are no readable collection document; the error is dropped. A document
    // whose id is not the handle's gives the collection under the handle's id, logged.
    std::shared_ptr<Resource> create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                     std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) override;
    // An empty "Corrupted Brush Collection" of the handle's id. Its dates mark it as a
    // placeholder, so the manager does not write it over the stored file until it changes.
    std::shared_ptr<Resource> createPlaceholder(const ResourceHandle& handle,
                                                std::optional<int64_t> reusedMemory) override;
    [[nodiscard]] bool canSerialize() const override { return true; }
    // Fails for a resource that is not a collection, or when writing fails.
    Result<std::vector<std::byte>> serialize(const Resource& resource) override;
};

}  // namespace pemlark
