#pragma once
// Keeps a stored file that cannot be read from being replaced: it is renamed to the first free
// name of "<name>.unreadable", "<name>.unreadable.1", ... under the file's coordination lock. The
// rename never replaces an existing copy, also one that another process makes meanwhile. Any
// thread.
#include "platform/foundation/Result.hpp"

#include <filesystem>

namespace pemlark {

// The new path of the file, or the error when no free name was found or the rename failed.
Result<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path& url);

}  // namespace pemlark
