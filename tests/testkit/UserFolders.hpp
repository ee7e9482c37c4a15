#pragma once
// The user's folders of a test process (documents, data with the preferences file, cache, config,
// temporary and runtime files) pointed into one folder, before any engine is made.
#include <cstdlib>
#include <filesystem>

namespace pemlark::test {

inline void pointUserFoldersInto(const std::filesystem::path& root) {
    ::setenv("PEMLARK_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    std::filesystem::create_directories(root / "tmp");
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    // Private, as the system makes it for a session.
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
}

}  // namespace pemlark::test
