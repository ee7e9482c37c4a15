#pragma once
// The model of the library browser: the items each mode lists (the projects of the library then
// the damaged ones; an open project's clips, videos or audio clips by tab; the frame markers of a
// clip; the effect catalogue for the selected layers' kinds), narrowed to the open folder, named,
// filtered by the search text and sorted. rebuildLibrary() computes it whole from its inputs on
// every reload. Main thread only.
#include "engine/core/Preferences.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/project/Folders.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class NamedResource;
class Project;
class ScreensEngine;

enum class LibraryMode : uint8_t { project = 0, brushTexture = 1, clip = 2, marker = 3, effects = 4 };

// The mode a delegate's selection type gives: clip mode whenever a project is injected; else
// the type's mode, or the current one for none, no delegate or another type.
[[nodiscard]] LibraryMode updatedLibraryMode(LibraryMode current, bool hasProject, bool hasDelegate,
                                             std::optional<int64_t> selectionType);

struct AssetEntry {
    std::optional<LibraryResourceHandle> resource;  // none: a folder
    GUID folder{std::string()};

    static AssetEntry item(LibraryResourceHandle handle) { return {std::move(handle), GUID(std::string())}; }
    static AssetEntry folderEntry(const GUID& id) { return {std::nullopt, id}; }
    [[nodiscard]] bool isFolder() const { return !resource; }
    [[nodiscard]] const GUID& id() const { return resource ? resource->id : folder; }
};

// What a dragged library entry carries.
struct LibraryDragData {
    AssetEntry asset;
};

struct AssetLibrary {
    std::vector<LibraryResourceHandle> allResources;
    std::vector<AssetEntry> assets;
    std::unordered_map<GUID, std::string> names;
    Folders folders;
    FolderStack openFolders;
};

// The entry at a grid index; none outside the list.
[[nodiscard]] const AssetEntry* entryAt(const AssetLibrary& library, int64_t item);

// Every folder (nested ones too) and every resource the entries hold, in the order found.
struct CollectedLibraryItems {
    std::vector<GUID> folders;
    std::vector<LibraryResourceHandle> resources;
};
[[nodiscard]] CollectedLibraryItems collectResourcesAndFolders(const AssetLibrary& library,
                                                               const std::vector<AssetEntry>& entries);

// What a rebuild reads of the screen.
struct LibraryInputs {
    std::shared_ptr<ScreensEngine> engine;
    std::shared_ptr<Project> project;
    LibraryMode mode = LibraryMode::project;
    std::optional<Preferences::LibraryTab> brushTextureTab;
    std::optional<AnimationClipHandle> markerClip;
    std::optional<GUID> projectId;
    std::optional<std::unordered_set<LayerType>> effectTargetLayerTypes;
    std::string searchString;
    // The project of the delegate's editor, whose folders clip mode shows.
    std::shared_ptr<Project> editorProject;
};

// The library for the inputs; without an engine the previous one as it was.
[[nodiscard]] AssetLibrary rebuildLibrary(const AssetLibrary& previous, const LibraryInputs& inputs);

// Runs body with the project's audio or video clip the handle names, captured for the call and
// released after it; nothing when the project holds no such clip or it cannot be had now.
void withMediaClip(const ScreensEngine& engine, const Project& project, const LibraryResourceHandle& handle,
                   const std::function<void(NamedResource&)>& body);

// The effects catalogue: four groups of effect kinds, in order.
struct EffectsGroup {
    std::string_view name;  // a localisation key, also the group folder's id
    std::vector<LayerType> effectTypes;
};
[[nodiscard]] std::span<const EffectsGroup> effectsCatalogue();
// Whether a layer of that kind takes an effect of the other.
[[nodiscard]] bool admitsEffect(LayerType target, LayerType effect);

// Whether a comes before b in the library's order for the option (damaged projects last, among
// themselves by id). The names are the library's; the dates come from the inputs' managers.
[[nodiscard]] bool sortsBefore(const AssetEntry& a, const AssetEntry& b, Preferences::LibrarySortOption option,
                               const AssetLibrary& library, const LibraryInputs& inputs);

}  // namespace pemlark
