#pragma once
// The user's base folders of the desktop's base-directory rules. Read from the environment on
// every call (nothing is cached, so tests may change it); nothing is created but the program's
// temporary folder. Any thread.
//
// When PEMLARK_HOME is set to an absolute path it stands for the home folder and the XDG_*
// variables are ignored, so that one variable roots every folder (tests use it).
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; the system's temporary
// folder when neither is usable.
[[nodiscard]] std::filesystem::path userConfigDirectory();
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; the same fallback.
[[nodiscard]] std::filesystem::path userDataDirectory();
// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; the same fallback.
[[nodiscard]] std::filesystem::path userCacheDirectory();

// The home folder: $PEMLARK_HOME when it is an absolute path, else $HOME; none without either.
[[nodiscard]] std::optional<std::filesystem::path> userHomeDirectory();

// The desktop's folder for pictures or for videos: the one user-dirs.dirs in the config folder
// names (XDG_PICTURES_DIR, XDG_VIDEOS_DIR; a leading "$HOME" is the home folder), else Pictures
// or Videos in the home folder. None when that folder does not exist or is the home itself.
enum class UserMediaDirectory : uint8_t { pictures, videos };
[[nodiscard]] std::optional<std::filesystem::path> userMediaDirectory(UserMediaDirectory kind);

// A place of the program's temporary folder for this user.
struct UserTemporaryPlace {
    std::filesystem::path folder;
    // Whether the folder above it is made when missing (the user's cache folder, PEMLARK_HOME);
    // the system's temporary folder and the runtime folder are the system's to make.
    bool makesParent = false;
};
// The program's place in the desktop's runtime folder, its place for sockets: "<name>-<uid>" in
// $XDG_RUNTIME_DIR when that is absolute; none without it and under PEMLARK_HOME.
[[nodiscard]] std::optional<UserTemporaryPlace> userRuntimePlace(std::string_view name);
// The places of the program's temporary folder for this user, in the order they are tried:
// "<name>-<uid>" in the system's temporary folder, in $XDG_RUNTIME_DIR (when absolute) and in the
// user's cache folder. Under PEMLARK_HOME: $PEMLARK_HOME/tmp, then "<name>-<uid>" in its cache
// folder.
[[nodiscard]] std::vector<UserTemporaryPlace> userTemporaryPlaces(std::string_view name);
// The program's temporary folder at the place: made with mode 0700 when missing and make is set.
// The places are shared (the system's temporary folder), so a folder found there is taken only
// when it is a real folder (no link) owned by this user that nobody else may enter; anything else
// is refused with an error naming it (emptying a stranger's folder would delete another user's
// files).
[[nodiscard]] Result<std::filesystem::path> userTemporaryDirectory(const UserTemporaryPlace& place, bool make);
// The system's temporary folder: $TMPDIR when it is an absolute path, else /tmp.
[[nodiscard]] std::filesystem::path systemTemporaryDirectory();

}  // namespace pemlark
