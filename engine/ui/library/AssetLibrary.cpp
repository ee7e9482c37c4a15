/*
 * Builds the library's listing as a value from its inputs and the previous listing. rebuildLibrary
 * collects the items of the mode, picks the folder tree and the open path, keeps the entries of
 * the open folder, names them, drops those the search text misses and sorts the rest. The order
 * matters: names of folders are read from the new tree, and both search and sort read the stored
 * names. Names and dates are fetched afresh through the engine's managers on every rebuild. The
 * remaining functions choose the mode, tell which effects a layer type takes, and turn picked
 * entries into flat lists.
 */
#include "engine/ui/library/AssetLibrary.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/NamedResource.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/TextCompare.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Built on the first call and kept for the life of the program, which effectsCatalogue relies on
// when it hands out a span over it. Groups and effects are listed in the order written here,
// because effects mode is not sorted afterwards.
const std::vector<EffectsGroup>& catalogue() {
    using L = LayerType;
    static const std::vector<EffectsGroup> groups{
        {"effect.group.filters",
         {L::gaussianBlurEffect, L::adjustmentsEffect, L::pixelateEffect, L::chromaKeyEffect, L::sharpnessEffect,
          L::halftoneEffect}},
        {"effect.group.rigging", {L::boneEffect, L::meshEffect, L::perspectiveEffect, L::warpEffect}},
        {"effect.group.layer_styles", {L::strokeEffect, L::dropShadowEffect}},
        {"effect.group.property_modifiers",
         {L::propertyNoiseEffect, L::orientAlongMotionPathEffect, L::spinEffect, L::parallaxEffect}},
    };
    return groups;
}

// Every target must admit the effect. With a standard layer and a camera selected, spinEffect
// fails on the standard layer and strokeEffect fails on the camera, so neither is offered. No set
// at all, or an empty one, offers everything.
bool offered(LayerType effect, const std::optional<std::unordered_set<LayerType>>& targets) {
    if (!targets) return true;
    return std::all_of(targets->begin(), targets->end(), [&](LayerType t) { return admitsEffect(t, effect); });
}

std::shared_ptr<ProjectResources> resourcesOf(const std::shared_ptr<Project>& project) {
    return project ? std::dynamic_pointer_cast<ProjectResources>(project->resources()) : nullptr;
}

// Looks the clip up under the open project's id, so it finds nothing without one. Marker mode has
// its own project id in the inputs and therefore asks the clip manager directly.
std::shared_ptr<AnimationClip> clipOf(const LibraryInputs& in, const GUID& id) {
    if (!in.project) return nullptr;
    return in.engine->animationClips()->get(AnimationClipHandle{id}, in.project->id(), nullptr);
}

