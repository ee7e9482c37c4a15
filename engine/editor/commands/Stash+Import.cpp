// Pasting a clipboard stashed by another project: the stash's clips, textures and media are
// copied into this project under new ids before the copies are pasted, as one undo record.
#include "engine/editor/commands/Stash.hpp"

#include "engine/core/EngineTextureFile.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/ImportResourcesFromStashedClipboardAction.hpp"
#include "engine/editor/commands/Stash+Private.hpp"
#include "engine/editor/commands/StashRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/ui/AlertController.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace pemlark {

namespace {

using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;
using TextureMap = std::unordered_map<Owner, SharedTexture>;
using ImportedResourceHandle = ImportResourcesFromStashedClipboardAction::ImportedResourceHandle;

void stashImportLog(const std::string& message) {
    logWrite(LogHandle::defaultLog(), LogType::error, "Stashed clipboard import: " + message);
}

// A texture file rewritten in another pixel format: decoded as stored, converted texel by texel
// through floats, encoded again.
std::optional<std::vector<std::byte>> convertedTextureFile(const std::filesystem::path& from, Int2 size,
                                                           TexturePixelFormat stored, TexturePixelFormat wanted) {
    const auto file = FileIO::readFile(from);
    if (!file || file->size() < PMTX_VERSION_1_HEADER_SIZE || !isEngineTextureFile(*file)) return std::nullopt;
    const gpu::PixelFormat source = mtlPixelFormat(stored), target = mtlPixelFormat(wanted);
    const size_t width = size_t(std::max<int64_t>(size.x, 0));
    const size_t height = size_t(std::max<int64_t>(size.y, 0));
    std::vector<std::byte> pixels(width * height * gpu::bytesPerPixel(source));
    const PMTXPixelTarget into{pixels.data(), int64_t(pixels.size()), int64_t(width), int64_t(height), source, 0};
    if (readEngineTextureFile(*file, into) != PMTXReadOutcome::decoded) return std::nullopt;
    std::vector<std::byte> out(width * height * gpu::bytesPerPixel(target));
    std::vector<float> planes(width * 4);
    float* const channels[4] = {planes.data(), planes.data() + width, planes.data() + 2 * width,
                                planes.data() + 3 * width};
    for (size_t y = 0; y < height; ++y) {
        gpu::convertRowToPlanes(source, pixels.data() + y * width * gpu::bytesPerPixel(source), width, channels);
        gpu::convertPlanesToRow(target, channels, width, out.data() + y * width * gpu::bytesPerPixel(target));
    }
    auto encoded = encodePMTX(out, int64_t(width), int64_t(height), target);
    if (!encoded) return std::nullopt;
    return std::move(*encoded);
}

// One file the import brings in; a texture of another pixel format is converted on the way.
struct FileToCopy {
    std::filesystem::path from;
    std::filesystem::path to;
    std::optional<Int2> convertedSize;
};

// The import in progress: what was written, so that a failure takes all of it away again.
class StashImport {
public:
    StashImport(Project& project, Project& stash, ProjectResources& stashResources)
        : mProject(project), mStash(stash), mStashResources(stashResources),
          mStashFolder(ProjectManager::tempClipboardDir()),
          mProjectFolder(ProjectManager::projectFolderPath(project.id())) {}

    std::unordered_map<GUID, GUID> mappedIDs;
    std::vector<ImportedResourceHandle> imported;
    std::vector<VideoClipHandle> videos;
    std::vector<AudioClipHandle> audioClips;
    std::vector<std::shared_ptr<AnimationClip>> clips;
    struct Share {
        SharedTexture texture;
        std::optional<Owner> current;
        Owner owner;
    };
    std::vector<Share> shares;

    const GUID& map(const GUID& id) {
        auto [it, inserted] = mappedIDs.try_emplace(id, GUID());
        return it->second;
    }

    // Plans every file and prepares the clips; false when the stash names a file it lacks or an
    // id that is not a file name.
    bool plan() {
        for (const VideoClipHandle& video : mStashResources.videos.value()) {
            const VideoClipHandle copy(map(video.id()));
            if (!planMedium("Videos", video.id(), copy.id(), "mov")) return false;
            videos.push_back(copy);
            imported.push_back({std::make_shared<const VideoClipHandle>(copy)});
        }
        for (const AudioClipHandle& audio : mStashResources.audioClips.value()) {
            const AudioClipHandle copy(map(audio.id()), audio.fileType());
            if (!planMedium("Audio", audio.id(), copy.id(), toString(audio.fileType()))) return false;
            audioClips.push_back(copy);
            imported.push_back({std::make_shared<const AudioClipHandle>(copy)});
        }
        const auto stashClips = mStashResources.animations.value();
        for (const AnimationClipHandle& clip : stashClips) (void)map(clip.id);
        for (const AnimationClipHandle& clip : stashClips)
            if (!planClip(clip)) return false;
        for (const TextureHandle& texture : mStashResources.textures.value()) {
            const GUID& newId = map(texture.id());
            const auto from = stashResourcePath(mStashFolder, "Textures", texture.id());
            const auto to = stashResourcePath(mProjectFolder, "Textures", newId);
            if (!from || !to) return false;
            std::optional<Int2> converted;
            if (mStash.pixelFormat() != mProject.pixelFormat()) converted = texture.size();
            mFiles.push_back({*from, *to, converted});
            imported.push_back({std::make_shared<const TextureHandle>(
                TextureHandle(newId, texture.size(), mProject.pixelFormat(), false))});
        }
        return true;
    }

