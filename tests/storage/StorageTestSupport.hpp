#pragma once
// Shared by the storage tests: shell commands, trees of files and their comparison.
#include "engine/storage/Zip.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pemlark::storagetest {

// Runs a shell command; its exit status, standard output and error in output.
int run(const std::string& command, std::string* output = nullptr);
// Runs a Python 3 script given as text, with arguments.
int python(const std::string& script, const std::vector<std::string>& arguments, std::string* output = nullptr);
std::string quoted(const std::string& text);

std::string readText(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

// A folder's contents: relative path → file bytes, folders ending with "/" mapped to "".
using Tree = std::map<std::string, std::string>;
Tree readTree(const std::filesystem::path& folder);
void writeTree(const std::filesystem::path& folder, const Tree& tree);
// A random tree: UTF-8 names, empty files and empty folders, nested up to three levels.
Tree randomTree(uint32_t seed, int files);

}  // namespace pemlark::storagetest

namespace pemlark {
// The code of a failed pack or unpack, none when it succeeded.
inline std::optional<ErrorCode> zipFailureOf(const Status& status) {
    if (status) return std::nullopt;
    return status.error().code;
}
}  // namespace pemlark