// The mode's items before the folders narrow them; effects mode also fills its group folders and
// entries.
std::vector<LibraryResourceHandle> itemsOfMode(const LibraryInputs& in, Folders& effectFolders,
                                               std::vector<AssetEntry>& effectEntries) {
    std::vector<LibraryResourceHandle> items;
    // An open project overrides the mode: the library tab saved in the preferences picks the items
    // and in.mode is not read. The engine is used unchecked here, since rebuildLibrary returns
    // early without one.
    if (in.project) {
        const std::shared_ptr<ProjectResources> resources = resourcesOf(in.project);
        if (!resources) return items;
        const std::unordered_set<GUID> deleted = resources->deletedResourceIds.value();
        switch (in.engine->preferences()->libraryTab()) {
        case Preferences::LibraryTab::animationClips: {
            // Scenes are clips too and may stand in the same animations list, so they are left out
            // by id. With clips A, B and C and scene A, the tab shows B and C.
            std::unordered_set<GUID> scenes;
            for (const AnimationClipHandle& scene : in.project->scenes()) scenes.insert(scene.id);
            for (const AnimationClipHandle& clip : resources->animations.value())
                if (!scenes.contains(clip.id)) items.push_back(LibraryResourceHandle::animation(clip.id));
            break;
        }
        case Preferences::LibraryTab::videos:
            for (const auto& video : resources->videos.value())
                items.push_back(LibraryResourceHandle::resource(LibraryItemType::videoClip, video.id()));
            break;
        case Preferences::LibraryTab::audioClips:
            for (const auto& audio : resources->audioClips.value())
                items.push_back(LibraryResourceHandle::resource(LibraryItemType::audioClip, audio.id()));
            break;
        // Any other tab has nothing to list for an open project and leaves the items empty.
        default: break;
        }
        // An id marked as deleted can still stand in the resource lists, so one pass after the
        // switch removes it for all three tabs.
        std::erase_if(items, [&](const LibraryResourceHandle& h) { return deleted.contains(h.id); });
        return items;
    }
    switch (in.mode) {
    case LibraryMode::project: {
        const std::shared_ptr<ProjectManager>& library = in.engine->projectManager();
        // Only ids are copied out, so nothing refers to the shared collection once the read ends.
        library->library().projects.read([&](const ProjectLibrary::ProjectsCollection& projects) {
            for (const std::shared_ptr<Project>& project : projects.sortedProjects)
                items.push_back(LibraryResourceHandle::resource(LibraryItemType::project, project->id()));
        });
        // The damaged ones in a stable order (the set has none of its own).
        std::vector<GUID> corrupted;
        for (const GUID& id : library->library().corruptedProjects.value()) corrupted.push_back(id);
        std::sort(corrupted.begin(), corrupted.end(), [](const GUID& a, const GUID& b) { return a.text() < b.text(); });
        // A damaged project gets the same kind of handle as a sound one. Later steps tell them
        // apart by looking the id up in corruptedProjects.
        for (const GUID& id : corrupted) items.push_back(LibraryResourceHandle::resource(LibraryItemType::project, id));
        break;
    }
    case LibraryMode::marker: {
        // Marker mode needs both the clip and its project id; with either missing the list stays
        // empty.
        if (!in.markerClip || !in.projectId) break;
        const std::shared_ptr<AnimationClip> clip = in.engine->animationClips()->get(*in.markerClip, *in.projectId, nullptr);
        if (!clip) break;
        std::vector<FrameMarker> markers = clip->data.markers;
        // Sorts a copy, so the clip's own marker order is untouched. Markers that start on the
        // same frame keep their stored order.
        std::stable_sort(markers.begin(), markers.end(),
                         [](const FrameMarker& a, const FrameMarker& b) { return a.startFrame < b.startFrame; });
        for (size_t i = 0; i < markers.size(); ++i) {
            LibraryResourceHandle h =
                LibraryResourceHandle::resource(LibraryItemType::frameMarker, GUID("marker-" + std::to_string(i)));
            // The index and the id both count places in the sorted copy. Markers stored with start
            // frames 30 and 10 become marker-1 and marker-0. An id therefore names a place and not
            // a lasting marker: adding an earlier marker shifts those after it.
            h.markerIndex = int64_t(i);
            h.marker = markers[i];
            items.push_back(std::move(h));
        }
        break;
    }
    case LibraryMode::effects:
        for (const EffectsGroup& group : catalogue()) {
            Folder folder{GUID(std::string(group.name)), localized(group.name), Date(0), Date(0), {}};
            // The folder's children name every effect of the group, including those the targets
            // rule out; only the entries below are narrowed.
            for (LayerType kind : group.effectTypes) folder.children.insert(GUID(std::string(localizationKey(kind))));
            // The id is copied first because the folder is moved away on the next line.
            const GUID folderId = folder.id;
            effectFolders.add(std::move(folder));
            // Goes in ahead of its effects so that it heads them in the flat list, before it is
            // known whether any of them will be offered.
            effectEntries.push_back(AssetEntry::folderEntry(folderId));
            bool any = false;
            for (LayerType kind : group.effectTypes) {
                if (!offered(kind, in.effectTargetLayerTypes)) continue;
                LibraryResourceHandle h =
                    LibraryResourceHandle::resource(LibraryItemType::effect, GUID(std::string(localizationKey(kind))));
                h.effectType = kind;
                items.push_back(h);
                effectEntries.push_back(AssetEntry::item(std::move(h)));
                any = true;
            }
            // With no effect added, the group's folder is still the last entry, so pop_back
            // removes exactly that one. For an audio clip target only propertyNoiseEffect is
            // offered, which leaves one folder entry followed by one effect.
            if (!any) {
                effectFolders.remove(folderId);
                effectEntries.pop_back();
            }
        }
        break;
    case LibraryMode::brushTexture: {
        // The brush library's shapes on the shape tab, its grains on any other (and without one).
        const std::shared_ptr<BrushManager>& brushes = in.engine->brushManager();
        if (!brushes) break;
        const bool shapes = in.brushTextureTab == Preferences::LibraryTab::shapeTextures;
        for (const BrushTexture& texture : brushes->brushLibrary().textures)
            if ((texture.type == BrushTextureType::shape) == shapes)
                items.push_back(LibraryResourceHandle::resource(LibraryItemType::brushTexture, texture.id));
        break;
    }
    // Clip mode without a project has nothing to list.
    case LibraryMode::clip: break;
    }
    return items;
}

