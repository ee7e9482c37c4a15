// ProjectSaves: the save as one transaction over the files of a package. The files a save
// changes are written below "<package>/.pending/<generation>/"; the project database, written
// last, names them; then they are moved into place. A kill before the database is written leaves
// the last save as it was, a kill after it is finished at the next listing.
#include "engine/storage/ProjectSaves.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/foundation/FileHandle.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <optional>
#include <set>
#include <string>

namespace pemlark {
namespace {

// The folders of a package whose files a commit may move or remove.
constexpr std::string_view COMMITTABLE_FOLDERS[] = {"Textures", "Animations", "Thumbnails", "Videos", "Audio"};

Atomic<std::unordered_map<GUID, int64_t>>& savedGenerations() {
    static Atomic<std::unordered_map<GUID, int64_t>> generations;
    return generations;
}

std::filesystem::path withoutSeparator(const std::filesystem::path& folder) {
    return folder.has_filename() ? folder : folder.parent_path();
}

// The path of file relative to the package; empty when it lies outside.
std::filesystem::path inPackage(const std::filesystem::path& file, const GUID& projectId) {
    const std::filesystem::path relative =
        file.lexically_normal().lexically_relative(withoutSeparator(ProjectPaths::projectFolderPath(projectId)));
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") return {};
    return relative;
}

// At most 64 bytes of a stored id, its control bytes (a NUL among them) written as \xNN.
std::string shownId(std::string_view id) {
    std::string shown;
    for (const char c : id.substr(0, 64)) {
        if (static_cast<unsigned char>(c) >= 0x20) {
            shown.push_back(c);
            continue;
        }
        constexpr char HEX[] = "0123456789ABCDEF";
        shown += {'\\', 'x', HEX[(c >> 4) & 0xF], HEX[c & 0xF]};
    }
    return shown;
}

// Where the records of a project and its package disagree: what the user is told, in a few
// words, and what is logged, with the ids and the reason.
struct Disagreement {
    std::string told;
    std::string logged;
};

// None when every record that could name a texture file was read and agrees with the package:
// each texture record names a file the package holds, each clip file reads whole (every record
// decodes, none names a layer or drawing that has no record) and each of its pixel layers has the
// texture record of its pixels. A record that names no file of the package may be one whose id
// was damaged, and a layer without its texture record one whose record was lost: the file either
// named is then among those no readable record names.
std::optional<Disagreement> recordsDisagreeWithThePackage(const Project& project, const ProjectResources& resources) {
    const auto shared = resources.sharedTextures.value();
    for (const auto& [owner, texture] : shared) {
        const std::string& id = texture.texture.id().text();
        const bool named = FileIO::fileNameForId(id).ok();
        const Result<fs::FileInfo> file =
            named ? fs::fileInfo(ProjectSaves::currentPath(ProjectPaths::pathForTexture(texture.texture.id(), project.id()),
                                                             project.id()))
                  : Result<fs::FileInfo>(Error::invalid("no file name"));
        if (!file || file->kind != fs::FileKind::regular)
            return Disagreement{"a texture record names a file the package does not hold",
                                "the texture record of " + shownId(owner.layer.text()) + " names \"" + shownId(id) +
                                    "\", which is no file of the package"};
    }
    for (const AnimationClipHandle& clip : resources.animations.value()) {
        if (Result<std::string> name = FileIO::fileNameForId(clip.id.text()); !name)
            return Disagreement{"a clip has no file", name.error().message};
        const std::filesystem::path file =
            ProjectSaves::currentPath(ProjectPaths::pathForAnimation(clip.id, project.id()), project.id());
        const Result<AnimationClipLoader::PixelLayerCensus> census = AnimationClipLoader::pixelLayerCensus(file);
        if (!census) return Disagreement{"a clip file cannot be read", census.error().message};
        if (!census->damage.empty())
            return Disagreement{"a clip does not read whole",
                                "clip " + clip.id.text() + " does not read whole: " + census->damage.front()};
        for (const GUID& layer : census->pixelLayers)
            if (!shared.contains(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, layer}))
                return Disagreement{"a pixel layer has no texture record",
                                    "the pixel layer " + layer.text() + " of clip " + clip.id.text() +
                                        " has no texture record"};
    }
    return std::nullopt;
}

void keepFirst(Status& first, Status status) {
    if (first && !status) first = std::move(status);
}

}  // namespace

int64_t ProjectSaves::savedGeneration(const GUID& projectId) {
    return savedGenerations().read([&](const std::unordered_map<GUID, int64_t>& generations) {
        const auto it = generations.find(projectId);
        return it == generations.end() ? int64_t(0) : it->second;
    });
}

void ProjectSaves::setSavedGeneration(const GUID& projectId, int64_t generation) {
    savedGenerations().update(
        [&](std::unordered_map<GUID, int64_t>& generations) { generations.insert_or_assign(projectId, generation); });
}

std::filesystem::path ProjectSaves::stagingRootPath(const GUID& projectId) {
    return ProjectPaths::projectFolderPath(projectId) / std::string(ProjectSaves::stagingFolderName) / "";
}

