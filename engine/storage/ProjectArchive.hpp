#pragma once
// A project's package as one archive, as backups and project exports write it: the package folder
// copied into its working copy in the temporary "Exports/" folder and the copy zipped. Runs on its
// caller's thread.
#include "engine/storage/ExportResult.hpp"

#include <filesystem>
#include <functional>

namespace pemlark {

class GUID;
class Progress;

// The working copy of a project's package: the work folder's "Exports/" + the project id. It stays
// after the archive is written; the next archive of the project replaces it.
[[nodiscard]] std::filesystem::path packageWorkingCopyPath(const GUID& projectId);

// Replaces what stands at archive and at the working copy, copies the package folder into the
// working copy as its last committed save left it (the save's staged files moved into place, the
// staging folder left out), lets prepareCopy change it (when given) and zips it with Zip64 into
// archive. failedToWriteFile when the package is missing, the copy fails or cannot be brought to
// its committed save, or prepareCopy says false;
// exportCancelled when the progress was cancelled while zipping; unknown for another ZIP error.
ExportResult writeBackupArchive(const GUID& projectId, const std::filesystem::path& archive, Progress* progress,
                                const std::function<bool(const std::filesystem::path& copy)>& prepareCopy = {});

}  // namespace pemlark
