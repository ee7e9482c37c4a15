// ProjectLibrary: the clips whose stored ids name no file (older saves gave a movie's clip the id
// "<video id>/<id>" and wrote it into a folder of that name) renamed when their project opens.
#include "engine/storage/ProjectLibrary.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace pemlark {
namespace {

using ClipRenames = std::unordered_map<GUID, GUID>;

// The id a clip takes for one that names no file: its separators become underscores (a movie's
// clip keeps starting with its video's id), else, when that names no file either or is taken, a
// new id.
GUID validClipId(const GUID& id, const std::unordered_set<AnimationClipHandle>& taken) {
    std::string text = id.text();
    std::replace(text.begin(), text.end(), '/', '_');
    GUID renamed(text);
    if (FileIO::fileNameForId(text) && !taken.contains(AnimationClipHandle{renamed})) return renamed;
    return GUID();
}

AnimationClipHandle renamed(const AnimationClipHandle& handle, const ClipRenames& renames) {
    const auto found = renames.find(handle.id);
    return found == renames.end() ? handle : AnimationClipHandle{found->second};
}

// The folder of the project's clip files.
std::filesystem::path clipsFolder(const GUID& projectId) {
    return ProjectPaths::pathForAnimation(GUID("clip"), projectId).lexically_normal().parent_path();
}

// The file the old id named when it lies below the clips folder (the nested place older saves
// wrote it to); none for an id that leads out of it.
std::optional<std::filesystem::path> oldClipFile(const GUID& id, const GUID& projectId) {
    const std::filesystem::path file = ProjectPaths::pathForAnimation(id, projectId).lexically_normal();
    const std::filesystem::path relative = file.lexically_relative(clipsFolder(projectId));
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") return std::nullopt;
    return file;
}

// The clip from the file its old id named (or that file's staged copy), under its new id and
// unwritten, so that the next save writes it whole into the file of the new id.
void moveClipData(const GUID& from, const GUID& to, const GUID& projectId, AnimationClipManager& clips) {
    const std::optional<std::filesystem::path> old = oldClipFile(from, projectId);
    const std::filesystem::path file = old ? ProjectSaves::currentPath(*old, projectId) : std::filesystem::path();
    const std::shared_ptr<AnimationClip> clip = old && FileIO::fileExists(file) ? AnimationClipLoader::load(file) : nullptr;
    if (!clip) {
        Logger::shared().error("Project " + projectId.text() + ": the clip " + from.text() + " is listed as " + to.text() +
                               " without data: " +
                               (old ? "its file " + file.string() + " cannot be read" : "its id leads out of the clips folder"));
        return;
    }
    clip->setId(to);
    clip->setLastPersistedDate(std::nullopt);
    clips.add(clip);
}

// Every reference of the project's registry, scenes, thumbnail clip and edit state.
void renameInProject(Project& project, ProjectResources& resources, const ClipRenames& renames) {
    for (const auto& [from, to] : renames) {
        // A removal queues the handle's files for deletion: the old file goes here once saved.
        const bool queued = resources.animationsToDelete.contains(AnimationClipHandle{from});
        resources.remove(AnimationClipHandle{from});
        resources.animationsToDelete.erase(AnimationClipHandle{from});
        if (queued) resources.animationsToDelete.insert(AnimationClipHandle{to});
        resources.add(AnimationClipHandle{to});
        if (const auto folder = resources.folders.parentFolders.find(from); folder != resources.folders.parentFolders.end()) {
            const GUID into = folder->second;
            resources.folders.removeFromParentFolder(from);
            resources.folders.add(to, into);
        }
    }
    std::vector<AnimationClipHandle> scenes = project.scenes();
    for (AnimationClipHandle& scene : scenes) scene = renamed(scene, renames);
    project.setScenes(std::move(scenes));
    if (const std::optional<AnimationClipHandle>& thumb = project.thumbClip()) project.setThumbClip(renamed(*thumb, renames));
    ProjectEditState& state = project.mutableEditState();
    if (state.selectedClip) state.selectedClip = renamed(AnimationClipHandle{*state.selectedClip}, renames).id;
    for (const auto& [from, to] : renames)
        if (auto kept = state.perClipState.extract(from)) {
            kept.key() = to;
            state.perClipState.insert(std::move(kept));
        }
}

// The symbol layers of every clip of the project that show a renamed clip.
void renameInSymbols(const Project& project, const std::unordered_set<AnimationClipHandle>& handles,
                     const ClipRenames& renames, AnimationClipManager& clips) {
    for (const AnimationClipHandle& handle : handles) {
        const std::shared_ptr<AnimationClip> clip = clips.get(handle, project.id());
        if (!clip) continue;
        for (const auto& [id, layer] : clip->layers) {
            auto* symbol = layerAs<SymbolLayer>(layer.get());
            if (!symbol || !renames.contains(symbol->clip.id)) continue;
            symbol->clip = renamed(symbol->clip, renames);
            clip->markLayerAsUpdated(id);
        }
    }
}

}  // namespace

bool ProjectLibrary::renameClipsNamingNoFile(Project& project, ProjectLibraryServices& engine) {
    const std::shared_ptr<ProjectResources> resources = std::dynamic_pointer_cast<ProjectResources>(project.resources());
    if (!resources || !FileIO::fileNameForId(project.id().text())) return false;
    std::unordered_set<AnimationClipHandle> handles = resources->animations.value();
    ClipRenames renames;
    for (const AnimationClipHandle& handle : handles) {
        if (FileIO::fileNameForId(handle.id.text())) continue;
        const GUID to = validClipId(handle.id, handles);
        renames.emplace(handle.id, to);
    }
    if (renames.empty()) return false;

    AnimationClipManager& clips = engine.animationClips();
    std::vector<std::filesystem::path> oldFiles;
    for (const auto& [from, to] : renames) {
        moveClipData(from, to, project.id(), clips);
        if (std::optional<std::filesystem::path> old = oldClipFile(from, project.id())) oldFiles.push_back(std::move(*old));
        Logger::shared().info("Project " + project.id().text() + ": the clip " + from.text() +
                              ", whose id names no file, is now " + to.text());
    }
    renameInProject(project, *resources, renames);
    renameInSymbols(project, resources->animations.value(), renames, clips);

    // Written under the new ids at once; the old files go once that save has committed.
    if (!ProjectSaves::save(project, engine)) return true;
    const std::filesystem::path folder = clipsFolder(project.id());
    for (const std::filesystem::path& file : oldFiles) {
        if (!FileIO::fileExists(file)) continue;
        FileIO::printIfFailed(FileIO::deleteFile(file));
        // The folders the old id made, once empty.
        for (std::filesystem::path up = file.parent_path(); up != folder && FileIO::getURLs(up).empty(); up = up.parent_path())
            FileIO::printIfFailed(FileIO::deleteDirectory(up));
    }
    return true;
}

}  // namespace pemlark