std::filesystem::path ProjectSaves::stagingFolderPath(const GUID& projectId, int64_t generation) {
    return stagingRootPath(projectId) / std::to_string(generation) / "";
}

std::filesystem::path ProjectSaves::stagedPath(const std::filesystem::path& file, const GUID& projectId) {
    const std::filesystem::path relative = inPackage(file, projectId);
    if (relative.empty()) return file;
    return stagingFolderPath(projectId, savedGeneration(projectId) + 1) / relative;
}

std::filesystem::path ProjectSaves::currentPath(const std::filesystem::path& file, const GUID& projectId) {
    const std::filesystem::path relative = inPackage(file, projectId);
    if (relative.empty()) return file;
    const int64_t saved = savedGeneration(projectId);
    for (const int64_t generation : {saved + 1, saved}) {
        if (generation <= 0) continue;
        std::filesystem::path staged = stagingFolderPath(projectId, generation) / relative;
        if (fs::itemExists(staged)) return staged;
    }
    return file;
}

bool ProjectSaves::isCommittablePackageFile(std::string_view relative) {
    const size_t slash = relative.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view folder = relative.substr(0, slash);
    const std::string_view name = relative.substr(slash + 1);
    bool known = false;
    for (const std::string_view f : COMMITTABLE_FOLDERS) known = known || f == folder;
    return known && FileIO::fileNameForId(name).ok();
}

Status ProjectSaves::completeCommittedSave(const Project& project) {
    if (!FileIO::fileNameForId(project.id().text())) return {};
    return completeCommittedSave(project, ProjectPaths::projectFolderPath(project.id()));
}

Status ProjectSaves::completeCommittedSave(const Project& project, const std::filesystem::path& packageFolder) {
    const Project::SaveCommit& commit = project.saveCommit();
    if (commit.generation <= 0) return {};
    const std::filesystem::path package = withoutSeparator(packageFolder);
    const std::filesystem::path staging = package / std::string(ProjectSaves::stagingFolderName) / std::to_string(commit.generation);
    const auto usable = [&](const std::string& relative) {
        if (isCommittablePackageFile(relative)) return true;
        Logger::shared().error("Project " + project.id().text() + ": the save names \"" + relative.substr(0, 300) +
                               "\", which is no file of the package; it is left alone");
        return false;
    };
    bool complete = !fs::itemExists(staging);
    for (const std::string& relative : commit.removed)
        complete = complete && !(isCommittablePackageFile(relative) && fs::itemExists(package / relative));
    if (complete) return {};
    // The commit is durable before anything is done by it.
    PEMLARK_TRY(fs::syncFolder(package));
    Status first;
    std::set<std::filesystem::path> touched;
    for (const std::string& relative : commit.removed) {
        if (!usable(relative)) continue;
        const std::filesystem::path file = package / relative;
        if (!fs::itemExists(file)) continue;
        keepFirst(first, FileIO::deleteFile(file));
        touched.insert(file.parent_path());
    }
    std::set<std::filesystem::path> made;  // the folders moved into, each made once
    for (const std::string& relative : commit.moved) {
        if (!usable(relative)) continue;
        const std::filesystem::path from = staging / relative;
        if (!fs::itemExists(from)) continue;  // moved already
        const std::filesystem::path to = package / relative;
        Status moved = made.contains(to.parent_path()) ? Status() : FileIO::createDirectory(to.parent_path());
        if (moved) made.insert(to.parent_path());
        if (moved) {
            FileCoordination coordination(from, to);
            moved = fs::renameReplacing(from, to);
        }
        keepFirst(first, std::move(moved));
        touched.insert(to.parent_path());
    }
    for (const std::filesystem::path& folder : touched) keepFirst(first, fs::syncFolder(folder));
    if (first && fs::itemExists(staging)) keepFirst(first, FileIO::deleteDirectory(staging));
    return first;
}

