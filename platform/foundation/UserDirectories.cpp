#include "platform/foundation/UserDirectories.hpp"

#include <cstdlib>
#include <system_error>

namespace pemlark {
namespace {

std::filesystem::path absoluteVariable(const char* name) {
    // A relative value is invalid by the base-directory rules and is ignored.
    if (const char* value = std::getenv(name); value && *value) {
        std::filesystem::path path(value);
        if (path.is_absolute()) return path;
    }
    return {};
}

std::filesystem::path baseDirectory(const char* variable, const std::filesystem::path& belowHome) {
    if (std::filesystem::path root = absoluteVariable("PEMLARK_HOME"); !root.empty()) return root / belowHome;
    if (std::filesystem::path path = absoluteVariable(variable); !path.empty()) return path;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / belowHome;
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

}  // namespace

std::filesystem::path userConfigDirectory() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path userDataDirectory() { return baseDirectory("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path userCacheDirectory() { return baseDirectory("XDG_CACHE_HOME", ".cache"); }

}  // namespace pemlark
