#pragma once
// What the paste commands share: the resources of a clipboard carried over from another project,
// imported into this one before its copies are pasted.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/SharedTexture.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace pemlark {


// The file of a resource in a folder of a package (the stash's or a project's), named by its id
// and the extension when given; none, logged, for an id that is not one plain file name
// (Stash.cpp).
std::optional<std::filesystem::path> stashResourcePath(const std::filesystem::path& root, std::string_view folder,
                                                       const GUID& id, std::string_view extension = {});

}  // namespace pemlark
