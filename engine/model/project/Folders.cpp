/*
 * Edits a folder tree that is held in two directions: each folder lists its children, and
 * parentFolders maps a child back to its folder. The editing methods keep both sides in step and
 * flag the folders whose rows the next save must write or delete. Creating and moving are built on
 * the two add overloads and removeFromParentFolder, while the clean-up of unknown resources
 * gathers ids and passes them to removeUnknownItems. FolderStack holds just a path of ids and
 * looks the current folder up in the tree it is given.
 */
#include "engine/model/project/Folders.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"

#include <algorithm>

namespace pemlark {

// The pointer leads into the map. It survives the insertion of other folders, but not the removal
// of this one or the replacement of the whole map.
const Folder* Folders::getFolder(const GUID& id) const {
    const auto found = folders.find(id);
    return found == folders.end() ? nullptr : &found->second;
}

GUID Folders::createFolder(std::optional<std::string> name, const std::optional<GUID>& parent) {
    const Date now = Date::now();
    Folder folder{GUID(), name ? std::move(*name) : localized("default_name.unnamed"), now, now, {}};
    // The id is copied first because the folder is moved away on the next line.
    const GUID id = folder.id;
    add(std::move(folder));
    if (parent)
        add(id, *parent);
    return id;
}

void Folders::add(Folder folder) {
    const GUID id = folder.id;
    for (const GUID& child : folder.children)
        parentFolders[child] = id;
    folders.insert_or_assign(id, std::move(folder));
    changeFlags.markAdded(id);
}

void Folders::add(const GUID& item, const GUID& toFolder) {
    // Detaching first keeps the item out of two children sets at once. Moving x from A to B erases
    // it from A, inserts it into B and marks both as updated.
    removeFromParentFolder(item);
    if (const auto target = folders.find(toFolder); target != folders.end()) {
        target->second.children.insert(item);
        target->second.lastModifiedDate = Date::now();
    }
    parentFolders[item] = toFolder;
    changeFlags.markUpdated(toFolder);
}

void Folders::removeFromParentFolder(const GUID& item) {
    const auto parent = parentFolders.find(item);
    if (parent == parentFolders.end())
        return;
    // The recorded parent need not be a folder of the tree; then just the link is dropped.
    if (const auto folder = folders.find(parent->second); folder != folders.end()) {
        folder->second.children.erase(item);
        folder->second.lastModifiedDate = Date::now();
        changeFlags.markUpdated(folder->first);
    }
    parentFolders.erase(parent);
}

void Folders::move(const std::vector<GUID>& items, const std::optional<GUID>& toFolder) {
    for (const GUID& item : items) {
        if (!toFolder) {
            removeFromParentFolder(item);
            continue;
        }
        // Without this check a folder moved onto itself would become its own child and parent.
        if (item == *toFolder)
            continue;
        add(item, *toFolder);
    }
}

void Folders::remove(const GUID& id) {
    // This comes before the folder check so that a plain item is detached too; for an item the
    // work ends there.
    removeFromParentFolder(id);
    if (folders.empty() || !folders.contains(id))
        return;
    std::vector<GUID> work{id};
    // A folder reached twice (a damaged tree that holds a folder in two places, or a cycle) is
    // gone the second time: the walk ends.
    while (!work.empty()) {
        const GUID next = std::move(work.back());
        work.pop_back();
        if (const auto folder = folders.find(next); folder != folders.end()) {
            // The children are copied to the work list before erase destroys their set. Removing A
            // with {B, x}, where B holds {y}, erases A and B, marks both as removed and drops the
            // parent links of B, x and y.
            work.insert(work.end(), folder->second.children.begin(), folder->second.children.end());
            folders.erase(folder);
            changeFlags.markRemoved(next);
        }
        parentFolders.erase(next);
    }
}

void Folders::replaceContents(const Folders& other) {
    // The flags must be worked out while the old folders are still in place. Replacing {A, B} by
    // {B, C} marks B updated, C added and A removed; B is marked even if nothing in it differs.
    for (const auto& [id, folder] : other.folders) {
        if (folders.contains(id))
            changeFlags.markUpdated(id);
        else
            changeFlags.markAdded(id);
    }
    for (const auto& [id, folder] : folders)
        if (!other.folders.contains(id))
            changeFlags.markRemoved(id);
    folders = other.folders;
    parentFolders = other.parentFolders;
}

void Folders::removeUnknownItems(const std::unordered_set<GUID>& keeping) {
    for (auto& [id, folder] : folders) {
        const auto unknown = [&](const GUID& child) { return !keeping.contains(child) && !folders.contains(child); };
        // Folders with nothing to drop are passed over, so they are not marked and their rows are
        // not rewritten.
        if (std::none_of(folder.children.begin(), folder.children.end(), unknown))
            continue;
        for (auto child = folder.children.begin(); child != folder.children.end();) {
            if (unknown(*child)) {
                // The link goes first, as the child id is read from the set element that the next
                // line destroys.
                parentFolders.erase(*child);
                child = folder.children.erase(child);
            } else {
                ++child;
            }
        }
        changeFlags.markUpdated(id);
    }
}

void Folders::removeUnknownResources(const std::unordered_set<AnimationClipHandle>& animations,
                                     const std::unordered_set<AudioClipHandle>& audioClips,
                                     const std::unordered_set<VideoClipHandle>& videos) {
    if (folders.empty())
        return;
    std::unordered_set<GUID> keeping;
    for (const AnimationClipHandle& clip : animations)
        keeping.insert(clip.id);
    for (const AudioClipHandle& clip : audioClips)
        keeping.insert(clip.id());
    for (const VideoClipHandle& clip : videos)
        keeping.insert(clip.id());
    removeUnknownItems(keeping);
}

std::pair<std::unordered_set<GUID>, std::unordered_set<GUID>> Folders::rootFoldersAndContainedItems() const {
    std::unordered_set<GUID> roots;
    std::unordered_set<GUID> contained;
    for (const auto& [id, folder] : folders)
        roots.insert(id);
    for (const auto& [id, folder] : folders)
        for (const GUID& child : folder.children) {
            // Every folder starts as a root and is struck out once some folder lists it. A with
            // {B, x} and an empty B give the roots {A} and the contained ids {B, x}. Folders that
            // hold each other in a cycle are all struck out.
            roots.erase(child);
            contained.insert(child);
        }
    return {std::move(roots), std::move(contained)};
}

const Folder* FolderStack::currentFolder(const Folders& folders) const {
    // Besides an empty path, a last folder that is no longer in the tree also gives null.
    return openFolders.empty() ? nullptr : folders.getFolder(openFolders.back());
}

void FolderStack::open(const GUID& folder) {
    const auto found = std::find(openFolders.begin(), openFolders.end(), folder);
    // With the path A, B, C, opening B leaves A, B, and opening D gives A, B, C, D. Opening C
    // again erases an empty range and changes nothing.
    if (found != openFolders.end())
        openFolders.erase(found + 1, openFolders.end());
    else
        openFolders.push_back(folder);
}

}  // namespace pemlark
