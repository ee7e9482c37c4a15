#pragma once
// The registry of what a project owns besides the layers inside its clips: its clips, video and
// audio clips, and the pixel textures its owners share (a texture's file goes only after its last
// owner), with the changes since the last database write and the files to delete later.
//
// Shared by reference. Each Atomic field has its own mutex; no operation holds two at once except
// the owner rebuild, which takes changeFlags' while it holds sharedTextures'. The plain fields
// (sharedTextureOwners, the deletion queues, folders, folderStack) have no lock: callers serialise
// every operation that touches them (the main thread, or the save).
#include "engine/core/Forward.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/project/Folders.hpp"
#include "engine/model/project/ProjectRegistry.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/model/values/ChangeFlags.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "platform/db/Forward.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace pemlark {

// One owner's use of a shared texture, as the change flags record it. Equal when owners, texture
// ids and content areas are; the hash covers the owner id and the texture id.
struct SharedTextureEntry {
    SharedTexture::Owner owner;
    SharedTexture sharedTexture;
    bool operator==(const SharedTextureEntry&) const = default;
    [[nodiscard]] size_t hash() const;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::SharedTextureEntry> {
    size_t operator()(const pemlark::SharedTextureEntry& e) const { return e.hash(); }
};

namespace pemlark {

// Changes of the registry since its rows were last written.
struct ProjectResourcesChangeFlags {
    using SharedTextureEntry = pemlark::SharedTextureEntry;

    AddOrRemoveChangeFlags<AnimationClipHandle> animations;
    AddOrRemoveChangeFlags<VideoClipHandle> videos;
    AddOrRemoveChangeFlags<AudioClipHandle> audioClips;
    // An entry removed and added again keeps both: the old row goes and the new one is written.
    AddOrRemoveChangeFlags<SharedTextureEntry> sharedTextures{true, {}, {}};
    // The owner table to be written whole (lists rebuilt after a load).
    bool sharedOwnersChanged = false;
    // Otherwise the owner lists changed since their rows were written: per texture, the first place
    // whose row may differ (the rows before it hold their owners at their places); and the owners
    // that left a list, whose rows go unless a changed list names them again.
    std::unordered_map<GUID, size_t> sharedOwnerListsChangedFrom;
    std::unordered_set<SharedTexture::Owner> sharedOwnersLeft;

    bool operator==(const ProjectResourcesChangeFlags&) const = default;

    // The owner list of texture changed from place `from` on.
    void markOwnerListChanged(const GUID& texture, size_t from);
    // Writes the recorded rows: each kind's deletions before its insertions, then the owner rows
    // that changed (the whole owner table when sharedOwnersChanged). Stops at the first failure.
    [[nodiscard]] Status apply(db::Database& database, const ProjectResources& resources) const;
    // Writes every row of the registry into the empty tables of a new database file.
    [[nodiscard]] static Status applyEverything(db::Database& database, const ProjectResources& resources);
    // Empties the sets and clears sharedOwnersChanged; the switches stay.
    void clear();
};

// A clip, or a resource of another kind, by handle.
struct AnyProjectResourceHandle {
    std::variant<AnimationClipHandle, std::shared_ptr<const ResourceHandle>> handle;
    [[nodiscard]] const GUID& id() const;
};

class ProjectResources final : public ProjectRegistry, public std::enable_shared_from_this<ProjectResources> {
public:
    using Owner = SharedTexture::Owner;
    using OwnerLists = std::unordered_map<GUID, std::vector<Owner>>;

    ProjectResources();
    ProjectResources(const ProjectResources&) = delete;
    ProjectResources& operator=(const ProjectResources&) = delete;

    // How projects make, fetch and decode their registries.
    static ProjectRegistryFactory registryFactory();

    // --- Registry --------------------------------------------------------------------------
    // Registers a handle, recording the addition when it was not registered yet.
    void add(const AnimationClipHandle& animationClip);
    void add(const VideoClipHandle& videoClip);
    void add(const AudioClipHandle& audioClip);
    // Unregisters a handle (recording the removal when it was registered), clears its deletion
    // mark and queues its files for the next cleanup, registered or not. A video clip also drops
    // its own texture ownership.
    void remove(const AnimationClipHandle& animationClip);
    void remove(const VideoClipHandle& videoClip);
    void remove(const AudioClipHandle& audioClip);

    // --- Shared textures -------------------------------------------------------------------
    // newOwner holds sharedTexture, shared with currentOwner when one is given (the caller never
    // adds an owner twice and removes newOwner's earlier texture first). A texture queued for
    // deletion is owned again and leaves the queues, its file that of filesToRemoveAfterSave.
    void addSharedOwner(const SharedTexture& sharedTexture, const std::optional<Owner>& currentOwner,
                        const Owner& newOwner);
    // The owner lets go; a texture whose last owner went leaves textures for texturesToDelete.
    void removeSharedOwner(const Owner& owner);
    // Moves the content area of the owner and of every co-owner.
    void shiftSharedTexture(const Owner& owner, IntRect contentArea);
    // No owner list for its texture: one owner, or none.
    [[nodiscard]] bool isUniquelyOwned(const SharedTexture& sharedTexture) const;
    // Every texture with all its owners, one-owner textures included.
    [[nodiscard]] OwnerLists getOwnersPerSharedTexture() const;
    void resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad() override;
    [[nodiscard]] std::vector<std::string> damageFoundOnLoad() const override { return damagedRecordsOnLoad; }
    // Drops every clipboard and history ownership (their clipboard or history is gone).
    void cleanupOwnershipsLeakedByClipboardAndHistory();

