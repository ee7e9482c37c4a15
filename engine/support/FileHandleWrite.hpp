#pragma once
// The ZIP writer's file write: a stateless class whose one operation writes a data block to a
// file handle and reports failure through an error out-parameter.
#include <cstddef>
#include <span>

namespace pemlark {
class FileHandle;
struct Error;

class PMNSExceptionWrappers {
public:
    PMNSExceptionWrappers() = delete;

    // True when the whole block was written; otherwise false, with the handle's error stored in
    // *error when error is not null. No retries beyond the handle's own.
    static bool write(FileHandle& handle, std::span<const std::byte> data, Error* error);
};

}  // namespace pemlark
