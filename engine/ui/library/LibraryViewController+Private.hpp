#pragma once
// Shared by the library screen and its adapters only.
#include "engine/editor/commands/Resources.hpp"

#include <memory>
#include <optional>

namespace pemlark {
class AnimationEditor;
class Project;
struct LibraryResourceHandle;

// The editor's screen edits the clip, pushed on its stack, at frame 1.
void openClipInEditor(const AnimationClipHandle& clip, const std::weak_ptr<AnimationEditor>& editor);

// The action that puts a library item into the open clip, none for kinds that go in no clip.
std::optional<InsertResourceAction> insertActionFor(const LibraryResourceHandle& handle, const Project* project);

}  // namespace pemlark
