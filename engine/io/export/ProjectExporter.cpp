/*
 * Writes a project, or only a subset of its resources, into one archive file. The main thread
 * saves the project and works out what a partial package must lose; one job on the export queue
 * then builds the archive, and its outcome lands in the shared result. A partial package is cut
 * down through a functor handed to the archive writer, so the pruning touches the copy and not the
 * project's own folder. A project that cannot be loaded takes a shorter way, in which its folder
 * is zipped with no save and no pruning. The preview goes through the shared preview renderer
 * instead.
 */
#include "engine/io/export/ProjectExporter.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/ExportQueue.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectArchive.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/thumbnails/ClipThumbnailPicture.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark {

// What a partial package drops from the copy of the project folder: its paths below the folder.
// Outside the anonymous namespace: the export task's frame holds one.
struct PartialPackagePruning {
    // Relative paths with forward slashes, such as "Textures/<id>", joined to the copy's root when
    // they are deleted.
    std::vector<std::string> files;
    // Becomes the resources of the rewritten database, so it has to agree with files: what it
    // names must not be listed there.
    std::shared_ptr<ProjectResources> subset;
    // None keeps the name stored in the copied database.
    std::optional<std::string> name;
};

namespace {

// Handles in all that kept lacks, in no particular order, since they come from a hash set. The
// kept set is read once up front, so one snapshot decides for all handles.
template <class Handle>
std::vector<Handle> difference(const Atomic<std::unordered_set<Handle>>& all, const Atomic<std::unordered_set<Handle>>& kept) {
    const std::unordered_set<Handle> keep = kept.value();
    std::vector<Handle> out;
    for (const Handle& handle : all.value())
        if (!keep.contains(handle)) out.push_back(handle);
    return out;
}

// The files of every resource of the project that the subset lacks. An id that is not one plain
// file-name component names no file.
std::vector<std::string> filesOutsideSubset(const ProjectResources& project, const ProjectResources& subset) {
    std::vector<std::string> files;
    const auto add = [&](std::string_view folder, const GUID& id, std::initializer_list<std::string_view> extensions) {
        const Result<std::string> file = FileIO::fileNameForId(id.text());
        if (!file) {
            Logger::shared().error("Project export: no file for the resource id " + id.text() + ": " + file.error().message);
            return;
        }
        for (const std::string_view extension : extensions) {
            std::string path(folder);
            path.append("/").append(*file);
            if (!extension.empty()) path.append(".").append(extension);
            files.push_back(std::move(path));
        }
    };
    for (const TextureHandle& texture : difference(project.textures, subset.textures)) add("Textures", texture.id(), {""});
    // A clip owns two files in different folders, its animation and its thumbnail picture; both
    // must go with it.
    for (const AnimationClipHandle& clip : difference(project.animations, subset.animations)) {
        add("Animations", clip.id, {"fmanim"});
        add("Thumbnails", clip.id, {"png"});
    }
    for (const VideoClipHandle& video : difference(project.videos, subset.videos)) add("Videos", video.id(), {"", "mov"});
    for (const AudioClipHandle& audio : difference(project.audioClips, subset.audioClips))
        add("Audio", audio.id(), {"", toString(audio.fileType())});
    return files;
}

// Deletes the files outside the subset from the copy and rewrites its database for the subset.
struct PrunePartialCopy {
    std::shared_ptr<PartialPackagePruning> pruning;
    // Runs on the working copy. The database is loaded before anything is deleted, because the new
    // one takes its metadata and drawing guides from it; false means that it could not be read or
    // written back.
    bool operator()(const std::filesystem::path& copy) const {
        const std::filesystem::path data = copy / "data";
        const std::shared_ptr<Project> loaded = Project::load(data, nullptr, ProjectResources::registryFactory());
        if (!loaded) return false;
        // Not every name is there (a medium stored without its extension's copy): no failure.
        for (const std::string& file : pruning->files) (void)FileIO::deleteFile(copy / file);
        Project::Metadata metadata(*loaded);
        if (pruning->name) metadata.name = *pruning->name;
        // Built from the old metadata and guides, the subset, an empty scene list and a default
        // edit state, so the new database names no scene or selection that the package no longer
        // holds.
        const Project partial(metadata, {}, pruning->subset, ProjectEditState{}, loaded->drawingGuidesState());
        // The old database goes before the new one is saved at the same path. A failed removal is
        // only printed; the save's own result decides the outcome.
        FileIO::printIfFailed(FileIO::deleteFile(data));
        return bool(partial.save(data));
    }
};

// Holds what the job needs by value or shared pointer, since it runs on another queue than the one
// that made it.
struct WriteArchive {
    GUID projectId;
    std::filesystem::path archive;
    std::shared_ptr<ExportProgressRelay> relay;
    std::shared_ptr<PartialPackagePruning> pruning;  // none: the whole project
    ExportResult operator()() const {
        if (!pruning) return writeBackupArchive(projectId, archive, relay->progress());
        return writeBackupArchive(projectId, archive, relay->progress(), PrunePartialCopy{pruning});
    }
};

// Zips the project folder directly, without a working copy and without loading the database, which
// may be unreadable here.
struct ZipCorrupted {
    GUID projectId;
    std::filesystem::path archive;
    std::shared_ptr<ExportProgressRelay> relay;
    ExportResult operator()() const {
        const Status packed = Zip::zip(ProjectPaths::projectFolderPath(projectId), archive, true, relay->progress());
        if (packed) return {archive};
        // Cancelling keeps its own error, so a caller can tell it from a real failure; other
        // errors carry the archive's path and the ZIP message.
        if (packed.error().code == ErrorCode::cancelled) return Error::cancelled("project export: cancelled");
        return Error::general("project export: " + archive.string() + ": " + packed.error().message);
    }
};

}  // namespace