    // --- Stored form (ProjectResources+Database.cpp, ProjectResources+Json.cpp) ---------------
    // Creates the five resource tables of a new project database, in order; the first failure
    // is returned and the rest are not created.
    static Status initialize(db::Database& database);
    // Writes the changed resource rows, the "oR" document of "meta_d" and the changed folders,
    // inside the caller's write transaction on the project database (dbAlreadyExists: the file
    // was there before this save, so "oR" is updated rather than inserted). Stops at the first
    // failure. Nothing of the registry changes: once the transaction has committed, the caller
    // runs didCommitEncode(), which empties the change flags of the registry and its folders. The
    // registry must not change between the two.
    [[nodiscard]] Status encode(db::Database& database, bool dbAlreadyExists) const;
    void didCommitEncode();
    // A registry rebuilt from a project database; textures get the project's pixel format.
    static Result<std::shared_ptr<ProjectResources>> fetch(db::Database& database, TexturePixelFormat pixelFormat);
    // The registry document ("rs" of a project document), version 2.
    [[nodiscard]] json::Value toJson() const override;
    static Result<std::shared_ptr<ProjectResources>> fromJson(const json::Value& value);

    // ProjectRegistry: the project and its database reach the registry through these.
    Status initializeTables(db::Database& database) override { return initialize(database); }
    Status encodeRows(db::Database& database, bool dbAlreadyExists) override { return encode(database, dbAlreadyExists); }
    void saveCommitted() override { didCommitEncode(); }
    void addAnimationClip(const GUID& clipId) override { add(AnimationClipHandle{clipId}); }
    [[nodiscard]] std::vector<GUID> animationClipIds() const override;
    [[nodiscard]] std::shared_ptr<ProjectResources> projectResources() override { return shared_from_this(); }

    // --- Deferred deletion (ProjectResources+Cleanup.cpp) -------------------------------------
    void markAsDeleted(const AnimationClipHandle& resource);
    void markAsDeleted(const ResourceHandle& resource);
    void unmarkAsDeleted(const AnimationClipHandle& resource);
    void unmarkAsDeleted(const ResourceHandle& resource);
    [[nodiscard]] bool isMarkedAsDeleted(const AnimationClipHandle& resource) const;
    [[nodiscard]] bool isMarkedAsDeleted(const ResourceHandle& resource) const;
    // After a successful save of the open project: pending textures become safe to delete.
    void onProjectWasSaved();
    // Lets go of the loaded resources of what left the registry, and queues their files in
    // filesToRemoveAfterSave: the textures safe to delete, then the queued clips (out of the clip
    // cache, with their edit state, database and thumbnail), video clips and audio clips. Empties
    // those queues; an id that is not one plain file name is logged and never joined into a path.
    void cleanup(ResourceManager& resourceManager, AnimationClipManager& clips, ProjectEditState& editState,
                 const std::filesystem::path& projectFolder);
    // When a project opens, its deletion marks can no longer be undone: the marked clips (with
    // the texture ownerships of their pixel layers), video and audio clips are removed.
    void removeResourcesMarkedAsDeletedWhenAppWasQuit(AnimationClipManager& clips, const GUID& projectId);
    // Logs a warning per broken shared-texture ownership and per file in "Textures/" that no
    // texture of the project names; with repair, fixes them. deletedPixelLayerIds: the pixel
    // layers that edits in the undo history deleted, when there is a history. No owner is removed
    // while some clip of the project cannot be read.
    void checkSharedTextureConsistency(AnimationClipManager& clips, const GUID& projectId,
                                       const std::filesystem::path& projectFolder,
                                       const std::unordered_set<GUID>* deletedPixelLayerIds, bool repair);

    // --- Fields --------------------------------------------------------------------------------
    Atomic<std::unordered_set<TextureHandle>> textures;
    Atomic<std::unordered_set<AnimationClipHandle>> animations;
    Atomic<std::unordered_set<VideoClipHandle>> videos;
    Atomic<std::unordered_set<AudioClipHandle>> audioClips;
    Atomic<std::unordered_map<Owner, SharedTexture>> sharedTextures;
    OwnerLists sharedTextureOwners;  // textures with two or more owners, first owner first
    Atomic<std::unordered_set<GUID>> deletedResourceIds;
    std::unordered_set<TextureHandle> texturesToDelete;
    std::unordered_set<TextureHandle> texturesSafeToDelete;
    std::unordered_set<AnimationClipHandle> animationsToDelete;
    std::unordered_set<VideoClipHandle> videosToDelete;
    std::unordered_set<AudioClipHandle> audioClipsToDelete;
    // Files of the project folder that cleanup took out of the registry: the save that commits
    // their absence removes them (the last save may name them until then).
    std::vector<std::filesystem::path> filesToRemoveAfterSave;
    Folders folders;
    FolderStack folderStack;
    Atomic<ProjectResourcesChangeFlags> changeFlags;
    // The texture records the fetch skipped, as they did not decode: one sentence each.
    std::vector<std::string> damagedRecordsOnLoad;
};

}  // namespace pemlark
