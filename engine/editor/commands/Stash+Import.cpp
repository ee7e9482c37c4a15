// Pasting a clipboard stashed by another project: the stash's clips, textures and media are
// copied into this project under new ids before the copies are pasted, as one undo record.
#include "engine/editor/commands/Stash.hpp"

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
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ResourceImportContext.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/window/AlertController.hpp"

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

// The import of the stash into this project: its videos, audio clips and clips, then every
// texture it holds; any file the stash lacks fails the import.
bool planStashImport(ResourceImportContext& context, ProjectResources& stash) {
    // The calls' return values are dropped on purpose: a failure shows up in context.missingFiles,
    // which is read once at the end. The import therefore runs through the whole stash and the log
    // names each missing file, not just the first.
    for (const VideoClipHandle& video : stash.videos.value()) (void)context.importVideoClip(video.id());
    for (const AudioClipHandle& audio : stash.audioClips.value())
        (void)context.importAudioClip(audio.id(), audio.fileType());
    const auto clips = stash.animations.value();
    // New ids for the clips are settled in a pass of their own before the first clip is imported,
    // so a clip that refers to a later one in the list does not depend on the list's order.
    for (const AnimationClipHandle& clip : clips) (void)context.mappedID(clip.id);
    for (const AnimationClipHandle& clip : clips) (void)context.importClip(clip.id);
    for (const TextureHandle& texture : stash.textures.value()) (void)context.importTexture(texture);
    for (const std::string& missing : context.missingFiles) stashImportLog("the stash lacks " + missing);
    return context.missingFiles.empty();
}

// The texture owner map of the paste: every owner in the stash of an imported texture, to that
// texture here.
std::unordered_map<GUID, SharedTexture> importedTextureOwners(const ResourceImportContext& context,
                                                              ProjectResources& stash, TexturePixelFormat format) {
    std::unordered_map<GUID, SharedTexture> out;
    const TextureMap stashTextures = stash.sharedTextures.value();
    for (const auto& [owner, shared] : stashTextures) {
        // mappedIDs leads from ids in the stash to ids in this project. A texture without an entry
        // was not imported, so its owners are left out of the result.
        const auto found = context.mappedIDs.find(shared.id());
        if (found == context.mappedIDs.end()) continue;
        // Keyed by the owner's layer id alone; the owner's type is dropped. If the stash has owner
        // layer L on texture T, and T was imported as T2, the result holds L with a handle to T2
        // in the same size and content area, but in the pixel format passed in. For clipboard
        // owners L is the newOwnerId that writeStash registered.
        out.insert_or_assign(owner.layer, SharedTexture{TextureHandle(found->second, shared.texture.size(), format, false),
                                                        shared.contentArea});
    }
    return out;
}

void refuseStashedClipboard(AnimationEditor& editor) {
    const auto alert = ui::AlertController::make(localized("alert.error.stashed_clipboard.title"),
                                                 localized("alert.error.stashed_clipboard.message"),
                                                 ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::default_, {}});
    // Without a view controller there is nowhere to show the alert, and the refusal is then seen
    // only in the log and in the result's failed flag.
    if (const auto view = editor.editor()->viewController()) Alert::presentOrNotify(alert, *view, true);
}

}  // namespace

