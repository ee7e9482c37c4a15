#pragma once
// The brush library as its screen reads it: the collections of the library, the brushes of one
// collection, each collection or brush held while it is read. A collection or brush the resource
// manager cannot give (a damaged or missing document, a resource of another kind under its id)
// reads as an unavailable item in its place, logged once per id; the lists keep their indices.
// Main thread only.
#include "engine/brush/BrushSettings.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/foundation/GUID.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class BrushCollection;
class BrushManager;
class BrushSettingsContainer;
class ResourceManager;

namespace brushes {

// A captured collection or brush, released when the holder goes; empty when unavailable.
template <class R>
class HeldBrushResource {
public:
    HeldBrushResource(ResourceManager& manager, std::shared_ptr<R> resource);
    ~HeldBrushResource();
    HeldBrushResource(HeldBrushResource&& other) noexcept;
    HeldBrushResource(const HeldBrushResource&) = delete;
    HeldBrushResource& operator=(const HeldBrushResource&) = delete;
    HeldBrushResource& operator=(HeldBrushResource&&) = delete;
    explicit operator bool() const { return mResource != nullptr; }
    R* operator->() const { return mResource.get(); }
    R& operator*() const { return *mResource; }

private:
    ResourceManager* mManager;
    std::shared_ptr<R> mResource;
};

[[nodiscard]] HeldBrushResource<BrushCollection> holdCollection(ResourceManager& resources, const GUID& id);
[[nodiscard]] HeldBrushResource<BrushSettingsContainer> holdBrush(ResourceManager& resources, const GUID& id);

// The brushes the collection lists; none for an unavailable collection.
[[nodiscard]] std::vector<BrushSettingsHandle> brushesOf(ResourceManager& resources, const GUID& collection);

// What a collection row shows; no name: unavailable.
struct CollectionItem {
    GUID id;
    std::optional<std::string> name;
    std::string_view icon;
    bool operator==(const CollectionItem&) const = default;
};
// What a brush tile shows; no name: unavailable.
struct BrushItem {
    GUID id;
    std::optional<std::string> name;
    BrushMode mode = BrushMode::pixel;
    bool operator==(const BrushItem&) const = default;
};

[[nodiscard]] CollectionItem collectionItem(ResourceManager& resources, const GUID& id);
[[nodiscard]] BrushItem brushItem(ResourceManager& resources, const GUID& id);

// Logs once per process and id that the item cannot be had.
void noteUnavailable(std::string_view kind, const GUID& id);

}  // namespace brushes
}  // namespace pemlark