    // Copies the files and writes the clips; on a failure removes what it wrote and gives false.
    bool write() {
        for (const FileToCopy& file : mFiles) {
            std::error_code error;
            if (std::filesystem::exists(file.to, error)) {
                stashImportLog(file.to.string() + " exists already");
                return rollBack();
            }
            (void)FileIO::createDirectory(file.to.parent_path());
            bool copied = false;
            if (file.convertedSize) {
                const auto bytes = convertedTextureFile(file.from, *file.convertedSize, mStash.pixelFormat(),
                                                        mProject.pixelFormat());
                copied = bytes && FileIO::safeWrite(*bytes, file.to);
            } else {
                copied = FileIO::copy(file.from, file.to).ok();
            }
            if (!copied) {
                stashImportLog("cannot copy " + file.from.string() + " to " + file.to.string());
                return rollBack();
            }
            mWritten.push_back(file.to);
        }
        for (const auto& clip : clips) {
            const auto to = stashResourcePath(mProjectFolder, "Animations", clip->id(), "fmanim");
            if (!to) return rollBack();
            mWritten.push_back(*to);
            if (const Status saved = AnimationClipLoader::save(*clip, *to); !saved) {
                stashImportLog("cannot write the clip " + to->string() + ": " + saved.error().message);
                return rollBack();
            }
        }
        return true;
    }

    // The texture owner map of the paste: every owner in the stash of an imported texture, to
    // that texture here.
    [[nodiscard]] std::unordered_map<GUID, SharedTexture> textureOwners() const {
        std::unordered_map<GUID, SharedTexture> out;
        const TextureMap stashTextures = mStashResources.sharedTextures.value();
        for (const auto& [owner, shared] : stashTextures) {
            const auto found = mappedIDs.find(shared.id());
            if (found == mappedIDs.end()) continue;
            out.insert_or_assign(owner.layer,
                                 SharedTexture{TextureHandle(found->second, shared.texture.size(),
                                                             mProject.pixelFormat(), false),
                                               shared.contentArea});
        }
        return out;
    }

private:
    bool planMedium(std::string_view folder, const GUID& from, const GUID& to, std::string_view extension) {
        bool any = false;
        for (const std::string_view ext : {std::string_view{}, extension}) {
            const auto source = stashResourcePath(mStashFolder, folder, from, ext);
            const auto target = stashResourcePath(mProjectFolder, folder, to, ext);
            if (!source || !target) return false;
            std::error_code error;
            if (!std::filesystem::exists(*source, error)) continue;
            mFiles.push_back({*source, *target, std::nullopt});
            any = true;
        }
        if (!any) stashImportLog("the stash holds no file of " + std::string(folder) + " " + from.text());
        return any;
    }

    // The stash's clip as a new clip here: its layers copied under new ids (so that importing
    // it again makes no layer twice), what they show pointed at the imported copies, and the
    // textures of its pixel layers planned.
    bool planClip(const AnimationClipHandle& handle) {
        const auto path = stashResourcePath(mStashFolder, "Animations", handle.id, "fmanim");
        std::error_code error;
        if (!path || !std::filesystem::exists(*path, error)) {
            stashImportLog("the stash holds no clip " + handle.id.text());
            return false;
        }
        const auto source = AnimationClipLoader::load(*path);
        if (!source) {
            stashImportLog("the stashed clip " + path->string() + " cannot be read");
            return false;
        }
        auto copy = std::make_shared<AnimationClip>(map(handle.id), source->name(), source->data.fps, source->resolution);
        source->duplicate(*copy, mStash, nullptr);
        for (const auto& [id, layer] : copy->layers) {
            if (auto* symbol = layerAs<SymbolLayer>(layer.get())) {
                if (const auto found = mappedIDs.find(symbol->clip.id); found != mappedIDs.end())
                    symbol->clip = AnimationClipHandle{found->second};
            } else if (auto* audio = layerAs<AudioClipLayer>(layer.get())) {
                if (audio->audioClip)
                    if (const auto found = mappedIDs.find(audio->audioClip->id()); found != mappedIDs.end())
                        audio->audioClip = AudioClipHandle(found->second, audio->audioClip->fileType());
                if (audio->videoClip)
                    if (const auto found = mappedIDs.find(audio->videoClip->id()); found != mappedIDs.end())
                        audio->videoClip = VideoClipHandle(found->second);
            } else if (auto* video = layerAs<VideoLayer>(layer.get())) {
                if (const auto found = mappedIDs.find(video->clip.id()); found != mappedIDs.end())
                    video->clip = VideoClipHandle(found->second);
            } else if (layer->type() == LayerType::pixel) {
                const Owner owner{OwnerType::layer, id};
                const auto shared = mStashResources.sharedTextures.read([&](const TextureMap& map) {
                    const auto found = map.find(owner);
                    return found == map.end() ? std::nullopt : std::optional<SharedTexture>(found->second);
                });
                if (!shared) continue;
                const GUID& newId = map(shared->id());
                const TextureHandle texture(newId, shared->texture.size(), mProject.pixelFormat(), false);
                std::optional<Owner> current;
                if (const auto first = mFirstOwners.find(newId); first != mFirstOwners.end())
                    current = first->second;
                else
                    mFirstOwners.emplace(newId, owner);
                shares.push_back({{texture, shared->contentArea}, current, owner});
            }
        }
        clips.push_back(std::move(copy));
        imported.push_back({AnimationClipHandle{map(handle.id)}});
        return true;
    }

