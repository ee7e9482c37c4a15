#pragma once
// What the stash and its import share: where a resource file lies in a package.
#include "engine/foundation/GUID.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace pemlark {

// The file of a resource in a folder of a package (the stash's or a project's), named by its id
// and the extension when given; none, logged, for an id that is not one plain file name
// (Stash.cpp).
std::optional<std::filesystem::path> stashResourcePath(const std::filesystem::path& root, std::string_view folder,
                                                       const GUID& id, std::string_view extension = {});

}  // namespace pemlark
