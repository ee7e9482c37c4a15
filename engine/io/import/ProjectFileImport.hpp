#pragma once
// Files handed to the app: a project archive (".fmproj", a ZIP of one project package) is
// unpacked into a scratch folder of its own and added to the library as a copy under fresh ids;
// any other type is refused. Any thread; the file work runs on the caller.
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"

#include <filesystem>

namespace pemlark {

class ProjectManager;
class Progress;

// The id of the project added; an error naming the file when the type is not one the app opens
// ("unsupportedFileType"), the archive cannot be unpacked or holds no readable project.
[[nodiscard]] Result<GUID> importProjectFile(ProjectManager& library, const std::filesystem::path& url,
                                             Progress* progress);

}  // namespace pemlark
