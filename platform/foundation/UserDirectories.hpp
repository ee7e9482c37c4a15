#pragma once
// The user's base folders of the desktop's base-directory rules. Read from the environment on
// every call (nothing is cached, so tests may change it); nothing is created. Any thread.
//
// When PEMLARK_HOME is set to an absolute path it stands for the home folder and the XDG_*
// variables are ignored, so that one variable roots every folder (tests use it).
#include <filesystem>

namespace pemlark {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; the system's temporary
// folder when neither is usable.
[[nodiscard]] std::filesystem::path userConfigDirectory();
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; the same fallback.
[[nodiscard]] std::filesystem::path userDataDirectory();
// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; the same fallback.
[[nodiscard]] std::filesystem::path userCacheDirectory();

}  // namespace pemlark
