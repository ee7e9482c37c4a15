#pragma once
// Points the documents, data, cache, config and temporary folders into root (created), before the
// engine works them out, so that a benchmark never touches the user's own folders.
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace pemlark::bench {

inline void redirectUserFolders(const std::filesystem::path& root) {
    for (const auto& [variable, folder] :
         {std::pair{"PEMLARK_DOCUMENTS_DIR", "Documents"}, std::pair{"XDG_DATA_HOME", "data"},
          std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"TMPDIR", "tmp"}}) {
        std::filesystem::create_directories(root / folder);
        ::setenv(variable, (root / folder).c_str(), 1);
    }
}

}  // namespace pemlark::bench
