// BrushManager: the queries and edits of the brush library screens. The library lock is held for
// one list read or change at a time, never around the resource manager's calls.
#include "engine/brush/BrushManager.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager+Private.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/DeleteConfirmationPresenter.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <limits>

namespace pemlark {
namespace {

// A held resource, released when the holder goes.
template <class R>
class Held {
public:
    // Takes over a capture that has already been made and makes none itself. A null resource is
    // allowed and releases nothing, so callers test the holder before they use it.
    Held(ResourceManager& manager, std::shared_ptr<R> resource) : mManager(manager), mResource(std::move(resource)) {}
    ~Held() {
        if (mResource) mManager.release(*mResource);
    }
    // Not copyable, as two holders of one capture would release it twice. The helpers below can
    // still return one because it is built directly in the caller's place.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    explicit operator bool() const { return mResource != nullptr; }
    R* operator->() const { return mResource.get(); }
    R& operator*() const { return *mResource; }
    [[nodiscard]] const std::shared_ptr<R>& get() const { return mResource; }

private:
    // Only a reference, so the manager must outlive the holder.
    ResourceManager& mManager;
    std::shared_ptr<R> mResource;
};

// The holder is empty when the collection cannot be had, which the callers treat as a normal
// outcome and not as a fault.
Held<BrushCollection> holdCollection(ResourceManager& resources, const GUID& id) {
    return {resources, resources.tryGetAndCapture(std::make_shared<BrushCollectionHandle>(id), false)};
}

Held<BrushSettingsContainer> holdBrush(ResourceManager& resources, const GUID& id) {
    return {resources, resources.tryGetAndCapture(std::make_shared<BrushSettingsHandle>(id), false)};
}

// Index clamped into 0...count.
size_t clampedIndex(int64_t index, size_t count) {
    // The sign is tested before the cast, since a negative index cast to size_t would be huge and
    // land at the end. For a count of 5, -3 gives 0, 2 gives 2 and 9 gives 5.
    if (index <= 0) return 0;
    return std::min(static_cast<size_t>(index), count);
}

// offset + base, an overflow being a fault of the caller.
int64_t offsetIndex(int64_t base, int64_t offset) {
    int64_t index = 0;
    // Unchecked, a large offset could wrap to a negative index, and the item would land at the
    // front without notice.
    precondition(!__builtin_add_overflow(base, offset, &index), "BrushManager: the move's index overflows");
    return index;
}

// Puts the item offset places from the anchor, or from the end of the list without one. Moving A
// in A, B, C, D to anchor C with offset 1 gives B, C, A, D, and with offset 0 B, A, C, D. Without
// an anchor, offset 0 puts A last and -1 just before D. An item the list does not hold is
// inserted, which moveBrush uses between collections.
template <class T, class Same>
bool moveInList(std::vector<T>& list, const T& item, const std::optional<GUID>& anchor, int64_t offset, Same same) {
    if (anchor) {
        // Both refusals come before the erase, so a false result means the list is unchanged. An
        // item cannot be its own anchor, as it is about to be taken out.
        if (same(item, *anchor)) return false;
        if (std::none_of(list.begin(), list.end(), [&](const T& t) { return same(t, *anchor); })) return false;
    }
    std::erase_if(list, [&](const T& t) { return t == item; });
    int64_t index = 0;
    if (anchor) {
        // The anchor is looked up after the erase, because taking out an item in front of it
        // shifts it down by one.
        const auto at = std::find_if(list.begin(), list.end(), [&](const T& t) { return same(t, *anchor); });
        index = offsetIndex(at == list.end() ? 0 : at - list.begin(), offset);
    } else {
        index = offsetIndex(static_cast<int64_t>(list.size()), offset);
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(clampedIndex(index, list.size())), item);
    return true;
}

bool sameId(const ResourceHandle& handle, const GUID& id) { return handle.id() == id; }

// The file may be gone already; a failure is printed by FileIO.
void deleteIfPresent(const std::optional<std::filesystem::path>& file) {
    if (file && FileIO::fileExists(*file)) FileIO::printIfFailed(FileIO::deleteFile(*file));
}

// A deleted resource is never written again, also when it changed before its deletion.
void forgetChanges(Resource& resource) {
    resource.setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
    resource.setLastPersistedDate(Date::now());
}

}  // namespace

bool BrushManager::brushCollectionExists(const BrushCollectionHandle& collection) const {
    // The list is copied under the lock and searched outside it, so the answer holds for the
    // moment of the copy.
    const std::vector<BrushCollectionHandle> collections =
        mSharedLibrary->brushLibrary.update([](const BrushLibrary& l) { return l.collections; });
    return std::find(collections.begin(), collections.end(), collection) != collections.end();
}

bool BrushManager::brushExists(const BrushSettingsHandle& brush, ResourceManager& resources) const {
    const Held<BrushSettingsContainer> found = holdBrush(resources, brush.id());
    // A deleted brush can still be had while something holds it, so being found is not enough and
    // the flag decides too.
    return found && !found->isDeleted();
}

std::optional<BrushCollectionHandle> BrushManager::findCollectionOfBrush(const BrushSettingsHandle& brush,
                                                                         ResourceManager& resources) const {
    // Works on a copy because the loop calls the resource manager, which must not happen under the
    // library lock.
    const std::vector<BrushCollectionHandle> collections =
        mSharedLibrary->brushLibrary.update([](const BrushLibrary& l) { return l.collections; });
    for (const BrushCollectionHandle& handle : collections) {
        const Held<BrushCollection> collection = holdCollection(resources, handle.id());
        // A collection that cannot be had is passed over, so one bad file does not hide a brush in
        // a later collection. The first match in display order wins.
        if (!collection) continue;
        const std::vector<BrushSettingsHandle> brushes = collection->brushes().value();
        if (std::find(brushes.begin(), brushes.end(), brush) != brushes.end()) return handle;
    }
    return std::nullopt;
}

std::optional<BrushTexture> BrushManager::getBrushTexture(const GUID& id, std::optional<int64_t> potentialIndex) const {
    return mSharedLibrary->brushLibrary.update([&](const BrushLibrary& library) -> std::optional<BrushTexture> {
        const std::vector<BrushTexture>& textures = library.textures;
        // The index is only a hint, tested for range and then for id. If an earlier texture was
        // deleted, a hint of 4 now finds another id there, and the search below finds the texture
        // at 3.
        if (potentialIndex && *potentialIndex >= 0 && *potentialIndex < static_cast<int64_t>(textures.size()) &&
            textures[static_cast<size_t>(*potentialIndex)].id == id)
            return textures[static_cast<size_t>(*potentialIndex)];
        const auto found = std::find_if(textures.begin(), textures.end(), [&](const BrushTexture& t) { return t.id == id; });
        if (found == textures.end()) return std::nullopt;
        // Returned as a copy, because a reference into the list would be used after the lock is
        // given up.
        return *found;
    });
}

// A brush with a file among the built-in ones cannot be deleted; the next launch would copy it
// back. An id that gives no file name cannot be built in and counts as deletable.
bool BrushManager::canDeleteBrush(const GUID& id) {
    const std::optional<std::filesystem::path> file = brushstore::fileFor(defaultBrushesDir(), id);
    return !file || !FileIO::fileExists(*file);
}

bool BrushManager::canDeleteCollection(const GUID& id) {
    const std::optional<std::filesystem::path> file = brushstore::fileFor(defaultCollectionsDir(), id);
    return !file || !FileIO::fileExists(*file);
}

// Puts a new, empty collection first in the library. The capture from the insertion lasts until
// the handle is listed and is then given back, so a caller who wants the collection must capture
// it anew.
BrushCollectionHandle BrushManager::addBrushCollection(GUID id, std::string name, ResourceManager& resources) {
    auto collection = std::make_shared<BrushCollection>(std::move(id), std::move(name), std::vector<BrushSettingsHandle>{});
    // Inserted before its handle is listed, so that whoever reads the handle from the library can
    // have the collection.
    resources.insertAndCapture(collection);
    const BrushCollectionHandle handle = collection->handle();
    mSharedLibrary->brushLibrary.update(
        [&](BrushLibrary& library) { library.collections.insert(library.collections.begin(), handle); });
    resources.release(*collection);
    return handle;
}

// Creates the brush only once the target collection is held, so a missing collection leaves
// nothing behind. A position outside the list is clamped to its ends, and no position means the
// front.
std::optional<BrushSettingsHandle> BrushManager::addBrush(ResourceManager& resources,
                                                          const BrushCollectionHandle& collectionHandle,
                                                          std::optional<BrushSettings> settings,
                                                          std::optional<BrushSettings> dualBrushSettings,
                                                          std::optional<int64_t> insertAt, bool addResetEntry) {
    const Held<BrushCollection> collection = holdCollection(resources, collectionHandle.id());
    if (!collection) return std::nullopt;
    // A new brush starts with the fallback textures, so it has a shape and a grain even when no
    // settings are given.
    auto brush = std::make_shared<BrushSettingsContainer>(GUID(), GUID(std::string(fallbackShapeTexture)),
                                                          GUID(std::string(fallbackGrainTexture)));
    if (settings) brush->settings()->set(std::move(*settings));
    if (dualBrushSettings) brush->dualBrushSettings()->set(std::move(dualBrushSettings));
    resources.insertAndCapture(brush);
    // Takes over the capture made by insertAndCapture, so no second capture is needed and every
    // return releases it.
    const Held<BrushSettingsContainer> held(resources, brush);

    collection->brushes().update([&](std::vector<BrushSettingsHandle>& brushes) {
        brushes.insert(brushes.begin() + static_cast<std::ptrdiff_t>(clampedIndex(insertAt.value_or(0), brushes.size())),
                       brush->handle());
    });
    collection->setLastModifiedDate(Date::now());
    // A failed reset copy does not undo the new brush. The next launch makes one for any brush
    // file that lacks it.
    if (addResetEntry) (void)storeResetState(*brush);
    return brush->handle();
}

// Source and collection are both held before anything is created, so an early return changes
// nothing. The copy's reset state is the source as it is now, not the source's own reset copy.
std::optional<GUID> BrushManager::duplicateBrush(const GUID& id, const BrushCollectionHandle& collectionHandle,
                                                 int64_t insertAt, ResourceManager& resources) {
    const Held<BrushSettingsContainer> source = holdBrush(resources, id);
    if (!source) return std::nullopt;
    const Held<BrushCollection> collection = holdCollection(resources, collectionHandle.id());
    if (!collection) return std::nullopt;

    auto copy = std::make_shared<BrushSettingsContainer>(GUID(), GUID(std::string(fallbackShapeTexture)),
                                                         GUID(std::string(fallbackGrainTexture)));
    resources.insertAndCapture(copy);
    const Held<BrushSettingsContainer> held(resources, copy);
    collection->brushes().update([&](std::vector<BrushSettingsHandle>& brushes) {
        brushes.insert(brushes.begin() + static_cast<std::ptrdiff_t>(clampedIndex(insertAt, brushes.size())),
                       copy->handle());
    });
    collection->setLastModifiedDate(Date::now());

    // One lock at a time: each copy is taken under the source's lock, then set under the copy's.
    copy->settings()->set(source->settingsValue());
    // Set even when the source has no dual brush; the empty value is then copied as such.
    copy->dualBrushSettings()->set(source->dualBrushSettingsValue());
    copy->setLastModifiedDate(Date::now());
    (void)storeResetState(*copy);
    return copy->id();
}

// Builds the copy through addBrushCollection and duplicateBrush, so each brush gets an id, a file
// and a reset state of its own. A brush that cannot be had is left out and the rest are still
// copied.
std::optional<GUID> BrushManager::duplicateBrushCollection(const GUID& id, ResourceManager& resources) {
    const Held<BrushCollection> source = holdCollection(resources, id);
    if (!source) return std::nullopt;
    const BrushCollectionHandle copyHandle = addBrushCollection(GUID(), "Unnamed", resources);
    // addBrushCollection has given back its own capture, so the new collection is held again here
    // for the name and date.
    const Held<BrushCollection> copy = holdCollection(resources, copyHandle.id());
    if (!copy) fatalError("BrushManager: a collection just added cannot be had");
    copy->name().set(source->name().value());
    // A copy of the list, so no lock of the source is held while duplicateBrush calls the resource
    // manager.
    const std::vector<BrushSettingsHandle> brushes = source->brushes().value();
    // Each copy goes first while walking backwards, which leaves them in the source's order.
    for (auto brush = brushes.rbegin(); brush != brushes.rend(); ++brush)
        (void)duplicateBrush(brush->id(), copyHandle, 0, resources);
    copy->setLastModifiedDate(Date::now());
    return copyHandle.id();
}

// Reorders a brush within its collection or brings it over from another one. Everything that can
// refuse the move is tested before the first change, so false means no list was touched.
bool BrushManager::moveBrush(const BrushSettingsHandle& brush, const BrushCollectionHandle& collectionHandle,
                             const std::optional<GUID>& anchor, int64_t offset, ResourceManager& resources) {
    const Held<BrushCollection> target = holdCollection(resources, collectionHandle.id());
    if (!target) return false;
    std::vector<BrushSettingsHandle> brushes = target->brushes().value();
    // The same tests as in moveInList, made early: by the time that function could refuse, the
    // brush would already be gone from its old collection and would belong to none.
    if (anchor && (*anchor == brush.id() ||
                   std::none_of(brushes.begin(), brushes.end(), [&](const auto& b) { return b.id() == *anchor; })))
        return false;
    // Only a brush the target does not list yet has to be taken out of another collection. The
    // source's date changes too, as its list did.
    if (std::find(brushes.begin(), brushes.end(), brush) == brushes.end()) {
        const std::optional<BrushCollectionHandle> sourceHandle = findCollectionOfBrush(brush, resources);
        if (!sourceHandle) return false;
        const Held<BrushCollection> source = holdCollection(resources, sourceHandle->id());
        if (!source) return false;
        source->brushes().update([&](std::vector<BrushSettingsHandle>& list) { std::erase(list, brush); });
        source->setLastModifiedDate(Date::now());
    }
    // The result can be dropped, since the anchor was checked above against this same list.
    target->brushes().update([&](std::vector<BrushSettingsHandle>& list) {
        (void)moveInList(list, brush, anchor, offset, [](const BrushSettingsHandle& h, const GUID& id) { return sameId(h, id); });
    });
    target->setLastModifiedDate(Date::now());
    return true;
}

// The search and the move happen in one update, so no other thread can change the list between
// them. False means the anchor is missing from the list or is the collection itself.
bool BrushManager::moveCollection(const BrushCollectionHandle& collection, const std::optional<GUID>& anchor,
                                  int64_t offset) {
    return mSharedLibrary->brushLibrary.update([&](BrushLibrary& library) {
        return moveInList(library.collections, collection, anchor, offset,
                          [](const BrushCollectionHandle& h, const GUID& id) { return sameId(h, id); });
    });
}

// The name is part of the brush's settings, so it is changed in place under their lock and the
// other settings stay. It is taken as given, without a test for an empty name or one already in
// use.
bool BrushManager::renameBrush(const GUID& id, std::string newName, ResourceManager& resources) {
    const Held<BrushSettingsContainer> brush = holdBrush(resources, id);
    if (!brush) return false;
    brush->settings()->update([&](BrushSettings& settings) { settings.name = std::move(newName); });
    brush->setLastModifiedDate(Date::now());
    return true;
}

// Only the collection holds its name; the library lists handles, so it needs no change.
bool BrushManager::renameCollection(const GUID& id, std::string newName, ResourceManager& resources) {
    const Held<BrushCollection> collection = holdCollection(resources, id);
    if (!collection) return false;
    collection->name().set(std::move(newName));
    collection->setLastModifiedDate(Date::now());
    return true;
}

// Removes a brush without asking; both delete dialogs end here. The collection and the brush are
// handled independently, so a brush that cannot be loaded still leaves the list and loses its
// files.
void BrushManager::deleteConfirmedBrush(const GUID& id, const BrushCollectionHandle& collectionHandle,
                                        ResourceManager& resources) {
    const Held<BrushCollection> collection = holdCollection(resources, collectionHandle.id());
    const Held<BrushSettingsContainer> brush = holdBrush(resources, id);
    if (brush) {
        // Whoever still holds the brush learns from the flag that it is gone; brushExists reads
        // it.
        brush->setDeleted(true);
        forgetChanges(*brush);
    }
    if (collection) {
        collection->brushes().update([&](std::vector<BrushSettingsHandle>& list) {
            std::erase_if(list, [&](const BrushSettingsHandle& h) { return h.id() == id; });
        });
        collection->setLastModifiedDate(Date::now());
    }
    // A thumbnail still loaded would be written again by the next save.
    if (const std::shared_ptr<Resource> thumbnail = resources.tryGetAndCaptureLoadedResource(BrushThumbnail::handle(id))) {
        forgetChanges(*thumbnail);
        resources.release(*thumbnail);
    }
    // The holder above still has the brush captured and releases it on return, after its file is
    // gone. That is why its changes had to be forgotten first: a late save would bring the file
    // back.
    deleteIfPresent(brushstore::fileFor(brushesDir(), id));
    deleteIfPresent(brushstore::fileFor(resetDir(), id));
    deleteIfPresent(brushstore::fileFor(brushThumbnailsDir(), id, "png"));
}

// Only asks; the deletion runs in the callback once the user confirms. If the brush cannot be had,
// no dialog appears and onDeleted is not called.
void BrushManager::deleteBrush(const GUID& id, const BrushCollectionHandle& collection,
                               DeleteConfirmationPresenter& presenter, const std::shared_ptr<ResourceManager>& resources,
                               std::function<void()> onDeleted) {
    std::string name;
    {
        // Held in a block of its own, just long enough to read the name, so the brush is not kept
        // captured while the dialog is open.
        const Held<BrushSettingsContainer> brush = holdBrush(*resources, id);
        if (!brush) return;
        name = getDisplayName(*brush);
    }
    presenter.presentDeleteWarning(
        name, name,
        [weak = weak_from_this(), weakResources = std::weak_ptr(resources), id, collection,
         onDeleted = std::move(onDeleted)] {
            // The dialog may outlast both objects, so the callback holds them weakly. If either is
            // gone, nothing is deleted and onDeleted is not called.
            const std::shared_ptr<BrushManager> manager = weak.lock();
            const std::shared_ptr<ResourceManager> resources = weakResources.lock();
            if (!manager || !resources) return;
            manager->deleteConfirmedBrush(id, collection, *resources);
            if (onDeleted) onDeleted();
        });
}

// Like deleteBrush, but the confirmed callback deletes each brush of the collection first, then
// the collection's file, and last its entry in the library.
void BrushManager::deleteBrushCollection(const GUID& id, DeleteConfirmationPresenter& presenter,
                                         const std::shared_ptr<ResourceManager>& resources,
                                         std::function<void()> onDeleted) {
    std::string name;
    {
        const Held<BrushCollection> collection = holdCollection(*resources, id);
        if (!collection) return;
        name = getDisplayName(*collection);
    }
    // The item text is a phrase with the collection's name in it, where deleteBrush passes the
    // bare name twice.
    std::string item = formatted(localized(DELETE_WARNING_COLLECTION_ITEM), name);
    presenter.presentDeleteWarning(
        std::move(item), name,
        [weak = weak_from_this(), weakResources = std::weak_ptr(resources), id, onDeleted = std::move(onDeleted)] {
            const std::shared_ptr<ResourceManager> resources = weakResources.lock();
            if (!weak.lock() || !resources) return;
            // Looked up again, as the collection may have gone while the dialog was open; the
            // capture taken for the name ended long before.
            const Held<BrushCollection> collection = holdCollection(*resources, id);
            if (!collection) return;
            // Runs over a copy of the list, because deleteConfirmedBrush erases each brush from
            // the live list during the loop.
            for (const BrushSettingsHandle& brush : collection->brushes().value()) {
                const std::shared_ptr<BrushManager> manager = weak.lock();
                if (!manager) break;
                manager->deleteConfirmedBrush(brush.id(), collection->handle(), *resources);
            }
            // Must follow the loop: each deleted brush gives the collection a new modified date,
            // which would count as an unsaved change if this came earlier.
            forgetChanges(*collection);
            deleteIfPresent(brushstore::fileFor(collectionsDir(), id));
            if (const std::shared_ptr<BrushManager> manager = weak.lock()) {
                manager->mSharedLibrary->brushLibrary.update([&](BrushLibrary& library) {
                    std::erase_if(library.collections, [&](const BrushCollectionHandle& h) { return h.id() == id; });
                });
            }
            if (onDeleted) onDeleted();
        });
}

// The entry goes first and the image file after it, outside the lock. Brushes that name the
// texture are not changed here.
void BrushManager::deleteBrushTexture(const GUID& id) {
    if (!getBrushTexture(id, std::nullopt)) return;
    const bool removed = mSharedLibrary->brushLibrary.update([&](BrushLibrary& library) {
        const auto found = std::find_if(library.textures.begin(), library.textures.end(),
                                        [&](const BrushTexture& t) { return t.id == id; });
        if (found == library.textures.end()) return false;
        library.textures.erase(found);
        return true;
    });
    // Only the call that really removed the entry deletes the file, so a second call for the same
    // id does nothing.
    if (removed) deleteIfPresent(brushstore::fileFor(texturesDir(), id, "png"));
}

// Changes the name in the library entry alone; the image file is named by id and stays. An unknown
// id changes nothing.
void BrushManager::renameBrushTexture(const GUID& id, const std::string& name) {
    mSharedLibrary->brushLibrary.update([&](BrushLibrary& library) {
        for (BrushTexture& texture : library.textures)
            if (texture.id == id) texture.name = name;
    });
}

}  // namespace pemlark