// Gives the text that search and sorting use. Folder names come from the library passed in, so its
// folders must be set before this is called. What cannot be found gets an empty name, except a
// brush texture, which gets a fixed one.
std::string nameOf(const AssetEntry& entry, const AssetLibrary& library, const LibraryInputs& in) {
    if (entry.isFolder()) {
        const Folder* folder = library.folders.getFolder(entry.folder);
        return folder ? folder->name : "";
    }
    const LibraryResourceHandle& h = *entry.resource;
    // Animation handles are recognised by their kind, so they are handled before the switch on the
    // item type.
    if (h.kind == LibraryResourceHandle::Kind::animation) {
        const std::shared_ptr<AnimationClip> clip = clipOf(in, h.id);
        return clip ? clip->name() : "";
    }
    switch (h.type) {
    case LibraryItemType::project: {
        const ProjectLibrary& projects = in.engine->projectManager()->library();
        std::string name = projects.projects.read([&](const ProjectLibrary::ProjectsCollection& listed) {
            const auto found = listed.projectsById.find(h.id);
            return found != listed.projectsById.end() ? found->second->name() : std::string();
        });
        // A package of a later version goes by the name its database tells, as its cell shows it.
        if (name.empty())
            if (const std::optional<ProjectLibrary::UnreadablePackage> why = projects.whyUnreadable(h.id); why && why->name)
                name = *why->name;
        return name;
    }
    case LibraryItemType::brushTexture: {
        const std::optional<BrushTexture> texture =
            in.engine->brushManager() ? in.engine->brushManager()->getBrushTexture(h.id, std::nullopt) : std::nullopt;
        return texture ? texture->name : "Unnamed";
    }
    case LibraryItemType::audioClip:
    case LibraryItemType::videoClip: {
        std::string name;
        // The body runs only if the clip is listed in the project and the resource manager can
        // supply it; otherwise the name stays empty.
        if (in.project) withMediaClip(*in.engine, *in.project, h, [&](NamedResource& clip) { name = clip.name(); });
        return name;
    }
    case LibraryItemType::frameMarker: return h.marker ? h.marker->comment : "";
    case LibraryItemType::effect: return h.effectType ? localized(localizationKey(*h.effectType)) : "";
    default: return "";
    }
}

struct Dates {
    Date lastModified;
    Date created;
};

// Entries whose dates cannot be found count as modified now. Animation clips, media, markers and
// textures have no creation date here and get Date(0), so sorting by creation leaves the ones that
// tie at that date to be ordered by name.
Dates datesOf(const AssetEntry& entry, const AssetLibrary& library, const LibraryInputs& in) {
    const Date now = Date::now();
    if (entry.isFolder()) {
        const Folder* folder = library.folders.getFolder(entry.folder);
        return folder ? Dates{folder->lastModifiedDate, folder->createdDate} : Dates{now, now};
    }
    const LibraryResourceHandle& h = *entry.resource;
    if (h.kind == LibraryResourceHandle::Kind::animation) {
        const std::shared_ptr<AnimationClip> clip = clipOf(in, h.id);
        return {clip ? clip->lastModifiedDate() : now, Date(0)};
    }
    if (h.type == LibraryItemType::project)
        return in.engine->projectManager()->library().projects.read([&](const ProjectLibrary::ProjectsCollection& projects) {
            const auto found = projects.projectsById.find(h.id);
            if (found == projects.projectsById.end()) return Dates{now, now};
            // For a project the date it was last opened stands in as its modification date, so
            // opening one moves it up in that order.
            return Dates{found->second->lastOpenedDate(), found->second->createdDate()};
        });
    return {now, Date(0)};
}

