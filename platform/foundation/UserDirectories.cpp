/*
 * Turns environment variables into the user's folders and then checks the one folder the program
 * makes for itself. Lookups go through absoluteVariable, where PEMLARK_HOME is asked first and,
 * when set, replaces the home folder and hides the desktop's variables. The temporary folder takes
 * two steps: userTemporaryPlaces lists candidates in order without touching them, and
 * userTemporaryDirectory makes or checks a single candidate, returning an error that lets a caller
 * go on to the next. No state is kept between calls.
 */
#include "platform/foundation/UserDirectories.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemlark {
namespace {

// Unset, empty and relative values all give an empty path, so callers need only test empty().
std::filesystem::path absoluteVariable(const char* name) {
    // A relative value is invalid by the base-directory rules and is ignored.
    if (const char* value = std::getenv(name); value && *value) {
        std::filesystem::path path(value);
        if (path.is_absolute()) return path;
    }
    return {};
}

std::filesystem::path baseDirectory(const char* variable, const std::filesystem::path& belowHome) {
    // With PEMLARK_HOME=/t and belowHome ".config" this gives /t/.config, whatever the variable
    // holds.
    if (std::filesystem::path root = absoluteVariable("PEMLARK_HOME"); !root.empty()) return root / belowHome;
    if (std::filesystem::path path = absoluteVariable(variable); !path.empty()) return path;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / belowHome;
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    // The last resort is the bare temporary folder, without belowHome appended.
    return ec ? std::filesystem::path("/tmp") : temp;
}

// The value user-dirs.dirs gives the variable ("$HOME/…" or an absolute path, in double
// quotes); none when the file or the line is missing or the value is neither.
std::optional<std::filesystem::path> userDirsEntry(std::string_view variable, const std::filesystem::path& home) {
    // A missing file leaves the stream failed, so the loop never runs and the result is none.
    std::ifstream in(userConfigDirectory() / "user-dirs.dirs");
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string_view entry = std::string_view(line).substr(start);
        // The opening quote must follow the equals sign directly; matching it as well keeps a
        // longer name with the same beginning from passing.
        if (!entry.starts_with(variable) || entry.substr(variable.size(), 2) != "=\"") continue;
        entry.remove_prefix(variable.size() + 2);
        const size_t close = entry.find('"');
        if (close == std::string_view::npos) continue;
        std::string_view value = entry.substr(0, close);
        if (value.starts_with("$HOME")) {
            value.remove_prefix(5);
            // What follows must be empty or start with a slash, so "$HOMES/x" is skipped.
            if (!value.empty() && value.front() != '/') continue;
            // "$HOME/Bilder" leaves "/Bilder"; the slash is cut because joining an absolute path
            // would replace home. "$HOME" and "$HOME/" both mean home itself. A later valid line
            // overrides an earlier one.
            found = value.size() <= 1 ? home : home / std::filesystem::path(value.substr(1));
        } else if (value.starts_with('/')) {
            found = std::filesystem::path(value);
        }
    }
    return found;
}

}  // namespace

std::filesystem::path userConfigDirectory() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path userDataDirectory() { return baseDirectory("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path userCacheDirectory() { return baseDirectory("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> userHomeDirectory() {
    if (std::filesystem::path root = absoluteVariable("PEMLARK_HOME"); !root.empty()) return root;
    if (std::filesystem::path home = absoluteVariable("HOME"); !home.empty()) return home;
    return std::nullopt;
}

std::optional<std::filesystem::path> userMediaDirectory(UserMediaDirectory kind) {
    const std::optional<std::filesystem::path> home = userHomeDirectory();
    if (!home) return std::nullopt;
    const bool pictures = kind == UserMediaDirectory::pictures;
    const std::filesystem::path folder = userDirsEntry(pictures ? "XDG_PICTURES_DIR" : "XDG_VIDEOS_DIR", *home)
                                             .value_or(*home / (pictures ? "Pictures" : "Videos"));
    std::error_code ec;
    // An entry naming the home folder is the desktop's way of switching the folder off. equivalent
    // compares the folders themselves, so a link to home counts too.
    if (!std::filesystem::is_directory(folder, ec) || std::filesystem::equivalent(folder, *home, ec)) return std::nullopt;
    return folder;
}

std::optional<UserTemporaryPlace> userRuntimePlace(std::string_view name) {
    if (!absoluteVariable("PEMLARK_HOME").empty()) return std::nullopt;
    std::filesystem::path runtime = absoluteVariable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return std::nullopt;
    // For the name "app" and user 1000: /run/user/1000/app-1000 when the variable is
    // /run/user/1000.
    return UserTemporaryPlace{runtime / (std::string(name) + "-" + std::to_string(::geteuid())), false};
}

std::vector<UserTemporaryPlace> userTemporaryPlaces(std::string_view name) {
    const std::string own = std::string(name) + "-" + std::to_string(::geteuid());
    if (std::filesystem::path root = absoluteVariable("PEMLARK_HOME"); !root.empty())
        return {{root / "tmp", true}, {userCacheDirectory() / own, true}};
    std::vector<UserTemporaryPlace> places{{systemTemporaryDirectory() / own, false}};
    if (std::optional<UserTemporaryPlace> runtime = userRuntimePlace(name)) places.push_back(std::move(*runtime));
    places.push_back({userCacheDirectory() / own, true});
    return places;
}

Result<std::filesystem::path> userTemporaryDirectory(const UserTemporaryPlace& place, bool make) {
    const std::filesystem::path& dir = place.folder;
    if (make && place.makesParent) {
        // Each missing folder on the way, private as the base-directory rules make them.
        std::filesystem::path made;
        for (const std::filesystem::path& part : dir.parent_path()) {
            made /= part;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
                return Error(ErrorCode::io,
                             "Could not make the temporary folder " + dir.string() + ": " + std::strerror(errno));
        }
    }
    // An existing entry is accepted here only because the checks below judge it, whoever made it;
    // they must stay after this call.
    if (make && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return Error(ErrorCode::io, "Could not make the temporary folder " + dir.string() + ": " + std::strerror(errno));
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the folder test. Without make, a
    // missing folder ends here as an error.
    if (::lstat(dir.c_str(), &info) != 0)
        return Error(ErrorCode::io, "Could not read the temporary folder " + dir.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return Error(ErrorCode::io, "The temporary folder " + dir.string() + " is not a folder");
    if (info.st_uid != ::geteuid())
        return Error(ErrorCode::io, "The temporary folder " + dir.string() + " belongs to another user");
    // Any group or other bit refuses: 0755 & 077 is 055, while 0700 gives 0.
    if ((info.st_mode & 077) != 0)
        return Error(ErrorCode::io, "The temporary folder " + dir.string() + " is open to other users");
    return dir;
}

// PEMLARK_HOME has no effect here, and the folder is not checked for existence.
std::filesystem::path systemTemporaryDirectory() {
    std::filesystem::path base = absoluteVariable("TMPDIR");
    return base.empty() ? std::filesystem::path("/tmp") : base;
}

}  // namespace pemlark
