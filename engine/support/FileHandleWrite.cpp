/*
 * Turns a handle's write Status into a bool with an optional error.
 */
#include "engine/support/FileHandleWrite.hpp"

#include "platform/foundation/FileHandle.hpp"

namespace pemlark {

bool PMNSExceptionWrappers::write(FileHandle& handle, std::span<const std::byte> data, Error* error) {
    Status written = handle.write(data);
    if (written) return true;
    // Left untouched on success.
    if (error) *error = written.error();
    return false;
}

}  // namespace pemlark
