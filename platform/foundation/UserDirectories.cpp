#include "platform/foundation/UserDirectories.hpp"

#include <cstdlib>
#include <system_error>

namespace pemlark {

std::filesystem::path userConfigDirectory() {
    // A relative value is invalid by the base-directory rules and is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        std::filesystem::path path(xdg);
        if (path.is_absolute()) return path;
    }
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

}  // namespace pemlark
