#pragma once
// Points the documents, data, cache, config and temporary folders into root (created), before the
// engine works them out, so that a benchmark never touches the user's own folders.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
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

// A benchmark program's main: the registered benchmarks with the user's folders in root, which
// is removed afterwards. The quick guides count as shown: a screen measured has no guide over it
// (a benchmark of a guide presents it itself).
inline int runBenchmarksInUserFolders(int argc, char** argv, const std::filesystem::path& root) {
    redirectUserFolders(root);
    ::setenv("FMH_SKIP_ONBOARDING", "1", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}

// A folder of this run's own in the temporary folder: name-<process id>.
inline std::filesystem::path temporaryRoot(std::string_view name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
}

// runBenchmarksInUserFolders with the user's folders in temporaryRoot(name).
inline int runBenchmarksInTemporaryFolders(int argc, char** argv, std::string_view name) {
    return runBenchmarksInUserFolders(argc, argv, temporaryRoot(name));
}

}  // namespace pemlark::bench
