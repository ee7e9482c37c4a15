#pragma once
// Every entry below a folder with what it holds, for checking that a failed operation left a tree
// byte for byte as it was: files by their bytes, links by their targets, folders as "/".
#include <filesystem>
#include <map>
#include <string>

namespace pemlark::testkit {

using TreeSnapshot = std::map<std::string, std::string>;  // relative path -> "f:" bytes, "l:" target, "d"

[[nodiscard]] TreeSnapshot snapshotTree(const std::filesystem::path& folder);
// The entries that differ between two snapshots, one line each ("" when equal), for a test's message.
[[nodiscard]] std::string differences(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace pemlark::testkit
