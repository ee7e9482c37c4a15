#pragma once
// The user's base folders of the desktop's base-directory rules. Read from the environment on
// every call (nothing is cached, so tests may change it); nothing is created. Any thread.
#include <filesystem>

namespace pemlark {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; the system's temporary
// folder when neither is usable.
[[nodiscard]] std::filesystem::path userConfigDirectory();

}  // namespace pemlark