    bool rollBack() {
        for (const auto& path : mWritten) FileIO::printIfFailed(FileIO::deleteFileUncoordinated(path));
        mWritten.clear();
        return false;
    }

    Project& mProject;
    Project& mStash;
    ProjectResources& mStashResources;
    std::filesystem::path mStashFolder;
    std::filesystem::path mProjectFolder;
    std::vector<FileToCopy> mFiles;
    std::vector<std::filesystem::path> mWritten;
    std::unordered_map<GUID, Owner> mFirstOwners;  // imported texture id to its first owner here
};

void refuseStashedClipboard(AnimationEditor& editor) {
    const auto alert = ui::AlertController::make(localized("alert.error.stashed_clipboard.title"),
                                                 localized("alert.error.stashed_clipboard.message"),
                                                 ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::default_, {}});
    if (const auto view = editor.editor()->viewController()) Alert::presentOrNotify(alert, *view, true);
}

}  // namespace

StashedClipboardImport importStashedClipboardResources(AnimationEditor& editor) {
    StashedClipboardImport out;
    const auto context = editor.editContext();
    const auto resources = editor.projectResources();
    if (!context || !context->clipboard.isStashed || !resources) return out;
    const auto fail = [&] {
        stashImportLog("nothing is pasted");
        refuseStashedClipboard(editor);
        out.failed = true;
        return out;
    };

    const auto stash =
        Project::load(ProjectManager::tempClipboardDir() / "data", nullptr, ProjectResources::registryFactory());
    const auto stashResources = stash ? stash->resources() : nullptr;
    if (!stashResources) {
        stashImportLog("the stash's project cannot be read");
        return fail();
    }
    StashImport import(*editor.project(), *stash, *stashResources);
    if (!import.plan() || !import.write()) return fail();

    for (const VideoClipHandle& video : import.videos) resources->add(video);
    for (const AudioClipHandle& audio : import.audioClips) resources->add(audio);
    for (const auto& clip : import.clips) resources->add(clip->getHandle());
    for (const auto& share : import.shares) resources->addSharedOwner(share.texture, share.current, share.owner);

    if (const auto history = editor.history()) {
        auto record = std::make_shared<ImportResourcesFromStashedClipboardAction>();
        record->importedResources = import.imported;
        history->appendAction(record);
    }
    out.textureOwners = import.textureOwners();
    out.resourceIds = std::move(import.mappedIDs);
    return out;
}

void ImportResourcesFromStashedClipboardAction::dispose(const UndoDisposeContext& context) {
    if (!isUndone || !context.resources) return;
    for (const ImportedResourceHandle& entry : importedResources) {
        if (const auto* clip = std::get_if<AnimationClipHandle>(&entry.handle)) {
            disposeClipOfRecord(*clip, context);
            continue;
        }
        const auto& resource = std::get<std::shared_ptr<const ResourceHandle>>(entry.handle);
        if (!resource) continue;
        if (const auto* video = handleAs<VideoClipHandle>(*resource))
            context.resources->remove(*video);
        else if (const auto* audio = handleAs<AudioClipHandle>(*resource))
            context.resources->remove(*audio);
    }
}

void registerStashHandlers(AnimationEditor& editor) {
    const auto history = editor.history();
    if (!history) return;
    using Record = ImportResourcesFromStashedClipboardAction;
    const auto type = int64_t(EditorActionType::importResourcesFromClipboard);
    const std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    const auto mark = [weakSelf](Record& record, bool deleted) {
        const auto self = weakSelf.lock();
        const auto resources = self ? self->projectResources() : nullptr;
        if (!resources) return;
        resources->deletedResourceIds.update([&](auto& ids) {
            for (const ImportedResourceHandle& entry : record.importedResources) {
                if (deleted)
                    ids.insert(entry.id());
                else
                    ids.erase(entry.id());
            }
        });
        record.isUndone = deleted;
    };
    history->register_(type, HistoryManager::wrapU<Record>([mark](const std::shared_ptr<Record>& record) {
                           mark(*record, true);
                           return std::static_pointer_cast<RedoableAction>(record);
                       }));
    history->register_(type, HistoryManager::wrapR<Record>([mark](const std::shared_ptr<Record>& record) {
                           mark(*record, false);
                           return std::static_pointer_cast<UndoableAction>(record);
                       }));
}

}  // namespace pemlark