ProjectSaves::KeptTextureFiles ProjectSaves::removeLeftovers(const Project& project,
                                                                const std::unordered_set<GUID>& historyTextures) {
    if (!FileIO::fileNameForId(project.id().text())) return {};
    const std::filesystem::path package = withoutSeparator(ProjectPaths::projectFolderPath(project.id()));
    const std::string& id = project.id().text();
    const auto removed = [&](const std::filesystem::path& file, const char* what) {
        if (Status status = FileIO::deleteFile(file); !status)
            Logger::shared().error("Project " + id + ": " + status.error().message);
        else
            Logger::shared().info("Project " + id + ": removed " + what + " " + file.string());
    };

    // What the staging folders hold was never committed, but the committed files not moved in.
    const Project::SaveCommit& commit = project.saveCommit();
    const std::filesystem::path root = withoutSeparator(stagingRootPath(project.id()));
    for (const std::filesystem::path& entry : FileIO::getURLs(root)) {
        bool needed = false;
        if (commit.generation > 0 && entry.filename() == std::to_string(commit.generation))
            for (const std::string& relative : commit.moved)
                needed = needed || (isCommittablePackageFile(relative) && fs::itemExists(entry / relative));
        if (!needed) removed(entry, "the files of an unfinished save");
    }
    if (fs::itemExists(root) && FileIO::getURLs(root).empty()) FileIO::printIfFailed(FileIO::deleteDirectory(root));

    removeLeftoverTemporaryFiles(package);
    for (const std::string_view folder : COMMITTABLE_FOLDERS) removeLeftoverTemporaryFiles(package / folder);
    removeLeftoverPartialFiles(project.id(), true);

    // Texture files that no record of the project and no history entry names. They are garbage
    // only when every record that could name one was read and agrees with the package: after
    // damage or a recovery, a record that named one may be what was lost, so they are kept in the
    // damaged folder instead.
    const auto resources = project.resources();
    if (!resources) return {};
    std::unordered_set<std::string> known;
    for (const TextureHandle& texture : resources->textures.value()) known.insert(texture.id().text());
    for (const TextureHandle& texture : resources->texturesToDelete) known.insert(texture.id().text());
    for (const TextureHandle& texture : resources->texturesSafeToDelete) known.insert(texture.id().text());
    for (const GUID& texture : historyTextures) known.insert(texture.text());
    // The files of textures a cleanup took out of the queues since the last save: no record
    // names them any more, and the next save's commit removes them.
    const std::filesystem::path textures = (package / "Textures").lexically_normal();
    for (const std::filesystem::path& file : resources->filesToRemoveAfterSave)
        if (file.lexically_normal().parent_path() == textures) known.insert(file.filename().string());
    std::vector<std::filesystem::path> unnamed;
    for (const std::filesystem::path& entry : FileIO::getURLs(package / "Textures")) {
        const Result<fs::FileInfo> info = fs::fileInfo(entry);
        if (!info || info->kind != fs::FileKind::regular) continue;
        const std::string name = entry.filename().string();
        if (!name.empty() && name[0] != '.' && !known.contains(name)) unnamed.push_back(entry);
    }
    if (unnamed.empty()) return {};
    // A texture record that is gone or names another file leaves its layer without pixels, and
    // its file unnamed. The project's own damage is told already; what only this check finds is
    // told with the files it keeps.
    bool whole = project.damageFoundOnLoad().empty();
    std::string why;
    if (whole) {
        if (const std::optional<Disagreement> disagreement = recordsDisagreeWithThePackage(project, *resources)) {
            Logger::shared().error("Project " + id + ": " + disagreement->logged);
            why = disagreement->told;
            whole = false;
        }
    }
    KeptTextureFiles kept;
    kept.why = why;
    for (const std::filesystem::path& entry : unnamed) {
        if (whole) {
            removed(entry, "the texture file no save names");
            continue;
        }
        Result<std::filesystem::path> aside = keepInDamagedFolder(project, entry);
        if (!aside) {
            Logger::shared().error("Project " + id + ": " + aside.error().message);
            continue;
        }
        Logger::shared().error("Project " + id + ": the texture file " + entry.string() +
                               ", which no readable record names, is kept as " + aside->string());
        kept.keptAside.push_back(std::move(*aside));
    }
    return kept;
}

void ProjectSaves::removeLeftoverPartialFiles(const GUID& projectId, bool withTextures) {
    if (!FileIO::fileNameForId(projectId.text())) return;
    const std::filesystem::path package = withoutSeparator(ProjectPaths::projectFolderPath(projectId));
    const auto sweep = [&](const std::filesystem::path& folder) {
        for (const std::filesystem::path& file : removePartialFilesOfOtherProcesses(folder))
            Logger::shared().info("Project " + projectId.text() + ": removed the partial file of a killed writer " +
                                  file.string());
    };
    sweep(package);
    for (const std::string_view folder : COMMITTABLE_FOLDERS)
        if (withTextures || folder != "Textures") sweep(package / folder);
}

std::filesystem::path ProjectSaves::damagedFolderPath(const GUID& projectId) {
    return ProjectPaths::projectFolderPath(projectId) / std::string(damagedFolderName) / "";
}

Result<std::filesystem::path> ProjectSaves::keepInDamagedFolder(const Project& project,
                                                                  const std::filesystem::path& file) {
    const std::filesystem::path package = withoutSeparator(ProjectPaths::projectFolderPath(project.id()));
    const std::filesystem::path relative = file.lexically_normal().lexically_relative(package);
    if (relative.empty() || *relative.begin() == "..")
        return Error::invalid("the file " + file.string() + " lies outside the package");
    const std::filesystem::path folder = withoutSeparator(damagedFolderPath(project.id())) / relative.parent_path();
    PEMLARK_TRY(FileIO::createAllIntermediateDirectories(folder / ""));
    std::filesystem::path aside = folder / relative.filename();
    for (int n = 2; fs::itemExists(aside); ++n) aside = folder / (relative.filename().string() + "-" + std::to_string(n));
    {
        FileCoordination coordination(file, aside);
        PEMLARK_TRY(fs::moveItem(file, aside));
    }
    PEMLARK_TRY(fs::syncFolder(folder));
    PEMLARK_TRY(fs::syncFolder(file.parent_path()));
    return aside;
}

}  // namespace pemlark