// Has three outcomes: an untouched result when there is nothing stashed to import, a result with
// failed set after the user was told, or the two maps a paste needs to translate stash ids into
// ids of this project. Callers have to check failed, since the maps are empty in the first two
// cases alike.
StashedClipboardImport importStashedClipboardResources(AnimationEditor& editor) {
    StashedClipboardImport out;
    const auto context = editor.editContext();
    const auto resources = editor.projectResources();
    // isStashed is set by takeStashedClipboard. An ordinary clipboard already names resources of
    // this project, so it returns here without failed being set.
    if (!context || !context->clipboard.isStashed || !resources) return out;
    const auto fail = [&] {
        stashImportLog("nothing is pasted");
        refuseStashedClipboard(editor);
        out.failed = true;
        return out;
    };

    // Reads the project that writeStash saved as "data"; the resource files lie in folders beside
    // it.
    const auto stash =
        Project::load(ProjectPaths::tempClipboardDir() / "data", nullptr, ProjectResources::registryFactory());
    const auto stashResources = stash ? stash->resources() : nullptr;
    if (!stashResources) {
        stashImportLog("the stash's project cannot be read");
        return fail();
    }
    ResourceImportContext import(ProjectPaths::tempClipboardDir(), *stash, *editor.project());
    // The order matters: planning finds missing files, write runs only when none is missing, and
    // apply touches the project's resources only after write succeeded. A failure in either of the
    // first two leaves those resources as they were and adds no undo record.
    if (!planStashImport(import, *stashResources) || !import.write()) return fail();
    import.apply(*resources);

    // The record lists what was added so that undo and redo can mark it. Without a history the
    // import still stands, only with no record of it.
    if (const auto history = editor.history()) {
        auto record = std::make_shared<ImportResourcesFromStashedClipboardAction>();
        for (const VideoClipHandle& video : import.videos)
            record->importedResources.push_back({std::make_shared<const VideoClipHandle>(video)});
        for (const AudioClipHandle& audio : import.audioClips)
            record->importedResources.push_back({std::make_shared<const AudioClipHandle>(audio)});
        for (const auto& clip : import.clips) record->importedResources.push_back({clip->getHandle()});
        for (const TextureHandle& texture : import.textures)
            record->importedResources.push_back({std::make_shared<const TextureHandle>(texture)});
        history->appendAction(record);
    }
    // Has to come before the next line, which moves mappedIDs out of the import; the texture
    // owners are looked up through that map.
    out.textureOwners = importedTextureOwners(import, *stashResources, editor.project()->pixelFormat());
    out.resourceIds = std::move(import.mappedIDs);
    return out;
}

// Runs when the history lets go of the record. Only an undone import is cleaned up: while the
// record is not undone, its resources belong to the project and must stay.
void ImportResourcesFromStashedClipboardAction::dispose(const UndoDisposeContext& context) {
    if (!isUndone || !context.resources) return;
    for (const ImportedResourceHandle& entry : importedResources) {
        // A clip is held as a handle of its own kind and goes through disposeClipOfRecord; the
        // other kinds share one pointer type and are told apart below by handleAs.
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

// Undo and redo of an import move no files and leave the resource lists alone: they only add the
// record's ids to deletedResourceIds or take them out again. After importing two videos and a
// clip, undo inserts three ids and redo erases the same three, so redo never needs the stash,
// which may have been replaced by then.
void registerStashHandlers(AnimationEditor& editor) {
    const auto history = editor.history();
    if (!history) return;
    using Record = ImportResourcesFromStashedClipboardAction;
    const auto type = int64_t(EditorActionType::importResourcesFromClipboard);
    // The handlers stay registered in the history, so they hold the editor weakly and do not
    // prolong its life. Once it is gone, mark returns early and the record keeps its state.
    const std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    const auto mark = [weakSelf](Record& record, bool deleted) {
        const auto self = weakSelf.lock();
        const auto resources = self ? self->projectResources() : nullptr;
        if (!resources) return;
        // The ids change inside a single update call, so the set is handed over once with the
        // whole import marked rather than id by id.
        resources->deletedResourceIds.update([&](auto& ids) {
            for (const ImportedResourceHandle& entry : record.importedResources) {
                if (deleted)
                    ids.insert(entry.id());
                else
                    ids.erase(entry.id());
            }
        });
        // dispose reads this flag to decide whether the resources may be removed, so it has to
        // follow each change of the marks.
        record.isUndone = deleted;
    };
    // The same record object is handed back as the redo step, and below as the undo step, so its
    // resource list and flag travel with it between the two.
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
