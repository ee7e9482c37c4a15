#include "platform/foundation/UserDirectories.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::filesystem::path systemTemporaryBase() {
    std::filesystem::path base = absoluteVariable("TMPDIR");
    return base.empty() ? std::filesystem::path("/tmp") : base;
}

}  // namespace

std::filesystem::path userConfigDirectory() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path userDataDirectory() { return baseDirectory("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path userCacheDirectory() { return baseDirectory("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> userTemporaryDirectory(std::string_view name) {
    std::filesystem::path dir;
    if (std::filesystem::path root = absoluteVariable("PEMLARK_HOME"); !root.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        dir = root / "tmp";
    } else {
        dir = systemTemporaryBase() / (std::string(name) + "-" + std::to_string(::geteuid()));
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return Error(ErrorCode::io, "Could not make the temporary folder " + dir.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0)
        return Error(ErrorCode::io, "Could not read the temporary folder " + dir.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return Error(ErrorCode::io, "The temporary folder " + dir.string() + " is not a folder");
    if (info.st_uid != ::geteuid())
        return Error(ErrorCode::io, "The temporary folder " + dir.string() + " belongs to another user");
    if ((info.st_mode & 077) != 0)
        return Error(ErrorCode::io, "The temporary folder " + dir.string() + " is open to other users");
    return dir;
}

Result<std::filesystem::path> makeUniqueTemporaryDirectory(std::string_view name) {
    std::string pattern =
        (systemTemporaryBase() / (std::string(name) + "-" + std::to_string(::geteuid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return Error(ErrorCode::io, "Could not make a temporary folder " + pattern + ": " + std::strerror(errno));
    return std::filesystem::path(pattern);
}

}  // namespace pemlark
