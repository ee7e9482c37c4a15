#pragma once
// Shared by the fuzz targets: failing loudly, reading parameters off the front of the input and
// handing the rest to readers of files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace pemlark::fuzz {

// A broken promise aborts, as the fuzzer expects.
inline void require(bool ok, const char* target, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s fuzz: %s\n", target, what);
        std::abort();
    }
}

// Reads parameters off the front of the input; zeros once it runs out.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // The bytes not yet read.
    [[nodiscard]] std::span<const std::byte> rest() const {
        const size_t from = at < size ? at : size;
        return {reinterpret_cast<const std::byte*>(data) + from, size - from};
    }
};

inline std::span<const std::byte> bytesOf(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const std::byte*>(data), size};
}

// A folder of this process under the temporary folder, made on first use and removed when the
// process exits.
inline const std::filesystem::path& scratchFolder() {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("pemlark-fuzz-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Nothing is written where the folder cannot be made (a fuzzed name too long for the file system).
inline void writeFile(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace pemlark::fuzz
