#pragma once
// A selection of a project's clips, media and folders as the registry of a partial package: each
// chosen clip with everything it shows (the clips of its symbol layers, its audio and video
// clips, the textures of its pixel layers, with their owners), and the chosen folders with their
// sub-folders. The package export and the clipboard stash build their registries with it. Main
// thread.
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <memory>
#include <span>

namespace pemlark {

// A new registry holding exactly the subset. Handles are taken in order, each id once; of the
// resource handles only video (9) and audio (4) clips are kept, so textures come only through
// the pixel layers of the clips. Clips are taken from the cache, else read from the project's clip
// files (and then stay cached); a clip that cannot be read contributes only its handle. Folder
// ids that name no folder of the project are skipped; the folders keep only children that are
// folders or resources of the subset. The project is not changed.
[[nodiscard]] std::shared_ptr<ProjectResources> exportResourceSubset(std::span<const AnyProjectResourceHandle> handles,
                                                                     std::span<const GUID> folderIds,
                                                                     const Project& project, AnimationClipManager& clips);

}  // namespace pemlark
