#pragma once
// UNIX stream sockets at a path of any length. A socket's address holds 107 bytes of path; a
// longer one is reached through its folder, opened for the call: bind and connect then name
// "/proc/self/fd/<folder>/<name>", the same file, and the path itself stays the socket's name
// everywhere else. A folder reached so must be this user's (the descriptor shows which folder the
// call reaches, as a path that fits an address leaves to the call). The errors give the reason
// alone; libraryCode holds the system's errno where there is one.
#include "platform/foundation/Result.hpp"

#include <filesystem>

namespace pemlark {

// A new socket (close-on-exec) bound to the path and listening; its descriptor.
[[nodiscard]] Result<int> listenOnLocalSocket(const std::filesystem::path& path, int backlog);
// A new socket (close-on-exec) connected to the one listening at the path; its descriptor.
[[nodiscard]] Result<int> connectToLocalSocket(const std::filesystem::path& path);

}  // namespace pemlark
