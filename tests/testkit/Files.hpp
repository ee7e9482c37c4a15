#pragma once
// Single files as the tests of damage read and spoil them: a file's bytes, a byte of it changed
// in place, and the SQLite databases below a folder (found by their header).
#include <filesystem>
#include <string>
#include <vector>

namespace pemlark::testkit {

// The file's bytes; empty when it cannot be read.
[[nodiscard]] std::string fileBytes(const std::filesystem::path& file);
// The byte at offset XORed with mask, written back in place.
void flipByte(const std::filesystem::path& file, std::streamoff offset, unsigned char mask);
// Every file below the folder that starts with SQLite's header, sorted.
[[nodiscard]] std::vector<std::filesystem::path> databasesBelow(const std::filesystem::path& folder);

}  // namespace pemlark::testkit
