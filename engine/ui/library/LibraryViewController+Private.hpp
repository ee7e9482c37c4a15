#pragma once
// Shared by the library screen's +files only.
#include "engine/editor/commands/Resources.hpp"

#include <optional>

namespace pemlark {
class Project;
struct LibraryResourceHandle;

// The action that puts a library item into the open clip, none for kinds that go in no clip.
std::optional<InsertResourceAction> insertActionFor(const LibraryResourceHandle& handle, const Project* project);

}  // namespace pemlark
