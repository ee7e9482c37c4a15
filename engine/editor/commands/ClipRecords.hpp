#pragma once
// The undo records of commands on whole clips and on the asset library: adding, editing,
// duplicating and deleting clips, deleting audio and video clips, switching the edited clip, the
// crop of every clip, the folder tree and the project's own fields. Each is its own undo and redo
// record; the handlers live in Clips.cpp. Main thread.
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/commands/Crop.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/project/Folders.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/model/values/SharedTexture.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

// Releases what a clip dropped from the project for good held: its pixel layers' texture
// ownerships, then its registration. A clip that cannot be read is only unregistered.
void disposeClipOfRecord(const AnimationClipHandle& clip, const UndoDisposeContext& context);

// Logs and tells the user that a clip or medium cannot be read, so the command does nothing.
void refuseUnreadableResource(AnimationEditor& editor, std::string_view what, const GUID& id);

// Both sides of the history with one type number and no merging.
template <EditorActionType Type>
class ClipRecord : public UndoableAction, public RedoableAction {
public:
    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(Type); }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
};

// A change made to a clip given by its handle, which need not be the clip being edited. The
// first performance runs perform into a new generic edit; later ones replay that edit.
class EditClipAction final : public ClipRecord<EditorActionType::editClip>, public ClipNamingRecord {
public:
    using Perform = std::function<void(AnimationClip&, GenericEdit&)>;
    EditClipAction(std::string localizationKey, AnimationClipHandle clip, Perform perform);

    [[nodiscard]] std::string localizationKey() const override { return mLocalizationKey; }
    void appendNamedClips(std::vector<GUID>& clips) const override { clips.push_back(clip.id); }
    void dispose(const UndoDisposeContext& context) override;

    AnimationClipHandle clip;
    Perform perform;
    std::shared_ptr<GenericEdit> edit;  // none until perform has run

private:
    std::string mLocalizationKey;
};

// A new clip: from the configuration (not a scene), or without one a new scene.
class AddAnimationClipAction final : public ClipRecord<EditorActionType::addClip> {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.add_clip";
    AddAnimationClipAction(std::optional<ProjectConfig> config, std::optional<GUID> folderId)
        : config(std::move(config)), folderId(std::move(folderId)) {}

    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    // An undone addition frees the clip for good.
    void dispose(const UndoDisposeContext& context) override;

    std::optional<ProjectConfig> config;
    std::optional<GUID> folderId;
    std::optional<AnimationClipHandle> newClipHandle;  // set on first performance
    bool isUndone = false;
};

class DeleteAnimationClipAction final : public ClipRecord<EditorActionType::deleteClip> {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.delete_clip";
    explicit DeleteAnimationClipAction(AnimationClipHandle clipHandle) : clipHandle(std::move(clipHandle)) {}

    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    // A deletion in effect frees the clip for good.
    void dispose(const UndoDisposeContext& context) override;

    AnimationClipHandle clipHandle;
    std::optional<int64_t> sceneIndex;  // where it stood in the scenes, when it was one
    std::optional<GUID> folderId;
    bool isUndone = false;
};

class DuplicateAnimationClipAction final : public ClipRecord<EditorActionType::duplicateClip>,
                                           public ClipNamingRecord {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.duplicate_clip";
    DuplicateAnimationClipAction(AnimationClipHandle clipHandle, bool shouldPostfixName)
        : clipHandle(std::move(clipHandle)), shouldPostfixName(shouldPostfixName) {}

    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    // The source and the copy: undo and redo read both.
    void appendNamedClips(std::vector<GUID>& clips) const override {
        clips.push_back(clipHandle.id);
        if (newClipHandle) clips.push_back(newClipHandle->id);
    }

    AnimationClipHandle clipHandle;
    bool shouldPostfixName = false;
    std::optional<AnimationClipHandle> newClipHandle;
    bool clipIsScene = false;
};

class DeleteAudioVideoClipAction final : public ClipRecord<EditorActionType::deleteAudioVideoClip> {
public:
    explicit DeleteAudioVideoClipAction(AudioClipHandle audioHandle)
        : audioClipHandle(std::move(audioHandle)), mLocalizationKey("action.delete_audio") {}
    explicit DeleteAudioVideoClipAction(VideoClipHandle videoHandle)
        : videoClipHandle(std::move(videoHandle)), mLocalizationKey("action.delete_video") {}

    [[nodiscard]] std::string localizationKey() const override { return mLocalizationKey; }
    // A deletion in effect removes the resource from the project.
    void dispose(const UndoDisposeContext& context) override;
    // The audio handle, else the video handle; exactly one is set.
    [[nodiscard]] const ResourceHandle* handle() const;

    std::optional<AudioClipHandle> audioClipHandle;
    std::optional<VideoClipHandle> videoClipHandle;
    std::optional<GUID> folderId;
    bool isUndone = false;

private:
    std::string mLocalizationKey;
};

// Makes another clip the edited one inside a group, so that undoing the group switches back.
class SwitchToClip final : public ClipRecord<EditorActionType::switchToClip> {
public:
    explicit SwitchToClip(GUID newClipId) : newClipId(std::move(newClipId)) {}
    [[nodiscard]] std::string localizationKey() const override { return {}; }

    std::optional<GUID> oldClipId;  // the clip current at the first performance
    GUID newClipId;
};

class CropAction final : public ClipRecord<EditorActionType::crop> {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.crop";
    struct SharedTextureShift {
        SharedTexture::Owner owner;
        IntRect oldArea;
        IntRect newArea;
    };

    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }

    Resolution oldResolution;
    Crop crop;
    std::vector<AnimationClipHandle> croppedClips;
    bool changeProjectResolution = false;
    std::vector<SharedTextureShift> textureShifts;
};

// The whole folder tree of the asset library and its open-folder path before and after a change.
class FolderEditAction final : public ClipRecord<EditorActionType::folderEdit> {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.folder_edit";
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }

    Folders oldFolders;
    FolderStack oldFolderStack;
    Folders newFolders;
    FolderStack newFolderStack;
};

}  // namespace pemlark