// Only projects can be corrupted here. The resource is tested first because a folder entry has
// none.
bool isCorrupted(const AssetEntry& entry, const std::unordered_set<GUID>& corrupted) {
    return entry.resource && entry.resource->isProject() && corrupted.contains(entry.resource->id);
}

}  // namespace

// Finds the handle in the project's audio or video list, captures the resource, runs the body at
// once and releases it. The body must not keep the reference, which is only backed by the capture.
// It is not called for other item types, an unlisted id, or a resource that cannot be captured or
// has no name.
void withMediaClip(const ScreensEngine& engine, const Project& project, const LibraryResourceHandle& handle,
                   const std::function<void(NamedResource&)>& body) {
    const std::shared_ptr<ProjectResources> resources = project.resources();
    const std::shared_ptr<ResourceManager>& manager = engine.resourceManager();
    if (!resources || !manager) return;
    ResourceHandlePtr resourceHandle;
    if (handle.type == LibraryItemType::audioClip) {
        for (const AudioClipHandle& audio : resources->audioClips.value())
            if (audio.id() == handle.id) resourceHandle = std::make_shared<const AudioClipHandle>(audio);
    } else if (handle.type == LibraryItemType::videoClip) {
        for (const VideoClipHandle& video : resources->videos.value())
            if (video.id() == handle.id) resourceHandle = std::make_shared<const VideoClipHandle>(video);
    }
    if (!resourceHandle) return;
    const std::shared_ptr<Resource> resource = manager->tryGetAndCapture(resourceHandle, false);
    if (!resource) return;
    if (auto* named = dynamic_cast<NamedResource*>(resource.get())) body(*named);
    // Balances the capture above, and so also runs when the resource was not a NamedResource and
    // the body was skipped.
    manager->release(resource);
}

// A project always means clip mode. Otherwise the mode follows the item type being selected, and
// stays as it is when there is no delegate, no selection type, or a type without a mode of its
// own, such as an audio clip.
LibraryMode updatedLibraryMode(LibraryMode current, bool hasProject, bool hasDelegate,
                               std::optional<int64_t> selectionType) {
    if (hasProject) return LibraryMode::clip;
    if (!hasDelegate || !selectionType) return current;
    switch (*selectionType) {
    case LibraryItemType::project: return LibraryMode::project;
    case LibraryItemType::brushTexture: return LibraryMode::brushTexture;
    case LibraryItemType::frameMarker: return LibraryMode::marker;
    case LibraryItemType::effect: return LibraryMode::effects;
    default: return current;
    }
}

std::span<const EffectsGroup> effectsCatalogue() { return catalogue(); }

// Judges the target and only compares the effect with three types; it does not check that the
// second argument is an effect at all.
bool admitsEffect(LayerType target, LayerType effect) {
    // These three are the effects a camera takes and a standard layer refuses. parallaxEffect
    // shares their catalogue group but is not among them, so a standard layer admits it and a
    // camera does not.
    const bool followsMotion = effect == LayerType::propertyNoiseEffect ||
                               effect == LayerType::orientAlongMotionPathEffect || effect == LayerType::spinEffect;
    // Effects do not stack: an effect layer admits no other effect.
    if (isEffect(target)) return false;
    switch (target) {
    case LayerType::camera: return followsMotion;
    case LayerType::audioClip: return effect == LayerType::propertyNoiseEffect;
    case LayerType::standard: return !followsMotion;
    default: return true;
    }
}

