/*
 * Signatures, sizes and little-endian append helpers for ZIP records, plus the path normalization
 * unzip applies to the destination and to each entry's joined path before testing that the entry
 * stays inside.
 */
#pragma once
// Record layouts shared by the ZIP writer and reader.
#include "engine/storage/Zip.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace pemlark::Zip::detail {

inline constexpr uint32_t LOCAL_FILE_HEADER_SIGNATURE = 0x04034b50;
inline constexpr uint32_t CENTRAL_DIRECTORY_SIGNATURE = 0x02014b50;
inline constexpr uint32_t END_OF_CENTRAL_DIRECTORY_SIGNATURE = 0x06054b50;
inline constexpr uint32_t ZIP64_END_OF_CENTRAL_DIRECTORY_SIGNATURE = 0x06064b50;
inline constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
inline constexpr uint16_t ZIP64_EXTRA_ID = 1;

// Fixed parts only: a local header at 100 with a 5-byte name and no extra field puts its data at
// 135.
inline constexpr size_t LOCAL_FILE_HEADER_SIZE = 30;
inline constexpr size_t CENTRAL_DIRECTORY_HEADER_SIZE = 46;
inline constexpr size_t END_OF_CENTRAL_DIRECTORY_SIZE = 22;
inline constexpr size_t ZIP64_END_OF_CENTRAL_DIRECTORY_SIZE = 56;
inline constexpr size_t ZIP64_LOCATOR_SIZE = 20;
inline constexpr size_t ZIP64_EXTRA_SIZE = 28;

// All ones in a 32-bit size or offset makes readZip64Field take the 64-bit value from the extra
// field instead.
inline constexpr uint32_t MAX32 = 0xFFFFFFFF;
inline constexpr uint16_t MAX16 = 0xFFFF;
inline constexpr uint16_t VERSION_NEEDED = 45;
inline constexpr uint16_t VERSION_MADE_BY = 0x032D;
inline constexpr uint16_t UTF8_NAME_FLAG = 2048;
inline constexpr uint32_t FOLDER_ATTRIBUTES = 0x41ED0010;

// Low byte first: 0x0102 appends 02, then 01.
inline void appendUI16(std::vector<std::byte>& out, uint16_t v) {
    out.push_back(std::byte(v));
    out.push_back(std::byte(v >> 8));
}
inline void appendUI32(std::vector<std::byte>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte(v >> (8 * i)));
}
inline void appendUI64(std::vector<std::byte>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(std::byte(v >> (8 * i)));
}

// The path in a form whose text can be compared: absolute, lexically normal, no trailing separator.
inline std::filesystem::path standardizedPath(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    absolute = absolute.lexically_normal();
    // Normalizing "/a/b/" keeps the final separator, leaving an empty filename, so parent_path
    // yields "/a/b"; a bare "/" has no relative path and stays.
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

}  // namespace pemlark::Zip::detail
