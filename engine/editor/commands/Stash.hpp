#pragma once
// Keeping the clipboard across projects: the copies' resources stashed when a project closes,
// taken by the next project's editor and imported before a paste; values in StashRecords.hpp.
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <vector>

namespace pemlark {

// What a copied clipboard element refers to, appended in place: first the texture of each of
// its textures entries that the clipboard owns (as a handle and with its ids), then the
// audio, video and animation clips of its audio-clip, video and symbol layers.
void collectStashResources(const DuplicationResult& result, const ProjectResources& resources,
                           std::vector<AnyProjectResourceHandle>& handles,
                           std::vector<CopiedSharedTexture>& textures);
// When a project closes: what the clipboard's copies need of its resources (textures, clips,
// videos, audio clips) goes into the temporary clipboard folder, with a project database
// "data" of its own, and the clipboard is kept in the engine. An empty clipboard, or one
// carried in from another project, leaves folder and engine as they are. A needed file or
// "data" that cannot be written leaves no stash (folder emptied, engine's clipboard dropped;
// logged): false then.
bool stashClipboard(const Project& project, const Clipboard& clipboard, EditorEngine& engine);
// When the next project's editor screen loads: the engine's stashed clipboard, when there is
// one, becomes the edit context's clipboard, marked as stashed.
void takeStashedClipboard(ProjectEditContext& context, const EditorEngine& engine);
// Before a paste of a stashed clipboard (Stash+Import.cpp), inside the paste's
// edit group: the stash's resources enter the project under new ids (textures in the
// project's pixel format), recorded as one undo step. A stash that cannot be read or a file
// that cannot be copied removes what was copied, registers nothing, tells the user and gives
// failed: the paste then pastes nothing. Empty results for a clipboard that is not stashed.
StashedClipboardImport importStashedClipboardResources(AnimationEditor& editor);

}  // namespace pemlark
