#pragma once
// An open file descriptor with blocking whole-buffer writes and positioned reads and writes
// (pread/pwrite, which move no file offset). Owns the descriptor unless made with borrowing().
// One thread at a time for write(); positioned calls may run on several threads at once.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pemlark {

struct PartialFile;

class FileHandle {
public:
    // Opens an existing file for writing, positioned at its start.
    static Result<FileHandle> forWriting(const std::filesystem::path& path);
    // Opens an existing file for reading.
    static Result<FileHandle> forReading(const std::filesystem::path& path);
    // Creates (or truncates) a file and opens it for writing.
    static Result<FileHandle> creatingForWriting(const std::filesystem::path& path);
    // Wraps a descriptor the caller keeps and closes (standard output, a pipe end).
    static FileHandle borrowing(int fd) { return FileHandle(fd, false); }

    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    [[nodiscard]] int fileDescriptor() const { return mFd; }

    // Writes every byte, retrying short and interrupted writes; the error names the system's
    // reason. Bytes before a failure may have reached the file.
    Status write(std::span<const std::byte> data);
    // Reads up to buffer.size() bytes at offset, retrying short and interrupted reads; the count
    // read is smaller only at the end of the file.
    Result<size_t> readAt(uint64_t offset, std::span<std::byte> buffer) const;
    // Writes every byte at offset.
    Status writeAt(uint64_t offset, std::span<const std::byte> data);
    // The file's length from its stat block.
    [[nodiscard]] Result<uint64_t> size() const;
    // The offset the next write() writes at.
    [[nodiscard]] Result<uint64_t> offset() const;
    // Brings what was written to the disk (fsync).
    Status sync();
    // Starts writing what was written to the disk and returns at once: a later sync (of this
    // handle or of the file opened again) then waits for less. Nothing is durable by it alone.
    Status startWriteback();
    // Closes now; later writes fail.
    Status close();

private:
    friend Result<PartialFile> createPartialFileBeside(const std::filesystem::path& target);
    FileHandle(int fd, bool owned) : mFd(fd), mOwned(owned) {}
    int mFd = -1;
    bool mOwned = false;
};

// A file written whole under a name of its own before it is renamed onto its target.
struct PartialFile {
    FileHandle handle;
    std::filesystem::path path;
};
// Creates a new file beside target under a hidden name no other writer has:
// ".<name>.<pid>-<n>.partial", made exclusively (O_EXCL), so that two writers of one target, in
// one process or in two, never write into one file. The partial files of target whose process no
// longer runs (a writer killed) are removed first.
[[nodiscard]] Result<PartialFile> createPartialFileBeside(const std::filesystem::path& target);
// The writer's process id in a name createPartialFileBeside makes; none for any other name.
[[nodiscard]] std::optional<int64_t> partialFileWriter(std::string_view name);
// Removes the partial files in folder that any process but this one made, and returns them. Only
// for a folder this process alone writes in (one a lock of the program keeps for it): each such
// file is then one a killed writer left, whatever runs now under its process id. This process's
// own stay, as one may be a live writer's.
std::vector<std::filesystem::path> removePartialFilesOfOtherProcesses(const std::filesystem::path& folder);

}  // namespace pemlark
