#pragma once
// The clip commands: adding, editing, duplicating and deleting clips and folders, switching clips,
// the frame rate, and project properties as undoable steps. Each takes its record (a new one, or
// the stored one when redone) and gives it back; records in ClipRecords.hpp, ChangeFPSAction.hpp and
// EditProjectAction.hpp.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

// Applies the record's new rate as an undoable step (rate changes in one open group merge);
// also the redo of the record. The record.
std::shared_ptr<ChangeFPSAction> changeFPS(AnimationEditor& editor, const std::shared_ptr<ChangeFPSAction>& action);
// The clip's rate; a scene's rate becomes the project's and every scene's.
void applyFPS(AnimationEditor& editor, const AnimationClipHandle& clip, float fps);

// Each takes its record (a new one, or the stored one when redone) and gives it back. A clip
// that cannot be read refuses the command with an alert and records nothing.
std::shared_ptr<AddAnimationClipAction> addClip(AnimationEditor& editor,
                                                std::shared_ptr<AddAnimationClipAction> action);
std::shared_ptr<DeleteAnimationClipAction> deleteClip(AnimationEditor& editor,
                                                      std::shared_ptr<DeleteAnimationClipAction> action);
std::shared_ptr<DeleteAudioVideoClipAction> deleteAudioVideoClip(AnimationEditor& editor,
                                                                 std::shared_ptr<DeleteAudioVideoClipAction> action);
std::shared_ptr<EditClipAction> editClip(AnimationEditor& editor, std::shared_ptr<EditClipAction> action);
std::shared_ptr<DuplicateAnimationClipAction> duplicateAnimationClip(
    AnimationEditor& editor, std::shared_ptr<DuplicateAnimationClipAction> action);
// Copies the folder with its folders and clips as one step; none when no such folder, else
// whether an item (audio, video, another resource) was left out.
std::optional<bool> duplicateClipsAndFolders(AnimationEditor& editor, const GUID& folderId);
// The open project's library folders, each edit one undoable step that keeps the open-folder
// path: a new folder (inside parent; none when the project has no resources), a new name, and
// items moved into a folder (none: the root).
std::optional<GUID> createLibraryFolder(AnimationEditor& editor, const std::optional<GUID>& parent);
void renameLibraryFolder(AnimationEditor& editor, const GUID& id, const std::string& name);
void moveLibraryItems(AnimationEditor& editor, const std::vector<GUID>& ids, const std::optional<GUID>& toFolder);
std::shared_ptr<SwitchToClip> switchToClip(AnimationEditor& editor, std::shared_ptr<SwitchToClip> action);
// The project property edits of editProjectBody (EditProjectAction.hpp): the record applied, and
// its undo and redo.
void applyProjectEdit(AnimationEditor& editor, const std::shared_ptr<AnyProjectEditAction>& action);
std::shared_ptr<RedoableAction> undoEditProject(AnimationEditor& editor,
                                                const std::shared_ptr<AnyProjectEditAction>& action);
std::shared_ptr<UndoableAction> redoEditProject(AnimationEditor& editor,
                                                const std::shared_ptr<AnyProjectEditAction>& action);

}  // namespace pemlark