namespace {

// What the order reads of an entry, worked out once per entry.
struct SortKey {
    bool corrupted = false;
    bool folder = false;
    std::string id;
    std::string name;
    Dates dates;
};

SortKey sortKeyOf(const AssetEntry& entry, const AssetLibrary& library, const LibraryInputs& inputs,
                  const std::unordered_set<GUID>& corrupted) {
    SortKey key;
    key.corrupted = isCorrupted(entry, corrupted);
    key.folder = entry.isFolder();
    key.id = entry.id().text();
    // The name stays empty if the library holds none for the entry, so names must be filled in
    // before keys are made.
    if (const auto name = library.names.find(entry.id()); name != library.names.end()) key.name = name->second;
    key.dates = datesOf(entry, library, inputs);
    return key;
}

// A strict order, as the sort requires: every tie ends at the id, so two entries with different
// ids never compare equal. Corrupted projects come after everything else under each option, and
// among themselves go by id.
bool keyBefore(const SortKey& a, const SortKey& b, Preferences::LibrarySortOption option) {
    if (a.corrupted != b.corrupted) return b.corrupted;
    if (a.corrupted) return a.id < b.id;
    const auto byName = [&] {
        if (a.name == b.name) return a.id < b.id;
        const int order = localizedStandardCompare(a.name, b.name);
        // Names alike in the locale's order (letter case only) fall back to their ids.
        return order != 0 ? order < 0 : a.id < b.id;
    };
    switch (option) {
    case Preferences::LibrarySortOption::nameAscending: return byName();
    case Preferences::LibrarySortOption::lastModified:
        // Both date orders put the newest first and settle equal dates by name.
        if (a.dates.lastModified == b.dates.lastModified) return byName();
        return a.dates.lastModified > b.dates.lastModified;
    case Preferences::LibrarySortOption::createdDate:
        if (a.dates.created == b.dates.created) return byName();
        return a.dates.created > b.dates.created;
    case Preferences::LibrarySortOption::kind:
        if (a.folder != b.folder) return a.folder;
        return byName();
    }
    return byName();
}

}  // namespace

// Works out both keys and copies the corrupted set on every call, which suits a single comparison.
// rebuildLibrary makes its keys once instead. The engine must be present.
bool sortsBefore(const AssetEntry& a, const AssetEntry& b, Preferences::LibrarySortOption option,
                 const AssetLibrary& library, const LibraryInputs& inputs) {
    const std::unordered_set<GUID> corrupted = inputs.engine->projectManager()->library().corruptedProjects.value();
    return keyBefore(sortKeyOf(a, library, inputs, corrupted), sortKeyOf(b, library, inputs, corrupted), option);
}

// The previous listing supplies the open folder path, and is returned whole when there is no
// engine. Everything else is built anew.
AssetLibrary rebuildLibrary(const AssetLibrary& previous, const LibraryInputs& in) {
    if (!in.engine) return previous;
    AssetLibrary next;
    Folders effectFolders;
    std::vector<AssetEntry> effectEntries;
    next.allResources = itemsOfMode(in, effectFolders, effectEntries);

    // The folders of the mode, and the path of open folders.
    const std::shared_ptr<ProjectManager>& projects = in.engine->projectManager();
    // Matches itemsOfMode: an open project means clip mode whatever the inputs say, so folders and
    // sorting follow the same choice as the items.
    const LibraryMode mode = in.project ? LibraryMode::clip : in.mode;
    FolderStack stored;
    if (mode == LibraryMode::project) {
        next.folders = projects->library().folders.value();
        stored = projects->library().folderStack;
    } else if (mode == LibraryMode::clip) {
        // The folder tree comes from the editor's project, while the stored path comes from the
        // project being listed. Either may be missing, which leaves its part empty.
        if (const auto resources = resourcesOf(in.editorProject)) next.folders = resources->folders;
        if (const auto resources = resourcesOf(in.project)) stored = resources->folderStack;
    } else if (mode == LibraryMode::effects) {
        next.folders = effectFolders;
    }
    // The old path is kept only if it is not empty and each of its folders exists in the new tree.
    // If path A, B loses B, the stored path is used, not the remaining A.
    const bool previousPathHolds =
        !previous.openFolders.openFolders.empty() &&
        std::all_of(previous.openFolders.openFolders.begin(), previous.openFolders.openFolders.end(),
                    [&](const GUID& id) { return next.folders.getFolder(id) != nullptr; });
    next.openFolders = previousPathHolds ? previous.openFolders : stored;

    // The entries of the open folder.
    if (mode == LibraryMode::effects) {
        // These entries are already grouped and narrowed to the targets, so no folder is opened in
        // this mode.
        next.assets = std::move(effectEntries);
    } else if (const Folder* open = next.openFolders.currentFolder(next.folders)) {
        for (const LibraryResourceHandle& h : next.allResources)
            if (open->children.contains(h.id)) next.assets.push_back(AssetEntry::item(h));
        // A child id that is neither one of the mode's items nor a known folder is left out, for
        // instance a clip that belongs to another tab.
        for (const GUID& child : open->children)
            if (next.folders.getFolder(child)) next.assets.push_back(AssetEntry::folderEntry(child));
    } else {
        // At the top level, whatever has no parent folder recorded is shown.
        for (const LibraryResourceHandle& h : next.allResources)
            if (!next.folders.parentFolders.contains(h.id)) next.assets.push_back(AssetEntry::item(h));
        for (const auto& [id, folder] : next.folders.folders)
            if (!next.folders.parentFolders.contains(id)) next.assets.push_back(AssetEntry::folderEntry(id));
    }

    for (const AssetEntry& entry : next.assets) next.names.insert_or_assign(entry.id(), nameOf(entry, next, in));

    if (!in.searchString.empty())
        std::erase_if(next.assets, [&](const AssetEntry& entry) {
            // A search in effects mode drops the group folders and leaves a flat list of matching
            // effects. In the other modes a folder stays if its own name matches; its contents are
            // not searched.
            if (mode == LibraryMode::effects && entry.isFolder()) return true;
            const auto name = next.names.find(entry.id());
            return name != next.names.end() && !localizedCaseInsensitiveContains(name->second, in.searchString);
        });

    // Markers, effects and brush textures keep the order in which they were collected.
    if (mode == LibraryMode::project || mode == LibraryMode::clip) {
        const Preferences::LibrarySortOption option = in.engine->preferences()->librarySortOption();
        const std::unordered_set<GUID> corrupted = projects->library().corruptedProjects.value();
        std::vector<SortKey> keys;
        keys.reserve(next.assets.size());
        // Keys are made before sorting because missing dates fall back to the current time;
        // reading them inside the comparison could change the order during the sort.
        for (const AssetEntry& entry : next.assets) keys.push_back(sortKeyOf(entry, next, in, corrupted));
        // Sorts positions so that entries and keys stay paired. Names c, a, b under nameAscending
        // give the order 1, 2, 0, and each entry is then moved once into its place.
        std::vector<size_t> order(next.assets.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return keyBefore(keys[a], keys[b], option); });
        std::vector<AssetEntry> sorted;
        sorted.reserve(order.size());
        for (const size_t i : order) sorted.push_back(std::move(next.assets[i]));
        next.assets = std::move(sorted);
    }
    return next;
}

