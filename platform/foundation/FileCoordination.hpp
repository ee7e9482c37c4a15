#pragma once
// Coordinated file access: one lock per path within the process, so that the writers and readers
// of one file take turns, and the atomic file write built on it. Any thread.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace pemlark {

// Holds the coordination lock of one path, or of two, while it lives. Paths name the same lock
// when they are equal once made absolute and lexically normal. Re-entrant on its thread: a holder
// may coordinate on the same path again (writeFileAtomically and readFileCoordinated take the lock
// themselves). Two paths are locked in the order of their normal forms, so that two threads
// coordinating on the same pair in crossed order never wait on each other.
class FileCoordination {
public:
    explicit FileCoordination(const std::filesystem::path& path);
    FileCoordination(const std::filesystem::path& first, const std::filesystem::path& second);
    ~FileCoordination();
    FileCoordination(const FileCoordination&) = delete;
    FileCoordination& operator=(const FileCoordination&) = delete;

    struct PathLock;  // opaque: the lock shared by the holders of one path

private:
    std::shared_ptr<PathLock> mLock;
    std::shared_ptr<PathLock> mSecondLock;  // null for one path or two that name one lock
};

// Replaces the file at path with data, under path's coordination lock: creates the missing parent
// folders, writes a temporary file in the same folder, flushes it to disk, renames it over path
// and flushes the folder. Readers see the old file or the new one, never a part. On failure the
// file at path is untouched and the temporary file is removed; the error names the step and the
// system's reason. The temporary file is "." name ".tmp-" process id "-" counter; a name that is
// taken is skipped. The first write into a folder in a run removes the temporary files there that
// killed writers left (removeLeftoverTemporaryFiles).
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::byte> data);

// writeFileAtomically in pieces: the file at path is replaced by the bytes appended, in one step
// at commit(); until then readers see the old file. Holds path's coordination lock while it lives.
// A writer that goes away without a commit, or whose commit fails, removes its temporary file and
// leaves path untouched. One thread.
class AtomicFileWriter {
public:
    static Result<AtomicFileWriter> begin(const std::filesystem::path& path);
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    Status append(std::span<const std::byte> data);
    Status commit();

private:
    AtomicFileWriter(std::unique_ptr<FileCoordination> lock, std::filesystem::path path, std::filesystem::path temporary,
                     int fd);
    void discard();

    std::unique_ptr<FileCoordination> mLock;
    std::filesystem::path mPath;
    std::filesystem::path mTemporary;
    int mFd = -1;
};

// A new temporary name beside path, as the atomic writes give: "." name ".tmp-" process id "-"
// counter. Nothing is made.
[[nodiscard]] std::filesystem::path temporaryPathBeside(const std::filesystem::path& path);

// Removes the temporary files of the atomic writes into folder whose writer is gone: not locked
// by a writer, and either untouched for 15 minutes or named by a process that no longer runs. A
// temporary's "-journal" beside it (a database written under a temporary name) goes the same way.
void removeLeftoverTemporaryFiles(const std::filesystem::path& folder);

// Renames from to to in one step unless something exists at to: true when renamed, false when to
// was taken (nothing changed), an error when the rename failed otherwise. Never replaces a file,
// also when another process takes the name at the same time.
Result<bool> renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The whole file, read under its coordination lock.
Result<std::vector<std::byte>> readFileCoordinated(const std::filesystem::path& path);

}  // namespace pemlark
