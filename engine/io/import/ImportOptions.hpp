#pragma once
// How a file is imported, handed by the caller to every importer.
#include "engine/brush/BrushSettings.hpp"
#include "engine/foundation/GUID.hpp"

#include <optional>

namespace pemlark {

struct ImportOptions {
    // Image kinds become a brush texture in place of a picture in the project.
    bool importImageAsBrushTexture = false;
    // Movies bring in only their sound track.
    bool importVideosAsAudioFiles = false;
    // None: a shape texture.
    std::optional<BrushTextureType> brushTextureType;
    // The created item goes into the open clip.
    bool addToCurrentClip = true;
    // Keeps addToCurrentClip on when several files are imported at once.
    bool alwaysAddToCurrentClip = false;
    bool addAudioClipToCurrentAudioLayerIfPossible = false;
    // A PSD that became a new project opens at once.
    bool openImportedPSDProject = false;
    // The library folder that receives a created project or clip.
    std::optional<GUID> folderId;
    bool operator==(const ImportOptions&) const = default;
};

}  // namespace pemlark