// The pointer leads into the library's own vector, so it holds only until that listing is changed
// or replaced. A negative or too large index gives null.
const AssetEntry* entryAt(const AssetLibrary& library, int64_t item) {
    if (item < 0 || item >= int64_t(library.assets.size())) return nullptr;
    return &library.assets[size_t(item)];
}

// Walks the picked entries and all nested folders with an explicit stack. Duplicates are not
// merged: an item picked both directly and through its folder is collected twice.
CollectedLibraryItems collectResourcesAndFolders(const AssetLibrary& library, const std::vector<AssetEntry>& entries) {
    CollectedLibraryItems collected;
    std::vector<AssetEntry> stack = entries;
    // Filled at the first folder child met, so picking plain items never pays for indexing all
    // resources.
    std::optional<std::unordered_map<GUID, LibraryResourceHandle>> lookup;
    while (!stack.empty()) {
        const AssetEntry entry = std::move(stack.back());
        stack.pop_back();
        if (!entry.isFolder()) {
            collected.resources.push_back(*entry.resource);
            continue;
        }
        const Folder* folder = library.folders.getFolder(entry.folder);
        // A child that is not among the resources is pushed as a folder below, so unknown ids end
        // here and are skipped.
        if (!folder) continue;
        collected.folders.push_back(entry.folder);
        for (const GUID& child : folder->children) {
            if (!lookup) {
                lookup.emplace();
                for (const LibraryResourceHandle& h : library.allResources) (*lookup)[h.id] = h;
            }
            if (const auto found = lookup->find(child); found != lookup->end())
                collected.resources.push_back(found->second);
            else
                stack.push_back(AssetEntry::folderEntry(child));
        }
    }
    // The stack takes the last pick first, so reversing restores the picked order: x, folder F, y
    // is visited as y, F, x and comes out as x, the items of F, y. The folders are not reversed
    // and list a parent before its subfolders.
    std::reverse(collected.resources.begin(), collected.resources.end());
    return collected;
}

}  // namespace pemlark
