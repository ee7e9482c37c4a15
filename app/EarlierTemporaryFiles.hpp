#pragma once
// The temporary files that versions before the runs' own folders kept directly in the folder every
// run shares (flickmoth-<uid>): their folders of history, clipboard, exports and imports. Such a
// version listened on its hand-over socket in that folder for as long as it ran, so they are
// removed only while no program but this one listens there.
#include <cstddef>
#include <filesystem>

namespace pemlark {

// Removes those folders from sharedParent unless a socket in it other than ownSocket is listened
// on (or the system's table of sockets cannot be read); gives how many went.
size_t removeEarlierSharedTemporaryFiles(const std::filesystem::path& sharedParent,
                                         const std::filesystem::path& ownSocket);

}  // namespace pemlark
