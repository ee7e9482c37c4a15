#pragma once
// A write the system refused, told to the user in one sentence, cause first: which folder is full
// or cannot be written, with the system's reason. The file layers, the databases and the media
// writers put the system's words last in their errors ("cannot write …: No space left on
// device"); the sentence names the folder the caller wrote into, unless it is one of the
// program's own work (what the user is told never names the program's work files). Any thread.
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace pemlark {

// The errno a failure stands for: a destination found too small before anything was written
// (notEnoughSpace) as ENOSPC, any other by the system's words at the end of its message, else a
// database's refusal by its result code. 0 when the failure is not the system's.
[[nodiscard]] int systemCause(const Error& error);
// A failure without a sentence of its own in the system's words: the text of its systemCause
// ("File name too long"), else its message; the code's name for an error without one.
[[nodiscard]] std::string failureReason(const Error& error);

// Whether the errno is the file system's refusal of a write: a full disk or quota, a file past
// the size the system allows, a read-only or failing disk, a folder the user may not write or
// that a file stands in the way of.
[[nodiscard]] bool refusesWrites(int cause);
// Whether a failure is the disk's refusal of a write: a disk full, over its quota, read-only or
// refusing a file that large, whatever made the failure; another refusal of writes only from a
// writer (writeFailed), since a reader meets those too.
[[nodiscard]] bool isRefusedWrite(const Error& error);

// Whether the path lies in the program's own work or temporary folder (FileIO::workDir,
// FileIO::tempDir).
[[nodiscard]] bool isWorkPath(const std::filesystem::path& path);
// The text with every path into those folders taken out: a path that is a clause of its own
// with the ": " that joined it to the rest, one inside a clause with the blank before it. Such a
// path runs up to the next ": ", or to the end of the text.
[[nodiscard]] std::string withoutWorkPaths(std::string_view text);

// "There is no room left in <folder>: <what> could not be written." for a full disk (ENOSPC,
// EDQUOT); "The folder <folder> cannot be written (<reason>): <what> could not be written." for
// any other cause; a folder of the program's work (isWorkPath) is told as the disk. what is a
// localized noun phrase ("the movie").
[[nodiscard]] std::string folderWriteFailureSentence(int cause, const std::filesystem::path& folder, std::string_view what);

// A failed write as its caller words it (code and message), told to the user by the sentence above
// when its cause is the disk's refusal of a write (isRefusedWrite), by the cause's own sentence
// when it carries one, else by none.
[[nodiscard]] Error writeFailure(ErrorCode code, std::string message, const Error& cause,
                                 const std::filesystem::path& folder, std::string_view what);

}  // namespace pemlark
