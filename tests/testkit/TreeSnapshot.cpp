/*
 * Flattens a folder into a map from relative path to a tagged value, then compares two such maps
 * path by path, so a test can snapshot before and after an operation and print what changed.
 */
#include "tests/testkit/TreeSnapshot.hpp"

#include <fstream>
#include <iterator>

namespace pemlark::testkit {

TreeSnapshot snapshotTree(const std::filesystem::path& folder) {
    TreeSnapshot snapshot;
    std::error_code ec;
    // A missing folder gives an empty snapshot, the same as an empty one.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return snapshot;
    // The iterator does not descend into linked folders by default, so a link is one entry and a
    // cycle of links cannot trap the walk.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(folder).string();
        const std::filesystem::file_status status = it->symlink_status(ec);
        if (std::filesystem::is_symlink(status)) {
            snapshot[relative] = "l:" + std::filesystem::read_symlink(it->path(), ec).string();
        } else if (std::filesystem::is_directory(status)) {
            snapshot[relative] = "d";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            snapshot[relative] = "f:" + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return snapshot;
}

std::string differences(const TreeSnapshot& before, const TreeSnapshot& after) {
    std::string out;
    // File contents are shown as a size without the two-character tag: "f:abc" gives "3 bytes". An
    // edit that keeps the length therefore reads "3 bytes -> 3 bytes".
    const auto kind = [](const std::string& v) { return v.substr(0, 1) == "f" ? std::to_string(v.size() - 2) + " bytes" : v; };
    for (const auto& [path, value] : before) {
        const auto it = after.find(path);
        if (it == after.end())
            out += "gone: " + path + "\n";
        else if (it->second != value)
            out += "changed: " + path + " (" + kind(value) + " -> " + kind(it->second) + ")\n";
    }
    for (const auto& [path, value] : after)
        if (!before.contains(path)) out += "new: " + path + " (" + kind(value) + ")\n";
    return out;
}

}  // namespace pemlark::testkit
