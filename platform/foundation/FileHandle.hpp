#pragma once
// An open file descriptor with blocking whole-buffer writes. Owns the descriptor unless made
// with borrowing(). One thread at a time.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <filesystem>
#include <span>

namespace pemlark {

class FileHandle {
public:
    // Opens an existing file for writing, positioned at its start.
    static Result<FileHandle> forWriting(const std::filesystem::path& path);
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
    // Closes now; later writes fail.
    Status close();

private:
    FileHandle(int fd, bool owned) : mFd(fd), mOwned(owned) {}
    int mFd = -1;
    bool mOwned = false;
};

}  // namespace pemlark
