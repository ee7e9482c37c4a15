/*
 * Reads collections and brushes by id and turns them into plain values for display. captureAs
 * obtains a resource of the expected type, or logs the failure and gives null; a HeldBrushResource
 * then owns that one capture and gives it back when destroyed. The item functions read what they
 * need while the holder lives, so their callers have no capture to release.
 */
#include "engine/ui/brushes/BrushLibraryItems.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"

#include <string>
#include <unordered_set>
#include <utility>

namespace pemlark::brushes {
namespace {

// Captured without a placeholder; a resource of another kind under the id is let go again.
template <class R, class H>
std::shared_ptr<R> captureAs(ResourceManager& resources, const GUID& id, std::string_view kind) {
    std::shared_ptr<Resource> resource = resources.tryGetAndCapture(ResourceHandlePtr(std::make_shared<H>(id)), false);
    if (resource && resource->type() != R::TYPE) {
        // No holder will exist to give this capture back, so it is done here, before the reset
        // drops the pointer that release needs.
        resources.release(*resource);
        resource.reset();
    }
    if (!resource) {
        noteUnavailable(kind, id);
        return nullptr;
    }
    // The cast checks nothing itself; it relies on the type comparison above.
    return std::static_pointer_cast<R>(std::move(resource));
}

}  // namespace

template <class R>
HeldBrushResource<R>::HeldBrushResource(ResourceManager& manager, std::shared_ptr<R> resource)
    : mManager(&manager), mResource(std::move(resource)) {}

template <class R>
HeldBrushResource<R>::~HeldBrushResource() {
    // Empty for an unavailable resource and for a holder that was moved from.
    if (mResource) mManager->release(*mResource);
}

// Moving the shared_ptr leaves the other holder null, so the capture is released once, by the new
// holder.
template <class R>
HeldBrushResource<R>::HeldBrushResource(HeldBrushResource&& other) noexcept
    : mManager(other.mManager), mResource(std::move(other.mResource)) {}

// The template's members are defined in this source file, so other files can link against these
// two instantiations alone.
template class HeldBrushResource<BrushCollection>;
template class HeldBrushResource<BrushSettingsContainer>;

HeldBrushResource<BrushCollection> holdCollection(ResourceManager& resources, const GUID& id) {
    return {resources, captureAs<BrushCollection, BrushCollectionHandle>(resources, id, "collection")};
}

HeldBrushResource<BrushSettingsContainer> holdBrush(ResourceManager& resources, const GUID& id) {
    return {resources, captureAs<BrushSettingsContainer, BrushSettingsHandle>(resources, id, "brush")};
}

std::vector<BrushSettingsHandle> brushesOf(ResourceManager& resources, const GUID& collection) {
    // The named holder keeps the collection captured until its brush list has been copied into the
    // result.
    const auto held = holdCollection(resources, collection);
    return held ? held->brushes().value() : std::vector<BrushSettingsHandle>{};
}

CollectionItem collectionItem(ResourceManager& resources, const GUID& id) {
    const auto held = holdCollection(resources, id);
    if (!held) return {id, std::nullopt, {}};
    return {id, held->localizedName(), BrushManager::getIcon(*held)};
}

BrushItem brushItem(ResourceManager& resources, const GUID& id) {
    const auto held = holdBrush(resources, id);
    if (!held) return {id, std::nullopt, BrushMode::pixel};
    return {id, held->localizedName(), held->settingsValue().brushMode};
}

void noteUnavailable(std::string_view kind, const GUID& id) {
    static std::unordered_set<std::string> logged;
    // The kind is part of the key, so one id can be logged once as a collection and once as a
    // brush. insert reports false for a repeat.
    if (!logged.insert(std::string(kind) + ":" + id.text()).second) return;
    Logger::shared().error("brush library: the " + std::string(kind) + " " + id.text() + " cannot be read");
}

}  // namespace pemlark::brushes
