#pragma once
// Keeps a stored file that cannot be read from being replaced: it is renamed to the first free
// name of "<name>.unreadable", "<name>.unreadable.1", ... (an existing copy is never replaced),
// under the file's coordination lock. Any thread.
#include "platform/foundation/Result.hpp"

#include <filesystem>

namespace pemlark {

// The new path of the file, or the error when no free name was found or the rename failed.
Result<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path& url);

}  // namespace pemlark
