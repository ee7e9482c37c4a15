// ProjectLibrary: the file of a package that holds a resource (the resource manager's persistent
// path resolver). Called from the resource manager's threads; each lock is taken alone.
#include "engine/storage/ProjectLibrary.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <algorithm>
#include <functional>

namespace pemlark {
namespace {

// Turns a resource handle into the path of the file behind it, or into nothing when no owner or no
// usable path is found. Both public entry points end in resolvePath, which picks a case by the
// handle's type, checks that the ids can be file names, finds the owning project and only then
// builds the path. The holds... predicates answer whether one project's resources contain an id.
// Library state is only read here, in separate steps, so the answer reflects the moment of each
// read.
bool isPathComponent(const GUID& id) { return FileIO::fileNameForId(id.text()).ok(); }

std::shared_ptr<ProjectResources> resourcesOf(const Project& project) {
    return project.resources();
}

bool holdsTexture(const ProjectResources& resources, const GUID& id) {
    // Texture handles are equal by id: any size and format finds the texture.
    const TextureHandle probe(id, {1, 1}, TexturePixelFormat::bgra8);
    return resources.textures.read([&](const std::unordered_set<TextureHandle>& set) { return set.contains(probe); });
}

// Compares ids one by one inside the read callback, so the cost grows with the number of clips;
// the other predicates look up a probe handle instead.
bool holdsAudioClip(const ProjectResources& resources, const GUID& id) {
    return resources.audioClips.read([&](const std::unordered_set<AudioClipHandle>& set) {
        return std::any_of(set.begin(), set.end(), [&](const AudioClipHandle& h) { return h.id() == id; });
    });
}

bool holdsVideoClip(const ProjectResources& resources, const GUID& id) {
    // The probe carries nothing but the id, so this lookup works only while hash and equality of
    // the handle depend on the id alone.
    const VideoClipHandle probe(id);
    return resources.videos.read([&](const std::unordered_set<VideoClipHandle>& set) { return set.contains(probe); });
}

bool holdsAnimationClip(const ProjectResources& resources, const GUID& id) {
    const AnimationClipHandle probe{id};
    return resources.animations.read(
        [&](const std::unordered_set<AnimationClipHandle>& set) { return set.contains(probe); });
}

}  // namespace

std::optional<std::filesystem::path> ProjectLibrary::persistentReadPathForResource(const ResourceHandle& handle) const {
    return resolvePath(handle, false);
}

std::optional<std::filesystem::path> ProjectLibrary::resolvePath(const ResourceHandle& handle, bool forWriting) const {
    using Holds = bool (*)(const ProjectResources&, const GUID&);
    // The open project alone, else the first listed project that holds the id.
    const auto searchProjects = [&](const GUID& id, Holds holds) -> std::optional<GUID> {
        const auto answer = [&](const Project& project) -> std::optional<GUID> {
            // The local shared pointer keeps the resources alive while their set is searched, even
            // if the project lets go of them meanwhile.
            const std::shared_ptr<ProjectResources> resources = resourcesOf(project);
            if (resources && holds(*resources, id)) return project.id();
            return std::nullopt;
        };
        // With a project open its answer is final: a clip held only by another listed project
        // resolves to nothing, and the list is not searched.
        if (const std::shared_ptr<Project> opened = openedProject()) return answer(*opened);
        // Copying the pointers out ends the read of the list before any project's resource sets
        // are read, and keeps the projects alive during the search.
        const std::vector<std::shared_ptr<Project>> listed =
            projects.read([](const ProjectsCollection& list) { return list.sortedProjects; });
        // Display order decides between projects that hold the same id: the earlier one wins.
        for (const std::shared_ptr<Project>& project : listed)
            if (auto found = answer(*project)) return found;
        return std::nullopt;
    };
    const auto isListed = [&](const GUID& projectId) {
        return projects.read([&](const ProjectsCollection& list) { return list.projectsById.contains(projectId); });
    };
    // Takes pointers to avoid copying ids; one id that cannot be a file name rejects the whole
    // handle.
    const auto usable = [](std::initializer_list<const GUID*> ids) {
        return std::all_of(ids.begin(), ids.end(), [](const GUID* id) { return isPathComponent(*id); });
    };

    switch (handle.type()) {
    case ResourceType::texture: {
        if (!usable({&handle.id()})) return std::nullopt;
        // A texture of a package is written for the next save beside the package's own file and
        // read from the newest version there is.
        if (const auto project = searchProjects(handle.id(), holdsTexture); project && usable({&*project})) {
            const std::filesystem::path file = ProjectPaths::pathForTexture(handle.id(), *project);
            return forWriting ? ProjectSaves::stagedPath(file, *project) : ProjectSaves::currentPath(file, *project);
        }
        // Reached when no project holds the texture, so a texture held by both a project and the
        // history resolves into the package. It is also reached when the owning project's id
        // cannot be a file name.
        const bool inHistory =
            historyTextures.read([&](const std::unordered_set<GUID>& ids) { return ids.contains(handle.id()); });
        // The id passed the check at the top of this case, so appending it stays directly inside
        // the history folder. Reading and writing share this path.
        if (inHistory) return mHistoryDir / handle.id().text();
        return std::nullopt;
    }
    case ResourceType::audioClip: {
        if (!usable({&handle.id()})) return std::nullopt;
        const auto project = searchProjects(handle.id(), holdsAudioClip);
        // The project's id becomes part of the path too, so it is checked like the clip's id.
        // Unlike textures, clips have no fallback to the history.
        if (!project || !usable({&*project})) return std::nullopt;
        return ProjectPaths::pathForAudio(handle.id(), *project);
    }
    case ResourceType::videoClip: {
        if (!usable({&handle.id()})) return std::nullopt;
        const auto project = searchProjects(handle.id(), holdsVideoClip);
        if (!project || !usable({&*project})) return std::nullopt;
        return ProjectPaths::pathForVideo(handle.id(), *project);
    }
    case ResourceType::clipThumbnail: {
        const auto* thumbnail = handleAs<ClipThumbnailHandle>(handle);
        // A thumbnail for a marker frame is refused before any search; the null test must come
        // first because the rest reads through the pointer.
        if (!thumbnail || thumbnail->frameForMarker || !usable({&thumbnail->clipId})) return std::nullopt;
        const auto project = searchProjects(thumbnail->clipId, holdsAnimationClip);
        if (!project || !usable({&*project})) return std::nullopt;
        return ProjectPaths::pathForClipThumbnail(thumbnail->clipId, *project);
    }
    case ResourceType::layerThumbnail: {
        const auto* thumbnail = handleAs<LayerThumbnailHandle>(handle);
        // The handle names its project, so no resources are searched and an open project does not
        // limit the answer. Only the project is confirmed to be listed; the layer itself is not
        // looked up, so a path can come back for a layer the project lacks.
        if (!thumbnail || !usable({&thumbnail->projectId, &thumbnail->layerId}) || !isListed(thumbnail->projectId))
            return std::nullopt;
        return ProjectPaths::pathForLayerThumbnail(thumbnail->layerId, thumbnail->projectId);
    }
    case ResourceType::drawingThumbnailImage: {
        const auto* thumbnail = handleAs<DrawingThumbnailImageHandle>(handle);
        if (!thumbnail || !usable({&thumbnail->projectId, &thumbnail->drawingOrGroupId}) ||
            !isListed(thumbnail->projectId))
            return std::nullopt;
        return ProjectPaths::pathForDrawingThumbnail(thumbnail->drawingOrGroupId, thumbnail->localFrame, thumbnail->projectId);
    }
    // A new resource type lands here and resolves to nothing until it gets a case; because of this
    // default the compiler gives no ordinary warning about the missing one.
    default:
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> ProjectLibrary::persistentWritePathForResource(const ResourceHandle& handle) const {
    return resolvePath(handle, true);
}

}  // namespace pemlark