// The steps up to the hop depend on their order: save, picture, target path, list of files to
// drop. The parameters are taken by value so that they live in the task's frame across the wait.
dispatch::MainTask exportProject(std::shared_ptr<Project> project, std::optional<std::string> name,
                                 std::shared_ptr<ProjectResources> resourceSubset, std::shared_ptr<EditorEngine> engine,
                                 std::shared_ptr<Progress> progress, std::optional<std::filesystem::path> toURL,
                                 std::shared_ptr<ExportResult> result) {
    (void)ProjectSaves::save(*project, engine->projectLibraryServices());
    // The card of the package shows what was saved: the picture of an open project is drawn now
    // and on the disk before the copy, or the package would hold the one its last leave stored.
    if (const std::shared_ptr<ThumbnailManager>& thumbnails = engine->thumbnailManager())
        if (const std::optional<AnimationClipHandle> thumbClip = project->getThumbClip()) {
            (void)drawClipThumbnailAfterSave(*thumbnails, ClipThumbnail::handle(thumbClip->id, project->id()));
            engine->resourceManager()->waitForAllResourceSaveTasks();
        }
    // A path given by the caller is made ready here: its folders are created and a file already
    // there is removed before the archive is written.
    if (toURL) {
        (void)FileIO::createAllIntermediateDirectories(*toURL);
        if (FileIO::fileExists(*toURL)) FileIO::printIfFailed(FileIO::deleteFile(*toURL));
    }
    const std::filesystem::path archive =
        toURL ? *toURL : makeExportFileURL(name.value_or(project->name()), ProjectPaths::projectFileExtension);
    std::shared_ptr<PartialPackagePruning> pruning;
    // The list is worked out before the hop, while the live resources are at hand. Without live
    // resources it stays empty, and then only the copy's database is cut down.
    if (resourceSubset) {
        pruning = std::make_shared<PartialPackagePruning>();
        if (const auto live = project->resources())
            pruning->files = filesOutsideSubset(*live, *resourceSubset);
        pruning->subset = resourceSubset;
        pruning->name = name;
    }
    const auto relay = std::make_shared<ExportProgressRelay>(progress);
    auto writing = onExportQueue(WriteArchive{project->id(), archive, relay, pruning});
    *result = co_await writing;
    // Set after a failure or a cancel too, so the result, not the progress, tells how the run
    // ended.
    progress->setValue(1);
}

// Needs only the id, as there is no loaded project to ask; the id also serves as the file's name.
dispatch::MainTask exportCorruptedProject(GUID projectId, std::shared_ptr<Progress> progress,
                                          std::shared_ptr<ExportResult> result) {
    const std::filesystem::path archive = makeExportFileURL(projectId.text(), ProjectPaths::projectFileExtension);
    const auto relay = std::make_shared<ExportProgressRelay>(progress);
    auto zipping = onExportQueue(ZipCorrupted{projectId, archive, relay});
    *result = co_await zipping;
    progress->setValue(1);
}

dispatch::MainTask ProjectExporter::export_(ExportContext context, std::shared_ptr<ExportResult> result) const {
    return exportProject(context.project, settings().name, settings().resourceSubset, context.engine, context.progress,
                         std::nullopt, std::move(result));
}

RenderedExportContentInfo ProjectExporter::renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const {
    // With no project there is no resolution to render at, so the preview is empty.
    if (!context.project) return {};
    ExportPreviewComposition composition;
    composition.range = settings().resourceSubset ? ExportClipRange::currentClip : ExportClipRange::allScenes;
    composition.resolution = context.project->resolution();
    composition.background = RGBAColor::clear;
    composition.resampling = settings().previewResampling.value_or(ExportResamplingBehaviour::standard);
    composition.frame = 1;
    return renderExportPreview(context, composition, queue);
}

}  // namespace pemlark
